/*
 * Defines the TimedSystem members and the visualiser functions so that their callers link; each
 * body does nothing but pass its area and its own name to NotBuiltYet, and the arguments are
 * ignored.
 */
#include "game/fireworks/effect_objects.h"
#include "game/foundation/not_built_yet.h"

namespace game {
namespace {

// The area name shared by these calls; the second string repeats the function's name by hand.
constexpr std::string_view kFireworks = "fireworks";

}  // namespace

TimedSystem::TimedSystem(uint32_t) { NotBuiltYet(kFireworks, "TimedSystem::TimedSystem"); }
void TimedSystem::Render() { NotBuiltYet(kFireworks, "TimedSystem::Render"); }
void TimedSystem::QueueSpawn(uint32_t, float, float, float, float, uint32_t) {
  NotBuiltYet(kFireworks, "TimedSystem::QueueSpawn");
}
void TimedSystem::AddLight(const Vector4&, const Vector4&, float) {
  NotBuiltYet(kFireworks, "TimedSystem::AddLight");
}

void StepTimedSystem(TimedSystem&, float) { NotBuiltYet(kFireworks, "StepTimedSystem"); }

void VisualiserStart(GameInstance&) { NotBuiltYet(kFireworks, "VisualiserStart"); }
void VisualiserUpdate(GameInstance&) { NotBuiltYet(kFireworks, "VisualiserUpdate"); }
void BuildSpectrumMesh(const float*) { NotBuiltYet(kFireworks, "BuildSpectrumMesh"); }

}  // namespace game
