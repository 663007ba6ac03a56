// PNG through libpng. Errors come back by longjmp, so the functions that call libpng keep only
// trivially destructible locals; the buffers live in a state object owned by the caller.
#include <png.h>

#include <cstring>
#include <new>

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

struct WriteState {
  std::vector<uint8_t> out;
  std::vector<uint8_t> row;
};

void writeBytes(png_structp png, png_bytep data, png_size_t length) {
  auto* state = static_cast<WriteState*>(png_get_io_ptr(png));
  try {
    state->out.insert(state->out.end(), data, data + length);
  } catch (const std::bad_alloc&) {
    png_error(png, "out of memory");
  }
}
void flushBytes(png_structp) {}

bool writePng(png_structp png, png_infop info, const Image& image, bool alpha, WriteState& state) {
  if (setjmp(png_jmpbuf(png))) return false;
  const auto width = static_cast<png_uint_32>(image.width);
  const auto height = static_cast<png_uint_32>(image.height);
  png_set_write_fn(png, &state, writeBytes, flushBytes);
  png_set_IHDR(png, info, width, height, 8, alpha ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_compression_level(png, 1);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
  png_write_info(png, info);
  const size_t stride = static_cast<size_t>(width) * 4;
  for (png_uint_32 y = 0; y < height; ++y) {
    const uint8_t* src = image.rgba.data() + y * stride;
    uint8_t* dst = state.row.data();
    if (alpha) {
      unpremultiply(src, dst, width);
    } else {
      for (png_uint_32 x = 0; x < width; ++x, src += 4, dst += 3) std::memcpy(dst, src, 3);
    }
    png_write_row(png, state.row.data());
  }
  png_write_end(png, nullptr);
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
  WriteState state;
  try {
    state.row.resize(static_cast<size_t>(image.width) * (alpha ? 4 : 3));
    state.out.reserve(image.rgba.size() / 16);
  } catch (const std::bad_alloc&) {
    return {};
  }
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, onError, onWarning);
  if (!png) return {};
  png_infop info = png_create_info_struct(png);
  const bool ok = info && writePng(png, info, image, alpha, state);
  png_destroy_write_struct(&png, &info);
  if (!ok) return {};
  return std::move(state.out);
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
