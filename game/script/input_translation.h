// game/script/input_translation.h: pad edges and held states as the screen scripts' messages.
// Screens never read the pads; once a frame, while a screen is running, each pad with a
// signed-in user (or every pad while the UI takes all pads) posts what it did as named messages
// with its pad number.
#pragma once

namespace game {

void PostInputMessages();

}  // namespace game
