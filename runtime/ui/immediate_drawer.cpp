/*
 * Uploads overlay images to OpenGL on demand and ties the GL objects to the presenter's context.
 * CreateTexture only stores the pixels; the first GetImTextureID call with a surface makes the GL
 * object. The drawer keeps raw pointers to textures its callers own, so whichever side is
 * destroyed first clears the other's link.
 */
#include "runtime/ui/immediate_drawer.h"

#include <algorithm>
#include <cstdint>

#include "runtime/opengl/gl_api.h"
#include "runtime/ui/ui_log.h"

namespace loom::ui {

ImmediateTexture::ImmediateTexture(ImmediateDrawer& drawer, image::RgbaImage image)
    : drawer_(&drawer), image_(std::move(image)) {}

ImmediateTexture::~ImmediateTexture() {
  if (!drawer_) {
    return;
  }
  if (gl_texture_ && drawer_->presenter() &&
      drawer_->presenter()->MakeContextCurrentFromUIThread()) {
    glDeleteTextures(1, &gl_texture_);
  }
  auto& textures = drawer_->textures_;
  // Without this the drawer would later write through a dangling pointer.
  textures.erase(std::remove(textures.begin(), textures.end(), this), textures.end());
}

void* ImmediateTexture::GetImTextureID() {
  // The pixels stay in image_ after the upload, so an id zeroed by ReleaseGraphicsResources is
  // made again here in the next context.
  if (!gl_texture_) {
    if (!drawer_ || !drawer_->presenter() || !drawer_->presenter()->HasSurface()) {
      return nullptr;
    }
    glCreateTextures(GL_TEXTURE_2D, 1, &gl_texture_);
    glTextureStorage2D(gl_texture_, 1, GL_RGBA8, GLsizei(image_.width), GLsizei(image_.height));
    glTextureParameteri(gl_texture_, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTextureParameteri(gl_texture_, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTextureParameteri(gl_texture_, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTextureParameteri(gl_texture_, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTextureSubImage2D(gl_texture_, 0, 0, 0, GLsizei(image_.width), GLsizei(image_.height),
                        GL_RGBA, GL_UNSIGNED_BYTE, image_.rgba.data());
  }
  return reinterpret_cast<void*>(static_cast<intptr_t>(gl_texture_));
}

ImmediateDrawer::~ImmediateDrawer() {
  // Detaching while textures_ still exists lets the presenter call back into
  // ReleaseGraphicsResources.
  SetPresenter(nullptr);
  // Textures that outlive the drawer become empty handles.
  for (ImmediateTexture* texture : textures_) {
    texture->drawer_ = nullptr;
  }
}

std::unique_ptr<ImmediateTexture> ImmediateDrawer::CreateTexture(image::RgbaImage image) {
  if (!image.IsValid()) {
    UiLogger().error("Overlay texture refused: {}x{} with {} bytes of pixels", image.width,
                     image.height, image.rgba.size());
    return nullptr;
  }
  // The constructor is private, so std::make_unique could not reach it.
  std::unique_ptr<ImmediateTexture> texture(new ImmediateTexture(*this, std::move(image)));
  textures_.push_back(texture.get());
  return texture;
}

void ImmediateDrawer::ReleaseGraphicsResources() {
  for (ImmediateTexture* texture : textures_) {
    // An id of 0, left by a texture not yet drawn, is ignored by glDeleteTextures.
    glDeleteTextures(1, &texture->gl_texture_);
    texture->gl_texture_ = 0;
  }
}

}  // namespace loom::ui
