/*
 * Turns files and element lists into device objects for the renderer. A shared whole-file reader
 * feeds both shader loaders and the effect set-up; each loader passes the bytes on to the
 * display's device. InitRenderEffects fills the one record that Effects returns, in an order that
 * matters: device, declarations, effect, then the handles looked up in that effect. Apart from
 * that record, a cache keeps the declarations made from element lists, so that equal lists share
 * one object.
 */
#include "game/render/shader_files.h"

#include <cstring>
#include <limits>
#include <new>
#include <span>
#include <string>

#include "game/foundation/disc_error.h"
#include "game/foundation/display_targets.h"
#include "game/foundation/game_files.h"
#include "game/module_data.h"
#include "game/render/renderer.h"
#include "runtime/gpu/d3d_api.h"
#include "runtime/gpu/effect.h"
#include "runtime/gpu/host_programs.h"
#include "runtime/gpu/vertex_elements.h"
#include "runtime/logging/logging.h"

namespace game {
namespace {

namespace gpu = loom::gpu;

constexpr size_t kCachedElements = 16;

// The lookup key is count together with the first count elements. The end element is not stored,
// and the unused tail of the array takes no part in a comparison.
struct CachedDeclaration {
  std::array<gpu::D3DVertexElement, kCachedElements> elements{};
  uint32_t count = 0;
  gpu::D3DVertexDeclaration* declaration = nullptr;
};

std::vector<CachedDeclaration>& DeclarationCache() {
  static std::vector<CachedDeclaration> cache;
  return cache;
}

RenderEffects g_effects;

// The vertex program forces w to 1 and takes one dot product per clip component, so c0 to c3 each
// hold one column of the matrix.
void AddFileShaderPrograms(gpu::D3DDevice& device) {
  device.programs().Add(kFileShaderPointVertex, gpu::ShaderStage::kVertex, R"(
out vec4 v_COLOR0;
void main() {
  vec4 P = vec4(IN_POSITION0.xyz, 1.0);
  oPos = vec4(dot(P, c[0]), dot(P, c[1]), dot(P, c[2]), dot(P, c[3]));
  oPts = IN_PSIZE0.x * c[5].x;
  v_COLOR0 = IN_COLOR0 * c[4];
}
)");
  device.programs().Add(kFileShaderPointPixel, gpu::ShaderStage::kPixel, R"(
in vec4 v_COLOR0;
layout(binding = 0) uniform sampler2D s0;
void main() { oC0 = texture(s0, abs(gl_PointCoord)) * v_COLOR0; }
)");
}

// Reads the file and makes the shader from exactly its bytes, so a container that claims more
// than the file holds is refused by the device.
template <typename Shader, typename Create>
int32_t LoadShaderFile(std::string_view path, Shader** shader, Create create) {
  *shader = nullptr;
  std::vector<uint8_t> bytes;
  const int32_t status = LoadFileToMemory(path, &bytes, nullptr);
  // The caller's pointer was nulled before the read, so on this and each later failure it gets
  // null along with the status.
  if (status != kLoadOk) return status;
  gpu::D3DDevice* device = Display().device;
  // A missing device and a refused shader give the same status, so a caller cannot tell the two
  // apart by the result.
  if (device == nullptr) return kLoadOutOfMemory;
  // The programs go in before create runs, so they are already registered when the device is
  // handed a container that names them.
  AddFileShaderPrograms(*device);
  *shader = create(*device, bytes);
  return *shader != nullptr ? kLoadOk : kLoadOutOfMemory;
}

// An element list kept as three words per element; the end element is added when missing.
std::vector<gpu::D3DVertexElement> ElementsFromWords(std::span<const uint32_t> words) {
  std::vector<gpu::D3DVertexElement> elements;
  // One or two words left over at the end are ignored: seven words give two elements, and the end
  // element is then added.
  for (size_t i = 0; i + 3 <= words.size(); i += 3) {
    gpu::D3DVertexElement e;
    // The first word packs the stream above the offset: 0x0001000C gives stream 1, offset 12. The
    // third is split from the top byte down, so 0x00050100 gives method 0, usage 5, usage index 1;
    // its lowest byte is dropped.
    e.stream = static_cast<uint16_t>(words[i] >> 16);
    e.offset = static_cast<uint16_t>(words[i]);
    e.type = words[i + 1];
    e.method = static_cast<uint8_t>(words[i + 2] >> 24);
    e.usage = static_cast<uint8_t>(words[i + 2] >> 16);
    e.usageIndex = static_cast<uint8_t>(words[i + 2] >> 8);
    elements.push_back(e);
    // The end element has already been pushed here, so the result holds exactly one, and words
    // after it are not read.
    if (e.stream == gpu::kEndStream) return elements;
  }
  elements.push_back(gpu::kDeclEnd);
  return elements;
}

}  // namespace

RenderEffects& Effects() { return g_effects; }

int32_t LoadFileToMemory(std::string_view path, std::vector<uint8_t>* buffer, uint32_t* size) {
  if (size != nullptr) *size = 0;
  std::unique_ptr<GameFile> file = GameFiles().Open(path, FileOpenMode::kRead);
  if (file == nullptr) return kLoadCannotOpen;
  const uint64_t length = file->Size();
  // Read takes a 32-bit count. Without this test the cast below would cut a larger length down to
  // its low 32 bits.
  if (length > std::numeric_limits<uint32_t>::max()) return kLoadFailed;
  // The bytes go into a local vector and are moved out only after a complete read; that is what
  // keeps the caller's buffer intact on failure.
  std::vector<uint8_t> bytes;
  try {
    bytes.resize(length);
  } catch (const std::bad_alloc&) {
    // A failed allocation becomes a status code here, so callers need no handler for it.
    return kLoadOutOfMemory;
  }
  uint32_t read = 0;
  if (!file->Read(bytes.data(), static_cast<uint32_t>(length), &read) || read != length) {
    return kLoadFailed;
  }
  if (size != nullptr) *size = static_cast<uint32_t>(length);
  *buffer = std::move(bytes);
  return kLoadOk;
}

int32_t LoadVertexShaderFile(std::string_view path, gpu::D3DVertexShader** shader) {
  // Both loaders share the template; the lambda supplies only the create call, which differs by
  // shader type.
  return LoadShaderFile(path, shader, [](gpu::D3DDevice& device, const std::vector<uint8_t>& b) {
    return device.CreateVertexShader(b.data(), b.size());
  });
}

int32_t LoadPixelShaderFile(std::string_view path, gpu::D3DPixelShader** shader) {
  return LoadShaderFile(path, shader, [](gpu::D3DDevice& device, const std::vector<uint8_t>& b) {
    return device.CreatePixelShader(b.data(), b.size());
  });
}

void InitRenderEffects(const char* fileName, uint32_t creationArgument) {
  const auto& md = md::Data();
  RenderEffects& e = g_effects;
  e.createArgument = creationArgument;
  // A device stored by an earlier call is kept. Only when there is none is the display's device
  // taken, and an effect that already exists is then moved to it.
  if (e.device == nullptr) {
    e.device = Display().device;
    if (e.effect != nullptr) e.effect->SetDevice(e.device);
  }
  // The position in this table is the index in declarations: list 3 becomes declarations[3]. Both
  // have five entries, so the loop bound fits both.
  const std::array<std::span<const uint32_t>, 5> lists = {md.effectElements0, md.effectElements1,
                                                          md.effectElements2, md.effectElements3,
                                                          md.effectElements4};
  for (size_t i = 0; i < e.declarations.size(); ++i) {
    const std::vector<gpu::D3DVertexElement> elements = ElementsFromWords(lists[i]);
    e.declarations[i] = gpu::D3DDevice_CreateVertexDeclaration(e.device, elements.data());
  }
  // A null file name selects the default name from the module data; the chosen name also ends the
  // error message.
  const std::string name = fileName != nullptr ? std::string(fileName) : md.effectFile;
  std::vector<uint8_t> image;
  // If the read fails, an effect from an earlier call stays in place, and the null check below
  // then reports nothing.
  if (LoadFileToMemory(name, &image, nullptr) == kLoadOk) {
    gpu::D3DXEffect* effect = nullptr;
    gpu::D3DXCreateEffect(e.device, image.data(), image.size(), e.createArgument, &effect);
    // The record takes ownership here. If creation left the pointer null, the reset also drops an
    // earlier effect, so the check below reports the failure.
    e.effect.reset(effect);
  }
  if (e.effect == nullptr) ReportDiscError(md.effectFailedMessage + " " + name);
  // Handles are found by name, with name i filling entry i. They come from the effect just set, so
  // this has to follow its creation.
  for (size_t i = 0; i < e.parameters.size(); ++i) {
    e.parameters[i] = e.effect->FindParameter(md.effectParameterNames[i]);
  }
  for (size_t i = 0; i < e.techniques.size(); ++i) {
    e.techniques[i] = e.effect->FindTechnique(md.effectTechniqueNames[i]);
  }
}

// This wrapper and the two after it return 0 whatever the device does, so the result says nothing
// about success.
int32_t SetCurrentVertexDeclaration(gpu::D3DDevice* device,
                                    gpu::D3DVertexDeclaration* declaration) {
  gpu::D3DDevice_SetVertexDeclaration(device, declaration);
  return 0;
}
int32_t SetCurrentVertexShader(gpu::D3DDevice* device, gpu::D3DVertexShader* shader) {
  gpu::D3DDevice_SetVertexShader(device, shader);
  return 0;
}
int32_t SetCurrentPixelShader(gpu::D3DDevice* device, gpu::D3DPixelShader* shader) {
  gpu::D3DDevice_SetPixelShader(device, shader);
  return 0;
}

// At most 16 elements fit an entry: a longer list, or one without its end element among the
// first 17, makes no declaration.
int32_t GetCachedVertexDeclaration(gpu::D3DDevice* device, const gpu::D3DVertexElement* elements,
                                   gpu::D3DVertexDeclaration** declaration) {
  (void)device;
  // n counts the elements before the first one whose stream is 16 or more. Sixteen elements and an
  // end stop at n = 16 and pass; a seventeenth ordinary element takes n to 17, and nothing beyond
  // it is read.
  size_t n = 0;
  while (n <= kCachedElements && elements[n].stream < 16) ++n;
  if (n > kCachedElements) {
    LOOM_LOG_WARN("render", "a vertex declaration of more than {} elements is refused",
                  kCachedElements);
    *declaration = nullptr;
    return kLoadFailed;
  }
  // The comparison is bytewise and in order, so the same elements listed in another order get an
  // entry of their own. An empty list matches an entry whose count is 0.
  for (const CachedDeclaration& entry : DeclarationCache()) {
    if (entry.count == n &&
        std::memcmp(entry.elements.data(), elements, n * sizeof(gpu::D3DVertexElement)) == 0) {
      *declaration = entry.declaration;
      return 0;
    }
  }
  CachedDeclaration entry;
  std::memcpy(entry.elements.data(), elements, n * sizeof(gpu::D3DVertexElement));
  entry.count = static_cast<uint32_t>(n);
  // The device reads up to the end element, which the copy need not hold.
  std::vector<gpu::D3DVertexElement> list(elements, elements + n);
  list.push_back(gpu::kDeclEnd);
  // The declaration is made on the display's device; the device argument has no influence on it.
  entry.declaration = gpu::D3DDevice_CreateVertexDeclaration(Display().device, list.data());
  *declaration = entry.declaration;
  DeclarationCache().push_back(entry);
  return 0;
}

// Only the entries go: they hold plain pointers, so clearing the vector does not itself release a
// declaration.
void ClearVertexDeclarationCache() { DeclarationCache().clear(); }

}  // namespace game
