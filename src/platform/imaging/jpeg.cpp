// JPEG through libjpeg-turbo. As with PNG, errors come back by longjmp, so the functions that
// call the library keep their buffers in a state object owned by the caller.
#include <csetjmp>
#include <cstdio>
// jpeglib.h needs size_t and FILE declared first.
#include <jerror.h>
#include <jpeglib.h>

#include <cmath>
#include <cstdlib>
#include <new>

#include "platform/imaging/codecs.h"
#include "platform/imaging/pixels.h"

namespace kemu::platform::imaging {
namespace {

struct ErrorState {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
};

[[noreturn]] void onError(j_common_ptr info) {
  std::longjmp(reinterpret_cast<ErrorState*>(info->err)->jump, 1);
}

// Warnings are how libjpeg reports truncated or corrupt entropy data (it then pads the image
// with grey); such data is refused. Stray bytes between markers are harmless and tolerated.
void onMessage(j_common_ptr info, int level) {
  if (level < 0 && info->err->msg_code != JWRN_EXTRANEOUS_DATA) {
    std::longjmp(reinterpret_cast<ErrorState*>(info->err)->jump, 1);
  }
}

// A progressive file may carry thousands of tiny scans that each cost a pass over the image.
constexpr int kMaxScans = 1000;

void onProgress(j_common_ptr info) {
  if (info->is_decompressor &&
      reinterpret_cast<j_decompress_ptr>(info)->input_scan_number > kMaxScans) {
    std::longjmp(reinterpret_cast<ErrorState*>(info->err)->jump, 1);
  }
}

void useErrors(ErrorState& errors) {
  jpeg_std_error(&errors.manager);
  errors.manager.error_exit = onError;
  errors.manager.emit_message = onMessage;
}

struct EncodeState {
  ErrorState errors;
  jpeg_compress_struct info;
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
};

bool compress(EncodeState& s, const Image& image, int quality) {
  if (setjmp(s.errors.jump)) return false;
  jpeg_create_compress(&s.info);
  jpeg_mem_dest(&s.info, &s.buffer, &s.size);
  s.info.image_width = static_cast<JDIMENSION>(image.width);
  s.info.image_height = static_cast<JDIMENSION>(image.height);
  // The alpha byte is skipped: the stored colour is already premultiplied.
  s.info.in_color_space = JCS_EXT_RGBX;
  s.info.input_components = 4;
  jpeg_set_defaults(&s.info);
  jpeg_set_quality(&s.info, quality, TRUE);
  jpeg_start_compress(&s.info, TRUE);
  const size_t stride = static_cast<size_t>(image.width) * 4;
  while (s.info.next_scanline < s.info.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(image.rgba.data() + s.info.next_scanline * stride);
    jpeg_write_scanlines(&s.info, &row, 1);
  }
  jpeg_finish_compress(&s.info);
  return true;
}

struct DecodeState {
  ErrorState errors;
  jpeg_progress_mgr progress;
  jpeg_decompress_struct info;
  std::vector<uint8_t> pixels;
  JDIMENSION width = 0;
  JDIMENSION height = 0;
  bool cmyk = false;
  bool inverted = false;
};

// Grows the buffer with the rows that really arrive, so a forged header over a few bytes of
// data fails long before its whole declared size is allocated.
bool makeRoom(DecodeState& s, size_t bytes) {
  if (bytes <= s.pixels.capacity()) {
    s.pixels.resize(bytes);
    return true;
  }
  const size_t total = static_cast<size_t>(s.width) * s.height * 4;
  try {
    s.pixels.reserve(std::min(total, std::max(bytes, s.pixels.capacity() * 2)));
    s.pixels.resize(bytes);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

bool decompress(DecodeState& s, std::span<const uint8_t> data) {
  if (setjmp(s.errors.jump)) return false;
  jpeg_create_decompress(&s.info);
  s.progress.progress_monitor = onProgress;
  s.info.progress = &s.progress;
  jpeg_mem_src(&s.info, data.data(), static_cast<unsigned long>(data.size()));
  if (jpeg_read_header(&s.info, TRUE) != JPEG_HEADER_OK) return false;
  if (!saneSize(s.info.image_width, s.info.image_height)) return false;
  s.cmyk = s.info.jpeg_color_space == JCS_CMYK || s.info.jpeg_color_space == JCS_YCCK;
  s.inverted = s.info.saw_Adobe_marker;
  s.info.out_color_space = s.cmyk ? JCS_CMYK : JCS_EXT_RGBA;
  jpeg_start_decompress(&s.info);
  if (s.info.output_components != 4) return false;
  s.width = s.info.output_width;
  s.height = s.info.output_height;
  const size_t stride = static_cast<size_t>(s.width) * 4;
  while (s.info.output_scanline < s.height) {
    const size_t y = s.info.output_scanline;
    if (!makeRoom(s, (y + 1) * stride)) return false;
    JSAMPROW row = s.pixels.data() + y * stride;
    jpeg_read_scanlines(&s.info, &row, 1);
  }
  jpeg_finish_decompress(&s.info);
  return true;
}

// Adobe's CMYK JPEGs store the inks inverted; others store them plainly.
void cmykToRgba(std::vector<uint8_t>& pixels, bool inverted) {
  for (size_t i = 0; i + 4 <= pixels.size(); i += 4) {
    unsigned k = inverted ? pixels[i + 3] : 255u - pixels[i + 3];
    for (int c = 0; c < 3; ++c) {
      unsigned ink = inverted ? pixels[i + c] : 255u - pixels[i + c];
      pixels[i + c] = multiplyAlpha(ink, k);
    }
    pixels[i + 3] = 255;
  }
}

}  // namespace

bool looksLikeJpeg(std::span<const uint8_t> data) {
  return data.size() >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF;
}

std::optional<std::vector<uint8_t>> encodeJpeg(const Image& image, double factor) {
  if (!wellFormed(image) || !std::isfinite(factor)) return {};
  if (static_cast<uint64_t>(image.width) > JPEG_MAX_DIMENSION ||
      static_cast<uint64_t>(image.height) > JPEG_MAX_DIMENSION) {
    return {};
  }
  const int quality = static_cast<int>(std::clamp(std::lround(factor * 100), 1L, 100L));
  EncodeState s{};
  useErrors(s.errors);
  s.info.err = &s.errors.manager;
  const bool ok = compress(s, image, quality);
  jpeg_destroy_compress(&s.info);
  std::optional<std::vector<uint8_t>> out;
  if (ok && s.buffer) {
    try {
      out.emplace(s.buffer, s.buffer + s.size);
    } catch (const std::bad_alloc&) {
      out.reset();
    }
  }
  std::free(s.buffer);
  return out;
}

ImagePtr decodeJpeg(std::span<const uint8_t> data) {
  if (!looksLikeJpeg(data)) return nullptr;
  DecodeState s{};
  useErrors(s.errors);
  s.info.err = &s.errors.manager;
  const bool ok = decompress(s, data);
  jpeg_destroy_decompress(&s.info);
  if (!ok || s.pixels.size() != static_cast<size_t>(s.width) * s.height * 4) return nullptr;
  if (s.cmyk) cmykToRgba(s.pixels, s.inverted);
  auto image = std::make_shared<Image>();
  image->width = s.width;
  image->height = s.height;
  image->rgba = std::move(s.pixels);
  return image;
}

}  // namespace kemu::platform::imaging
