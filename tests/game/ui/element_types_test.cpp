// The element types that draw quads of their own or release particles: emitters and the
// particle pool, the player meter, the press flash and the button prompts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <lua.hpp>

#include "game/flow/session_settings.h"
#include "game/foundation/disc_error.h"
#include "game/module_data.h"
#include "game/script/screen_manager.h"
#include "game/script/script_message.h"
#include "game/ui/button_prompt_element.h"
#include "game/ui/meter_bar_element.h"
#include "game/ui/particle_emitter_element.h"
#include "game/ui/press_flash_element.h"
#include "game/ui/ui_draw_list.h"
#include "game/ui/ui_particle_pool.h"
#include "runtime/kernel/crt.h"
#include "runtime/kernel/system_api.h"
#include "tests/game/ui/ui_test_support.h"

namespace game {
namespace {

using testing::Message;

// The particle pool, draw list, session players and screen message count are global, so the
// fixture resets them before each test. Without that, particles or quads left by one test would
// change the counts in the next.
class ElementTypesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    md::LoadSynthetic();
    // Makes the thread that runs the test count as the main thread for the code under test.
    MainThreadId() = loom::kernel::GetCurrentThreadId();
    Screens().messageCount = 0;
    UIParticles().Clear();
    DrawList().BeginFrame();
    for (PlayerState& p : Session().players) p = PlayerState{};
    Session().onePlayerVariant = 0;
  }

  // Loads an element from a table expression as Buttons.AddButton does.
  void Load(UIElement& element, uint32_t type, const std::string& table) {
    testing::LoadElement(lua_, element, type, table);
  }

  // Counts records with a lifetime above zero. The comparison is false for a lifetime that is not
  // a number, which agrees with the pool's own idea of a free record.
  static uint32_t LiveParticles() {
    uint32_t n = 0;
    for (const UIParticle& p : UIParticles().particles) n += p.lifetime > 0.0f ? 1 : 0;
    return n;
  }

  testing::LuaState lua_;
};

// Allocate does not reserve a record: only a positive lifetime written by the caller does. A
// caller that leaves the lifetime at zero gets the same record from its next call.
TEST_F(ElementTypesTest, PoolHandsOutTheLowestFreeRecordAndResetsItsMotion) {
  UIParticlePool& pool = UIParticles();
  UIParticle* first = pool.Allocate();
  ASSERT_EQ(first, &pool.particles[0]);
  EXPECT_EQ(pool.Allocate(), first) << "a record without a lifetime is still free";
  first->lifetime = 1.0f;
  // The scale and colours are marked here so that the reuse after Clear can show which fields
  // Allocate resets (scale, back to 1) and which it leaves for the caller to write (colours).
  first->scale = 7.0f;
  first->startColour.fill(0x11223344u);
  pool.particles[1].lifetime = std::nanf("");
  UIParticle* second = pool.Allocate();
  EXPECT_EQ(second, &pool.particles[1]) << "a lifetime that is not a number is free";
  EXPECT_EQ(second->scale, 1.0f);
  EXPECT_EQ(second->cornerSetA.enabled, 1);
  EXPECT_EQ(second->cornerSetB.enabled, 0);
  // With a positive lifetime in every record nothing is free, and Allocate answers null, so
  // callers have to check for it.
  for (UIParticle& p : pool.particles) p.lifetime = 0.5f;
  EXPECT_EQ(pool.Allocate(), nullptr);
  pool.Clear();
  UIParticle* again = pool.Allocate();
  EXPECT_EQ(again, first);
  EXPECT_EQ(again->startColour[0], 0x11223344u) << "the colours of the last use stay";
  EXPECT_EQ(again->scale, 1.0f);
}

// The order of the random draws is part of the behaviour: one draw added, removed or swapped
// shifts the factors of the fields after it, and the expectations below fail from that point on.
TEST_F(ElementTypesTest, SpawnDrawsElevenFactorsInTheGamesOrder) {
  ParticleEmitterElement emitter;
  Load(emitter, 9,
       "{x = 100, y = 50, width = 40, height = 20, colour = '255 10 20 30', vel_x = 3, vel_y = "
       "-4, acc_y = 9, extent_x = 5, extent_y = 6, start_time = -0.01, interval = 1, life = 2, "
       "life_rnd = 1, angle_x = 10, angle_rnd_x = 20, angle_rnd_y = 30, angle_rnd_z = 40, "
       "spin_speed_rnd_x = 50, spin_speed_rnd_y = 60, spin_speed_rnd_z = 70, start_scale = 1, "
       "start_scale_rnd = 2, scale_speed = 3, scale_speed_rnd = 4, render_state = {shader = 1, "
       "blend_mode = 1}}");
  const float r = md::Data().kUIRandomScale;
  const float a = md::Data().kEffectAngleFactor;
  // Seeding with 7 twice replays one sequence. The first run records the eleven scaled factors,
  // the second lets SpawnParticle consume the same ones.
  loom::kernel::crt::srand(7);
  float f[11];
  for (float& v : f) v = static_cast<float>(loom::kernel::crt::rand()) * r;
  loom::kernel::crt::srand(7);
  UIParticle* p = emitter.SpawnParticle();
  ASSERT_NE(p, nullptr);
  EXPECT_FLOAT_EQ(p->position.y, 50.0f + f[0] * 20.0f) << "the first draw decides y";
  EXPECT_FLOAT_EQ(p->position.x, 100.0f + f[1] * 40.0f);
  EXPECT_FLOAT_EQ(p->lifetime, 2.0f + f[2]);
  EXPECT_EQ(p->initialLifetime, p->lifetime);
  // Rotation and spin draw z first, then y, then x. Only x has a fixed angle in the table, so y
  // and z consist of their random part alone.
  EXPECT_FLOAT_EQ(p->rotation.z, f[3] * 40.0f * a);
  EXPECT_FLOAT_EQ(p->rotation.y, f[4] * 30.0f * a);
  EXPECT_FLOAT_EQ(p->rotation.x, 10.0f * a + f[5] * 20.0f * a);
  EXPECT_FLOAT_EQ(p->spin.z, f[6] * 70.0f * a);
  EXPECT_FLOAT_EQ(p->spin.y, f[7] * 60.0f * a);
  EXPECT_FLOAT_EQ(p->spin.x, f[8] * 50.0f * a);
  EXPECT_FLOAT_EQ(p->scale, 1.0f + f[9] * 2.0f);
  EXPECT_FLOAT_EQ(p->scaleRate, 3.0f + f[10] * 4.0f);
  EXPECT_EQ(p->velocity, (Vector3{3.0f, -4.0f, 0.0f}));
  EXPECT_EQ(p->acceleration, (Vector3{0.0f, 9.0f, 0.0f}));
  EXPECT_EQ(p->spawnExtra, (Vector3{5.0f, 6.0f, 0.0f}));
  EXPECT_EQ(p->startColour[0], emitter.cornerColours[0]);
  // The end colour is the start colour with its alpha byte cleared, so a particle fades out
  // without changing hue.
  EXPECT_EQ(p->endColour[0], emitter.cornerColours[0] & 0x00FFFFFFu);
  // Shader 1 lands in bit 2. The table's blend_mode of 1 does not reach the particle, whose blend
  // bits stay 0.
  EXPECT_EQ(p->renderFlags.flags, 1u << 2) << "the shader from the element, blend 0 kept";
  EXPECT_EQ(p->cornerSetA.enabled, 0) << "the element's texture layer 0 was never set";
}

TEST_F(ElementTypesTest, EmissionCatchesUpAndAFullPoolStillMovesTheTimer) {
  struct Case {
    const char* table;
    float dt;
    uint32_t spawned;
    float timerAfter;
  };
  const Case cases[] = {
      // One second at an interval of 0.1: ten particles in that frame.
      {"{width = 10, height = 10, interval = 0.1, life = 5}", 1.0f, 10, 0.0f},
      // Below zero by 0.35 at 0.1: four, ending 0.05 above.
      {"{width = 10, height = 10, start_time = -0.35, interval = 0.1, life = 5}", 0.0f, 4, 0.05f},
      // No interval: nothing, whatever the timer.
      {"{width = 10, height = 10, start_time = -3, life = 5}", 0.0f, 0, -3.0f},
      // No life: the records stay free.
      {"{width = 10, height = 10, interval = 0.25}", 1.0f, 0, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.table);
    // The pool is shared between the cases, so particles of the previous one would be counted
    // again without this.
    UIParticles().Clear();
    ParticleEmitterElement emitter;
    Load(emitter, 9, c.table);
    emitter.Update(c.dt);
    emitter.Render();
    EXPECT_EQ(LiveParticles(), c.spawned);
    EXPECT_NEAR(emitter.emitTimer, c.timerAfter, 1e-5f);
  }
  // Each record is occupied, yet the timer still goes from -1 through two steps of 0.5 to 0.
  // Otherwise the missed particles would all burst out once records became free.
  for (UIParticle& p : UIParticles().particles) p.lifetime = 9.0f;
  ParticleEmitterElement full;
  Load(full, 9, "{width = 10, height = 10, interval = 0.5, life = 5}");
  full.Update(1.0f);
  full.Render();
  EXPECT_NEAR(full.emitTimer, 0.0f, 1e-6f) << "a full pool skips particles, not time";
}

// The colour in the table is ignored. A spark has fixed alpha, green and blue, and a random red
// from 128 to 255. One second at an interval of 0.5 gives the two particles examined.
TEST_F(ElementTypesTest, SparksKeepTheirColourForLife) {
  SparkEmitterElement sparks;
  Load(sparks, 8, "{width = 10, height = 10, interval = 0.5, life = 5, colour = '1 2 3 4'}");
  sparks.Update(1.0f);
  sparks.Render();
  ASSERT_EQ(LiveParticles(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    const UIParticle& p = UIParticles().particles[i];
    EXPECT_EQ(p.initialLifetime, 0.0f) << "no fade to the end colour";
    const uint32_t c = p.startColour[3];
    EXPECT_EQ(c & 0xFF00FFFFu, 0xFF0033F4u);
    EXPECT_GE((c >> 16) & 0xFF, 128u);
  }
  EXPECT_EQ(SparkColour(0.0f), 0xFF8033F4u);
  // The argument is the largest factor below 1 in steps of 1/32768, and red has to stay within its
  // byte there instead of running over into alpha.
  EXPECT_EQ(SparkColour(32767.0f / 32768.0f) >> 16 & 0xFF, 255u);
}

// One meter is taken through easing, freezing and emptying in sequence, so each step depends on
// the fill left by the one before it. The second meter covers the snap.
TEST_F(ElementTypesTest, MeterEasesSnapsEmptiesAndFollowsTheFreeze) {
  const md::ModuleData& data = md::Data();
  MeterBarElement meter;
  Load(meter, 4,
       "{width = 200, height = 20, player = 1, meter_b_u_size = 1, meter_c_u_clear = 0.25, "
       "meter_c_u_set = 0.75, meter_c_u_size = 0.5, meter_colour = '0 255 0 255'}");
  PlayerState& state = Session().players[1];
  EXPECT_EQ(meter.fillColour, 0xFF00FF00u);
  // Never placed while the target has been 0 since loading.
  meter.Render();
  // One Render queues nine quads even for an empty meter. The vertices are still at zero because a
  // fill that already equals its target is not laid out.
  EXPECT_EQ(DrawList().count, 9u);
  EXPECT_EQ(meter.quads[0].vertices[1].x, 0.0f);
  state.meter = data.meterMax;
  meter.Render();
  // Each Render moves the fill by kMeterEasing times the distance that remains. From 0 towards 1
  // the first frame gives k, the second k + (1 - k) * k.
  EXPECT_FLOAT_EQ(meter.displayedFill, data.kMeterEasing) << "a fixed share a frame";
  meter.Render();
  EXPECT_FLOAT_EQ(meter.displayedFill,
                  data.kMeterEasing + (1.0f - data.kMeterEasing) * data.kMeterEasing);
  const float u1Clear = meter.quads[0].vertices[0].u1;
  EXPECT_FLOAT_EQ(u1Clear, 0.25f);
  // Freezing switches the texture origin from meter_c_u_clear (0.25) to meter_c_u_set (0.75). The
  // target becomes the 0.75 of the freeze still left, and the fill only eases towards it.
  state.meterFrozen = 3;
  state.frozenTime = data.freezeDuration * 0.25f;
  meter.Render();
  EXPECT_EQ(meter.playerFlag, 3);
  EXPECT_FLOAT_EQ(meter.quads[0].vertices[0].u1, 0.75f) << "the frozen origin in the same frame";
  EXPECT_LT(meter.displayedFill, 0.75f);
  state.meterFrozen = 0;
  // A target of zero bypasses the easing. The end cap keeps its width, height 20 times kMeterHalf,
  // while the middle quad shrinks to nothing.
  state.meter = 0.0f;
  meter.Render();
  EXPECT_EQ(meter.displayedFill, 0.0f) << "empty at once";
  const float capF = 20.0f * data.kMeterHalf;
  EXPECT_FLOAT_EQ(meter.quads[0].vertices[1].x - meter.quads[0].vertices[0].x, capF);
  EXPECT_FLOAT_EQ(meter.quads[1].vertices[1].x - meter.quads[1].vertices[0].x, 0.0f);

  MeterBarElement snapping;
  // With meter_option set, the first Render jumps straight to the target and clears snapNext. The
  // next one eases again, so a full meter is not reached in one frame.
  Load(snapping, 4, "{width = 200, height = 20, meter_option = true}");
  Session().players[0].meter = data.meterMax * 0.5f;
  snapping.Render();
  EXPECT_FLOAT_EQ(snapping.displayedFill, 0.5f);
  EXPECT_EQ(snapping.snapNext, 0);
  Session().players[0].meter = data.meterMax;
  snapping.Render();
  EXPECT_LT(snapping.displayedFill, 1.0f) << "the snap acts once";
}

// A frozen meter shows the share of the freeze still left, not the share used: a quarter used
// fills three quarters of the track; an eased meter moves towards that share.
TEST_F(ElementTypesTest, AFrozenMeterFillsWithTheShareOfTheFreezeLeft) {
  const md::ModuleData& data = md::Data();
  const struct {
    float used;
    float fill;
  } cases[] = {{0.25f, 0.75f}, {0.6f, 0.4f}, {0.0f, 1.0f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.used);
    // The snap acts once per loaded element, so each case needs a new meter to reach its target in
    // a single Render.
    MeterBarElement meter;
    Load(meter, 4, "{width = 200, height = 20, meter_option = true}");
    PlayerState& state = Session().players[0];
    // The meter value of 0.1 differs from each expected fill, so reading it in place of the freeze
    // time would show up.
    state.meter = data.meterMax * 0.1f;
    state.meterFrozen = 1;
    state.frozenTime = data.freezeDuration * c.used;
    meter.Render();
    EXPECT_FLOAT_EQ(meter.displayedFill, c.fill);
    const float track = data.kMeterTrackLength * 200.0f;
    const float capF = 20.0f * data.kMeterHalf;
    // The first cap takes its width off the filled length, and the upper limit leaves room for the
    // caps within the track. At a fill of 0 the difference would be minus capF; the clamp raises
    // it to 0, so the quad is never turned inside out.
    EXPECT_FLOAT_EQ(meter.quads[1].vertices[1].x - meter.quads[1].vertices[0].x,
                    std::clamp(c.fill * track - capF, 0.0f, track - data.kMeterPair * capF));
  }
  MeterBarElement eased;
  Load(eased, 4, "{width = 200, height = 20}");
  PlayerState& state = Session().players[0];
  // The player record still holds the values of the last case, so both freeze fields are written
  // again. From an empty start one frame covers kMeterEasing of the way to 0.75.
  state.meterFrozen = 1;
  state.frozenTime = data.freezeDuration * 0.25f;
  eased.Render();
  EXPECT_FLOAT_EQ(eased.displayedFill, 0.75f * data.kMeterEasing);
}

// A script may name any player number. Number 5 falls back to player 0 instead of indexing past
// the session's players, and the snap makes one Render enough to see it.
TEST_F(ElementTypesTest, MeterOfAPlayerPastTheSessionReadsPlayerZero) {
  MeterBarElement meter;
  Load(meter, 4, "{width = 200, height = 20, player = 5, meter_option = true}");
  Session().players[0].meter = md::Data().meterMax;
  meter.Render();
  EXPECT_FLOAT_EQ(meter.displayedFill, 1.0f);
}

// The main quad shows the first texture (4) at rest and the second (7) during a flash. The back
// quad keeps texture 10 and is drawn in both states.
TEST_F(ElementTypesTest, PressFlashAnswersItsPlayerAndRunsOut) {
  PressFlashElement flash;
  Load(flash, 10,
       "{x = 10, y = 20, width = 30, height = 40, player = 1, textures = {{tex = 4}, {tex = 7}}}");
  flash.Update(0.0f);
  EXPECT_EQ(flash.backQuad.texture0, 10);
  EXPECT_EQ(flash.backQuad.renderState.flags >> ui_flags::kBlendShift, 2);
  // Vertex 2 is the corner opposite the origin: 10 + 30 = 40 and 20 + 40 = 60.
  EXPECT_EQ(flash.mainQuad.vertices[2].x, 40.0f);
  EXPECT_EQ(flash.mainQuad.vertices[2].y, 60.0f);
  // A flash needs both the right message name and the element's own player, so each of these two
  // messages fails on one count.
  flash.HandleMessage(Message("PRESS_FLASH", 0.0f));
  flash.HandleMessage(Message("OTHER", 1.0f));
  EXPECT_EQ(flash.flashing, 0);
  flash.HandleMessage(Message("PRESS_FLASH", 1.0f));
  EXPECT_EQ(flash.mainQuad.texture0, 7);
  const float t = md::Data().kFlashTime;
  // Half of the flash time passes before the second message and three quarters after it. The sum
  // of 1.25 would have ended a flash that was not restarted. Another half then brings the
  // restarted one to 1.25 and ends it.
  flash.Update(t * 0.5f);
  flash.HandleMessage(Message("PRESS_FLASH", 1.0f));
  flash.Update(t * 0.75f);
  EXPECT_EQ(flash.mainQuad.texture0, 7) << "the second flash restarted the timer";
  flash.Update(0.0f);
  EXPECT_EQ(flash.flashing, 1) << "no time passes at dt 0";
  flash.Update(t * 0.5f);
  EXPECT_EQ(flash.flashing, 0);
  EXPECT_EQ(flash.mainQuad.texture0, 4);
  flash.Render();
  ASSERT_EQ(DrawList().count, 2u);
  EXPECT_EQ(DrawList().quads[0].texture0, 10) << "the glow is drawn first";
}

TEST_F(ElementTypesTest, PromptsPulseDecayAndBurst) {
  const md::ModuleData& data = md::Data();
  ButtonPromptElement prompt;
  Load(prompt, 11,
       "{x = 100, y = 50, width = 16, height = 16, spacing = 10, burst_extent = 8, glyph_texture "
       "= 5, glyph_0 = {u = 0.5}, glyph_2 = {colour = '1 2 3 255'}}");
  EXPECT_EQ(prompt.player, -1);
  // Buttons sit one spacing of 10 away from the element's centre: button 2 to the right at x 110,
  // button 0 above at y 40, as y grows downwards.
  EXPECT_EQ(prompt.buttons[2].position, (Vector3{110.0f, 50.0f, 0.0f}));
  EXPECT_EQ(prompt.buttons[0].position, (Vector3{100.0f, 40.0f, 0.0f}));
  EXPECT_EQ(prompt.buttons[2].quad.texture0, 5);
  // Colour strings list red, green, blue and alpha, while the packed value has alpha on top: '1 2
  // 3 255' becomes 0xFF010203.
  EXPECT_EQ(prompt.buttons[2].particleTemplate.startColour[0], 0xFF010203u);
  // Player -1 means no particular player, so even pad 3 is accepted. The digit at the end of the
  // message name selects the button.
  prompt.HandleMessage(Message("PROMPT_PULSE_2", 3.0f));
  EXPECT_EQ(prompt.buttons[2].pulse, 1.0f);
  // The step is derived from the decay rate so that exactly 0.1 is lost, whatever the module data
  // holds.
  const float dt = 0.1f / data.kPromptPulseDecay;
  prompt.Update(dt);
  EXPECT_NEAR(prompt.buttons[2].pulse, 0.9f, 1e-6f);
  prompt.buttons[2].pulse = 1.0f;
  prompt.Render();
  ASSERT_EQ(DrawList().count, 4u);
  // The four quads are queued in button order. Only button 2 has a pulse, so it alone grows, and
  // its neighbour keeps the width of 16.
  const UIQuad& swollen = DrawList().quads[2];
  EXPECT_FLOAT_EQ(swollen.vertices[1].x - swollen.vertices[0].x,
                  16.0f * (1.0f + data.kPromptPulseScale));
  const UIQuad& still = DrawList().quads[1];
  EXPECT_FLOAT_EQ(still.vertices[1].x - still.vertices[0].x, 16.0f);

  // The second number of a burst message is the button index, and the particle starts at that
  // button's position.
  prompt.HandleMessage(Message("PROMPT_BURST", 0.0f, 2.0f));
  ASSERT_EQ(LiveParticles(), 1u);
  const UIParticle& burst = UIParticles().particles[0];
  EXPECT_EQ(burst.position, prompt.buttons[2].position);
  EXPECT_EQ(burst.spawnExtra, (Vector3{8.0f, 8.0f, 0.0f}));
  EXPECT_EQ(burst.renderFlags.flags >> ui_flags::kBlendShift, 1) << "additive";
  prompt.HandleMessage(Message("PROMPT_BURST", 0.0f, 4.0f));
  // 260 is 256 + 4, so an index cut to one byte would read as 4. Both messages are refused and the
  // count stays at one.
  prompt.HandleMessage(Message("PROMPT_BURST", 0.0f, 260.0f));
  EXPECT_EQ(LiveParticles(), 1u) << "no fifth button, whatever the low byte";

  // A prompt with a player of its own ignores pad 0 and answers pad 1.
  ButtonPromptElement own;
  Load(own, 11, "{player = 1}");
  own.HandleMessage(Message("PROMPT_PULSE_0", 0.0f));
  EXPECT_EQ(own.buttons[0].pulse, 0.0f);
  own.HandleMessage(Message("PROMPT_PULSE_0", 1.0f));
  EXPECT_EQ(own.buttons[0].pulse, 1.0f);
}

}  // namespace
}  // namespace game
