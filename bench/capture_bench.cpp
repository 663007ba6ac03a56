// The cost of a screenshot's trip to the controller: PNG encoding of a Retina-sized screenshot
// beside libpng at its default settings, and the whole "capture" command on the simulated
// desktop.
#include <benchmark/benchmark.h>
#include <png.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "platform/imaging/imaging.h"
#include "support/harness.h"
#include "support/images.h"
#include "support/scene.h"

namespace {

using kemu::platform::Image;
using Clock = std::chrono::steady_clock;

const Image& screenshot() {
  static const Image image = kemu::testing::screenshotLike(2880, 1800);
  return image;
}

void appendBytes(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}
void noFlush(png_structp) {}

// libpng as most programs use it: every setting at its default; the alpha byte of the opaque
// screenshot is dropped by libpng itself, as the fast encoder drops it.
std::vector<uint8_t> defaultPng(const Image& image) {
  std::vector<uint8_t> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return {};
  }
  png_set_write_fn(png, &out, appendBytes, noFlush);
  png_set_IHDR(png, info, static_cast<png_uint_32>(image.width),
               static_cast<png_uint_32>(image.height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  png_set_filler(png, 0, PNG_FILLER_AFTER);
  for (int64_t y = 0; y < image.height; ++y) {
    png_write_row(png,
                  const_cast<png_bytep>(&image.rgba[static_cast<size_t>(y * image.width * 4)]));
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return out;
}

// Both encoders in every iteration, so that the two figures share the machine's state; the
// iteration time is the fast encoder's.
void BM_PngScreenshotFastBesideDefault(benchmark::State& state) {
  auto imaging = kemu::platform::makeImaging();
  const Image& image = screenshot();
  double fastSeconds = 0, defaultSeconds = 0;
  size_t fastSize = 0, defaultSize = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    auto fast = imaging->encodePng(image);
    auto t1 = Clock::now();
    auto reference = defaultPng(image);
    auto t2 = Clock::now();
    if (!fast || reference.empty()) state.SkipWithError("encoding failed");
    state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    fastSeconds += std::chrono::duration<double>(t1 - t0).count();
    defaultSeconds += std::chrono::duration<double>(t2 - t1).count();
    fastSize = fast ? fast->size() : 0;
    defaultSize = reference.size();
  }
  state.counters["default_ms"] = 1000 * defaultSeconds / state.iterations();
  state.counters["speedup"] = defaultSeconds / fastSeconds;
  state.counters["size_ratio"] = static_cast<double>(fastSize) / defaultSize;
  state.counters["png_bytes"] = static_cast<double>(fastSize);
}
BENCHMARK(BM_PngScreenshotFastBesideDefault)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);

// "capture" of a 1440 × 900-point WeChat window on a 2× screen: the screenshot, PNG, Base64
// and the reply line, as the controller sees it.
void BM_CaptureCommand(benchmark::State& state) {
  namespace scene = kemu::testing::scene;
  const std::string dir = std::filesystem::temp_directory_path() / "kemu-capture-bench";
  std::filesystem::create_directories(dir);
  const std::string png = dir + "/window.png";
  {
    auto bytes = kemu::platform::makeImaging()->encodePng(screenshot()).value();
    std::ofstream(png, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
  }
  auto window = scene::window(101, scene::kWeChatPid, {0, 25, 1440, 900}, "WeChat", "WeChat");
  window["image"] = png;
  kemu::testing::Agent agent(
      {.scene = scene::desktop({scene::wechat()}, {window}), .effectLog = false});
  agent.request({{"cmd", "capture"}}, 30);  // the simulated window decodes its PNG once
  for (auto _ : state) {
    auto reply = agent.request({{"cmd", "capture"}}, 30);
    if (reply["ok"] != true || reply["pw"] != 2880) state.SkipWithError("capture failed");
  }
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_CaptureCommand)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
