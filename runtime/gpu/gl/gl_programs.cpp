// Host GLSL programs wrapped for drawing: the generated inputs of a declaration, the
// constant banks, the viewport and half-pixel rules and the alpha test.

#include <bit>

#include "runtime/gpu/gl/gl_executor.h"
#include "runtime/logging/logging.h"
#include "runtime/opengl/program.h"

namespace loom::gpu::gl {
namespace {

// Builds and caches the programs, vertex arrays and samplers that draws use. ProgramFor fetches
// the host sources, wraps them through VertexSource and PixelSource, and keeps the linked result
// by shader pair and declaration. VertexSource and VertexArrayFor both number attributes by the
// element's index in the declaration, so they have to change together. This uniform block goes
// into both stages and must match the buffer's contents: three vec4s, 48 bytes under std140,
// within the 64 bytes Init allocates.
constexpr const char* kDrawStateBlock =
    "layout(std140, binding = 2) uniform LoomDrawState {\n"
    "  vec4 loom_target;  // width, height, 1/width, 1/height\n"
    "  vec4 loom_modes;   // viewport on, half-pixel offset, alpha test on, alpha function\n"
    "  vec4 loom_alpha;   // alpha reference\n"
    "};\n";

// Usages that get a default input when the declaration lacks them. A usage's position here is the
// first index of `named` in VertexSource.
constexpr uint8_t kNamedUsages[] = {kUsagePosition, kUsageNormal, kUsagePointSize, kUsageTexCoord,
                                    kUsageColour};

// Everything the host text relies on (the constants as c, the IN_ macros, oPos and oPts) is placed
// before it, because GLSL needs names and macros defined ahead of their use.
std::string VertexSource(const std::string& host, const D3DVertexDeclaration* decl) {
  std::string s =
      "#version 450 core\n"
      "layout(std140, binding = 0) uniform LoomVertexConstants { vec4 regs[256]; } loom_vc;\n"
      "#define c loom_vc.regs\n";
  s += kDrawStateBlock;
  // Unpacks signed fields of 11, 11 and 10 bits. The left shift puts a field's sign bit at bit 31
  // and the arithmetic right shift extends it. For w = 0x400, x becomes -1024, and -1024 / 1023 is
  // held at -1.0 by the max.
  s += "vec4 loom_decodeNormal(uint w) {\n"
       "  int x = int(w << 21) >> 21;\n"
       "  int y = int(w << 10) >> 21;\n"
       "  int z = int(w) >> 22;\n"
       "  return vec4(max(float(x) / 1023.0, -1.0), max(float(y) / 1023.0, -1.0),\n"
       "              max(float(z) / 511.0, -1.0), 1.0);\n"
       "}\n";
  bool named[16][8] = {};
  if (decl != nullptr) {
    for (size_t i = 0; i < decl->elements.size() && i < 16; ++i) {
      const D3DVertexElement& e = decl->elements[i];
      const char* usage = UsageName(e.usage);
      // A skipped element still uses up its index, so later locations stay in step with
      // VertexArrayFor. The limit of 8 also keeps usageIndex inside `named`.
      if (*usage == '\0' || e.usageIndex >= 8) {
        continue;
      }
      const std::string loc = std::to_string(i);
      // The packed word arrives as a raw integer, matching the integer format VertexArrayFor sets,
      // and the macro decodes it at each use.
      if (e.type == kDeclPackedNormal) {
        s += "layout(location = " + loc + ") in uint loom_in" + loc + ";\n";
        s += "#define IN_" + std::string(usage) + std::to_string(e.usageIndex) +
             " loom_decodeNormal(loom_in" + loc + ")\n";
      } else {
        s += "layout(location = " + loc + ") in vec4 loom_in" + loc + ";\n";
        s += "#define IN_" + std::string(usage) + std::to_string(e.usageIndex) + " loom_in" + loc +
             "\n";
      }
      for (size_t u = 0; u < std::size(kNamedUsages); ++u) {
        if (kNamedUsages[u] == e.usage) {
          named[u][e.usageIndex] = true;
        }
      }
    }
  }
  // A host shader may read an input the declaration does not supply; without these defaults its
  // IN_ name would be undefined and the program would not compile.
  for (size_t u = 0; u < std::size(kNamedUsages); ++u) {
    for (int index = 0; index < 8; ++index) {
      if (!named[u][index]) {
        s += "#define IN_" + std::string(UsageName(kNamedUsages[u])) + std::to_string(index) +
             " vec4(0.0, 0.0, 0.0, 1.0)\n";
      }
    }
  }
  // Renames the host's main, so that the wrapper's own main can call it and then adjust its
  // outputs.
  s += "vec4 oPos = vec4(0.0, 0.0, 0.0, 1.0);\n"
       "float oPts = 1.0;\n"
       "#define main loom_host_main\n";
  s += host;
  // Turns the host position into clip space. With the viewport off on a 1280 by 720 target, x =
  // 640 and w = 1 give 640 * 2 / 1280 - 1 = 0, the centre, and y = 0 gives 1, the top row. Clip
  // space is 2 units wide, so half a pixel is 1 / width; scaling it by w keeps the shift the same
  // after the perspective divide.
  s += "\n#undef main\n"
       "void main() {\n"
       "  loom_host_main();\n"
       "  vec4 p = oPos;\n"
       "  if (loom_modes.x == 0.0) {\n"
       "    // Viewport transform off: x and y are already pixels of the target.\n"
       "    p = vec4(p.x * 2.0 * loom_target.z - p.w, p.w - p.y * 2.0 * loom_target.w, p.z, p.w);\n"
       "  }\n"
       "  if (loom_modes.y == 0.0) {\n"
       "    // Pixel centres on whole coordinates: move half a pixel right and down.\n"
       "    p.x += p.w * loom_target.z;\n"
       "    p.y -= p.w * loom_target.w;\n"
       "  }\n"
       "  gl_Position = p;\n"
       "  gl_PointSize = oPts;\n"
       "}\n";
  return s;
}

// A null host means no pixel shader is set: the empty main declares no colour output, which leaves
// depth and stencil as the useful results.
std::string PixelSource(const std::string* host) {
  std::string s =
      "#version 450 core\n"
      "layout(std140, binding = 1) uniform LoomPixelConstants { vec4 regs[256]; } loom_pc;\n"
      "#define c loom_pc.regs\n";
  s += kDrawStateBlock;
  if (host == nullptr) {
    return s + "void main() {}\n";
  }
  s += "vec4 oC0 = vec4(0.0);\n"
       "#define main loom_host_main\n";
  s += *host;
  // The alpha test rounds alpha to 0..255 before comparing, so the reference has to be on that
  // scale too. Alpha 0.5 becomes floor(127.5 + 0.5) = 128 and equals a reference of 128. A failing
  // pixel is discarded, so it writes neither colour nor depth.
  s += "\n#undef main\n"
       "layout(location = 0) out vec4 loom_colour0;\n"
       "bool loom_alphaPasses(float alpha) {\n"
       "  float a = floor(clamp(alpha, 0.0, 1.0) * 255.0 + 0.5);\n"
       "  float r = loom_alpha.x;\n"
       "  switch (int(loom_modes.w)) {\n"
       "    case 0: return false;\n"
       "    case 1: return a < r;\n"
       "    case 2: return a == r;\n"
       "    case 3: return a <= r;\n"
       "    case 4: return a > r;\n"
       "    case 5: return a != r;\n"
       "    case 6: return a >= r;\n"
       "    default: return true;\n"
       "  }\n"
       "}\n"
       "void main() {\n"
       "  loom_host_main();\n"
       "  if (loom_modes.z != 0.0 && !loom_alphaPasses(oC0.a)) discard;\n"
       "  loom_colour0 = oC0;\n"
       "}\n";
  return s;
}

}  // namespace

GLuint GlExecutor::CompileProgram(const std::string& vertex, const std::string& fragment) {
  std::string log;
  const GLuint program = opengl::BuildProgram(vertex, fragment, &log);
  if (program == 0) {
    LOOM_LOG_ERROR("gpu", "host program not built: {}", log);
  }
  return program;
}

// The declaration is part of the key because VertexSource generates the inputs from it. The result
// is 0 without a vertex shader, or when a host source is not found or does not build.
GLuint GlExecutor::ProgramFor(const D3DVertexShader* vs, const D3DPixelShader* ps,
                              const D3DVertexDeclaration* decl) {
  if (vs == nullptr) {
    return 0;
  }
  const auto key = std::make_tuple(static_cast<const void*>(vs), static_cast<const void*>(ps),
                                   static_cast<const void*>(decl));
  if (auto it = program_cache_.find(key); it != program_cache_.end()) {
    return it->second;
  }
  GLuint program = 0;
  const auto vertexHost = programs_->Find(vs->container.hostProgram);
  std::optional<HostProgram> pixelHost;
  if (ps != nullptr) {
    pixelHost = programs_->Find(ps->container.hostProgram);
  }
  // A pixel shader whose host source is not found leaves the program at 0 rather than falling back
  // to the empty pixel stage.
  if (vertexHost && (ps == nullptr || pixelHost)) {
    program = CompileProgram(VertexSource(vertexHost->source, decl),
                             PixelSource(pixelHost ? &pixelHost->source : nullptr));
  }
  program_cache_[key] = program;  // a failed link is not tried again
  return program;
}

// A null declaration is answered by the entry Init stores, so the code below the lookup can
// dereference decl. Each attribute reads from buffer binding 0; the buffer and stride are no part
// of the cached object.
GLuint GlExecutor::VertexArrayFor(const D3DVertexDeclaration* decl) {
  if (auto it = vertex_arrays_.find(decl); it != vertex_arrays_.end()) {
    return it->second;
  }
  GLuint vao = 0;
  glCreateVertexArrays(1, &vao);
  for (size_t i = 0; i < decl->elements.size() && i < 16; ++i) {
    const D3DVertexElement& e = decl->elements[i];
    const auto loc = static_cast<GLuint>(i);
    glEnableVertexArrayAttrib(vao, loc);
    glVertexArrayAttribBinding(vao, loc, 0);
    switch (e.type) {
      case kDeclFloat1:
        glVertexArrayAttribFormat(vao, loc, 1, GL_FLOAT, GL_FALSE, e.offset);
        break;
      case kDeclFloat2:
        glVertexArrayAttribFormat(vao, loc, 2, GL_FLOAT, GL_FALSE, e.offset);
        break;
      // GL fills absent components from (0, 0, 0, 1), so this input reads as (x, y, z, 1).
      case kDeclFloat3:
        glVertexArrayAttribFormat(vao, loc, 3, GL_FLOAT, GL_FALSE, e.offset);
        break;
      case kDeclFloat4:
        glVertexArrayAttribFormat(vao, loc, 4, GL_FLOAT, GL_FALSE, e.offset);
        break;
      case kDeclColour:
        // A native 32-bit ARGB word: its bytes in memory are blue, green, red, alpha.
        glVertexArrayAttribFormat(vao, loc, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, e.offset);
        break;
      case kDeclHalf2:
        glVertexArrayAttribFormat(vao, loc, 2, GL_HALF_FLOAT, GL_FALSE, e.offset);
        break;
      case kDeclPackedNormal:
        glVertexArrayAttribIFormat(vao, loc, 1, GL_UNSIGNED_INT, e.offset);
        break;
      // An unknown type turns the attribute off again, so nothing is fetched for it.
      default:
        glDisableVertexArrayAttrib(vao, loc);
        break;
    }
  }
  vertex_arrays_[decl] = vao;
  return vao;
}

// Stencil reads return integers, and GL treats an integer texture with linear filtering as
// incomplete, so `stencil` forces nearest filtering and is part of the key.
GLuint GlExecutor::SamplerFor(const SamplerStates& states, bool stencil) {
  std::array<uint32_t, kSamplerStateCount + 1> key{};
  std::copy(states.begin(), states.end(), key.begin());
  key[kSamplerStateCount] = stencil ? 1 : 0;
  if (auto it = sampler_cache_.find(key); it != sampler_cache_.end()) {
    return it->second;
  }
  auto at = [&](SS s) { return states[static_cast<size_t>(s)]; };
  auto address = [](uint32_t mode) -> GLint {
    switch (mode) {
      case kAddressMirror:
        return GL_MIRRORED_REPEAT;
      case kAddressClamp:
        return GL_CLAMP_TO_EDGE;
      case kAddressBorder:
        return GL_CLAMP_TO_BORDER;
      default:
        return GL_REPEAT;
    }
  };
  GLuint sampler = 0;
  glCreateSamplers(1, &sampler);
  glSamplerParameteri(sampler, GL_TEXTURE_WRAP_S, address(at(SS::kAddressU)));
  glSamplerParameteri(sampler, GL_TEXTURE_WRAP_T, address(at(SS::kAddressV)));
  glSamplerParameteri(sampler, GL_TEXTURE_WRAP_R, address(at(SS::kAddressW)));
  // Anisotropic filtering is drawn as linear.
  const bool magLinear = !stencil && at(SS::kMagFilter) != kFilterPoint;
  const bool minLinear = !stencil && at(SS::kMinFilter) != kFilterPoint;
  const bool mipLinear = at(SS::kMipFilter) == kFilterLinear;
  glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, magLinear ? GL_LINEAR : GL_NEAREST);
  GLint minFilter = GL_NEAREST;
  // A stencil view has a single level, so no mipmap filter is chosen for it.
  if (stencil) {
    minFilter = GL_NEAREST;
  } else if (minLinear) {
    minFilter = mipLinear ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR_MIPMAP_NEAREST;
  } else {
    minFilter = mipLinear ? GL_NEAREST_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_NEAREST;
  }
  glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, minFilter);
  // The state word holds the bits of a float: 0x3F800000 is a bias of 1.0, where a numeric
  // conversion would give 1065353216.
  glSamplerParameterf(sampler, GL_TEXTURE_LOD_BIAS, std::bit_cast<float>(at(SS::kMipMapLodBias)));
  sampler_cache_[key] = sampler;
  return sampler;
}

// Built on first use. Vertex numbers 0, 1 and 2 give (-1, -1), (3, -1) and (-1, 3), one triangle
// that covers the whole viewport without a vertex buffer. The pixel stage fetches one sample at
// the same pixel position.
GLuint GlExecutor::CopySampleProgram() {
  if (copy_sample_ == 0) {
    copy_sample_ = CompileProgram(
        "#version 450 core\n"
        "void main() {\n"
        "  vec2 p = vec2(float((gl_VertexID & 1) << 2) - 1.0, float((gl_VertexID & 2) << 1) - "
        "1.0);\n"
        "  gl_Position = vec4(p, 0.0, 1.0);\n"
        "}\n",
        "#version 450 core\n"
        "layout(binding = 0) uniform sampler2DMS source;\n"
        "layout(location = 0) uniform int sampleIndex;\n"
        "layout(location = 0) out vec4 colour;\n"
        "void main() { colour = texelFetch(source, ivec2(gl_FragCoord.xy), sampleIndex); }\n");
  }
  return copy_sample_;
}

}  // namespace loom::gpu::gl
