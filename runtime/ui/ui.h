// runtime/ui: the desktop's window layer. The SDL windowed application context (the UI thread
// and the work posted to it), windows with their listeners, the OpenGL presenter, the Dear ImGui
// drawer with the overlays, key binds and message boxes. Needs SDL2, OpenGL 4.5 core, Dear ImGui
// and libpng; nothing else of the runtime.
#pragma once

#include "runtime/ui/achievement_toast_dialog.h"
#include "runtime/ui/achievements_overlay_dialog.h"
#include "runtime/ui/binds.h"
#include "runtime/ui/console_dialog.h"
#include "runtime/ui/debug_overlay_dialog.h"
#include "runtime/ui/fps_overlay_dialog.h"
#include "runtime/ui/frame_stats.h"
#include "runtime/ui/imgui_dialog.h"
#include "runtime/ui/imgui_drawer.h"
#include "runtime/ui/immediate_drawer.h"
#include "runtime/ui/message_box.h"
#include "runtime/ui/presenter.h"
#include "runtime/ui/sdl_windowed_app_context.h"
#include "runtime/ui/settings_dialog.h"
#include "runtime/ui/window.h"
#include "runtime/ui/window_sdl.h"
#include "runtime/ui/windowed_app.h"
#include "runtime/ui/windowed_app_context.h"
