/*
 * Creates, runs, draws and frees the elements of two menu layers. A type number picks a factory
 * from the registry, and the new element joins whichever layer is active, taking its id there.
 * Updating, messages and drawing pass over hidden elements, while restarting timers, clearing and
 * deleting reach those too. The manager's constructor fills the registry, which
 * RegisterElementEnums later reads, along with fixed constant groups, to publish names and numbers
 * to Lua.
 */
#include "game/ui/ui_element_manager.h"

#include <lua.hpp>
#include <new>

#include "game/module_data.h"
#include "game/port/element_refs.h"
#include "game/script/ui_frame.h"
#include "game/script/ui_system.h"
#include "game/ui/button_prompt_element.h"
#include "game/ui/floating_text_element.h"
#include "game/ui/image_element.h"
#include "game/ui/leaderboard_element.h"
#include "game/ui/list_menu_element.h"
#include "game/ui/meter_bar_element.h"
#include "game/ui/panel_element.h"
#include "game/ui/particle_emitter_element.h"
#include "game/ui/press_flash_element.h"
#include "game/ui/scrolling_text_element.h"
#include "game/ui/spinner_element.h"
#include "game/ui/text_element.h"
#include "game/ui/text_renderer.h"

namespace game {

namespace {

template <typename T>
UIElement* Make() {
  return new (std::nothrow) T();
}

struct TypeFactory {
  uint32_t type;
  ElementFactory factory;
};

// The game's registration order.
constexpr TypeFactory kTypeOrder[kElementTypeCount] = {
    {0, &Make<ImageElement>},           {1, &Make<TextElement>},
    {2, &Make<ListMenuElement>},        {6, &Make<SpinnerElement>},
    {3, &Make<PanelElement>},           {4, &Make<MeterBarElement>},
    {5, &Make<FloatingTextElement>},    {7, &Make<LeaderboardElement>},
    {9, &Make<ParticleEmitterElement>}, {8, &Make<SparkEmitterElement>},
    {10, &Make<PressFlashElement>},     {11, &Make<ButtonPromptElement>},
    {12, &Make<ScrollingTextElement>},
};

// The further constant groups: group name index, then (member name index, value) pairs.
struct EnumMember {
  uint8_t name;
  int8_t value;
};
struct EnumGroup {
  uint8_t name;
  std::initializer_list<EnumMember> members;
};

// The numbers index the name tables in the module data: {12, 6} in the first row sets
// kUIEnumMemberNames[12] to 6 within group kUIEnumGroupNames[2]. A name may recur with another
// value, as 12 does with 0 in group 5.
const EnumGroup kFurtherGroups[] = {
    {2, {{12, 6}, {13, 8}, {14, 7}, {15, 0}, {16, 1}, {17, 2}, {18, 3}, {19, 4}, {20, 5}}},
    {3, {{21, 0}, {22, 1}, {23, 2}}},
    {4, {{24, 1}, {25, 0}, {26, 2}}},
    {5, {{12, 0}, {27, 1}, {28, 2}, {29, 3}, {30, 4}, {31, 5}, {32, 6}, {33, 7}}},
    {6,
     {{25, 0},
      {24, 1},
      {26, 2},
      {34, 3},
      {35, 4},
      {36, 5},
      {37, 6},
      {38, 7},
      {39, 8},
      {40, 9},
      {41, 10},
      {42, 11}}},
    {7, {{43, 0}, {44, 1}, {45, 2}}},
    {8, {{46, 0}, {47, 1}, {48, 2}, {49, 3}}},
};

// Needs the target table on top of the stack: after both pushes it sits at -3, and lua_rawset pops
// the pair, leaving it on top again.
void RawSetNumber(lua_State* state, const std::string& key, int32_t value) {
  lua_pushlstring(state, key.data(), key.size());
  lua_pushnumber(state, value);
  lua_rawset(state, -3);
}

// Sets the table on top as UIEnums[name] (UIEnums just below it) and pops it.
void StoreGroup(lua_State* state, const std::string& name) {
  lua_pushlstring(state, name.data(), name.size());
  // lua_rawset wants the key below the value, so the name moves under the group table: UIEnums,
  // name, group.
  lua_insert(state, -2);
  lua_rawset(state, -3);
}

}  // namespace

ElementList::~ElementList() { DeleteAll(); }

void ElementList::Update(uint32_t phase) {
  const float dt = FrameTime().dt;
  for (UIElement* element : elements) {
    if (element == nullptr || element->visible == 0) continue;
    // Timers step first, so ApplyEffects and the element's own Update see this step's values; a
    // hidden element's timers stand still.
    for (uint32_t i = 0; i < element->timerCount; ++i) StepTransitionTimer(element->timers[i]);
    element->ApplyEffects(phase);
    element->Update(dt);
  }
}

void ElementList::DispatchMessage(const ScriptMessage& message) {
  for (UIElement* element : elements) {
    if (element != nullptr && element->visible != 0) element->HandleMessage(message);
  }
}

void ElementList::RenderVisible() {
  for (UIElement* element : elements) {
    if (element != nullptr && element->visible != 0) element->Render();
  }
}

void ElementList::RestartTimers() {
  for (UIElement* element : elements) {
    if (element == nullptr) continue;
    for (uint32_t i = 0; i < element->timerCount; ++i) {
      ElementTimer& timer = element->timers[i];
      if (timer.restartable == 0) continue;
      timer.value = timer.startValue;
      timer.forward = 1;
    }
  }
}

void ElementList::Clear() {
  for (UIElement* element : elements) {
    if (element != nullptr) element->OnScreenClear();
  }
}

void ElementList::DeleteAll() {
  // Has to come before the loop, while the list still holds its elements.
  ForgetLayerElements(*this);
  while (!elements.empty()) {
    UIElement* element = elements.front();
    elements.pop_front();
    delete element;
  }
}

void ElementList::Reset() {
  DeleteAll();
  nextId = 0;
}

UIElement* ElementList::FindById(uint32_t id) const {
  for (UIElement* element : elements) {
    if (element != nullptr && element->id == id) return element;
  }
  return nullptr;
}

UIElementManager::UIElementManager() { InitElementTypeRegistry(*this); }

ElementList& UIElementManager::ActiveLayer() {
  return PopupLayerActive() ? popupLayer : screenLayer;
}

const ElementList& UIElementManager::ActiveLayer() const {
  return PopupLayerActive() ? popupLayer : screenLayer;
}

UIElement* UIElementManager::CreateElement(uint32_t type) {
  // The type comes from a script: one outside the registry creates nothing.
  if (type >= kElementTypeCount || registry[type].factory == nullptr) return nullptr;
  UIElement* element = registry[type].factory();
  if (element == nullptr) return nullptr;
  // OnCreate runs before the element joins a layer or gets its id, so FindElement cannot find it
  // yet.
  element->OnCreate();
  ElementList& layer = ActiveLayer();
  layer.Append(element);
  // Each layer counts on its own, so both can hold an element with id 0; FindElement searches the
  // active layer alone.
  element->id = layer.nextId++;
  return element;
}

UIElement* UIElementManager::FindElement(uint32_t id) const { return ActiveLayer().FindById(id); }

void UIElementManager::RenderLayers() {
  TextRenderer& text = Text();
  text.drawnLines.clear();
  text.drawingPopup = false;
  screenLayer.RenderVisible();
  text.drawingPopup = true;
  popupLayer.RenderVisible();
  text.drawingPopup = false;
  // The finished lines become shownLines, and the older set is dropped by the clear at the next
  // call. With recordLines off, shownLines stays as it was.
  if (text.recordLines) text.shownLines.swap(text.drawnLines);
}

void UIElementManager::ClearPopupLayer() {
  // Elements hear of the end before they are freed, and the active flag drops last. DeleteAll
  // keeps nextId, so after ids 0 to 2 the next popup element gets 3.
  popupLayer.Clear();
  popupLayer.DeleteAll();
  SetPopupLayerActive(false);
}

void RegisterElementType(UIElementManager& manager, uint32_t type, ElementFactory factory,
                         std::string_view name) {
  ElementTypeEntry& entry = manager.registry[type];
  // The first registration of a type stays. The type must be below kElementTypeCount, as it
  // indexes the array directly.
  if (entry.factory != nullptr) return;
  entry.typeId = type;
  entry.factory = factory;
  entry.name.assign(name);
}

void InitElementTypeRegistry(UIElementManager& manager) {
  // Emptied first, because RegisterElementType leaves filled entries alone and a repeated call
  // would otherwise change nothing.
  for (ElementTypeEntry& entry : manager.registry) entry = ElementTypeEntry{};
  for (const TypeFactory& t : kTypeOrder) {
    RegisterElementType(manager, t.type, t.factory, md::Data().kElementTypeNames[t.type]);
  }
}

void RegisterElementEnums(const UIElementManager& manager, lua_State* state) {
  const md::ModuleData& data = md::Data();
  lua_getglobal(state, data.kUIEnumsTable.c_str());
  if (!lua_istable(state, -1)) {
    lua_pop(state, 1);
    return;
  }
  lua_newtable(state);
  for (const ElementTypeEntry& entry : manager.registry) {
    RawSetNumber(state, entry.name, static_cast<int32_t>(entry.typeId));
  }
  StoreGroup(state, data.kUIEnumGroupNames[0]);
  lua_newtable(state);
  for (int32_t i = 0; i < 9; ++i) RawSetNumber(state, data.kUIEnumMemberNames[i], i);
  // A second run of names in the same table, counted from 0 again: name 9 gets 0 and name 11 gets
  // 2.
  for (int32_t i = 0; i < 3; ++i) RawSetNumber(state, data.kUIEnumMemberNames[9 + i], i);
  StoreGroup(state, data.kUIEnumGroupNames[1]);
  for (const EnumGroup& group : kFurtherGroups) {
    lua_newtable(state);
    for (const EnumMember& member : group.members) {
      RawSetNumber(state, data.kUIEnumMemberNames[member.name], member.value);
    }
    StoreGroup(state, data.kUIEnumGroupNames[group.name]);
  }
  lua_pop(state, 1);
}

UIElementManager& ElementManager() {
  // Built at the first call, when the constructor reads the type names from md::Data(), so those
  // must be in place by then.
  static UIElementManager manager;
  return manager;
}

}  // namespace game
