/*
 * Shows guest frames and overlays in a window through an OpenGL context that the presenter creates
 * and deletes. SubmitGuestFrame stores the newest frame under a mutex and posts a paint; the UI
 * thread then clears the window, uploads the frame if it changed, draws it, runs the drawers over
 * it and swaps. Posted callbacks reach the presenter only through Shared, which can tell them it
 * is gone. GL work first goes through MakeContextCurrentFromUIThread, and disconnecting releases
 * the GL objects before the context is deleted.
 */
#include "runtime/ui/presenter.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>

#include "runtime/opengl/program.h"
#include "runtime/ui/ui_log.h"
#include "runtime/ui/window_sdl.h"
#include "runtime/ui/windowed_app_context.h"

namespace loom::ui {

namespace {

// Needs no vertex buffer: vertex ids 0 to 3 give the corners (0,0), (1,0), (0,1) and (1,1), which
// a triangle strip joins into a rectangle. Each corner picks its position from u_dest and its
// texture coordinate from u_source.
constexpr const char* kPresenterVertexShader = R"(#version 450 core
layout(location = 0) uniform vec4 u_dest;  // left, top, right, bottom in clip space
layout(location = 1) uniform vec4 u_source;  // u0, v0, u1, v1; v = 0 is the top row
out vec2 v_uv;
void main() {
  vec2 corner = vec2(float(gl_VertexID & 1), float(gl_VertexID >> 1));
  gl_Position = vec4(mix(u_dest.xy, u_dest.zw, corner), 0.0, 1.0);
  v_uv = mix(u_source.xy, u_source.zw, corner);
}
)";

constexpr const char* kPresenterFragmentShader = R"(#version 450 core
layout(binding = 0) uniform sampler2D u_frame;
in vec2 v_uv;
layout(location = 0) out vec4 o_colour;
void main() { o_colour = vec4(texture(u_frame, v_uv).rgb, 1.0); }
)";

}  // namespace

// State that callbacks hold by weak_ptr. A callback must check owner as well as the lock, because
// its own temporary shared_ptr can keep this alive past the presenter.
struct Presenter::Shared {
  WindowedAppContext* app_context;
  // UI thread only; null once the presenter is gone.
  Presenter* owner;
  // Atomic because any thread may request a paint while the UI thread clears the flag.
  std::atomic<bool> paint_pending{false};
  bool delayed_paint_pending = false;

  std::mutex frame_mutex;
  std::shared_ptr<const image::RgbaImage> latest_frame;
};

// Leaving the old presenter comes before presenter_ changes, so ReleaseGraphicsResources still
// sees the presenter whose context holds its objects. Attaching to the same presenter again does
// nothing, and so leaves the z-order as it was.
void UIDrawer::AttachToPresenter(Presenter* presenter, size_t z_order) {
  if (presenter_ == presenter) {
    return;
  }
  if (presenter_) {
    presenter_->RemoveUIDrawerFromUIThread(this);
  }
  presenter_ = presenter;
  if (presenter_) {
    presenter_->AddUIDrawerFromUIThread(this, z_order);
  }
}

GuestOutputRect ComputeGuestOutputRect(uint32_t frame_width, uint32_t frame_height,
                                       const GuestOutputPaintConfig& config, uint32_t target_width,
                                       uint32_t target_height) {
  GuestOutputRect rect;
  // An empty frame or target gives a rectangle of zero size and avoids dividing by zero below.
  if (frame_width == 0 || frame_height == 0 || target_width == 0 || target_height == 0) {
    return rect;
  }
  double frame_aspect = double(frame_width) / double(frame_height);
  double shown_aspect = frame_aspect;
  if (config.crop_aspect_x != 0 && config.crop_aspect_y != 0) {
    double crop_aspect = double(config.crop_aspect_x) / double(config.crop_aspect_y);
    // A crop narrower than the frame trims the sides, a wider one the top and bottom. For a
    // 1280x720 frame cropped to 4:3, the ratio of aspects is 0.75, so the margin is 0.125 and u
    // runs from 0.125 to 0.875.
    if (crop_aspect < frame_aspect) {
      float margin = float((1.0 - crop_aspect / frame_aspect) / 2.0);
      rect.u0 = margin;
      rect.u1 = 1.0f - margin;
    } else if (crop_aspect > frame_aspect) {
      float margin = float((1.0 - frame_aspect / crop_aspect) / 2.0);
      rect.v0 = margin;
      rect.v1 = 1.0f - margin;
    }
    shown_aspect = crop_aspect;
  }
  double target_aspect = double(target_width) / double(target_height);
  // Fit the shown part inside the target and centre it. With 4:3 shown in 1920x1080, the target is
  // wider, so the height is 1080, the width 1440 and x is 240, leaving bars at the sides.
  if (shown_aspect > target_aspect) {
    rect.width = float(target_width);
    rect.height = float(target_width / shown_aspect);
  } else {
    rect.height = float(target_height);
    rect.width = float(target_height * shown_aspect);
  }
  rect.x = (float(target_width) - rect.width) / 2.0f;
  rect.y = (float(target_height) - rect.height) / 2.0f;
  return rect;
}

Presenter::Presenter(WindowedAppContext& app_context)
    : app_context_(app_context), shared_(std::make_shared<Shared>()) {
  shared_->app_context = &app_context;
  shared_->owner = this;
}

Presenter::~Presenter() {
  // The window lets go first, while the drawers are still listed, so that disconnecting can have
  // them release their GL objects.
  if (window_) {
    window_->SetPresenter(nullptr);
  }
  std::vector<UIDrawerEntry> drawers;
  drawers.swap(ui_drawers_);
  for (const UIDrawerEntry& entry : drawers) {
    // Drawers may outlive the presenter; a null pointer here keeps their later detach from calling
    // into it.
    entry.drawer->presenter_ = nullptr;
  }
  shared_->owner = nullptr;
}

bool Presenter::SubmitGuestFrame(std::shared_ptr<const image::RgbaImage> frame) {
  // A null frame is accepted: it clears the picture, and the next paint shows black beneath the
  // overlays.
  if (frame && !frame->IsValid()) {
    UiLogger().error("Guest frame refused: {}x{} with {} bytes of pixels", frame->width,
                     frame->height, frame->rgba.size());
    return false;
  }
  {
    // The lock covers only the pointer swap, so the submitting thread does not wait for an upload
    // or a paint.
    std::lock_guard lock(shared_->frame_mutex);
    shared_->latest_frame = std::move(frame);
  }
  RequestPaint();
  return true;
}

void Presenter::RequestPaint() {
  // Whoever turns the flag from false to true posts the callback; other callers rely on that one.
  if (shared_->paint_pending.exchange(true)) {
    return;
  }
  std::weak_ptr<Shared> weak = shared_;
  bool posted = app_context_.CallInUIThreadDeferred([weak] {
    std::shared_ptr<Shared> shared = weak.lock();
    if (!shared) {
      return;
    }
    // Cleared before painting, so a frame submitted during the paint posts another one instead of
    // being left unshown.
    shared->paint_pending = false;
    if (shared->owner) {
      shared->owner->PaintAndPresentFromUIThread();
    }
  });
  if (!posted) {
    // Nothing will run to clear the flag, and left set it would block every later request.
    shared_->paint_pending = false;
  }
}

void Presenter::RequestPaintAfter(uint32_t delay_ms) {
  if (shared_->delayed_paint_pending) {
    return;
  }
  shared_->delayed_paint_pending = true;
  std::weak_ptr<Shared> weak = shared_;
  app_context_.CallInUIThreadAfterFromUIThread(std::chrono::milliseconds(delay_ms), [weak] {
    if (std::shared_ptr<Shared> shared = weak.lock()) {
      shared->delayed_paint_pending = false;
      if (shared->owner) {
        // Goes through RequestPaint so that it merges with a paint already posted.
        shared->owner->RequestPaint();
      }
    }
  });
}

void Presenter::SetGuestOutputPaintConfigSource(std::function<GuestOutputPaintConfig()> source) {
  paint_config_source_ = std::move(source);
  ReloadGuestOutputPaintConfigFromUIThread();
}

void Presenter::ReloadGuestOutputPaintConfigFromUIThread() {
  const GuestOutputPaintConfig before = paint_config_;
  // Without a source the defaults apply, which show the whole picture.
  paint_config_ = paint_config_source_ ? paint_config_source_() : GuestOutputPaintConfig{};
  const auto crops = [](const GuestOutputPaintConfig& c) {
    return c.crop_aspect_x != 0 && c.crop_aspect_y != 0;
  };
  // Only a visible change is logged. A configuration with either side 0 does not crop, so going
  // from 0:0 to 16:0 counts as no change.
  if (crops(paint_config_) != crops(before) ||
      (crops(paint_config_) && (paint_config_.crop_aspect_x != before.crop_aspect_x ||
                                paint_config_.crop_aspect_y != before.crop_aspect_y))) {
    if (crops(paint_config_)) {
      UiLogger().info("The presented picture is cropped to {}:{}", paint_config_.crop_aspect_x,
                      paint_config_.crop_aspect_y);
    } else {
      UiLogger().info("The presented picture is shown whole");
    }
  }
  RequestPaint();
}

void Presenter::SetVerticalSyncFromUIThread(bool on) {
  // A change the player made (the start-up call keeps the default) is worth a line when a
  // report says the game tears or stutters.
  if (on != vertical_sync_) UiLogger().info("Vertical sync {}", on ? "on" : "off");
  // Stored even when there is no context; ConnectToWindowFromUIThread applies it to the one it
  // creates.
  vertical_sync_ = on;
  if (MakeContextCurrentFromUIThread()) {
    SDL_GL_SetSwapInterval(on ? 1 : 0);
  }
}

void Presenter::AddUIDrawerFromUIThread(UIDrawer* drawer, size_t z_order) {
  if (!drawer) {
    return;
  }
  // Removing first keeps a drawer from being listed twice.
  RemoveUIDrawerFromUIThread(drawer);
  // upper_bound finds the place after entries of equal order: adding order 5 to 0, 5, 9 puts it
  // between the old 5 and the 9.
  auto position = std::upper_bound(
      ui_drawers_.begin(), ui_drawers_.end(), z_order,
      [](size_t order, const UIDrawerEntry& entry) { return order < entry.z_order; });
  ui_drawers_.insert(position, UIDrawerEntry{drawer, z_order});
  RequestPaint();
}

void Presenter::RemoveUIDrawerFromUIThread(UIDrawer* drawer) {
  auto it = std::find_if(ui_drawers_.begin(), ui_drawers_.end(),
                         [&](const UIDrawerEntry& entry) { return entry.drawer == drawer; });
  if (it == ui_drawers_.end()) {
    return;
  }
  // The release has to come before the entry is erased and while the context is current, since GL
  // deletes act on the current context.
  if (MakeContextCurrentFromUIThread()) {
    drawer->ReleaseGraphicsResources();
  }
  ui_drawers_.erase(it);
  RequestPaint();
}

bool Presenter::ConnectToWindowFromUIThread(WindowSDL& window) {
  if (window_ && window_ != &window) {
    // A presenter shows one window; the previous one lets go of it first.
    window_->SetPresenter(nullptr);
  }
  // Also covers connecting to the same window again: the old context and its objects go before new
  // ones are made.
  DisconnectFromWindowFromUIThread();
  // Attached even when no surface results, so that whichever of the two goes first detaches.
  window_ = &window;
  SDL_Window* native = window.sdl_window();
  if (!native || !window.has_opengl()) {
    if (!connect_failure_logged_) {
      UiLogger().error(
          "The presenter cannot show anything: the window has no OpenGL surface (video driver "
          "'{}')",
          SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "none");
      connect_failure_logged_ = true;
    }
    return false;
  }
  // SDL reads these attributes when it creates a context, so they must be set beforehand.
  WindowSDL::SetOpenGLAttributes();
  SDL_GLContext context = SDL_GL_CreateContext(native);
  if (!context) {
    UiLogger().error("Could not create an OpenGL 4.5 core context for the window: {}",
                     SDL_GetError());
    return false;
  }
  GLint major = 0, minor = 0;
  glGetIntegerv(GL_MAJOR_VERSION, &major);
  glGetIntegerv(GL_MINOR_VERSION, &minor);
  // Accepts 4.5, 4.6 or any higher major version. A refused context is deleted before gl_context_
  // is set, so HasSurface stays false.
  if (major < 4 || (major == 4 && minor < 5)) {
    UiLogger().error("The window's OpenGL context is version {}.{}; 4.5 is needed", major, minor);
    SDL_GL_DeleteContext(context);
    return false;
  }
  // Set before the graphics objects are built, so that a failure there can be undone by the
  // ordinary disconnect.
  gl_context_ = context;
  // Vertical sync where the driver offers it; offscreen surfaces have none, which is fine.
  SDL_GL_SetSwapInterval(vertical_sync_ ? 1 : 0);
  if (!CreateGraphicsObjects()) {
    DisconnectFromWindowFromUIThread();
    return false;
  }
  UiLogger().info("Presenting through OpenGL {}.{} ({})", major, minor,
                  reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
  RequestPaint();
  return true;
}

void Presenter::DisconnectFromWindowFromUIThread() {
  if (!gl_context_) {
    window_ = nullptr;
    return;
  }
  // Drawers and the presenter delete their objects while the context still exists. window_ is
  // cleared last because making the context current and unbinding it both need the window.
  if (MakeContextCurrentFromUIThread()) {
    for (const UIDrawerEntry& entry : ui_drawers_) {
      entry.drawer->ReleaseGraphicsResources();
    }
    DestroyGraphicsObjects();
  }
  SDL_GL_MakeCurrent(window_->sdl_window(), nullptr);
  SDL_GL_DeleteContext(static_cast<SDL_GLContext>(gl_context_));
  gl_context_ = nullptr;
  window_ = nullptr;
}

bool Presenter::MakeContextCurrentFromUIThread() {
  if (!gl_context_ || !window_ || !window_->sdl_window()) {
    return false;
  }
  // Both are compared, since a context can be current on a different window. Skipping the call
  // spares a needless switch.
  if (SDL_GL_GetCurrentContext() == gl_context_ &&
      SDL_GL_GetCurrentWindow() == window_->sdl_window()) {
    return true;
  }
  if (SDL_GL_MakeCurrent(window_->sdl_window(), static_cast<SDL_GLContext>(gl_context_)) != 0) {
    UiLogger().error("Could not make the presenter's OpenGL context current: {}", SDL_GetError());
    return false;
  }
  return true;
}

bool Presenter::CreateGraphicsObjects() {
  std::string log;
  const GLuint program =
      opengl::BuildProgram(kPresenterVertexShader, kPresenterFragmentShader, &log);
  if (program == 0) {
    UiLogger().error("Presenter program not built: {}", log);
    return false;
  }
  program_ = program;
  // A core profile refuses to draw without a vertex array bound, even an empty one.
  glCreateVertexArrays(1, &vertex_array_);
  return true;
}

void Presenter::DestroyGraphicsObjects() {
  glDeleteProgram(program_);
  glDeleteVertexArrays(1, &vertex_array_);
  glDeleteTextures(1, &guest_texture_);
  // Zeroed ids, sizes and uploaded frame make the next DrawGuestOutput create the texture and
  // upload again. The latest frame itself stays in Shared, so the picture returns in a new
  // context.
  program_ = vertex_array_ = guest_texture_ = 0;
  guest_texture_width_ = guest_texture_height_ = 0;
  uploaded_frame_.reset();
}

void Presenter::DrawGuestOutput(uint32_t target_width, uint32_t target_height) {
  std::shared_ptr<const image::RgbaImage> frame;
  {
    std::lock_guard lock(shared_->frame_mutex);
    // Taking a reference lets the upload run without the lock, and the pixels stay alive if a
    // newer frame replaces them meanwhile.
    frame = shared_->latest_frame;
  }
  if (!frame) {
    return;
  }
  // Compares pointers, not pixels. Holding uploaded_frame_ keeps its address from being reused by
  // a new frame, which would then be taken for the old one.
  if (frame != uploaded_frame_) {
    if (frame->width != guest_texture_width_ || frame->height != guest_texture_height_) {
      // Storage from glTextureStorage2D cannot be resized, so a new frame size needs a new
      // texture. On the first frame the id is 0 and the delete is ignored.
      glDeleteTextures(1, &guest_texture_);
      glCreateTextures(GL_TEXTURE_2D, 1, &guest_texture_);
      glTextureStorage2D(guest_texture_, 1, GL_RGBA8, GLsizei(frame->width),
                         GLsizei(frame->height));
      glTextureParameteri(guest_texture_, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
      glTextureParameteri(guest_texture_, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
      glTextureParameteri(guest_texture_, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
      glTextureParameteri(guest_texture_, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
      guest_texture_width_ = frame->width;
      guest_texture_height_ = frame->height;
    }
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTextureSubImage2D(guest_texture_, 0, 0, 0, GLsizei(frame->width), GLsizei(frame->height),
                        GL_RGBA, GL_UNSIGNED_BYTE, frame->rgba.data());
    uploaded_frame_ = frame;
  }
  GuestOutputRect rect = ComputeGuestOutputRect(frame->width, frame->height, paint_config_,
                                                target_width, target_height);
  // Pixels count down from the top while clip space points up, so y is flipped. In a 1920x1080
  // target, x = 240 becomes -0.75, y = 0 becomes 1 and y = 1080 becomes -1.
  auto clip_x = [&](float x) { return x / float(target_width) * 2.0f - 1.0f; };
  auto clip_y = [&](float y) { return 1.0f - y / float(target_height) * 2.0f; };
  glUseProgram(program_);
  glUniform4f(0, clip_x(rect.x), clip_y(rect.y), clip_x(rect.x + rect.width),
              clip_y(rect.y + rect.height));
  glUniform4f(1, rect.u0, rect.v0, rect.u1, rect.v1);
  glBindTextureUnit(0, guest_texture_);
  glBindVertexArray(vertex_array_);
  // These are set on every paint because overlay drawers share the context and may leave other
  // state behind.
  glDisable(GL_BLEND);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_SCISSOR_TEST);
  glDisable(GL_CULL_FACE);
  glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
  glBindVertexArray(0);
  glUseProgram(0);
}

bool Presenter::PaintAndPresentFromUIThread(image::RgbaImage* capture) {
  if (!MakeContextCurrentFromUIThread()) {
    return false;
  }
  uint32_t width = window_->GetActualPhysicalWidth();
  uint32_t height = window_->GetActualPhysicalHeight();
  if (width == 0 || height == 0) {
    // Hidden, closed or minimised: nothing to show.
    return false;
  }
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glViewport(0, 0, GLsizei(width), GLsizei(height));
  // The scissor test also limits glClear, so one left on by a drawer would leave part of the
  // window uncleared.
  glDisable(GL_SCISSOR_TEST);
  glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  DrawGuestOutput(width, height);

  // A drawer may remove itself or another while drawing; draw from a copy.
  std::vector<UIDrawerEntry> drawers = ui_drawers_;
  UIDrawContext context{*this, width, height};
  for (const UIDrawerEntry& entry : drawers) {
    // Looks in the live list and compares addresses only, because a drawer removed during this
    // loop may already be destroyed.
    bool still_present =
        std::any_of(ui_drawers_.begin(), ui_drawers_.end(),
                    [&](const UIDrawerEntry& e) { return e.drawer == entry.drawer; });
    if (still_present) {
      // The previous drawer may have changed the viewport.
      glViewport(0, 0, GLsizei(width), GLsizei(height));
      entry.drawer->Draw(context);
    }
  }

  if (capture) {
    capture->width = width;
    capture->height = height;
    capture->rgba.resize(size_t{width} * height * 4);
    std::vector<uint8_t> bottom_up(capture->rgba.size());
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    // Read before the swap, after which the back buffer's contents are undefined.
    glReadPixels(0, 0, GLsizei(width), GLsizei(height), GL_RGBA, GL_UNSIGNED_BYTE,
                 bottom_up.data());
    size_t row = size_t{width} * 4;
    for (uint32_t y = 0; y < height; ++y) {
      // OpenGL returns the bottom row first, while images here start at the top. With a height of
      // 3, output row 0 comes from row 2, row 1 from row 1 and row 2 from row 0.
      std::copy_n(&bottom_up[(height - 1 - y) * row], row, &capture->rgba[y * row]);
    }
  }
  SDL_GL_SwapWindow(window_->sdl_window());
  ++painted_frame_count_;
  return true;
}

}  // namespace loom::ui
