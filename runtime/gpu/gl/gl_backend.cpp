/*
 * Runs the GL back end: command batches are handed to one thread that owns the GL context and
 * replays them there. GlBackend queues jobs for that thread and counts them, so that callers can
 * wait for the work, and a GlExecutor carries them out. State packets only update the executor's
 * mirror of the device; a draw then turns the mirror into GL state, uploads changed constants and
 * issues the call. Batches run in the order they were queued, and state set in one batch still
 * holds in the next.
 */
#include "runtime/gpu/gl/gl_backend.h"

#include <bit>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

#include "runtime/gpu/gl/gl_executor.h"
#include "runtime/logging/logging.h"

namespace loom::gpu::gl {

// The mirror must begin with the values of a fresh DeviceState, because the device sends changes,
// not the whole state. Starting from zeros would leave a state that the game never touches wrong
// here.
GlExecutor::Mirror::Mirror() {
  const DeviceState defaults;
  renderStates = defaults.renderStates;
  samplers = defaults.samplers;
}

namespace {

// The value is the table index, so the order of the entries matters: 3 gives GL_LEQUAL. The mask
// keeps a larger value inside the eight entries.
GLenum CompareToGl(uint32_t f) {
  static constexpr GLenum kFuncs[] = {GL_NEVER,   GL_LESS,     GL_EQUAL,  GL_LEQUAL,
                                      GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};
  return kFuncs[f & 7];
}

// Indexed the same way: 5 gives GL_INVERT, and only the low three bits count.
GLenum StencilOpToGl(uint32_t op) {
  static constexpr GLenum kOps[] = {GL_KEEP, GL_ZERO,   GL_REPLACE,   GL_INCR,
                                    GL_DECR, GL_INVERT, GL_INCR_WRAP, GL_DECR_WRAP};
  return kOps[op & 7];
}

GLenum BlendFactorToGl(uint32_t f) {
  switch (f) {
    case kBlendZero:
      return GL_ZERO;
    case kBlendOne:
      return GL_ONE;
    case kBlendSrcColour:
      return GL_SRC_COLOR;
    case kBlendInvSrcColour:
      return GL_ONE_MINUS_SRC_COLOR;
    case kBlendSrcAlpha:
      return GL_SRC_ALPHA;
    case kBlendInvSrcAlpha:
      return GL_ONE_MINUS_SRC_ALPHA;
    case kBlendDestColour:
      return GL_DST_COLOR;
    case kBlendInvDestColour:
      return GL_ONE_MINUS_DST_COLOR;
    case kBlendDestAlpha:
      return GL_DST_ALPHA;
    case kBlendInvDestAlpha:
      return GL_ONE_MINUS_DST_ALPHA;
    case kBlendSrcAlphaSat:
      return GL_SRC_ALPHA_SATURATE;
    default:
      return GL_ONE;
  }
}

GLenum BlendOpToGl(uint32_t op) {
  switch (op) {
    case kBlendOpSubtract:
      return GL_FUNC_SUBTRACT;
    case kBlendOpMin:
      return GL_MIN;
    case kBlendOpMax:
      return GL_MAX;
    case kBlendOpRevSubtract:
      return GL_FUNC_REVERSE_SUBTRACT;
    default:
      return GL_FUNC_ADD;
  }
}

// Empty for a type GL has no mode for (GL_POINTS is 0, so no enum value can mean "none").
std::optional<GLenum> PrimitiveToGl(uint32_t type) {
  switch (type) {
    case kPointList:
      return GL_POINTS;
    case kLineList:
      return GL_LINES;
    case kLineStrip:
      return GL_LINE_STRIP;
    case kTriangleList:
      return GL_TRIANGLES;
    case kTriangleStrip:
      return GL_TRIANGLE_STRIP;
    case kTriangleFan:
      return GL_TRIANGLE_FAN;
    // Core GL has no quad mode, so Draw turns each quad into two triangles with a generated index
    // list.
    case kQuadList:
      return GL_TRIANGLES;
    default:
      return std::nullopt;
  }
}

}  // namespace

// Walks the packets in order. Bindings and states are just stored, so several changes between two
// draws cost one round of GL calls, made when ApplyDrawState reads the final values.
void GlExecutor::Execute(const CommandBatch& batch) {
  batch.ForEach([&](const PacketHeader& header) {
    switch (header.op) {
      case Op::kRenderState: {
        const PValue& p = PacketAs<PValue>(header);
        if (p.a < kRenderStateCount) {
          m_.renderStates[p.a] = p.b;
        }
        break;
      }
      case Op::kBlendWord:
        m_.blendWord = PacketAs<PValue>(header).b;
        break;
      case Op::kSamplerState: {
        const PValue& p = PacketAs<PValue>(header);
        m_.samplers[p.a][p.b] = p.c;
        break;
      }
      case Op::kTexture: {
        const PBinding& p = PacketAs<PBinding>(header);
        m_.textures[p.slot] = p.backing;
        break;
      }
      case Op::kRenderTarget: {
        const PBinding& p = PacketAs<PBinding>(header);
        m_.targets[p.slot] = p.backing;
        break;
      }
      case Op::kDepthStencil:
        m_.depthStencil = PacketAs<PBinding>(header).backing;
        break;
      case Op::kViewport:
        m_.viewport = PacketAs<PViewport>(header).viewport;
        break;
      case Op::kScissor:
        m_.scissor = PacketAs<PScissor>(header).rect;
        break;
      case Op::kDeclaration:
        m_.declaration = static_cast<const D3DVertexDeclaration*>(PacketAs<PObject>(header).object);
        break;
      case Op::kVertexShader:
        m_.vertexShader = static_cast<const D3DVertexShader*>(PacketAs<PObject>(header).object);
        // A shader may bring literals for the top registers, so a new one makes the uploaded bank
        // stale even if no constant has changed.
        m_.vertexDirty = true;
        break;
      case Op::kPixelShader:
        m_.pixelShader = static_cast<const D3DPixelShader*>(PacketAs<PObject>(header).object);
        m_.pixelDirty = true;
        break;
      case Op::kStream: {
        const PBinding& p = PacketAs<PBinding>(header);
        m_.stream = p.backing;
        m_.streamOffset = p.offset;
        m_.streamStride = p.stride;
        break;
      }
      case Op::kIndices:
        m_.indices = PacketAs<PBinding>(header).backing;
        break;
      case Op::kConstants: {
        const PConstants& p = PacketAs<PConstants>(header);
        ConstantBank& bank = p.pixel != 0 ? m_.pixelConstants : m_.vertexConstants;
        // A register is four floats, or 16 bytes: first 10 and count 3 copy 48 bytes to floats 40
        // to 51.
        std::memcpy(&bank[p.first * 4], PacketPayload<PConstants>(header), p.count * 16u);
        (p.pixel != 0 ? m_.pixelDirty : m_.vertexDirty) = true;
        break;
      }
      case Op::kUpload: {
        const PUpload& p = PacketAs<PUpload>(header);
        Upload(p.backing, p.offset, PacketPayload<PUpload>(header), p.size);
        break;
      }
      case Op::kClear:
        if (drawing_) Clear(PacketAs<PClear>(header));
        break;
      case Op::kResolve:
        if (drawing_) Resolve(PacketAs<PResolve>(header));
        break;
      case Op::kDraw:
      case Op::kDrawIndexed:
      case Op::kDrawInline:
        if (drawing_) Draw(header);
        break;
      case Op::kDrawing:
        // Turns clears, resolves and draws off or on for the packets that follow. State packets
        // and uploads are still handled while it is off, so the mirror is up to date when drawing
        // resumes.
        drawing_ = PacketAs<PValue>(header).a != 0;
        break;
      case Op::kSwap:
        Present(PacketAs<PSwap>(header));
        break;
      case Op::kDestroy:
        Destroy(PacketAs<PDestroy>(header).backing);
        break;
    }
  });
}

// Sends a whole bank when its dirty flag is set, and nothing for a stage whose constants and
// shader are unchanged since the last upload.
void GlExecutor::UploadConstants() {
  // Registers 252-255 of a stage come from its shader's literal area while it is bound.
  const ShaderContainer* vsc = m_.vertexShader != nullptr ? &m_.vertexShader->container : nullptr;
  const ShaderContainer* psc = m_.pixelShader != nullptr ? &m_.pixelShader->container : nullptr;
  if (m_.vertexDirty) {
    // The literals go over a copy, so the mirror keeps the game's own values for those registers.
    // They come back into force when a shader without literals is bound.
    ConstantBank bank = m_.vertexConstants;
    if (vsc != nullptr && vsc->hasLiterals) {
      std::memcpy(&bank[kFirstLiteralRegister * 4], vsc->literals.data(), 64);
    }
    glNamedBufferSubData(constant_buffers_[0], 0, sizeof(bank), bank.data());
    m_.vertexDirty = false;
  }
  if (m_.pixelDirty) {
    ConstantBank bank = m_.pixelConstants;
    if (psc != nullptr && psc->hasLiterals) {
      std::memcpy(&bank[kFirstLiteralRegister * 4], psc->literals.data(), 64);
    }
    glNamedBufferSubData(constant_buffers_[1], 0, sizeof(bank), bank.data());
    m_.pixelDirty = false;
  }
}

// Returns false, before any of the state below is set, if there is nothing to draw into or no
// framebuffer or program can be had. On success the program is in use and also handed back through
// the parameter.
bool GlExecutor::ApplyDrawState(GLuint& program) {
  Backing* colour = m_.targets[0];
  if (colour == nullptr && m_.depthStencil == nullptr) {
    return false;
  }
  const GLuint fbo = FramebufferFor(colour, m_.depthStencil);
  if (fbo == 0) {
    return false;
  }
  program = ProgramFor(m_.vertexShader, m_.pixelShader, m_.declaration);
  if (program == 0) {
    return false;
  }
  glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  // A depth-only pass has no colour target, so the size then comes from the depth buffer.
  const uint32_t targetW = colour != nullptr ? colour->width : m_.depthStencil->width;
  const uint32_t targetH = colour != nullptr ? colour->height : m_.depthStencil->height;
  const Viewport& vp = m_.viewport;
  // A zero width or height stands for the target's own size. A Viewport starts with zeros, so one
  // that was never set covers the whole target.
  glViewport(static_cast<GLint>(vp.x), static_cast<GLint>(vp.y),
             static_cast<GLsizei>(vp.width != 0 ? vp.width : targetW),
             static_cast<GLsizei>(vp.height != 0 ? vp.height : targetH));
  glDepthRangef(vp.minZ, vp.maxZ);

  auto rs = [&](RS s) { return m_.renderStates[static_cast<size_t>(s)]; };
  // The enable state counts only while a depth buffer is bound; the stencil test below follows the
  // same rule.
  const bool depthTest = rs(RS::kZEnable) != 0 && m_.depthStencil != nullptr;
  (depthTest ? glEnable : glDisable)(GL_DEPTH_TEST);
  glDepthFunc(CompareToGl(rs(RS::kZFunc)));
  glDepthMask(depthTest && rs(RS::kZWriteEnable) != 0 ? GL_TRUE : GL_FALSE);

  const bool stencil = rs(RS::kStencilEnable) != 0 && m_.depthStencil != nullptr;
  (stencil ? glEnable : glDisable)(GL_STENCIL_TEST);
  glStencilFunc(CompareToGl(rs(RS::kStencilFunc)), static_cast<GLint>(rs(RS::kStencilRef)),
                rs(RS::kStencilMask));
  glStencilOp(StencilOpToGl(rs(RS::kStencilFail)), StencilOpToGl(rs(RS::kStencilZFail)),
              StencilOpToGl(rs(RS::kStencilPass)));
  glStencilMask(rs(RS::kStencilWriteMask));

  // With the upper-left origin GL decides facing on the rows as the target holds them, top
  // down, so its winding is the one on screen: the game's clockwise is clockwise to GL too,
  // and with counter-clockwise fronts those are the back faces.
  const uint32_t cull = rs(RS::kCullMode);
  if (cull == kCullClockwise || cull == kCullCounterClockwise) {
    glEnable(GL_CULL_FACE);
    glFrontFace(GL_CCW);
    glCullFace(cull == kCullClockwise ? GL_BACK : GL_FRONT);
  } else {
    glDisable(GL_CULL_FACE);
  }
  glPolygonMode(GL_FRONT_AND_BACK, rs(RS::kFillMode) == kFillWireframe ? GL_LINE : GL_FILL);

  // The blend word alone decides here, and the separate blend render states are not read. The
  // factors and equations are set even when blending is off, where they have no effect.
  const bool opaque = m_.blendWord == kBlendWordOpaque;
  (opaque ? glDisable : glEnable)(GL_BLEND);
  const BlendControl blend = BlendControl::FromWord(m_.blendWord);
  glBlendFuncSeparate(BlendFactorToGl(blend.colourSrc), BlendFactorToGl(blend.colourDest),
                      BlendFactorToGl(blend.alphaSrc), BlendFactorToGl(blend.alphaDest));
  glBlendEquationSeparate(BlendOpToGl(blend.colourOp), BlendOpToGl(blend.alphaOp));
  // Without a pixel shader there is no colour to write, so the mask becomes 0 and only depth and
  // stencil can change. Bits 0 to 3 are red, green, blue and alpha: a mask of 7 leaves the
  // target's alpha alone.
  const uint32_t mask = m_.pixelShader != nullptr ? rs(RS::kColorWriteEnable) : 0;
  glColorMask((mask & 1) != 0, (mask & 2) != 0, (mask & 4) != 0, (mask & 8) != 0);

  if (rs(RS::kScissorTestEnable) != 0) {
    glEnable(GL_SCISSOR_TEST);
    const ScissorRect& s = m_.scissor;
    // The rectangle holds edges while GL takes a size: left 10 and right 110 give a width of 100.
    // Top is passed without a flip, in keeping with the top-down rows described above.
    glScissor(s.left, s.top, s.right - s.left, s.bottom - s.top);
  } else {
    glDisable(GL_SCISSOR_TEST);
  }

  UploadConstants();
  // The order here is a contract with the programs that read this block. For a 1280 by 720 target
  // it starts 1280, 720, 1/1280, 1/720. Switches are sent as 0 or 1, and the alpha reference
  // unscaled, so 128 arrives as 128.0. The last three values are padding.
  const float drawState[12] = {static_cast<float>(targetW),
                               static_cast<float>(targetH),
                               1.0f / static_cast<float>(targetW),
                               1.0f / static_cast<float>(targetH),
                               static_cast<float>(rs(RS::kViewportEnable) != 0),
                               static_cast<float>(rs(RS::kHalfPixelOffset) != 0),
                               static_cast<float>(rs(RS::kAlphaTestEnable) != 0),
                               static_cast<float>(rs(RS::kAlphaFunc) & 7),
                               static_cast<float>(rs(RS::kAlphaRef) & 0xFF),
                               0.0f,
                               0.0f,
                               0.0f};
  glNamedBufferSubData(constant_buffers_[2], 0, sizeof(drawState), drawState);
  glBindBufferBase(GL_UNIFORM_BUFFER, 0, constant_buffers_[0]);
  glBindBufferBase(GL_UNIFORM_BUFFER, 1, constant_buffers_[1]);
  glBindBufferBase(GL_UNIFORM_BUFFER, 2, constant_buffers_[2]);

  for (uint32_t s = 0; s < kSamplerCount; ++s) {
    Backing* b = m_.textures[s];
    GlObject* object = b != nullptr ? ObjectFor(b) : nullptr;
    const bool stencilView = object != nullptr && object->view != 0;
    if (object == nullptr || object->texture == 0) {
      // A null texture samples as transparent black in every dimension.
      glBindTextureUnit(s, null_textures_[0]);
      // A unit keeps a separate binding for each texture target, so these calls add to one another
      // instead of replacing the one before.
      glBindTextureUnit(s, null_textures_[1]);
      glBindTextureUnit(s, null_textures_[2]);
    } else {
      // An object with a view is sampled through that view, and the sampler below is chosen to
      // match.
      glBindTextureUnit(s, stencilView ? object->view : object->texture);
    }
    glBindSampler(s, SamplerFor(m_.samplers[s], stencilView));
  }
  glUseProgram(program);
  return true;
}

// Draws indexed, plain and inline packets through one path: state first, then the vertex source,
// then the call that fits the primitive type. A draw that lacks something it needs is dropped, and
// the batch goes on.
void GlExecutor::Draw(const PacketHeader& header) {
  GLuint program = 0;
  if (!ApplyDrawState(program)) {
    // Warned once per executor, since the same draw may well be skipped in every frame.
    if (!warned_draw_) {
      LOOM_LOG_WARN("gpu", "draw skipped (no target, shader or declaration)");
      warned_draw_ = true;
    }
    return;
  }
  const GLuint vao = VertexArrayFor(m_.declaration);
  glBindVertexArray(vao);
  // Exactly one of draw and inl is non-null from here on, and the code below picks its fields by
  // testing them.
  const PDraw* draw = header.op == Op::kDrawInline ? nullptr : &PacketAs<PDraw>(header);
  const PDrawInline* inl = header.op == Op::kDrawInline ? &PacketAs<PDrawInline>(header) : nullptr;
  const uint32_t type = draw != nullptr ? draw->type : inl->type;
  const std::optional<GLenum> known = PrimitiveToGl(type);
  if (!known) {
    LOOM_LOG_WARN("gpu", "primitive type {} not drawn", type);
    return;
  }
  const GLenum mode = *known;
  uint32_t count = draw != nullptr ? draw->count : inl->count;
  int32_t first = draw != nullptr ? static_cast<int32_t>(draw->first) : 0;
  if (inl != nullptr) {
    const size_t bytes = size_t{inl->count} * inl->stride;
    // Inline vertices are appended to one shared buffer. When the next block does not fit, writing
    // restarts at 0; invalidating first lets the driver supply new storage, so earlier draws can
    // go on reading the old contents.
    if (inline_cursor_ + bytes > inline_capacity_) {
      glInvalidateBufferData(inline_buffer_);
      inline_cursor_ = 0;
    }
    // Larger than the whole buffer, so restarting did not help and the draw is dropped.
    if (bytes > inline_capacity_) {
      return;
    }
    glNamedBufferSubData(inline_buffer_, static_cast<GLintptr>(inline_cursor_),
                         static_cast<GLsizeiptr>(bytes), PacketPayload<PDrawInline>(header));
    glVertexArrayVertexBuffer(vao, 0, inline_buffer_, static_cast<GLintptr>(inline_cursor_),
                              static_cast<GLsizei>(inl->stride));
    // Rounds the next start up to a multiple of 256: 300 bytes written at 0 move the cursor to
    // 512.
    inline_cursor_ = (inline_cursor_ + bytes + 255) & ~size_t{255};
  } else {
    GlObject* vb = m_.stream != nullptr ? ObjectFor(m_.stream) : nullptr;
    if (vb == nullptr || vb->buffer == 0) {
      return;
    }
    // The vertex array is looked up by declaration alone, so the buffer, offset and stride have to
    // be attached for each draw.
    glVertexArrayVertexBuffer(vao, 0, vb->buffer, m_.streamOffset,
                              static_cast<GLsizei>(m_.streamStride));
  }

  if (header.op == Op::kDrawIndexed) {
    GlObject* ib = m_.indices != nullptr ? ObjectFor(m_.indices) : nullptr;
    if (ib == nullptr || ib->buffer == 0) {
      return;
    }
    // The quad path below relies on its own index list, which cannot be combined with the game's
    // indices.
    if (type == kQuadList) {
      LOOM_LOG_WARN("gpu", "indexed quad lists are not drawn");
      return;
    }
    const bool small = m_.indices->indexFormat == kIndex16;
    glVertexArrayElementBuffer(vao, ib->buffer);
    // GL wants a byte offset into the index buffer: a first index of 30 is 60 with 16-bit indices
    // and 120 with 32-bit ones. The base is added to each index after it is read.
    glDrawElementsBaseVertex(
        mode, static_cast<GLsizei>(count), small ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT,
        reinterpret_cast<const void*>(uintptr_t{draw->first} * (small ? 2 : 4)), draw->base);
    return;
  }
  if (type == kQuadList) {
    // Quads split along the diagonal from their first to their third vertex.
    const uint32_t quads = count / 4;
    if (quads == 0) {
      return;
    }
    // The list follows one fixed pattern, so a list made for many quads also serves fewer, and it
    // is rebuilt only when a draw needs more than it holds.
    if (quads > quad_index_capacity_) {
      std::vector<uint32_t> indices(size_t{quads} * 6);
      for (uint32_t q = 0; q < quads; ++q) {
        const uint32_t v = q * 4;
        // The second quad has v = 4 and gives the triangles 4, 5, 6 and 4, 6, 7.
        const uint32_t tri[6] = {v, v + 1, v + 2, v, v + 2, v + 3};
        std::memcpy(&indices[size_t{q} * 6], tri, sizeof(tri));
      }
      if (quad_indices_ != 0) {
        // Storage made with glNamedBufferStorage cannot be resized, so growing means a new buffer.
        glDeleteBuffers(1, &quad_indices_);
      }
      glCreateBuffers(1, &quad_indices_);
      glNamedBufferStorage(quad_indices_, static_cast<GLsizeiptr>(indices.size() * 4),
                           indices.data(), 0);
      quad_index_capacity_ = quads;
    }
    glVertexArrayElementBuffer(vao, quad_indices_);
    // The list counts from vertex 0, so the starting vertex goes in as the base: with first = 8
    // the first quad uses vertices 8 to 11.
    glDrawElementsBaseVertex(GL_TRIANGLES, static_cast<GLsizei>(quads * 6), GL_UNSIGNED_INT,
                             nullptr, first);
    return;
  }
  glDrawArrays(mode, first, static_cast<GLsizei>(count));
}

namespace {

// Owns the GL thread. The job queue, its two counters and the start and stop flags are shared with
// callers and guarded by mutex_; the executor is used on the GL thread alone.
class GlBackend final : public Backend {
 public:
  GlBackend(GlContextFactory contexts, PresentTarget* present,
            std::shared_ptr<HostProgramLibrary> programs)
      : contexts_(std::move(contexts)), present_(present), programs_(std::move(programs)) {}

  // Blocks until the thread reports whether GL came up. The caps are filled in before that report,
  // so they can be read without a lock after a successful start. On failure the thread ends by
  // itself and is joined here, which leaves the destructor nothing to do.
  bool Start() {
    thread_ = std::thread([this] { Run(); });
    std::unique_lock lock(mutex_);
    ready_.wait(lock, [&] { return started_; });
    if (!ok_) {
      lock.unlock();
      thread_.join();
    }
    return ok_;
  }

  // Jobs already queued still run: the thread stops only once the queue is empty.
  ~GlBackend() override {
    if (thread_.joinable()) {
      {
        std::lock_guard lock(mutex_);
        stopping_ = true;
      }
      wake_.notify_all();
      thread_.join();
    }
  }

  const BackendCaps& caps() const override { return caps_; }

  void Submit(CommandBatch&& batch) override {
    // std::function needs a callable that can be copied, so the batch sits behind a shared_ptr and
    // is not moved into the lambda.
    auto shared = std::make_shared<CommandBatch>(std::move(batch));
    Post([this, shared] { executor_->Execute(*shared); });
  }

  void WaitIdle() override {
    std::unique_lock lock(mutex_);
    // The goal is fixed on entry, so jobs posted later do not prolong the wait: with 7 posted and
    // 5 done it waits for two more. Called on the GL thread, it would wait for its own job and
    // never return.
    const uint64_t target = posted_;
    idle_.wait(lock, [&] { return done_ >= target; });
  }

  RgbaImage ReadPixels(Backing* backing, uint32_t level) override {
    RgbaImage out;
    // Capturing locals by reference works because WaitIdle does not return before this job has
    // run.
    Post([&] { out = executor_->ReadPixels(backing, level); });
    WaitIdle();
    return out;
  }

 private:
  void Post(std::function<void()> job) {
    {
      std::lock_guard lock(mutex_);
      jobs_.push_back(std::move(job));
      // Counted under the same lock as the push, so a waiter cannot miss a job that is already
      // queued.
      ++posted_;
    }
    wake_.notify_one();
  }

  // The context is created, made current, used and destroyed on this thread, because a GL context
  // is current on one thread at a time.
  void Run() {
    std::unique_ptr<GlContext> context = contexts_ ? contexts_() : nullptr;
    bool ok = context != nullptr && context->MakeCurrent();
    if (ok) {
      executor_ = std::make_unique<GlExecutor>(present_, programs_);
      ok = executor_->Init(caps_);
    }
    {
      std::lock_guard lock(mutex_);
      ok_ = ok;
      started_ = true;
    }
    ready_.notify_all();
    if (!ok) {
      executor_.reset();
      return;
    }
    for (;;) {
      std::function<void()> job;
      {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [&] { return stopping_ || !jobs_.empty(); });
        // Waking with an empty queue means that stopping_ is set; with jobs left, the loop goes on
        // and drains them first.
        if (jobs_.empty()) {
          break;
        }
        job = std::move(jobs_.front());
        jobs_.pop_front();
      }
      // Runs without the lock, so other threads can post meanwhile. It counts as done only after
      // it returns, which is what WaitIdle relies on.
      job();
      {
        std::lock_guard lock(mutex_);
        ++done_;
      }
      idle_.notify_all();
    }
    // The executor goes first, while the context is still current, so that its GL objects can be
    // deleted.
    executor_.reset();
    context.reset();
  }

  GlContextFactory contexts_;
  PresentTarget* present_;
  std::shared_ptr<HostProgramLibrary> programs_;
  BackendCaps caps_;
  std::unique_ptr<GlExecutor> executor_;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  std::deque<std::function<void()>> jobs_;
  uint64_t posted_ = 0;
  uint64_t done_ = 0;
  bool started_ = false;
  bool ok_ = false;
  bool stopping_ = false;
};

}  // namespace

// Null if the context or the executor could not be set up. The factory is called on the new
// thread, not on the caller's.
std::unique_ptr<Backend> CreateGlBackend(GlContextFactory contexts, PresentTarget* present,
                                         std::shared_ptr<HostProgramLibrary> programs) {
  auto backend = std::make_unique<GlBackend>(std::move(contexts), present, std::move(programs));
  if (!backend->Start()) {
    return nullptr;
  }
  return backend;
}

}  // namespace loom::gpu::gl
