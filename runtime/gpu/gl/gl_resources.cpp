// GL objects behind backings: textures, surfaces, buffers, framebuffers; clears, resolves,
// presents and read-backs.

#include <algorithm>
#include <cstring>

#include "runtime/gpu/gl/gl_executor.h"
#include "runtime/gpu/texture_decode.h"
#include "runtime/logging/logging.h"

namespace loom::gpu::gl {

// Gives backings their GL objects and moves pixels between them. ObjectFor makes an object the
// first time a backing is used and leaves it in backendObject; Upload, FramebufferFor, Resolve,
// Present and the read-backs all reach GL through it. Destroy takes a backing out of the caches
// and the mirrored state before freeing it. Init has to come first, because copies use the scratch
// framebuffers it makes. Clears and copies change GL state such as the scissor test and write
// masks without recording it in m_, so drawing code has to set that state again.
GlExecutor::GlExecutor(PresentTarget* present, std::shared_ptr<HostProgramLibrary> programs)
    : present_(present), programs_(std::move(programs)) {}

// Needs the context still current. Names that are still zero, after an Init that stopped early or
// a program that failed to build, are ignored by the GL delete calls.
GlExecutor::~GlExecutor() {
  for (GlObject* o : objects_) {
    // For a stencil view, texture holds the same name as view; the second delete then finds no
    // such texture and GL ignores it.
    if (o->view != 0) glDeleteTextures(1, &o->view);
    if (o->texture != 0) glDeleteTextures(1, &o->texture);
    if (o->buffer != 0) glDeleteBuffers(1, &o->buffer);
    delete o;
  }
  for (auto& [key, fbo] : framebuffers_) {
    (void)key;
    glDeleteFramebuffers(1, &fbo);
  }
  for (auto& [key, program] : program_cache_) {
    (void)key;
    glDeleteProgram(program);
  }
  // Includes the empty vertex array, stored under the null key.
  for (auto& [key, vao] : vertex_arrays_) {
    (void)key;
    glDeleteVertexArrays(1, &vao);
  }
  for (auto& [key, sampler] : sampler_cache_) {
    (void)key;
    glDeleteSamplers(1, &sampler);
  }
  glDeleteBuffers(3, constant_buffers_);
  glDeleteBuffers(1, &inline_buffer_);
  if (quad_indices_ != 0) glDeleteBuffers(1, &quad_indices_);
  glDeleteTextures(3, null_textures_);
  glDeleteFramebuffers(1, &scratch_read_);
  glDeleteFramebuffers(1, &scratch_draw_);
  if (copy_sample_ != 0) glDeleteProgram(copy_sample_);
}

// Fills caps, sets the GL state that stays fixed afterwards, and makes the shared objects. On an
// old context it returns before creating anything.
bool GlExecutor::Init(BackendCaps& caps) {
  GLint major = 0;
  GLint minor = 0;
  glGetIntegerv(GL_MAJOR_VERSION, &major);
  glGetIntegerv(GL_MINOR_VERSION, &minor);
  // 4.5 gives 45 and passes; 3.3 gives 33 and fails.
  if (major * 10 + minor < 45) {
    LOOM_LOG_INFO("gpu", "OpenGL {}.{} is older than 4.5", major, minor);
    return false;
  }
  const auto* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  caps.renderer = renderer != nullptr ? renderer : "OpenGL";
  GLint samples = 1;
  glGetIntegerv(GL_MAX_SAMPLES, &samples);
  caps.maxSamples = static_cast<uint32_t>(std::max(samples, 1));
  caps.executesDraws = true;
  caps.readsPixels = true;

  // Direct3D's conventions: row 0 at the top, depth from 0 to 1.
  glClipControl(GL_UPPER_LEFT, GL_ZERO_TO_ONE);
  // Without this GL ignores the gl_PointSize that the vertex wrapper writes.
  glEnable(GL_PROGRAM_POINT_SIZE);
  // Rows run top down under the upper-left origin, so the lower-left sprite origin is what
  // puts gl_PointCoord (0, 0) at the sprite's top-left texel, where the console has it.
  glPointParameteri(GL_POINT_SPRITE_COORD_ORIGIN, GL_LOWER_LEFT);
  // Rows are tightly packed in uploads and read-backs, so GL must not assume padding at their
  // ends.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);

  // Immutable storage can only be updated through glNamedBufferSubData if it was made with
  // GL_DYNAMIC_STORAGE_BIT.
  glCreateBuffers(3, constant_buffers_);
  glNamedBufferStorage(constant_buffers_[0], sizeof(ConstantBank), nullptr, GL_DYNAMIC_STORAGE_BIT);
  glNamedBufferStorage(constant_buffers_[1], sizeof(ConstantBank), nullptr, GL_DYNAMIC_STORAGE_BIT);
  glNamedBufferStorage(constant_buffers_[2], 64, nullptr, GL_DYNAMIC_STORAGE_BIT);
  // 8 * 1048576 = 8388608 bytes.
  inline_capacity_ = 8u << 20;
  glCreateBuffers(1, &inline_buffer_);
  glNamedBufferStorage(inline_buffer_, static_cast<GLsizeiptr>(inline_capacity_), nullptr,
                       GL_DYNAMIC_STORAGE_BIT);
  glCreateFramebuffers(1, &scratch_read_);
  glCreateFramebuffers(1, &scratch_draw_);
  glCreateVertexArrays(1, &empty_vertex_array_);
  // Makes VertexArrayFor return the empty array for a null declaration instead of dereferencing
  // it.
  vertex_arrays_[nullptr] = empty_vertex_array_;

  // One RGBA texel for each of six cube faces, 24 bytes; the 2D and 3D uploads read only the first
  // four.
  const uint8_t black[4 * 6] = {};
  glCreateTextures(GL_TEXTURE_2D, 1, &null_textures_[0]);
  glTextureStorage2D(null_textures_[0], 1, GL_RGBA8, 1, 1);
  glTextureSubImage2D(null_textures_[0], 0, 0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, black);
  glCreateTextures(GL_TEXTURE_3D, 1, &null_textures_[1]);
  glTextureStorage3D(null_textures_[1], 1, GL_RGBA8, 1, 1, 1);
  glTextureSubImage3D(null_textures_[1], 0, 0, 0, 0, 1, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, black);
  glCreateTextures(GL_TEXTURE_CUBE_MAP, 1, &null_textures_[2]);
  glTextureStorage2D(null_textures_[2], 1, GL_RGBA8, 1, 1);
  // Named-texture uploads treat the cube as six layers, so one call fills its faces.
  glTextureSubImage3D(null_textures_[2], 0, 0, 0, 0, 1, 1, 6, GL_RGBA, GL_UNSIGNED_BYTE, black);
  // An error raised by any call above makes Init fail, as does one left pending from before it.
  return glGetError() == GL_NO_ERROR;
}

namespace {

GLenum InternalFormat(const FormatInfo& info) {
  switch (info.layout) {
    case TexelLayout::kABGR16:
      return GL_RGBA16;
    case TexelLayout::kD24S8:
      return GL_DEPTH24_STENCIL8;
    default:
      return GL_RGBA8;  // colour layouts; compressed ones are decoded before upload
  }
}

}  // namespace

// Leaves o.texture at 0 when the backing is a plain alias, or when its alias target has no
// texture; otherwise allocates immutable storage, whose size and format cannot change later.
void GlExecutor::CreateTexture(Backing* b, GlObject& o) {
  if (b->aliasOf != nullptr) {
    GlObject* target = ObjectFor(b->aliasOf);
    if (target == nullptr || target->texture == 0) {
      return;
    }
    // Only colour over depth needs an object of its own; other aliases share the target's texture.
    if (target->depth && !b->info.depth) {
      // Colour read over depth memory: the stencil view.
      glGenTextures(1, &o.view);
      // glTextureView takes a name that has never been given a target, hence glGenTextures above
      // and not glCreateTextures. It also needs immutable storage in the viewed texture. The view
      // covers level 0 and layer 0.
      glTextureView(o.view, GL_TEXTURE_2D, target->texture, GL_DEPTH24_STENCIL8, 0, 1, 0, 1);
      // Sampling now returns the stencil value as an unsigned integer instead of depth.
      glTextureParameteri(o.view, GL_DEPTH_STENCIL_TEXTURE_MODE, GL_STENCIL_INDEX);
      // Callers test and bind texture, so the view's name is stored there as well; code that
      // deletes has to remember that both are one name.
      o.texture = o.view;
      o.target = GL_TEXTURE_2D;
    } else {
      o = *target;
      o.view = 0;
      o.texture = 0;  // borrowed: looked up again on every use
      o.target = target->target;
    }
    return;
  }
  const GLenum internal = InternalFormat(b->info);
  o.depth = b->info.depth;
  const GLsizei levels = static_cast<GLsizei>(std::max(b->levels, 1u));
  const auto w = static_cast<GLsizei>(b->width);
  const auto h = static_cast<GLsizei>(b->height);
  if (b->type == ResourceType::kSurface) {
    // GL_TRUE asks for fixed sample locations. GL requires that setting to match between the
    // textures of one framebuffer, so colour and depth surfaces both use it.
    if (b->samples > 1) {
      o.target = GL_TEXTURE_2D_MULTISAMPLE;
      glCreateTextures(o.target, 1, &o.texture);
      glTextureStorage2DMultisample(o.texture, static_cast<GLsizei>(b->samples), internal, w, h,
                                    GL_TRUE);
    } else {
      o.target = GL_TEXTURE_2D;
      glCreateTextures(o.target, 1, &o.texture);
      glTextureStorage2D(o.texture, 1, internal, w, h);
    }
    // Surfaces return before the zero fill below, so their contents are undefined until something
    // is drawn, cleared or uploaded.
    return;
  }
  if (b->type == ResourceType::kVolumeTexture) {
    o.target = GL_TEXTURE_3D;
    glCreateTextures(o.target, 1, &o.texture);
    glTextureStorage3D(o.texture, levels, internal, w, h, static_cast<GLsizei>(b->depth));
  } else if (b->type == ResourceType::kCubeTexture) {
    o.target = GL_TEXTURE_CUBE_MAP;
    glCreateTextures(o.target, 1, &o.texture);
    glTextureStorage2D(o.texture, levels, internal, w, h);
  } else {
    o.target = GL_TEXTURE_2D;
    glCreateTextures(o.target, 1, &o.texture);
    glTextureStorage2D(o.texture, levels, internal, w, h);
  }
  glTextureParameteri(o.texture, GL_TEXTURE_MAX_LEVEL, levels - 1);
  // Depth textures are left out because glClearTexImage rejects RGBA data for a depth format.
  if (!o.depth) {
    // Storage starts as zeros, as the texture's CPU memory does.
    const GLuint zero[4] = {0, 0, 0, 0};
    for (GLint l = 0; l < levels; ++l) {
      glClearTexImage(o.texture, l, GL_RGBA, GL_UNSIGNED_BYTE, zero);
    }
  }
}

// Returns null only for a null backing. The object may still have neither texture nor buffer, for
// an unknown format or an empty size, so callers check the names. A plain alias returns its
// target's object, followed through each link.
GlObject* GlExecutor::ObjectFor(Backing* b) {
  if (b == nullptr) {
    return nullptr;
  }
  if (b->backendObject != nullptr) {
    auto* o = static_cast<GlObject*>(b->backendObject);
    if (b->aliasOf != nullptr && o->view == 0) {
      return ObjectFor(b->aliasOf);  // a plain alias reads its target's texture
    }
    return o;
  }
  auto* o = new GlObject;
  objects_.push_back(o);
  // Recorded before anything is created, so a backing that yields no GL storage is not attempted
  // again on each use.
  b->backendObject = o;
  switch (b->type) {
    case ResourceType::kVertexBuffer:
    case ResourceType::kIndexBuffer:
      // GL refuses buffer storage of size 0, so an empty buffer keeps the name 0.
      if (b->size > 0) {
        glCreateBuffers(1, &o->buffer);
        glNamedBufferStorage(o->buffer, static_cast<GLsizeiptr>(b->size), nullptr,
                             GL_DYNAMIC_STORAGE_BIT);
        o->bufferSize = b->size;
      }
      break;
    case ResourceType::kTexture:
    case ResourceType::kVolumeTexture:
    case ResourceType::kCubeTexture:
    case ResourceType::kSurface:
      if (b->info.layout != TexelLayout::kUnknown && b->width > 0 && b->height > 0) {
        CreateTexture(b, *o);
      }
      break;
    default:
      break;
  }
  // The same rule as for later calls: an alias without a view of its own answers with its target.
  if (b->aliasOf != nullptr && o->view == 0) {
    return ObjectFor(b->aliasOf);
  }
  return o;
}

// Buffers accept any range inside their storage. Textures accept only data that starts at offset
// 0, because UploadTexture walks the levels from the beginning.
void GlExecutor::Upload(Backing* b, uint64_t offset, const uint8_t* data, uint64_t size) {
  GlObject* o = ObjectFor(b);
  if (o == nullptr) {
    return;
  }
  if (o->buffer != 0) {
    // A range that runs past the end is dropped whole: in a 256-byte buffer, offset 192 with 64
    // bytes fits, and with 65 bytes nothing is written.
    if (offset + size <= o->bufferSize) {
      glNamedBufferSubData(o->buffer, static_cast<GLintptr>(offset), static_cast<GLsizeiptr>(size),
                           data);
    }
    return;
  }
  if (o->texture != 0 && offset == 0) {
    UploadTexture(b, *o, data, size);
  }
}

// Expects the data packed with no gaps: the levels of face 0 from largest to smallest, then those
// of face 1, and so on. A 2D or volume texture counts as one face.
void GlExecutor::UploadTexture(Backing* b, GlObject& o, const uint8_t* data, uint64_t size) {
  const FormatInfo& info = b->info;
  const bool volume = b->type == ResourceType::kVolumeTexture;
  const uint32_t faces = b->type == ResourceType::kCubeTexture ? 6 : 1;
  size_t at = 0;
  // Kept outside the loops because texels points into it until the upload call has read it.
  std::vector<uint8_t> decoded;
  for (uint32_t face = 0; face < faces; ++face) {
    for (uint32_t level = 0; level < b->levels; ++level) {
      const uint32_t w = MipExtent(b->width, level);
      const uint32_t h = MipExtent(b->height, level);
      // Only volumes shrink in depth from level to level; other types count as one slice.
      const uint32_t d = volume ? MipExtent(b->depth, level) : 1;
      const size_t bytes = LevelSize(info, w, h, d);
      // Short data ends the upload at the first level that is not wholly present; the levels
      // before it are already written.
      if (at + bytes > size) {
        return;
      }
      const uint8_t* texels = data + at;
      at += bytes;
      GLenum format = GL_BGRA;
      // The packed type reads each texel as one 32-bit value, alpha in the top byte: 0xFF336699 is
      // alpha FF, red 33, green 66, blue 99.
      GLenum type = GL_UNSIGNED_INT_8_8_8_8_REV;  // native 32-bit ARGB words
      bool swapBytes = false;
      switch (info.layout) {
        case TexelLayout::kABGR16:
          format = GL_RGBA;
          type = GL_UNSIGNED_SHORT;
          swapBytes = true;  // channels are stored big-endian
          break;
        case TexelLayout::kDXT3:
        case TexelLayout::kDXT5:
          // Compressed blocks become plain RGBA bytes here, which is why InternalFormat gives
          // these layouts GL_RGBA8.
          decoded = DecodeBlocks(info.layout, texels, w, h);
          texels = decoded.data();
          format = GL_RGBA;
          type = GL_UNSIGNED_BYTE;
          break;
        case TexelLayout::kD24S8:
          format = GL_DEPTH_STENCIL;
          // Depth sits in the upper 24 bits and stencil in the low 8: 0xFFFFFF80 is depth 1.0 with
          // stencil 0x80.
          type = GL_UNSIGNED_INT_24_8;
          break;
        default:
          break;
      }
      glPixelStorei(GL_UNPACK_SWAP_BYTES, swapBytes ? GL_TRUE : GL_FALSE);
      const auto gw = static_cast<GLsizei>(w);
      const auto gh = static_cast<GLsizei>(h);
      const auto gl_level = static_cast<GLint>(level);
      if (volume) {
        glTextureSubImage3D(o.texture, gl_level, 0, 0, 0, gw, gh, static_cast<GLsizei>(d), format,
                            type, texels);
      } else if (faces == 6) {
        // A cube face is addressed as a layer, with face 0 being positive X in GL's order.
        glTextureSubImage3D(o.texture, gl_level, 0, 0, static_cast<GLint>(face), gw, gh, 1, format,
                            type, texels);
      } else {
        glTextureSubImage2D(o.texture, gl_level, 0, 0, gw, gh, format, type, texels);
      }
    }
  }
  glPixelStorei(GL_UNPACK_SWAP_BYTES, GL_FALSE);
}

// Ends the backing's life. Its cache entries, mirrored pointers and GL names go first, because
// finding them needs b and b->object, which DestroyBacking at the end may invalidate.
void GlExecutor::Destroy(Backing* b) {
  if (b == nullptr) {
    return;
  }
  // Framebuffers are found by address. An entry left behind could be matched by a new backing
  // allocated at the same place and lead to a deleted texture.
  for (auto it = framebuffers_.begin(); it != framebuffers_.end();) {
    if (it->first.first == b || it->first.second == b) {
      glDeleteFramebuffers(1, &it->second);
      it = framebuffers_.erase(it);
    } else {
      ++it;
    }
  }
  // Shaders and declarations are cached by their object pointer. A null object must not get in
  // here: it would match the programs built without a pixel shader or declaration, and the empty
  // vertex array.
  if (b->object != nullptr) {
    for (auto it = program_cache_.begin(); it != program_cache_.end();) {
      const auto& [vs, ps, decl] = it->first;
      if (vs == b->object || ps == b->object || decl == b->object) {
        glDeleteProgram(it->second);
        it = program_cache_.erase(it);
      } else {
        ++it;
      }
    }
    if (auto it = vertex_arrays_.find(b->object); it != vertex_arrays_.end()) {
      glDeleteVertexArrays(1, &it->second);
      vertex_arrays_.erase(it);
    }
  }
  for (Backing*& t : m_.textures) {
    if (t == b) t = nullptr;
  }
  for (Backing*& t : m_.targets) {
    if (t == b) t = nullptr;
  }
  if (m_.depthStencil == b) m_.depthStencil = nullptr;
  if (m_.stream == b) m_.stream = nullptr;
  if (m_.indices == b) m_.indices = nullptr;
  if (b->object == m_.declaration) m_.declaration = nullptr;
  if (b->object == m_.vertexShader) m_.vertexShader = nullptr;
  if (b->object == m_.pixelShader) m_.pixelShader = nullptr;
  if (auto* o = static_cast<GlObject*>(b->backendObject)) {
    // A view and texture share one name here, so only one branch deletes it. The alias test keeps
    // a borrowed texture from being freed with its borrower.
    if (o->view != 0) {
      glDeleteTextures(1, &o->view);
    } else if (o->texture != 0 && b->aliasOf == nullptr) {
      glDeleteTextures(1, &o->texture);
    }
    if (o->buffer != 0) glDeleteBuffers(1, &o->buffer);
    // Taken off the list before the delete, or the destructor would free it a second time.
    objects_.erase(std::remove(objects_.begin(), objects_.end(), o), objects_.end());
    delete o;
  }
  DestroyBacking(b);
}

// Made once for each pair and then reused until Destroy removes either backing. Level 0 is
// attached on both sides.
GLuint GlExecutor::FramebufferFor(Backing* colour, Backing* depth) {
  const auto key = std::make_pair(colour, depth);
  if (auto it = framebuffers_.find(key); it != framebuffers_.end()) {
    return it->second;
  }
  GLuint fbo = 0;
  glCreateFramebuffers(1, &fbo);
  GlObject* c = ObjectFor(colour);
  GlObject* d = ObjectFor(depth);
  if (c != nullptr && c->texture != 0) {
    glNamedFramebufferTexture(fbo, GL_COLOR_ATTACHMENT0, c->texture, 0);
    glNamedFramebufferDrawBuffer(fbo, GL_COLOR_ATTACHMENT0);
  } else {
    // Without a colour texture, drawing still reaches depth and stencil and colour output is
    // dropped.
    glNamedFramebufferDrawBuffer(fbo, GL_NONE);
  }
  // The depth flag keeps a colour texture or stencil view off the depth attachment.
  if (d != nullptr && d->texture != 0 && d->depth) {
    glNamedFramebufferTexture(fbo, GL_DEPTH_STENCIL_ATTACHMENT, d->texture, 0);
  }
  const GLenum status = glCheckNamedFramebufferStatus(fbo, GL_FRAMEBUFFER);
  if (status != GL_FRAMEBUFFER_COMPLETE) {
    // A colour surface and a depth surface of different sizes or sample counts: draw to the
    // colour surface alone.
    LOOM_LOG_WARN("gpu", "render targets do not fit together ({:X})", status);
    // The adjusted framebuffer is cached like any other, so the warning appears once for each pair
    // until its entry is removed.
    if (d != nullptr && d->texture != 0) {
      glNamedFramebufferTexture(fbo, GL_DEPTH_STENCIL_ATTACHMENT, 0, 0);
    }
  }
  framebuffers_[key] = fbo;
  return fbo;
}

// Clears whole surfaces, whatever scissor or write masks the last draw used. Colour means render
// target 0 only, and a flag whose surface is not set does nothing.
void GlExecutor::Clear(const PClear& clear) {
  const GLuint fbo = FramebufferFor(m_.targets[0], m_.depthStencil);
  // GL clears obey the scissor box and the write masks, so the scissor goes off here and each mask
  // is opened just before its clear.
  glDisable(GL_SCISSOR_TEST);
  if ((clear.flags & kClearTarget) != 0 && m_.targets[0] != nullptr) {
    const uint32_t c = clear.colour;
    // The word is ARGB, and GL wants red first: 0x80FF0000 becomes red 1.0, green 0, blue 0 and
    // alpha 128 / 255, about 0.5.
    const float rgba[4] = {
        static_cast<float>((c >> 16) & 0xFF) / 255.0f, static_cast<float>((c >> 8) & 0xFF) / 255.0f,
        static_cast<float>(c & 0xFF) / 255.0f, static_cast<float>(c >> 24) / 255.0f};
    glColorMaski(0, GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glClearNamedFramebufferfv(fbo, GL_COLOR, 0, rgba);
  }
  const bool depth = (clear.flags & kClearZBuffer) != 0;
  const bool stencil = (clear.flags & kClearStencil) != 0;
  if (m_.depthStencil != nullptr && (depth || stencil)) {
    glDepthMask(GL_TRUE);
    glStencilMask(0xFF);
    if (depth && stencil) {
      glClearNamedFramebufferfi(fbo, GL_DEPTH_STENCIL, 0, clear.depth,
                                static_cast<GLint>(clear.stencil & 0xFF));
    } else if (depth) {
      glClearNamedFramebufferfv(fbo, GL_DEPTH, 0, &clear.depth);
    } else {
      // The stencil buffer has 8 bits, so only the low byte counts: 0x1FF clears to 0xFF.
      const GLint s = static_cast<GLint>(clear.stencil & 0xFF);
      glClearNamedFramebufferiv(fbo, GL_STENCIL, 0, &s);
    }
  }
}

// Copies a render target or the depth-stencil surface into a texture, then does the requested
// clears. The copy must come first, since the clears can wipe its source. When it is skipped for a
// null or unusable side, the clears still run.
void GlExecutor::Resolve(const PResolve& r) {
  const uint32_t source = r.flags & kResolveSourceMask;
  const bool fromDepth = source == kResolveSourceDepthStencil;
  // Values 0 to 3 name a colour target; a value that is neither one of those nor the depth source
  // gives null, so nothing is copied.
  Backing* surface = fromDepth ? m_.depthStencil : (source < 4 ? m_.targets[source] : nullptr);
  GlObject* src = ObjectFor(surface);
  GlObject* dst = r.texture != nullptr ? ObjectFor(r.texture) : nullptr;
  if (src != nullptr && src->texture != 0 && dst != nullptr && dst->texture != 0) {
    // A level past the end falls back to the last one: level 7 of a 3-level texture becomes 2.
    const uint32_t level = std::min(r.level, std::max(r.texture->levels, 1u) - 1);
    // Copies 1:1 from the origin over the area both sides have, as a multisampled blit may not
    // scale. A 1280-wide surface and a 1024-wide level give w = 1024.
    const auto w = static_cast<GLint>(std::min(surface->width, MipExtent(r.texture->width, level)));
    const auto h =
        static_cast<GLint>(std::min(surface->height, MipExtent(r.texture->height, level)));
    // 0 asks for an ordinary resolve; n from 1 up asks for sample n - 1 alone.
    const uint32_t sample = (r.flags & kResolveSampleMask) >> kResolveSampleShift;
    const GLenum attachment = fromDepth ? GL_DEPTH_STENCIL_ATTACHMENT : GL_COLOR_ATTACHMENT0;
    // Colour cannot be blitted to depth or the reverse, so a mismatch attaches nothing and the
    // copy below is passed over.
    if (fromDepth != dst->depth) {
      LOOM_LOG_WARN("gpu", "resolve between colour and depth formats skipped");
    } else if (dst->target == GL_TEXTURE_3D || dst->target == GL_TEXTURE_CUBE_MAP) {
      // The slice is a depth slice of a volume or a face of a cube.
      glNamedFramebufferTextureLayer(scratch_draw_, attachment, dst->texture,
                                     static_cast<GLint>(level), static_cast<GLint>(r.slice));
    } else {
      glNamedFramebufferTexture(scratch_draw_, attachment, dst->texture, static_cast<GLint>(level));
    }
    if (fromDepth == dst->depth) {
      if (!fromDepth && surface->samples > 1 && sample >= 1) {
        // One chosen sample of each pixel, drawn through a copy program.
        glNamedFramebufferDrawBuffer(scratch_draw_, GL_COLOR_ATTACHMENT0);
        glBindFramebuffer(GL_FRAMEBUFFER, scratch_draw_);
        // This copy is a draw, so tests, blending, culling or a wireframe mode left from earlier
        // draws would alter or drop its pixels.
        glDisable(GL_SCISSOR_TEST);
        glDisable(GL_BLEND);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_STENCIL_TEST);
        glDisable(GL_CULL_FACE);
        glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glViewport(0, 0, w, h);
        glUseProgram(CopySampleProgram());
        glBindTextureUnit(0, src->texture);
        // The field counts from 1 and is held to the samples present: 1 reads index 0, and 4 on a
        // 2-sample surface reads index min(3, 1) = 1.
        glUniform1i(0, static_cast<GLint>(std::min(sample - 1, surface->samples - 1)));
        glBindVertexArray(empty_vertex_array_);
        glDrawArrays(GL_TRIANGLES, 0, 3);
      } else {
        glNamedFramebufferTexture(scratch_read_, attachment, src->texture, 0);
        if (!fromDepth) {
          glNamedFramebufferReadBuffer(scratch_read_, GL_COLOR_ATTACHMENT0);
          glNamedFramebufferDrawBuffer(scratch_draw_, GL_COLOR_ATTACHMENT0);
        } else {
          glNamedFramebufferReadBuffer(scratch_read_, GL_NONE);
          glNamedFramebufferDrawBuffer(scratch_draw_, GL_NONE);
        }
        glDisable(GL_SCISSOR_TEST);
        const GLbitfield mask =
            fromDepth ? GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT : GL_COLOR_BUFFER_BIT;
        // For multisampled colour the blit combines the samples of each pixel. Depth and stencil
        // may only be blitted with GL_NEAREST, and at equal sizes the filter makes no difference.
        glBlitNamedFramebuffer(scratch_read_, scratch_draw_, 0, 0, w, h, 0, 0, w, h, mask,
                               GL_NEAREST);
        // Detached so that a later copy of the other kind does not find a leftover colour or depth
        // texture beside its own, which could make the framebuffer incomplete.
        glNamedFramebufferTexture(scratch_read_, attachment, 0, 0);
      }
    }
    glNamedFramebufferTexture(scratch_draw_, attachment, 0, 0);
  }
  // Clears after the copy: colour of render target 0, and the depth-stencil surface.
  if ((r.flags & (kResolveClearColour | kResolveClearDepthStencil)) != 0) {
    const GLuint fbo = FramebufferFor(m_.targets[0], m_.depthStencil);
    glDisable(GL_SCISSOR_TEST);
    if ((r.flags & kResolveClearColour) != 0 && m_.targets[0] != nullptr) {
      glColorMaski(0, GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
      glClearNamedFramebufferfv(fbo, GL_COLOR, 0, r.colour);
    }
    if ((r.flags & kResolveClearDepthStencil) != 0 && m_.depthStencil != nullptr) {
      glDepthMask(GL_TRUE);
      glStencilMask(0xFF);
      // The one flag clears depth and stencil together, unlike Clear, where each has its own.
      glClearNamedFramebufferfi(fbo, GL_DEPTH_STENCIL, 0, r.depth,
                                static_cast<GLint>(r.stencil & 0xFF));
    }
  }
}

// Fills the image with tightly packed RGBA bytes, width * height * 4 in total: 2 by 2 pixels take
// 16. It reuses the scratch framebuffers and turns the scissor test off when a copy is needed.
void GlExecutor::ReadTextureImage(GLuint texture, GLenum target, uint32_t width, uint32_t height,
                                  uint32_t level, uint32_t samples, RgbaImage& image) {
  image.width = width;
  image.height = height;
  image.rgba.resize(size_t{width} * height * 4);
  // glGetTextureImage cannot read multisampled textures, and for a cube or volume it returns every
  // face or slice, more than the image has room for.
  if (samples > 1 || target != GL_TEXTURE_2D) {
    // Multisampled surfaces (and faces or slices) go through a single-sample copy.
    GLuint copy = 0;
    glCreateTextures(GL_TEXTURE_2D, 1, &copy);
    glTextureStorage2D(copy, 1, GL_RGBA8, static_cast<GLsizei>(width),
                       static_cast<GLsizei>(height));
    if (target == GL_TEXTURE_2D_MULTISAMPLE) {
      glNamedFramebufferTexture(scratch_read_, GL_COLOR_ATTACHMENT0, texture, 0);
    } else {
      // Reads layer 0, which is the first face or slice.
      glNamedFramebufferTextureLayer(scratch_read_, GL_COLOR_ATTACHMENT0, texture,
                                     static_cast<GLint>(level), 0);
    }
    glNamedFramebufferTexture(scratch_draw_, GL_COLOR_ATTACHMENT0, copy, 0);
    glNamedFramebufferReadBuffer(scratch_read_, GL_COLOR_ATTACHMENT0);
    glNamedFramebufferDrawBuffer(scratch_draw_, GL_COLOR_ATTACHMENT0);
    glDisable(GL_SCISSOR_TEST);
    const auto w = static_cast<GLint>(width);
    const auto h = static_cast<GLint>(height);
    // Equal rectangles, as a multisampled source demands; the samples are combined into the
    // single-sample copy on the way.
    glBlitNamedFramebuffer(scratch_read_, scratch_draw_, 0, 0, w, h, 0, 0, w, h,
                           GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glNamedFramebufferTexture(scratch_read_, GL_COLOR_ATTACHMENT0, 0, 0);
    glNamedFramebufferTexture(scratch_draw_, GL_COLOR_ATTACHMENT0, 0, 0);
    glGetTextureImage(copy, 0, GL_RGBA, GL_UNSIGNED_BYTE, static_cast<GLsizei>(image.rgba.size()),
                      image.rgba.data());
    glDeleteTextures(1, &copy);
    return;
  }
  glGetTextureImage(texture, static_cast<GLint>(level), GL_RGBA, GL_UNSIGNED_BYTE,
                    static_cast<GLsizei>(image.rgba.size()), image.rgba.data());
}

RgbaImage GlExecutor::ReadPixels(Backing* b, uint32_t level) {
  RgbaImage image;
  ReadPixelsInto(b, level, image);
  return image;
}

// Gives an empty image, 0 by 0, when there is no texture or it holds depth or a stencil view,
// since only colour can be read as RGBA. A level past the end reads the last one.
void GlExecutor::ReadPixelsInto(Backing* b, uint32_t level, RgbaImage& image) {
  GlObject* o = ObjectFor(b);
  if (o == nullptr || o->texture == 0 || o->depth || o->view != 0) {
    image.width = 0;
    image.height = 0;
    image.rgba.clear();
    return;
  }
  level = std::min(level, std::max(b->levels, 1u) - 1);
  ReadTextureImage(o->texture, o->target, MipExtent(b->width, level), MipExtent(b->height, level),
                   level, b->samples, image);
}

namespace {

// Lends the read callback to the present target. Present's callback captures its locals by
// reference, so a reader must not be used after that call returns.
class GlFrameReader final : public FrameReader {
 public:
  explicit GlFrameReader(std::function<void(RgbaImage&)> read) : read_(std::move(read)) {}
  RgbaImage ReadPixels() override {
    RgbaImage image;
    read_(image);
    return image;
  }
  void ReadPixelsInto(RgbaImage& image) override { read_(image); }

 private:
  std::function<void(RgbaImage&)> read_;
};

}  // namespace

// Describes the finished frame and hands it to the present target; without one it does nothing. A
// null swap texture still presents, with the frame number but no texture.
void GlExecutor::Present(const PSwap& swap) {
  if (present_ == nullptr) {
    return;
  }
  PresentedFrame frame;
  frame.number = swap.frame;
  GlObject* o = ObjectFor(swap.texture);
  if (swap.texture != nullptr) {
    frame.width = swap.texture->width;
    frame.height = swap.texture->height;
    frame.texture = static_cast<const D3DBaseTexture*>(swap.texture->object);
  }
  frame.drawn = drawing_;
  GLsync fence = nullptr;
  if (drawing_ && o != nullptr && o->texture != 0) {
    frame.glTexture = o->texture;
    // Lets a context that shares these objects wait until the frame's commands have finished. The
    // flush matters: an unflushed fence may never signal to a wait in another context.
    fence = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    glFlush();
    frame.glFence = fence;
  }
  // Nothing is read back unless the target asks for pixels, so a target that uses the GL texture
  // avoids that cost.
  GlFrameReader reader([&](RgbaImage& image) {
    if (swap.texture != nullptr && drawing_) {
      ReadPixelsInto(swap.texture, 0, image);
    } else {
      image = RgbaImage{};
    }
  });
  present_->Present(frame, reader);
  // The fence lives only as long as the Present call, so the target has to issue its wait before
  // returning.
  if (fence != nullptr) {
    glDeleteSync(fence);
  }
}

}  // namespace loom::gpu::gl
