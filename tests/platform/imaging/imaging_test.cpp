// The codecs behind Imaging: round trips, damaged and hostile data, cropping and scaling.
#include "platform/imaging/imaging.h"

#include <gtest/gtest.h>
#include <tiffio.h>
#include <unistd.h>
#include <zlib.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <new>
#include <string>

#include "support/bytes.h"
#include "support/images.h"

// Our operator delete frees what our operator new took from malloc; g++ cannot see that pairing
// once it inlines the two into gtest's code.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

namespace {
// The largest single allocation made through operator new while `tracking` is on; the pixel
// buffers of every decoder come from there.
std::atomic<bool> tracking{false};
std::atomic<size_t> largest{0};
}  // namespace

void* operator new(size_t size) {
  if (tracking.load(std::memory_order_relaxed)) {
    size_t seen = largest.load();
    while (size > seen && !largest.compare_exchange_weak(seen, size)) {
    }
  }
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
// The nothrow form must come from here too: left to the runtime (a sanitizer's, say), its blocks
// would reach our free-based delete from somewhere else.
void* operator new(size_t size, const std::nothrow_t&) noexcept {
  try {
    return ::operator new(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
  std::free(p);
}
void operator delete(void* p, size_t) noexcept {
  std::free(p);
}

namespace kemu::platform {
namespace {

using Bytes = std::vector<uint8_t>;
using kemu::testing::filled;
using kemu::testing::screenshotLike;
using kemu::testing::tinyTiff;

class ImagingTest : public ::testing::Test {
 protected:
  std::unique_ptr<Imaging> imaging = makeImaging();

  ImagePtr decode(const Bytes& data) { return imaging->decode(data); }
  Bytes png(const Image& image) { return imaging->encodePng(image).value(); }
  Bytes jpeg(const Image& image, double factor = 0.9) {
    return imaging->encodeJpeg(image, factor).value();
  }
};

// Every premultiplied value there is: column c, row a holds (min(c, a), ..., a).
Image everyAlpha() {
  Image image{.width = 256, .height = 256};
  for (unsigned a = 0; a < 256; ++a) {
    for (unsigned c = 0; c < 256; ++c) {
      auto v = static_cast<uint8_t>(std::min(c, a));
      image.rgba.insert(image.rgba.end(),
                        {v, static_cast<uint8_t>(v / 2), v, static_cast<uint8_t>(a)});
    }
  }
  return image;
}

Bytes pngChunk(const char* type, const Bytes& body) {
  Bytes out;
  auto be32 = [&](uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<uint8_t>(v >> s));
  };
  be32(static_cast<uint32_t>(body.size()));
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), body.begin(), body.end());
  uLong crc = crc32(0, reinterpret_cast<const Bytef*>(type), 4);
  crc = crc32(crc, body.data(), static_cast<uInt>(body.size()));
  be32(static_cast<uint32_t>(crc));
  return out;
}

// A PNG whose header declares width × height RGBA but whose data holds a few rows at most.
Bytes forgedPng(uint32_t width, uint32_t height) {
  Bytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  Bytes ihdr;
  for (uint32_t v : {width, height}) {
    for (int s = 24; s >= 0; s -= 8) ihdr.push_back(static_cast<uint8_t>(v >> s));
  }
  ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});
  Bytes raw(4096, 0);
  Bytes packed(compressBound(raw.size()));
  uLongf packedSize = packed.size();
  compress(packed.data(), &packedSize, raw.data(), raw.size());
  packed.resize(packedSize);
  for (const Bytes& chunk :
       {pngChunk("IHDR", ihdr), pngChunk("IDAT", packed), pngChunk("IEND", {})}) {
    out.insert(out.end(), chunk.begin(), chunk.end());
  }
  return out;
}

// A JPEG whose frame header is rewritten to declare another size.
Bytes withJpegSize(Bytes data, uint16_t width, uint16_t height) {
  for (size_t i = 2; i + 9 < data.size(); ++i) {
    if (data[i] == 0xFF && (data[i + 1] == 0xC0 || data[i + 1] == 0xC2)) {
      data[i + 5] = static_cast<uint8_t>(height >> 8), data[i + 6] = static_cast<uint8_t>(height);
      data[i + 7] = static_cast<uint8_t>(width >> 8), data[i + 8] = static_cast<uint8_t>(width);
      return data;
    }
  }
  ADD_FAILURE() << "no frame header";
  return data;
}

// A TIFF written by libtiff itself, RGBA with unassociated alpha, the way most tools save one.
Bytes libtiffRgba(const Image& straight, uint16_t compression) {
  char path[] = "/tmp/kemu-tiff-XXXXXX";
  int fd = mkstemp(path);
  close(fd);
  TIFF* tif = TIFFOpen(path, "w");
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(straight.width));
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(straight.height));
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 4);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tif, TIFFTAG_COMPRESSION, compression);
  uint16_t extra = EXTRASAMPLE_UNASSALPHA;
  TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, &extra);
  for (uint32_t y = 0; y < straight.height; ++y) {
    TIFFWriteScanline(tif, const_cast<uint8_t*>(&straight.rgba[y * straight.width * 4]), y, 0);
  }
  TIFFClose(tif);
  std::ifstream in(path, std::ios::binary);
  Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  unlink(path);
  return bytes;
}

double meanDifference(const Image& a, const Image& b) {
  double sum = 0;
  for (size_t i = 0; i < a.rgba.size(); ++i) sum += std::abs(a.rgba[i] - b.rgba[i]);
  return sum / a.rgba.size();
}

TEST_F(ImagingTest, PngRoundTripIsPixelExact) {
  for (const Image& image : {screenshotLike(720, 450), everyAlpha(), filled(1, 1, 0, 0, 0, 0)}) {
    ImagePtr back = decode(png(image));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->width, image.width);
    EXPECT_EQ(back->height, image.height);
    EXPECT_TRUE(back->rgba == image.rgba);
  }
}

TEST_F(ImagingTest, PngOfAnOpaqueImageCarriesNoAlphaChannel) {
  Bytes data = png(filled(4, 4, 10, 20, 30));
  EXPECT_EQ(data[25], 2);  // IHDR colour type: truecolour without alpha
}

TEST_F(ImagingTest, JpegRoundTripKeepsSizeAndLooks) {
  Image image = screenshotLike(720, 450);
  ImagePtr back = decode(jpeg(image, 0.9));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->width, 720);
  EXPECT_EQ(back->height, 450);
  EXPECT_LT(meanDifference(*back, image), 3.0);
  for (size_t i = 3; i < back->rgba.size(); i += 4) ASSERT_EQ(back->rgba[i], 255);
}

TEST_F(ImagingTest, JpegFactorMapsOntoQuality) {
  Image image = screenshotLike(360, 225);
  EXPECT_LT(jpeg(image, 0.3).size(), jpeg(image, 0.9).size());
  // Out-of-range factors are clamped to the ends of the scale.
  EXPECT_EQ(jpeg(image, 1.7), jpeg(image, 1.0));
  EXPECT_EQ(jpeg(image, -1), jpeg(image, 0.01));
  // 0.884 and 0.876 both round to quality 88.
  EXPECT_EQ(jpeg(image, 0.884), jpeg(image, 0.876));
  EXPECT_FALSE(imaging->encodeJpeg(image, std::nan("")));
}

TEST_F(ImagingTest, JpegOfTranslucentPixelsShowsThemOverBlack) {
  ImagePtr back = decode(jpeg(filled(16, 16, 100, 50, 0, 128), 1.0));
  ASSERT_TRUE(back);
  EXPECT_NEAR(back->rgba[0], 100, 3);
  EXPECT_NEAR(back->rgba[1], 50, 3);
  EXPECT_EQ(back->rgba[3], 255);
}

TEST_F(ImagingTest, EncodersRefuseMalformedImages) {
  Image shortBuffer = filled(4, 4, 1, 2, 3);
  shortBuffer.rgba.pop_back();
  for (const Image& image : {Image{}, shortBuffer, Image{.width = 100000, .height = 100000}}) {
    EXPECT_FALSE(imaging->encodePng(image));
    EXPECT_FALSE(imaging->encodeJpeg(image, 0.9));
  }
}

TEST_F(ImagingTest, TiffDecodesToPremultipliedPixels) {
  Image straight = filled(3, 2, 200, 100, 50, 128);
  for (uint16_t compression : {COMPRESSION_NONE, COMPRESSION_LZW, COMPRESSION_ADOBE_DEFLATE}) {
    ImagePtr image = decode(libtiffRgba(straight, compression));
    ASSERT_TRUE(image) << compression;
    EXPECT_EQ(image->width, 3);
    EXPECT_EQ(image->height, 2);
    EXPECT_EQ(Bytes(image->rgba.begin(), image->rgba.begin() + 4), (Bytes{100, 50, 25, 128}));
  }
  Bytes rgb = {255, 0, 0, 0, 255, 0, 0, 0, 255, 9, 9, 9};
  ImagePtr image = decode(tinyTiff(2, 2, rgb));
  ASSERT_TRUE(image);
  EXPECT_EQ(image->rgba, (Bytes{255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 9, 9, 9, 255}));
}

TEST_F(ImagingTest, DamagedOrHostileDataIsRefusedWithoutGiantAllocations) {
  const Image small = screenshotLike(64, 48);
  const Bytes goodPng = png(small);
  const Bytes goodJpeg = jpeg(small);
  const Bytes goodTiff = libtiffRgba(filled(64, 48, 1, 2, 3), COMPRESSION_LZW);
  auto half = [](Bytes b) { return b.resize(b.size() / 2), b; };
  auto flipped = [](Bytes b, size_t at) { return b[at] ^= 0x5a, b; };
  Bytes badTiffOffset = goodTiff;
  badTiffOffset[4] = 0xF0, badTiffOffset[5] = 0xFF, badTiffOffset[6] = 0xFF;
  const std::string text = "definitely not a picture";

  struct Case {
    const char* name;
    Bytes data;
  } cases[] = {
      {"empty", {}},
      {"text", Bytes(text.begin(), text.end())},
      {"png signature only", Bytes(goodPng.begin(), goodPng.begin() + 8)},
      {"png truncated", half(goodPng)},
      {"png corrupt pixel data", flipped(goodPng, goodPng.size() - 20)},
      {"png huge header", forgedPng(100000, 100000)},
      {"png large header, little data", forgedPng(8000, 8000)},
      {"jpeg truncated", half(goodJpeg)},
      {"jpeg corrupt segment length", flipped(goodJpeg, 5)},
      {"jpeg huge header", withJpegSize(goodJpeg, 65535, 65535)},
      {"jpeg large header, little data", withJpegSize(goodJpeg, 8000, 8000)},
      {"tiff truncated", half(goodTiff)},
      {"tiff directory past the end", badTiffOffset},
      {"tiff huge header", tinyTiff(100000, 100000, Bytes(64, 7))},
      {"tiff large header, little data", tinyTiff(8000, 8000, Bytes(64, 7))},
  };
  for (const Case& c : cases) {
    largest = 0;
    tracking = true;
    ImagePtr image = decode(c.data);
    tracking = false;
    EXPECT_FALSE(image) << c.name;
    EXPECT_LT(largest.load(), size_t{16} << 20) << c.name;
  }
}

TEST_F(ImagingTest, CropWidensToWholePixelsAndClips) {
  Image base{.width = 4, .height = 3};
  for (uint8_t i = 0; i < 12; ++i) base.rgba.insert(base.rgba.end(), {i, i, i, 255});
  auto image = std::make_shared<const Image>(base);
  struct Case {
    Rect rect;
    int64_t width, height;
    uint8_t first;  // the value of the top-left pixel kept
  } cases[] = {
      {{1, 1, 2, 1}, 2, 1, 5},    {{0.5, 0.2, 1.1, 0.5}, 2, 1, 0}, {{-5, -5, 7, 6}, 2, 1, 0},
      {{3, 2, 10, 10}, 1, 1, 11}, {{3, 2, -2, -1}, 2, 1, 5},       {{0, 0, 4, 3}, 4, 3, 0},
  };
  for (const Case& c : cases) {
    ImagePtr part = imaging->crop(image, c.rect);
    ASSERT_TRUE(part) << c.rect.x << "," << c.rect.y;
    EXPECT_EQ(part->width, c.width);
    EXPECT_EQ(part->height, c.height);
    EXPECT_EQ(part->rgba[0], c.first);
  }
  for (Rect empty : {Rect{4, 0, 2, 2}, Rect{0, 0, 0, 2}, Rect{-3, -3, 2, 2},
                     Rect{std::nan(""), 0, 1, 1}, Rect{0, 0, INFINITY, 1}}) {
    EXPECT_FALSE(imaging->crop(image, empty));
  }
  EXPECT_FALSE(imaging->crop(nullptr, {0, 0, 1, 1}));
}

TEST_F(ImagingTest, ScaledInterpolatesAndKeepsFlatColourToTheEdges) {
  auto flat = std::make_shared<const Image>(filled(30, 20, 60, 30, 10, 128));
  ImagePtr up = imaging->scaled(flat, 75, 41);
  ASSERT_TRUE(up);
  EXPECT_EQ(up->width, 75);
  EXPECT_EQ(up->height, 41);
  EXPECT_TRUE(up->rgba == filled(75, 41, 60, 30, 10, 128).rgba);
  EXPECT_EQ(imaging->scaled(flat, 30, 20), flat);

  // Black and white columns squeezed to half: every pixel lands between the two.
  Image stripes = filled(8, 2, 0, 0, 0);
  for (size_t i = 0; i < stripes.rgba.size(); i += 8) {
    for (int c = 0; c < 3; ++c) stripes.rgba[i + c] = 255;
  }
  ImagePtr down = imaging->scaled(std::make_shared<const Image>(stripes), 4, 1);
  ASSERT_TRUE(down);
  for (size_t i = 0; i < down->rgba.size(); i += 4) {
    EXPECT_GT(down->rgba[i], 60);
    EXPECT_LT(down->rgba[i], 195);
  }
  for (auto [w, h] : {std::pair{0, 5}, {5, -1}, {100000, 100000}}) {
    EXPECT_FALSE(imaging->scaled(flat, w, h));
  }
}

}  // namespace
}  // namespace kemu::platform
