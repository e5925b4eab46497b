/*
 * Collects screen boxes of menu items, spinners and text as mouse targets, and holds the one
 * selection waiting for an element. All of it lives in a single global state without locking. Text
 * needs SetCurrentTextTarget before RecordElementPosition; the other elements pass themselves to
 * RecordElementBounds. TakeElementBounds then hands over the gathered list. Elements and
 * transforms are held as plain pointers, not owned.
 */
#include "game/port/element_bounds.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "game/port/ui_hooks.h"
#include "game/ui/list_menu_element.h"
#include "game/ui/spinner_element.h"
#include "game/ui/text_element.h"

namespace game {
namespace {

MouseTargetState g_mouseTargets;

// The box around points, or nothing when a point is not finite or the box is empty.
class BoxBuilder {
 public:
  void Add(float x, float y) {
    // One bad point spoils the whole box, whatever is added later.
    if (!std::isfinite(x) || !std::isfinite(y)) {
      broken_ = true;
      return;
    }
    minX_ = std::min(minX_, x);
    minY_ = std::min(minY_, y);
    maxX_ = std::max(maxX_, x);
    maxY_ = std::max(maxY_, y);
  }
  void AppendTo(std::vector<ElementBounds>& list, const UIElement* element, uint32_t id,
                uint32_t kind) const {
    // The limits start inverted, so a box without points fails this test, as does one of zero
    // width or height.
    if (broken_ || !(minX_ < maxX_) || !(minY_ < maxY_)) return;
    list.push_back({element, id, kind, minX_, minY_, maxX_, maxY_});
  }

 private:
  float minX_ = 1e9f;
  float minY_ = 1e9f;
  float maxX_ = -1e9f;
  float maxY_ = -1e9f;
  bool broken_ = false;
};

}  // namespace

MouseTargetState& MouseTargets() { return g_mouseTargets; }

std::vector<ElementBounds> TakeElementBounds() {
  std::vector<ElementBounds> taken;
  // The reserved buffer is swapped in for the filled one, so recording up to the limit needs no
  // further allocation.
  taken.reserve(kMaxElementBounds);
  taken.swap(g_mouseTargets.elementBounds);
  return taken;
}

void ClearMouseTargets() {
  g_mouseTargets.elementBounds.clear();
  g_mouseTargets.currentTextElement = nullptr;
  g_mouseTargets.currentTextTransform = nullptr;
  g_mouseTargets.pendingSelect = nullptr;
}

void SetCurrentTextTarget(const UIElement* element, const Matrix* transform) {
  g_mouseTargets.currentTextElement = element;
  g_mouseTargets.currentTextTransform = element != nullptr ? transform : nullptr;
}

void RecordElementBounds(const UIElement& element, int32_t index, int32_t kind) {
  std::vector<ElementBounds>& list = g_mouseTargets.elementBounds;
  if (list.size() >= kMaxElementBounds) return;
  std::array<const UIQuad*, 3> quads{};
  // Any other kind is treated as a spinner; an element of the wrong class records nothing.
  if (kind == static_cast<int32_t>(kBoundsMenuItem)) {
    const auto* menu = dynamic_cast<const ListMenuElement*>(&element);
    if (menu == nullptr) return;
    quads = {&menu->leftEndQuad, &menu->lineQuad, &menu->rightEndQuad};
  } else {
    const auto* spinner = dynamic_cast<const SpinnerElement*>(&element);
    if (spinner == nullptr) return;
    quads = {&spinner->leftEndQuad, &spinner->lineQuad, &spinner->rightEndQuad};
  }
  BoxBuilder box;
  for (const UIQuad* quad : quads) {
    for (const UIVertex& vertex : quad->vertices) box.Add(vertex.x, vertex.y);
  }
  box.AppendTo(list, &element, static_cast<uint32_t>(index), static_cast<uint32_t>(kind));
}

void RecordElementPosition(float width, float height, int32_t alignment) {
  const UIElement* element = g_mouseTargets.currentTextElement;
  const Matrix* transform = g_mouseTargets.currentTextTransform;
  std::vector<ElementBounds>& list = g_mouseTargets.elementBounds;
  if (element == nullptr || transform == nullptr || list.size() >= kMaxElementBounds) return;
  if (!std::isfinite(width) || !(width > 0.0f) || !std::isfinite(height) || !(height > 0.0f)) {
    return;
  }
  // The text's left edge relative to its origin: for a width of 100 it is -50 with alignment 1,
  // -100 with 2 and 0 otherwise.
  const float x0 = alignment == 1 ? -width / 2 : alignment == 2 ? -width : 0.0f;
  const float(*m)[4] = transform->m;
  BoxBuilder box;
  // All four corners are transformed, so rotated text gets the upright box that encloses it. With
  // scale 2 and offset 10, a corner at x = 100 lands at 210.
  for (const auto& [u, v] : {std::pair{x0, 0.0f}, std::pair{x0 + width, 0.0f},
                             std::pair{x0, height}, std::pair{x0 + width, height}}) {
    box.Add(u * m[0][0] + v * m[1][0] + m[3][0], u * m[0][1] + v * m[1][1] + m[3][1]);
  }
  const auto* text = dynamic_cast<const TextElement*>(element);
  box.AppendTo(list, element, text != nullptr ? static_cast<uint32_t>(text->textRef) : 0u,
               kBoundsText);
}

// Answers true once per selection: the match clears it, while other elements leave it pending.
bool TakePendingSelect(const UIElement& element) {
  if (g_mouseTargets.pendingSelect == nullptr || g_mouseTargets.pendingSelect != &element) {
    return false;
  }
  g_mouseTargets.pendingSelect = nullptr;
  return true;
}

}  // namespace game
