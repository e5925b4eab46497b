// game/fireworks/chart_script.h: a scripted chart for tests and the fireworks_script tool: a text
// of shells, one a line, played by small launchers that do what chart events do (launch the
// shell; at its end, the firework with its aftermath), over the particle system's coordinator
// and job threads and the frame hand-shake.
//
// Text: `#` starts a comment; a line is
//   launch flight kind colour lane flags sx sy sz ex ey ez intensity
// (launch time and flight time in seconds, start and end points), or
//   header tempo offset window
// which sets the beat (default tempo 2, offset 0) and the hit window (default 0.2 s). A shell
// lives its flight time and half the window.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "game/foundation/matrix.h"

namespace game {

struct ParticleVertex;

struct ChartScriptShell {
  float launch = 0.0f;
  float flight = 0.0f;
  int32_t kind = 0;
  uint32_t colour = 0;
  uint32_t lane = 0;
  uint32_t flags = 0;
  Vector3 start;
  Vector3 end;
  float intensity = 0.0f;
};

struct ChartScript {
  float tempo = 2.0f;
  float offset = 0.0f;
  float window = 0.2f;
  std::vector<ChartScriptShell> shells;
};

struct ChartScriptError {
  int line = 0;  // 1-based
  std::string message;
};

// Null on a malformed line, which `error` (when given) names.
std::optional<ChartScript> ParseChartScript(std::string_view text, ChartScriptError* error);

// What one frame published.
struct ChartScriptFrame {
  int frame = 0;
  uint32_t shells = 0;                   // shells in flight after the frame's update
  uint32_t live = 0;                     // particles the published output was built from
  uint32_t vertices = 0;                 // four per particle
  const ParticleVertex* data = nullptr;  // valid during the callback only
};

struct ChartScriptSummary {
  uint32_t spawns = 0;  // spawn commands pushed
  uint32_t peakLive = 0;
};

class ParticleSystem;
struct RingBuffer;

// The headless frame loop under every scripted run: the particle system's coordinator and 1 to 4
// job threads (the main thread answers the others' events), a reset at time 0, then per frame
// `update` (the frame's game update, returning the view the frame command carries), the frame
// hand-shake and `onFrame` with what was published (shells left 0).
void RunHeadlessFireworks(ParticleSystem& system, RingBuffer& ring, int frames, float fps,
                          int workers, const std::function<Matrix(int frame, float time)>& update,
                          const std::function<void(const ChartScriptFrame&)>& onFrame);

// Plays `frames` frames at a fixed `fps` with 1 to 4 job threads (the main thread answers the
// others' events), starting with a reset at time 0. Uses the current presets and colour table.
ChartScriptSummary PlayChartScript(const ChartScript& script, int frames, float fps, int workers,
                                   const std::function<void(const ChartScriptFrame&)>& onFrame);

// Publishes what `frame` published as the next output of `into` (the system a renderer draws
// from), as that system's coordinator would have.
void PublishChartScriptFrame(const ChartScriptFrame& frame, ParticleSystem& into);

// Plays the script up to and including `frame` and publishes that frame's particles in `into`.
// Returns the frame's particle count: 0 before the first burst.
uint32_t PlayChartScriptTo(const ChartScript& script, int frame, float fps, int workers,
                           ParticleSystem& into);

}  // namespace game
