// Loading a scene: checks it against the scene format and fills the desktop's model.
#pragma once

#include <string>

#include "platform/image.h"
#include "platform/json.h"
#include "platform/sim/world.h"

namespace kemu::platform::sim {

using SceneJson = nlohmann::ordered_json;  // keeps the scene's key order (attribute lists)

// Fills `world` (whose `folder` is set) from the scene; `imaging` checks that the image files it
// names decode. On a set-up error returns false and sets `error` to "FILE: KEY PATH: PROBLEM".
bool loadScene(World& world, Imaging& imaging, const SceneJson& scene, const std::string& file,
               std::string& error);

// The samples of a 16-bit PCM wav file, mixed to mono and resampled to 16 kHz; nothing for
// anything else.
std::optional<std::vector<float>> decodeWav(const std::vector<uint8_t>& bytes);

}  // namespace kemu::platform::sim
