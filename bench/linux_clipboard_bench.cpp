// "clip_media" of a 3 MB PNG that a GTK application owns, on the real X desktop DISPLAY names,
// beside the same PNG read directly with Xlib, and that read plus the decoding and JPEG encoding
// the command adds. Skipped without a display.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

#include "linux/gtk_peer.h"
#include "linux/x_clipboard.h"
#include "platform/imaging/imaging.h"
#include "support/harness.h"

namespace {

using Clock = std::chrono::steady_clock;

// A photo-like picture: smooth light with sensor noise, about 3 MB as PNG.
std::vector<uint8_t> photoPng() {
  kemu::platform::Image image{.width = 1920, .height = 1080};
  image.rgba.resize(static_cast<size_t>(image.width * image.height * 4));
  std::mt19937 noise(5);
  for (int64_t y = 0; y < image.height; ++y) {
    for (int64_t x = 0; x < image.width; ++x) {
      uint8_t* p = &image.rgba[static_cast<size_t>((y * image.width + x) * 4)];
      p[0] = static_cast<uint8_t>(60 + x / 12 + noise() % 6);
      p[1] = static_cast<uint8_t>(40 + y / 8 + noise() % 6);
      p[2] = static_cast<uint8_t>(90 + (x + y) / 30 + noise() % 6);
      p[3] = 255;
    }
  }
  return *kemu::platform::makeImaging()->encodePng(image);
}

void BM_ClipMediaPngFromGtkBesideXlib(benchmark::State& state) {
  const char* display = std::getenv("DISPLAY");
  auto x = kemu::testing::XClipboard::open();
  if (display == nullptr || !x) {
    state.SkipWithError("DISPLAY is not set: no desktop to measure on");
    return;
  }
  const auto png = photoPng();
  const std::string path = std::filesystem::temp_directory_path() / "kemu-clip-bench.png";
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
  kemu::testing::GtkPeer owner({"set-data", "image/png", path});
  if (!owner.owned()) {
    state.SkipWithError("the GTK peer did not take the clipboard");
    return;
  }
  kemu::testing::Agent agent({.effectLog = false,
                              .platformName = "linux",
                              .environment = {std::string("DISPLAY=") + display}});
  auto imaging = kemu::platform::makeImaging();
  double xlibSeconds = 0, xlibJpegSeconds = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    auto reply = agent.request({{"cmd", "clip_media"}}, 30);
    auto t1 = Clock::now();
    auto direct = x->convert("image/png");
    auto t2 = Clock::now();
    auto decoded = direct ? imaging->decode(direct->bytes) : nullptr;
    auto jpeg = decoded ? imaging->encodeJpeg(*decoded, 0.9) : std::nullopt;
    auto t3 = Clock::now();
    if (reply["from"] != "public.png" || !direct || direct->bytes != png || !jpeg) {
      state.SkipWithError("the PNG did not come through");
      break;
    }
    state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    xlibSeconds += std::chrono::duration<double>(t2 - t1).count();
    xlibJpegSeconds += std::chrono::duration<double>(t3 - t1).count();
  }
  state.counters["xlib_read_ms"] = 1000 * xlibSeconds / static_cast<double>(state.iterations());
  state.counters["xlib_read_jpeg_ms"] =
      1000 * xlibJpegSeconds / static_cast<double>(state.iterations());
  state.counters["png_bytes"] = static_cast<double>(png.size());
  std::filesystem::remove(path);
}
BENCHMARK(BM_ClipMediaPngFromGtkBesideXlib)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);

}  // namespace
