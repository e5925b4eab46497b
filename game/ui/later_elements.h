// game/ui/later_elements.h: the element types whose behaviour is not built yet. Each can be
// created, loaded and listed like any element; it draws nothing and says so once.
#pragma once

#include <string_view>

#include "game/ui/ui_element.h"

namespace game {

class LaterElement : public UIElement {
 public:
  explicit LaterElement(std::string_view service) : service_(service) {}
  void Render() override;

 private:
  std::string_view service_;
};

class MeterBarElement : public LaterElement {
 public:
  MeterBarElement() : LaterElement("MeterBarElement element") {}
};
class FloatingTextElement : public LaterElement {
 public:
  FloatingTextElement() : LaterElement("FloatingTextElement element") {}
};
class LeaderboardElement : public LaterElement {
 public:
  LeaderboardElement() : LaterElement("LeaderboardElement element") {}
};
class SparkEmitterElement : public LaterElement {
 public:
  SparkEmitterElement() : LaterElement("SparkEmitterElement element") {}
};
class ParticleEmitterElement : public LaterElement {
 public:
  ParticleEmitterElement() : LaterElement("ParticleEmitterElement element") {}
};
class PressFlashElement : public LaterElement {
 public:
  PressFlashElement() : LaterElement("PressFlashElement element") {}
};
class ButtonPromptElement : public LaterElement {
 public:
  ButtonPromptElement() : LaterElement("ButtonPromptElement element") {}
};
class ScrollingTextElement : public LaterElement {
 public:
  ScrollingTextElement() : LaterElement("ScrollingTextElement element") {}
};

}  // namespace game
