// PNG through libpng and zlib. Decoding is libpng's; for encoding, libpng writes the file around
// image data that is filtered and deflated here in parallel bands, since one deflate stream on
// one core is what makes a Retina screenshot slow to encode. Errors come back by longjmp, so the
// functions that call libpng keep only trivially destructible locals; the buffers live in
// objects owned by the caller.
#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <system_error>
#include <thread>

#include "platform/imaging/codecs.h"
#include "platform/imaging/pixels.h"

namespace kemu::platform::imaging {
namespace {

// Deflate expands at most 1032-fold; a filtered image that would need more than this many
// bytes per byte of input cannot be in the data, so it is refused before allocating.
constexpr uint64_t kMaxInflateRatio = 1100;

[[noreturn]] void onError(png_structp png, png_const_charp) {
  png_longjmp(png, 1);
}
void onWarning(png_structp, png_const_charp) {}

// Bands of rows compressed on their own threads. Each band but the last ends on a sync flush,
// so the raw deflate streams concatenate into one, and their Adler-32 sums combine.
constexpr int64_t kMinRowsPerBand = 64;
constexpr unsigned kMaxBands = 8;

struct Band {
  int64_t firstRow = 0;
  int64_t endRow = 0;
  bool last = false;
  std::vector<uint8_t> deflated;
  uLong adler = 1;
  size_t filteredLength = 0;
  bool ok = false;
};

// One row as PNG samples: RGB, or straight-alpha RGBA.
void samples(const Image& image, int64_t y, bool alpha, uint8_t* out) {
  const uint8_t* src = image.rgba.data() + static_cast<size_t>(y * image.width * 4);
  if (alpha) return unpremultiply(src, out, static_cast<size_t>(image.width));
  for (int64_t x = 0; x < image.width; ++x, src += 4, out += 3) {
    out[0] = src[0], out[1] = src[1], out[2] = src[2];
  }
}

// The "up" filter of a band's rows, deflated at level 1.
void compressBand(const Image& image, bool alpha, Band& band) {
  try {
    const size_t rowBytes = static_cast<size_t>(image.width) * (alpha ? 4 : 3);
    std::vector<uint8_t> previous(rowBytes, 0), current(rowBytes);
    if (band.firstRow > 0) samples(image, band.firstRow - 1, alpha, previous.data());
    std::vector<uint8_t> filtered(static_cast<size_t>(band.endRow - band.firstRow) *
                                  (rowBytes + 1));
    uint8_t* out = filtered.data();
    for (int64_t y = band.firstRow; y < band.endRow; ++y) {
      samples(image, y, alpha, current.data());
      *out++ = PNG_FILTER_VALUE_UP;
      for (size_t i = 0; i < rowBytes; ++i) *out++ = static_cast<uint8_t>(current[i] - previous[i]);
      previous.swap(current);
    }
    band.filteredLength = filtered.size();
    band.adler = adler32(1, filtered.data(), static_cast<uInt>(filtered.size()));
    z_stream z{};
    if (deflateInit2(&z, 1, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return;
    band.deflated.resize(deflateBound(&z, filtered.size()) + 16);
    z.next_in = filtered.data();
    z.avail_in = static_cast<uInt>(filtered.size());
    z.next_out = band.deflated.data();
    z.avail_out = static_cast<uInt>(band.deflated.size());
    const int result = deflate(&z, band.last ? Z_FINISH : Z_SYNC_FLUSH);
    band.deflated.resize(z.total_out);
    deflateEnd(&z);
    band.ok = band.last ? result == Z_STREAM_END : result == Z_OK && z.avail_in == 0;
  } catch (const std::bad_alloc&) {
    band.ok = false;
  }
}

// The whole zlib stream of the image data.
std::optional<std::vector<uint8_t>> imageData(const Image& image, bool alpha) {
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  const auto bands = static_cast<size_t>(
      std::clamp<int64_t>(image.height / kMinRowsPerBand, 1, std::min(cores, kMaxBands)));
  std::vector<Band> work(bands);
  for (size_t i = 0; i < bands; ++i) {
    work[i].firstRow = image.height * static_cast<int64_t>(i) / static_cast<int64_t>(bands);
    work[i].endRow = image.height * static_cast<int64_t>(i + 1) / static_cast<int64_t>(bands);
    work[i].last = i + 1 == bands;
  }
  std::vector<std::thread> threads;
  for (size_t i = 1; i < bands; ++i) {
    try {
      threads.emplace_back(compressBand, std::cref(image), alpha, std::ref(work[i]));
    } catch (const std::system_error&) {
      compressBand(image, alpha, work[i]);
    }
  }
  compressBand(image, alpha, work[0]);
  for (std::thread& t : threads) t.join();

  std::vector<uint8_t> out = {0x78, 0x01};  // deflate, 32 KiB window, fastest level
  uLong adler = 1;
  for (const Band& band : work) {
    if (!band.ok) return std::nullopt;
    out.insert(out.end(), band.deflated.begin(), band.deflated.end());
    adler = adler32_combine(adler, band.adler, static_cast<z_off_t>(band.filteredLength));
  }
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(adler >> shift));
  return out;
}

void writeBytes(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  try {
    out->insert(out->end(), data, data + length);
  } catch (const std::bad_alloc&) {
    png_error(png, "out of memory");
  }
}
void flushBytes(png_structp) {}

// libpng writes the signature, the header and the chunks around image data compressed above.
bool writePng(png_structp png, png_infop info, const Image& image, bool alpha,
              const std::vector<uint8_t>& data, std::vector<uint8_t>& out) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_write_fn(png, &out, writeBytes, flushBytes);
  png_set_IHDR(png, info, static_cast<png_uint_32>(image.width),
               static_cast<png_uint_32>(image.height), 8,
               alpha ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  static constexpr png_byte kIdat[5] = "IDAT";
  static constexpr png_byte kIend[5] = "IEND";
  // Chunks of at most 1 MiB, as encoders customarily keep them.
  for (size_t at = 0; at < data.size(); at += size_t{1} << 20) {
    png_write_chunk(png, kIdat, data.data() + at, std::min(data.size() - at, size_t{1} << 20));
  }
  png_write_chunk(png, kIend, nullptr, 0);
  return true;
}

struct ReadState {
  std::span<const uint8_t> data;
  size_t offset = 0;
  std::vector<uint8_t> pixels;
  std::vector<png_bytep> rows;
  png_uint_32 width = 0;
  png_uint_32 height = 0;
};

void readBytes(png_structp png, png_bytep out, png_size_t length) {
  auto* state = static_cast<ReadState*>(png_get_io_ptr(png));
  if (length > state->data.size() - state->offset) png_error(png, "truncated");
  std::memcpy(out, state->data.data() + state->offset, length);
  state->offset += length;
}

// Allocation happens here, between the header and the pixel data, under the caller's setjmp.
bool allocate(ReadState& state, png_structp png, png_infop info) {
  state.width = png_get_image_width(png, info);
  state.height = png_get_image_height(png, info);
  if (!saneSize(state.width, state.height)) return false;
  const uint64_t filtered = uint64_t{state.height} * (png_get_rowbytes(png, info) + 1);
  if (filtered > state.data.size() * kMaxInflateRatio) return false;
  try {
    state.pixels.resize(static_cast<size_t>(state.width) * state.height * 4);
    state.rows.resize(state.height);
  } catch (const std::bad_alloc&) {
    return false;
  }
  for (png_uint_32 y = 0; y < state.height; ++y) {
    state.rows[y] = state.pixels.data() + static_cast<size_t>(y) * state.width * 4;
  }
  return true;
}

bool readPng(png_structp png, png_infop info, ReadState& state) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_read_fn(png, &state, readBytes);
  png_set_user_limits(png, kMaxSide, kMaxSide);
  png_set_chunk_malloc_max(png, 8 << 20);
  png_read_info(png, info);
  if (!allocate(state, png, info)) return false;
  png_set_expand(png);
  png_set_scale_16(png);
  png_set_gray_to_rgb(png);
  png_set_add_alpha(png, 0xff, PNG_FILLER_AFTER);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  if (png_get_rowbytes(png, info) != static_cast<size_t>(state.width) * 4) return false;
  png_read_image(png, state.rows.data());
  png_read_end(png, nullptr);
  return true;
}

}  // namespace

bool looksLikePng(std::span<const uint8_t> data) {
  return data.size() >= 8 && png_sig_cmp(data.data(), 0, 8) == 0;
}

std::optional<std::vector<uint8_t>> encodePng(const Image& image) {
  if (!wellFormed(image)) return {};
  const bool alpha = !isOpaque(image);
  auto data = imageData(image, alpha);
  if (!data) return {};
  std::vector<uint8_t> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, onError, onWarning);
  if (!png) return {};
  png_infop info = png_create_info_struct(png);
  bool ok = false;
  try {
    out.reserve(data->size() + 1024);
    ok = info && writePng(png, info, image, alpha, *data, out);
  } catch (const std::bad_alloc&) {
    ok = false;
  }
  png_destroy_write_struct(&png, &info);
  if (!ok) return {};
  return out;
}

ImagePtr decodePng(std::span<const uint8_t> data) {
  if (!looksLikePng(data)) return nullptr;
  ReadState state{.data = data};
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, onError, onWarning);
  if (!png) return nullptr;
  png_infop info = png_create_info_struct(png);
  const bool ok = info && readPng(png, info, state);
  png_destroy_read_struct(&png, &info, nullptr);
  if (!ok) return nullptr;
  premultiply(state.pixels.data(), state.pixels.size() / 4);
  auto image = std::make_shared<Image>();
  image->width = state.width;
  image->height = state.height;
  image->rgba = std::move(state.pixels);
  return image;
}

}  // namespace kemu::platform::imaging
