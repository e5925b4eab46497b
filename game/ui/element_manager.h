// game/ui/element_manager.h: the UI element layers as the script layer drives them: the screen
// layer and the popup layer, updated, given messages, restarted, pruned and cleared per screen.
#pragma once

#include <cstdint>

namespace game {

struct ScriptMessage;

class ElementList {
 public:
  // phase: 0 transition in, 1 active, 2 transition out.
  void Update(uint32_t phase);
  void DispatchMessage(const ScriptMessage& message);
  bool RestartEffects();
  void Prune();
  void Clear();
  // Clear, and element ids count from 0 again.
  void Reset();
};

class UIElementManager {
 public:
  ElementList& screen_list() { return screen_list_; }
  ElementList& popup_list() { return popup_list_; }
  void ClearPopupLayer();
  void RenderLayers();

 private:
  ElementList screen_list_;
  ElementList popup_list_;
};

// g_uiElementManager.
UIElementManager& Elements();

}  // namespace game
