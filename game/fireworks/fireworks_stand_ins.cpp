#include "game/fireworks/effect_objects.h"
#include "game/foundation/not_built_yet.h"

namespace game {
namespace {

constexpr std::string_view kFireworks = "fireworks";

}  // namespace

PointSpriteBatch* PointSpriteBatch::Init(int32_t) {
  NotBuiltYet(kFireworks, "PointSpriteBatch::Init");
  return this;
}

int32_t PointSpriteBatch::Create() {
  NotBuiltYet(kFireworks, "PointSpriteBatch::Create");
  return 0;
}

void PointSpriteBatch::UpdatePointSpriteObjects(float) {
  NotBuiltYet(kFireworks, "PointSpriteBatch::UpdatePointSpriteObjects");
}

TimedSystem::TimedSystem(uint32_t) { NotBuiltYet(kFireworks, "TimedSystem::TimedSystem"); }
void TimedSystem::Render() { NotBuiltYet(kFireworks, "TimedSystem::Render"); }

void StepTimedSystem(TimedSystem&, float) { NotBuiltYet(kFireworks, "StepTimedSystem"); }

float SelectLevelValue() {
  NotBuiltYet(kFireworks, "SelectLevelValue");
  return 0.0f;
}

void VisualiserStart(GameInstance&) { NotBuiltYet(kFireworks, "VisualiserStart"); }
void VisualiserUpdate(GameInstance&) { NotBuiltYet(kFireworks, "VisualiserUpdate"); }
void BuildSpectrumMesh(const float*) { NotBuiltYet(kFireworks, "BuildSpectrumMesh"); }

}  // namespace game
