// runtime/ui: textures for the overlays, made in the presenter's context (achievement icons,
// for instance), handed to ImGui as texture ids.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "runtime/image/rgba_image.h"
#include "runtime/ui/presenter.h"

namespace loom::ui {

class ImmediateDrawer;

class ImmediateTexture {
 public:
  ImmediateTexture(const ImmediateTexture&) = delete;
  ImmediateTexture& operator=(const ImmediateTexture&) = delete;
  ~ImmediateTexture();

  uint32_t width() const { return image_.width; }
  uint32_t height() const { return image_.height; }
  // The texture as ImGui takes it (ImTextureID), made on first use; call it while drawing, with
  // the presenter's context current. Null without a presenter surface.
  void* GetImTextureID();

 private:
  friend class ImmediateDrawer;
  ImmediateTexture(ImmediateDrawer& drawer, image::RgbaImage image);

  ImmediateDrawer* drawer_;
  image::RgbaImage image_;
  uint32_t gl_texture_ = 0;
};

class ImmediateDrawer final : public UIDrawer {
 public:
  ImmediateDrawer() = default;
  ImmediateDrawer(const ImmediateDrawer&) = delete;
  ImmediateDrawer& operator=(const ImmediateDrawer&) = delete;
  ~ImmediateDrawer() override;

  // UI thread. Null detaches; textures are made again in the new presenter's context.
  void SetPresenter(Presenter* presenter) { AttachToPresenter(presenter, kZOrder); }

  // UI thread. Nothing for an image whose pixel count does not match its size.
  std::unique_ptr<ImmediateTexture> CreateTexture(image::RgbaImage image);

  // The textures live in the presenter's context; the drawer itself draws nothing.
  void Draw(const UIDrawContext& context) override { (void)context; }
  void ReleaseGraphicsResources() override;

 private:
  friend class ImmediateTexture;

  // Below every other drawer: it only has to hear when the context goes.
  static constexpr size_t kZOrder = 0;

  std::vector<ImmediateTexture*> textures_;
};

}  // namespace loom::ui
