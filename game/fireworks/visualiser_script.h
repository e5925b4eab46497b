// game/fireworks/visualiser_script.h: the Visualiser played headless for tests and the
// fireworks_script tool: a piece of 48 kHz stereo music fed to the music callback in its
// 256-frame blocks at the real rate (at most 16 a frame, as the port's player delivers them),
// VisualiserStart and VisualiserUpdate on a fixed 60 Hz clock without pad input, and the
// particle system's coordinator and job threads behind the fireworks it launches.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace game {

struct VisualiserScriptFrame {
  int frame = 0;
  float level = 0.0f;     // the level the frame's launches read
  uint32_t launches = 0;  // band launches so far
  uint32_t live = 0;      // particles the frame published
};

struct VisualiserScriptSummary {
  uint32_t launches = 0;  // band fireworks spawned
  uint32_t specials = 0;  // times the special fired (with or without a picture to burst into)
};

inline constexpr int kVisualiserScriptRate = 48000;
inline constexpr float kVisualiserScriptFps = 60.0f;

// `samples` interleaved left, right. Uses the current presets, colours and the Visualiser's
// camera path in tracks[3]; leaves the game object's Visualiser state as the last frame left it.
VisualiserScriptSummary PlayVisualiserScript(
    const std::vector<float>& samples, int frames, int workers,
    const std::function<void(const VisualiserScriptFrame&)>& onFrame);

}  // namespace game
