// runtime/gpu/gl/gl_executor.h: the render thread's side of the GL back end: the mirror of
// the device state the packets carry, the GL objects behind backings, and the draws.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "runtime/gpu/backend.h"
#include "runtime/gpu/backing.h"
#include "runtime/gpu/command_stream.h"
#include "runtime/gpu/device_state.h"
#include "runtime/gpu/gl/gl_context.h"
#include "runtime/gpu/host_programs.h"
#include "runtime/opengl/gl_api.h"

namespace loom::gpu::gl {

// The GL side of one backing.
struct GlObject {
  GLenum target = 0;
  GLuint texture = 0;
  GLuint view = 0;  // stencil view of a depth texture
  // Vertex and index buffers set this and bufferSize; textures and surfaces set the texture fields
  // instead. Zero means no buffer was made, as for a backing of size 0.
  GLuint buffer = 0;
  size_t bufferSize = 0;
  // Copied from the backing's format when its texture is made. A stencil view leaves it false, so
  // FramebufferFor does not attach the view as depth.
  bool depth = false;
};

// Runs with the GL context current on the calling thread, the destructor included, since nearly
// every member function issues GL calls. Init has to succeed before anything else is called.
class GlExecutor {
 public:
  GlExecutor(PresentTarget* present, std::shared_ptr<HostProgramLibrary> programs);
  ~GlExecutor();
  bool Init(BackendCaps& caps);
  void Execute(const CommandBatch& batch);
  RgbaImage ReadPixels(Backing* backing, uint32_t level);
  // The same into `image`, keeping its buffer where it has the size already.
  void ReadPixelsInto(Backing* backing, uint32_t level, RgbaImage& image);

 private:
  // Device state as the packets last left it. The pointers do not own what they name, so Destroy
  // resets those that point at a dying backing or its object.
  struct Mirror {
    Mirror();
    std::array<uint32_t, kRenderStateCount> renderStates{};
    uint32_t blendWord = kBlendWordOpaque;
    std::array<SamplerStates, kSamplerCount> samplers{};
    std::array<Backing*, kSamplerCount> textures{};
    std::array<Backing*, 4> targets{};
    Backing* depthStencil = nullptr;
    Viewport viewport;
    ScissorRect scissor;
    const D3DVertexDeclaration* declaration = nullptr;
    const D3DVertexShader* vertexShader = nullptr;
    const D3DPixelShader* pixelShader = nullptr;
    Backing* stream = nullptr;
    uint32_t streamOffset = 0;
    uint32_t streamStride = 0;
    Backing* indices = nullptr;
    ConstantBank vertexConstants{};
    ConstantBank pixelConstants{};
    bool vertexDirty = true;
    bool pixelDirty = true;
  };

  // gl_resources.cpp
  GlObject* ObjectFor(Backing* backing);
  void CreateTexture(Backing* backing, GlObject& object);
  void Upload(Backing* backing, uint64_t offset, const uint8_t* data, uint64_t size);
  void UploadTexture(Backing* backing, GlObject& object, const uint8_t* data, uint64_t size);
  void Destroy(Backing* backing);
  GLuint FramebufferFor(Backing* colour, Backing* depth);
  void Clear(const PClear& clear);
  void Resolve(const PResolve& resolve);
  void Present(const PSwap& swap);
  void ReadTextureImage(GLuint texture, GLenum target, uint32_t width, uint32_t height,
                        uint32_t level, uint32_t samples, RgbaImage& image);

  // gl_programs.cpp
  GLuint ProgramFor(const D3DVertexShader* vs, const D3DPixelShader* ps,
                    const D3DVertexDeclaration* decl);
  GLuint VertexArrayFor(const D3DVertexDeclaration* decl);
  GLuint SamplerFor(const SamplerStates& states, bool stencil);
  GLuint CompileProgram(const std::string& vertex, const std::string& fragment);
  GLuint CopySampleProgram();

  // gl_backend.cpp
  void Draw(const PacketHeader& header);
  bool ApplyDrawState(GLuint& program);
  void UploadConstants();

  PresentTarget* present_;
  std::shared_ptr<HostProgramLibrary> programs_;
  Mirror m_;
  // Owns each GlObject. Backings hold the same pointer in backendObject, and Destroy removes it
  // here before deleting it.
  std::vector<GlObject*> objects_;
  // Colour backing, then depth backing; either may be null.
  std::map<std::pair<Backing*, Backing*>, GLuint> framebuffers_;
  // Vertex shader, pixel shader, declaration. The value is 0 where no program could be built.
  std::map<std::tuple<const void*, const void*, const void*>, GLuint> program_cache_;
  // By declaration. The null key holds empty_vertex_array_, so the destructor frees that one
  // through this map.
  std::unordered_map<const void*, GLuint> vertex_arrays_;
  // The sampler states, then one extra word that is 1 for stencil reads.
  std::map<std::array<uint32_t, kSamplerStateCount + 1>, GLuint> sampler_cache_;
  GLuint constant_buffers_[3] = {0, 0, 0};  // vertex, pixel, draw state
  GLuint empty_vertex_array_ = 0;
  GLuint quad_indices_ = 0;
  uint32_t quad_index_capacity_ = 0;  // quads
  GLuint inline_buffer_ = 0;
  size_t inline_capacity_ = 0;
  size_t inline_cursor_ = 0;
  // Both scratch framebuffers are kept for copies; textures are attached for one copy and detached
  // after it.
  GLuint scratch_read_ = 0;
  GLuint scratch_draw_ = 0;
  GLuint null_textures_[3] = {0, 0, 0};  // 2D, 3D, cube: transparent black
  GLuint copy_sample_ = 0;
  bool warned_draw_ = false;
  // While false, Present hands over no GL texture and its reader returns an empty image.
  bool drawing_ = true;  // Op::kDrawing
};

}  // namespace loom::gpu::gl
