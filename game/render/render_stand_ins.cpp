/*
 * Gives the shadow-map and lights-map renders bodies that draw nothing themselves: each passes the
 * "render" tag and its own function name to NotBuiltYet.
 */
#include "game/foundation/display_targets.h"
#include "game/foundation/not_built_yet.h"
#include "game/module_data.h"
#include "game/render/frame.h"
#include "game/render/render_objects.h"
#include "game/render/render_state.h"
#include "game/render/renderer.h"
#include "runtime/gpu/d3d_api.h"

namespace game {
namespace {

constexpr std::string_view kRender = "render";

}  // namespace

void RenderShadowMap() { NotBuiltYet(kRender, "RenderShadowMap"); }
void RenderLightsMap() { NotBuiltYet(kRender, "RenderLightsMap"); }

}  // namespace game
