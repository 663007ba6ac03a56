// TIFF decoding from memory through libtiff's RGBA interface, which converts every colour model
// it knows and premultiplies unassociated alpha, exactly the layout Image wants.
#include <tiffio.h>

#include <bit>
#include <cstring>
#include <new>

#include "platform/imaging/codecs.h"
#include "platform/imaging/pixels.h"

namespace kemu::platform::imaging {
namespace {

// No compression scheme TIFF uses packs more pixels than this into one byte of input; a header
// promising more over the data at hand is forged or truncated.
constexpr uint64_t kMaxPixelsPerByte = 8192;
// libtiff's own allocations (strip tables, decoding buffers) stay below this.
constexpr tmsize_t kMaxSingleAlloc = 64 << 20;

struct Memory {
  std::span<const uint8_t> data;
  toff_t offset = 0;
};

tmsize_t readProc(thandle_t handle, void* out, tmsize_t size) {
  auto* m = static_cast<Memory*>(handle);
  if (size <= 0 || m->offset >= m->data.size()) return 0;
  const auto n = std::min<toff_t>(static_cast<toff_t>(size), m->data.size() - m->offset);
  std::memcpy(out, m->data.data() + m->offset, n);
  m->offset += n;
  return static_cast<tmsize_t>(n);
}
tmsize_t writeProc(thandle_t, void*, tmsize_t) {
  return -1;
}
toff_t seekProc(thandle_t handle, toff_t offset, int whence) {
  auto* m = static_cast<Memory*>(handle);
  toff_t base = whence == SEEK_CUR ? m->offset : whence == SEEK_END ? m->data.size() : 0;
  m->offset = base + offset;
  return m->offset;
}
int closeProc(thandle_t) {
  return 0;
}
toff_t sizeProc(thandle_t handle) {
  return static_cast<Memory*>(handle)->data.size();
}
int mapProc(thandle_t handle, void** base, toff_t* size) {
  auto* m = static_cast<Memory*>(handle);
  *base = const_cast<uint8_t*>(m->data.data());
  *size = m->data.size();
  return 1;
}
void unmapProc(thandle_t, void*, toff_t) {}
// Handled: nothing reaches libtiff's global handlers, which would write to standard error.
int quiet(TIFF*, void*, const char*, const char*, va_list) {
  return 1;
}

ImagePtr readFirstPage(TIFF* tif, size_t dataSize) {
  uint32_t width = 0;
  uint32_t height = 0;
  if (!TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width) ||
      !TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height) || !saneSize(width, height)) {
    return nullptr;
  }
  uint16_t compression = COMPRESSION_NONE;
  TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
  uint16_t samples = 1;
  uint16_t bits = 1;
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
  TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
  const uint64_t pixels = uint64_t{width} * height;
  const uint64_t needed = compression == COMPRESSION_NONE
                              ? (pixels * samples * bits + 7) / 8
                              : (pixels + kMaxPixelsPerByte - 1) / kMaxPixelsPerByte;
  if (needed > dataSize) return nullptr;
  char message[1024];
  if (!TIFFRGBAImageOK(tif, message)) return nullptr;

  auto image = std::make_shared<Image>();
  try {
    image->rgba.resize(pixels * 4);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  // The raster is packed 32-bit ABGR words: red in the low byte, so RGBA in memory on a
  // little-endian machine.
  auto* raster = reinterpret_cast<uint32_t*>(image->rgba.data());
  if (!TIFFReadRGBAImageOriented(tif, width, height, raster, ORIENTATION_TOPLEFT, 1)) {
    return nullptr;
  }
  if constexpr (std::endian::native == std::endian::big) {
    for (uint64_t i = 0; i < pixels; ++i) raster[i] = __builtin_bswap32(raster[i]);
  }
  image->width = width;
  image->height = height;
  return image;
}

}  // namespace

bool looksLikeTiff(std::span<const uint8_t> data) {
  if (data.size() < 4) return false;
  return (data[0] == 'I' && data[1] == 'I' && (data[2] == 42 || data[2] == 43) && data[3] == 0) ||
         (data[0] == 'M' && data[1] == 'M' && data[2] == 0 && (data[3] == 42 || data[3] == 43));
}

ImagePtr decodeTiff(std::span<const uint8_t> data) {
  if (!looksLikeTiff(data)) return nullptr;
  Memory memory{.data = data};
  TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
  if (!options) return nullptr;
  TIFFOpenOptionsSetMaxSingleMemAlloc(options, kMaxSingleAlloc);
  TIFFOpenOptionsSetErrorHandlerExtR(options, quiet, nullptr);
  TIFFOpenOptionsSetWarningHandlerExtR(options, quiet, nullptr);
  TIFF* tif = TIFFClientOpenExt("memory", "r", &memory, readProc, writeProc, seekProc, closeProc,
                                sizeProc, mapProc, unmapProc, options);
  TIFFOpenOptionsFree(options);
  if (!tif) return nullptr;
  ImagePtr image = readFirstPage(tif, data.size());
  TIFFClose(tif);
  return image;
}

}  // namespace kemu::platform::imaging
