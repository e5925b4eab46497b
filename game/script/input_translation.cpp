/*
 * Turns the state of the game's pads into named messages for the current screen. PostInputMessages
 * decides whether messages go out at all and which pads count, then hands each accepted pad to
 * PostPadMessages, which tests its inputs in a fixed order and sends every match through Post.
 * Nothing is remembered here between calls: presses and held states come from PadState.
 */
#include "game/script/input_translation.h"

#include <string>

#include "game/flow/game_instance.h"
#include "game/module_data.h"
#include "game/script/screen_manager.h"
#include "game/script/ui_system.h"

namespace game {
namespace {

// Logical pad inputs the menus read.
constexpr uint32_t kDpadUp = 0, kDpadDown = 1, kDpadLeft = 2, kDpadRight = 3;
constexpr uint32_t kA = 4, kB = 5, kX = 6, kY = 7;
constexpr uint32_t kStickLeft = 8, kStickRight = 9, kStickUp = 10, kStickDown = 11;
constexpr uint32_t kModifier = 15;
constexpr uint32_t kLeftShoulder = 16, kRightShoulder = 17, kLeftTrigger = 18, kRightTrigger = 19;
constexpr uint32_t kStart = 22, kBack = 23;

void Post(const std::string& name, int pad) {
  Screens().PostMessage(name, static_cast<float>(pad), 0.0f);
}

void PostPadMessages(const PadState& p, int pad) {
  const auto& md = md::Data();
  // A combo replaces everything else this pad would post in the call, held messages included. The
  // left trigger is tested first, so it wins if both go down together. With the modifier held but
  // neither trigger newly pressed, the normal messages below still go out.
  if (p.IsDown(kModifier)) {
    if (p.WasPressed(kLeftTrigger)) {
      Post(md.kMessageComboLT, pad);
      return;
    }
    if (p.WasPressed(kRightTrigger)) {
      Post(md.kMessageComboRT, pad);
      return;
    }
  }
  // One input can post several messages; the order is the one the menus were written against.
  if (p.WasPressed(kStickUp) || p.WasPressed(kDpadUp)) Post(md.kMessageUpPress, pad);
  if (p.WasPressed(kStickDown) || p.WasPressed(kDpadDown)) Post(md.kMessageDownPress, pad);
  // A stick push posts both the UpPress and the Up message, while the d-pad's Up depends on
  // WasTriggered instead of WasPressed.
  if (p.WasTriggered(kDpadUp) || p.WasPressed(kStickUp)) Post(md.kMessageUp, pad);
  if (p.WasTriggered(kDpadDown) || p.WasPressed(kStickDown)) Post(md.kMessageDown, pad);
  if (p.WasTriggered(kDpadLeft) || p.WasPressed(kStickLeft)) Post(md.kMessageLeft, pad);
  if (p.WasTriggered(kDpadRight) || p.WasPressed(kStickRight)) Post(md.kMessageRight, pad);
  if (p.WasPressed(kA)) Post(md.kMessageNext, pad);
  if (p.WasPressed(kB)) Post(md.kMessageBack, pad);
  if (p.WasPressed(kY)) Post(md.kMessageY, pad);
  if (p.WasPressed(kX)) Post(md.kMessageX, pad);
  if (p.WasPressed(kLeftTrigger)) Post(md.kMessageLT, pad);
  if (p.WasPressed(kRightTrigger)) Post(md.kMessageRT, pad);
  if (p.WasPressed(kLeftShoulder)) Post(md.kMessageLB, pad);
  if (p.WasPressed(kRightShoulder)) Post(md.kMessageRB, pad);
  if (p.IsDown(kY)) Post(md.kMessageYHeld, pad);
  if (p.IsDown(kX)) Post(md.kMessageXHeld, pad);
  if (p.IsDown(kA)) Post(md.kMessageAHeld, pad);
  if (p.IsDown(kB)) Post(md.kMessageBHeld, pad);
  // Start also posts the message A posts, so a screen that handles only kMessageNext still reacts
  // to it.
  if (p.WasTriggered(kStart)) {
    Post(md.kMessageStart, pad);
    Post(md.kMessageNext, pad);
  }
  if (p.WasPressed(kBack)) Post(md.kMessageBack, pad);
}

}  // namespace

void PostInputMessages() {
  if (Screens().state != ScreenState::kRunning) return;
  GameInstance& game = Game();
  for (int pad = 0; pad < kPadCount; ++pad) {
    // The pad number doubles as the index of its user record.
    if (game.userRecords[pad].signInState == 0 && UI().allPadsActive == 0) continue;
    PostPadMessages(game.pads[pad], pad);
  }
}

}  // namespace game
