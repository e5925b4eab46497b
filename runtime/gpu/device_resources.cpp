// Resource creation, locks and release of the device front end (any thread).

#include <algorithm>
#include <cstring>

#include "runtime/gpu/backing.h"
#include "runtime/gpu/device.h"
#include "runtime/logging/logging.h"
#include "runtime/memory/endian.h"

namespace loom::gpu {
namespace {

// Creates the objects the game holds and pairs them with a Backing that carries the reference
// count, the lock version and any CPU memory. The create functions check their arguments, let
// ShouldFail force a failure, build the pair and then record the outcome. Locks raise the version,
// which the drawing side compares to decide on a new upload. The last Release takes the backing
// out of the registry under registry_mutex_ and queues it for destruction. Headers the game made
// itself carry no backing; the BackingForForeign functions make one for them in foreign_, on the
// drawing thread.
uint64_t ResAddress(const void* p) { return reinterpret_cast<uintptr_t>(p); }

bool IsTextureType(ResourceType type) {
  return type == ResourceType::kTexture || type == ResourceType::kVolumeTexture ||
         type == ResourceType::kCubeTexture;
}

}  // namespace

// Links object and backing both ways. A memorySize of 0 is for objects without CPU memory, such as
// surfaces, declarations and shaders; that path cannot return null, so those callers do not test
// the result. When the allocation fails the object is left unlinked and the caller must delete it.
Backing* D3DDevice::NewBacking(D3DResource* object, ResourceType type, size_t memorySize) {
  auto* b = new Backing;
  b->type = type;
  b->device = this;
  b->object = object;
  if (memorySize > 0) {
    b->memory = AllocateGpuMemory(memorySize);
    if (b->memory == nullptr) {
      delete b;
      return nullptr;
    }
    b->size = memorySize;
  }
  object->type = type;
  object->backing = b;
  std::lock_guard lock(registry_mutex_);
  all_.push_back(b);
  // Memory and size are already set here, because FindTextureByAddress may read them from another
  // thread once the entry is in the map. Buffers stay out, so a header placed over buffer memory
  // finds no texture to alias.
  if (IsTextureType(type) && b->memory != nullptr) {
    textures_by_address_[reinterpret_cast<uintptr_t>(b->memory)] = b;
  }
  return b;
}

D3DSurface* D3DDevice::CreateSurface(uint32_t width, uint32_t height, uint32_t format,
                                     uint32_t multiSample, const D3DSurfaceParameters* parameters) {
  const bool fail = ShouldFail(CallId::kCreateSurface) || width == 0 || height == 0 ||
                    width > kMaxTextureSide || height > kMaxTextureSide;
  D3DSurface* surface = nullptr;
  if (!fail) {
    surface = new D3DSurface;
    surface->width = width;
    surface->height = height;
    surface->format = format;
    surface->multiSample = multiSample;
    if (parameters != nullptr) {
      surface->parameters = *parameters;
    }
    Backing* b = NewBacking(surface, ResourceType::kSurface, 0);
    b->format = format;
    b->info = DescribeFormat(format);
    b->width = width;
    b->height = height;
    b->samples = SampleCount(multiSample);
  }
  Record(CallId::kCreateSurface, {width, height, format, multiSample, ResAddress(surface)}, 0,
         surface == nullptr,
         parameters != nullptr
             ? std::span(reinterpret_cast<const uint8_t*>(parameters), sizeof(*parameters))
             : std::span<const uint8_t>{});
  return surface;
}

// The object is made before the arguments are judged, since the size helpers read its fields; a
// refusal or a failed allocation deletes it again and returns null.
D3DBaseTexture* D3DDevice::CreateTexture(uint32_t width, uint32_t height, uint32_t depth,
                                         uint32_t levels, uint32_t /*usage*/, uint32_t format,
                                         uint32_t /*pool*/, uint32_t resourceType) {
  ResourceType type = ResourceType::kTexture;
  D3DBaseTexture* texture = nullptr;
  if (resourceType == kResourceTypeVolumeTexture) {
    type = ResourceType::kVolumeTexture;
    texture = new D3DVolumeTexture;
  } else if (resourceType == kResourceTypeCubeTexture) {
    type = ResourceType::kCubeTexture;
    texture = new D3DCubeTexture;
  } else {
    texture = new D3DTexture;
  }
  // The type first: the memory size counts a volume's slices and a cube's faces by it.
  texture->type = type;
  const FormatInfo info = DescribeFormat(format);
  uint32_t fullChain = 1;
  // Counts the levels down to a side of 1. For 256x64 the shifts by 1 to 8 leave something and the
  // shift by 9 leaves 0, so the full chain is 9 levels. Depth counts only for a volume.
  while ((std::max({width, height, type == ResourceType::kVolumeTexture ? depth : 1u}) >>
          fullChain) != 0) {
    ++fullChain;
  }
  texture->format = format;
  texture->width = width;
  texture->height = height;
  texture->depth = type == ResourceType::kVolumeTexture ? std::max(depth, 1u) : 1u;
  // Zero asks for the full chain, and a larger request is cut to it: 12 levels for a 256x64
  // texture become 9.
  texture->levels = levels == 0 ? fullChain : std::min(levels, fullChain);
  texture->pitch = static_cast<uint32_t>(LevelPitch(info, width));
  const bool bad = width == 0 || height == 0 || width > kMaxTextureSide ||
                   height > kMaxTextureSide || texture->depth > 2048 ||
                   info.layout == TexelLayout::kUnknown;
  Backing* b = nullptr;
  // ShouldFail is asked only for acceptable arguments, so a refused request does not reach the
  // planted-failure check.
  if (!bad && !ShouldFail(CallId::kCreateTexture)) {
    b = NewBacking(texture, type, TextureDataSize(*texture));
  }
  if (b == nullptr) {
    if (bad) {
      LOOM_LOG_WARN("gpu", "CreateTexture refused {}x{}x{} format {:08X}", width, height, depth,
                    format);
    }
    delete texture;
    texture = nullptr;
  } else {
    b->format = format;
    b->info = info;
    b->width = width;
    b->height = height;
    b->depth = texture->depth;
    b->levels = texture->levels;
    // A header of the game's own that carries this address, or one inside the memory, is led back
    // to this texture by FindTextureByAddress.
    texture->baseAddress = reinterpret_cast<uintptr_t>(b->memory);
    if (texture->levels > 1) {
      texture->mipAddress = texture->baseAddress + TextureLevelOffset(*texture, 1);
    }
  }
  Record(CallId::kCreateTexture,
         {width, height, depth, levels, format, resourceType, ResAddress(texture)}, 0,
         texture == nullptr);
  return texture;
}

D3DVertexBuffer* D3DDevice::CreateVertexBuffer(uint32_t length, uint32_t usage, uint32_t /*pool*/) {
  D3DVertexBuffer* buffer = nullptr;
  // A length of 0 is refused here because NewBacking would make a backing without memory, and
  // LockVertexBuffer adds its offset to that memory without a null test.
  if (length > 0 && !ShouldFail(CallId::kCreateVertexBuffer)) {
    buffer = new D3DVertexBuffer;
    buffer->length = length;
    buffer->usage = usage;
    Backing* b = NewBacking(buffer, ResourceType::kVertexBuffer, length);
    if (b == nullptr) {
      delete buffer;
      buffer = nullptr;
    } else {
      buffer->baseAddress = reinterpret_cast<uintptr_t>(b->memory);
    }
  }
  Record(CallId::kCreateVertexBuffer, {length, usage, ResAddress(buffer)}, 0, buffer == nullptr);
  return buffer;
}

D3DIndexBuffer* D3DDevice::CreateIndexBuffer(uint32_t length, uint32_t usage, uint32_t format,
                                             uint32_t /*pool*/) {
  D3DIndexBuffer* buffer = nullptr;
  // Other formats must not get through: PrepareDraw reads everything that is not kIndex16 as four
  // bytes per index.
  const bool known = format == kIndex16 || format == kIndex32;
  if (length > 0 && known && !ShouldFail(CallId::kCreateIndexBuffer)) {
    buffer = new D3DIndexBuffer;
    buffer->length = length;
    buffer->usage = usage;
    buffer->format = format;
    Backing* b = NewBacking(buffer, ResourceType::kIndexBuffer, length);
    if (b == nullptr) {
      delete buffer;
      buffer = nullptr;
    } else {
      // The backing needs its own copy of the format, since PrepareDraw takes the index width from
      // the backing and not from the buffer object.
      b->indexFormat = format;
      buffer->baseAddress = reinterpret_cast<uintptr_t>(b->memory);
    }
  }
  Record(CallId::kCreateIndexBuffer, {length, usage, format, ResAddress(buffer)}, 0,
         buffer == nullptr);
  return buffer;
}

D3DVertexDeclaration* D3DDevice::CreateVertexDeclaration(const D3DVertexElement* elements) {
  D3DVertexDeclaration* declaration = nullptr;
  std::span<const uint8_t> carried;  // the elements and their end, for a tape
  if (elements != nullptr && !ShouldFail(CallId::kCreateVertexDeclaration)) {
    // The limit is one more than the 64 elements accepted, so that a list that is too long can be
    // told from a full one.
    const size_t n = CountElements(elements, 65);
    bool valid = n <= 64;
    // One element of unknown type refuses the whole declaration, and the loop stops at the first.
    // A list that is too long skips the loop.
    for (size_t i = 0; valid && i < n; ++i) {
      if (ElementTypeSize(elements[i].type) == 0) {
        LOOM_LOG_WARN("gpu", "vertex element {} has unknown type {:X}", i, elements[i].type);
        valid = false;
      }
    }
    if (valid) {
      declaration = new D3DVertexDeclaration;
      declaration->elements.assign(elements, elements + n);
      NewBacking(declaration, ResourceType::kVertexDeclaration, 0);
      // The closing entry is carried as well: three elements make four entries of payload.
      carried = {reinterpret_cast<const uint8_t*>(elements), (n + 1) * sizeof(D3DVertexElement)};
    }
  }
  Record(CallId::kCreateVertexDeclaration, {ResAddress(elements), ResAddress(declaration)}, 0,
         declaration == nullptr, carried);
  return declaration;
}

namespace {

// Returns the parsed container only if it belongs to the stage asked for and names a host program
// in the library that is of the same stage. A null pointer is refused without a warning; the other
// refusals log their reason.
std::optional<ShaderContainer> ReadContainer(const void* code, size_t size, ShaderStage stage,
                                             const HostProgramLibrary& programs) {
  if (code == nullptr) {
    return std::nullopt;
  }
  std::string why;
  auto container = ParseShaderContainer({static_cast<const uint8_t*>(code), size}, &why);
  if (!container) {
    LOOM_LOG_WARN("gpu", "shader container refused: {}", why);
    return std::nullopt;
  }
  if (container->stage != stage) {
    LOOM_LOG_WARN("gpu", "shader container is for the other stage");
    return std::nullopt;
  }
  const auto program = programs.Find(container->hostProgram);
  if (!program || program->stage != stage) {
    LOOM_LOG_WARN("gpu", "shader container names unknown host program {:08X}",
                  container->hostProgram);
    return std::nullopt;
  }
  return container;
}

// A container's own header says how long it is; callers that only have a pointer pass 0.
size_t ContainerLength(const void* code, size_t size) {
  if (size != 0 || code == nullptr) {
    return size;
  }
  const auto* p = static_cast<const uint8_t*>(code);
  // Adds the big-endian words at bytes 4 and 8: 0x40 and 0x100 give a length of 0x140. With size 0
  // the caller must therefore pass at least 12 readable bytes.
  return size_t{memory::ReadBE32(p + 4)} + memory::ReadBE32(p + 8);
}

}  // namespace

D3DVertexShader* D3DDevice::CreateVertexShader(const void* code, size_t size) {
  D3DVertexShader* shader = nullptr;
  std::span<const uint8_t> carried;  // the container, for a tape
  if (!ShouldFail(CallId::kCreateVertexShader)) {
    // The length is worked out once and used for both the parse and the tape's payload; with a
    // caller's size of 0 the payload would otherwise be empty.
    const size_t length = ContainerLength(code, size);
    if (auto c = ReadContainer(code, length, ShaderStage::kVertex, *programs_)) {
      shader = new D3DVertexShader;
      shader->container = *c;
      NewBacking(shader, ResourceType::kVertexShader, 0);
      carried = {static_cast<const uint8_t*>(code), length};
    }
  }
  Record(CallId::kCreateVertexShader, {ResAddress(code), ResAddress(shader)}, 0, shader == nullptr,
         carried);
  return shader;
}

// Follows the same path as CreateVertexShader with the pixel stage, so a vertex container is
// refused here.
D3DPixelShader* D3DDevice::CreatePixelShader(const void* code, size_t size) {
  D3DPixelShader* shader = nullptr;
  std::span<const uint8_t> carried;  // the container, for a tape
  if (!ShouldFail(CallId::kCreatePixelShader)) {
    const size_t length = ContainerLength(code, size);
    if (auto c = ReadContainer(code, length, ShaderStage::kPixel, *programs_)) {
      shader = new D3DPixelShader;
      shader->container = *c;
      NewBacking(shader, ResourceType::kPixelShader, 0);
      carried = {static_cast<const uint8_t*>(code), length};
    }
  }
  Record(CallId::kCreatePixelShader, {ResAddress(code), ResAddress(shader)}, 0, shader == nullptr,
         carried);
  return shader;
}

// Stores the pointers as given and adds no reference to the declaration or the pixel shader. Only
// the first stride is kept, and null strides count as 0.
void D3DDevice::BindVertexShader(D3DVertexShader* shader, uint32_t flags,
                                 const D3DVertexDeclaration* declaration, const uint32_t* strides,
                                 const D3DPixelShader* pixelShader) {
  Record(CallId::kVertexShaderBind, {ResAddress(shader), flags, ResAddress(declaration),
                                     strides != nullptr ? strides[0] : 0, ResAddress(pixelShader)});
  if (shader == nullptr) {
    return;
  }
  shader->boundDeclaration = declaration;
  shader->boundStride = strides != nullptr ? strides[0] : 0;
  shader->boundPixelShader = pixelShader;
}

uint32_t D3DDevice::AddRef(D3DResource* resource) {
  if (resource == nullptr || resource->backing == nullptr) {
    return 0;
  }
  // fetch_add returns the count before the addition, so one is added to report the new count.
  return static_cast<uint32_t>(resource->backing->refs.fetch_add(1) + 1);
}

uint32_t D3DDevice::Release(D3DResource* resource) {
  Record(CallId::kRelease, {ResAddress(resource)});
  if (resource == nullptr || resource->backing == nullptr) {
    return 0;  // a header the game made is the game's to free
  }
  // The subtraction is atomic, so when several threads release together only the one that brings
  // the count from 1 to 0 sees 0 and retires the backing.
  const int32_t left = resource->backing->refs.fetch_sub(1) - 1;
  if (left == 0) {
    ReleaseBacking(resource->backing);
  }
  return left < 0 ? 0 : static_cast<uint32_t>(left);
}

void D3DDevice::ReleaseBacking(Backing* backing) {
  std::lock_guard lock(registry_mutex_);
  all_.erase(std::remove(all_.begin(), all_.end(), backing), all_.end());
  // External memory is left alone because its address is the game's: a device texture may start at
  // the same address, and erasing by that key would drop its entry.
  if (backing->memory != nullptr && !backing->external) {
    textures_by_address_.erase(reinterpret_cast<uintptr_t>(backing->memory));
  }
  // The back end may still hold packets that name it: it goes after them.
  pending_destroy_.push_back(backing);
}

void* D3DDevice::LockVertexBuffer(D3DVertexBuffer* buffer, uint32_t offset, uint32_t size,
                                  uint32_t flags) {
  void* data = nullptr;
  if (buffer != nullptr && !ShouldFail(CallId::kVertexBufferLock)) {
    if (buffer->backing != nullptr && offset <= buffer->length) {
      buffer->backing->locked = true;
      // The version rises at the lock and again at the unlock, whatever flags holds. If version 4
      // was taken, a draw during the lock sees 5 and uploads, and a draw after the unlock sees 6
      // and uploads what was written since.
      buffer->backing->version.fetch_add(1);
      data = buffer->backing->memory + offset;
    } else if (buffer->backing == nullptr && buffer->baseAddress != 0 && offset <= buffer->length) {
      // A header the game made has no version to raise; TakeRange uploads external buffer memory
      // at each draw that reads it.
      data = reinterpret_cast<uint8_t*>(buffer->baseAddress) + offset;
    }
  }
  Record(CallId::kVertexBufferLock, {ResAddress(buffer), offset, size, flags, ResAddress(data)}, 0,
         data == nullptr);
  return data;
}

void D3DDevice::UnlockVertexBuffer(D3DVertexBuffer* buffer) {
  Record(CallId::kVertexBufferUnlock, {ResAddress(buffer)});
  if (buffer != nullptr && buffer->backing != nullptr) {
    buffer->backing->locked = false;
    buffer->backing->version.fetch_add(1);
  }
}

void* D3DDevice::LockIndexBuffer(D3DIndexBuffer* buffer, uint32_t offset, uint32_t size,
                                 uint32_t flags) {
  void* data = nullptr;
  // Unlike the vertex buffer lock, this one returns null for a header the game made, since it
  // needs a backing.
  if (buffer != nullptr && !ShouldFail(CallId::kIndexBufferLock) && buffer->backing != nullptr &&
      offset <= buffer->length) {
    buffer->backing->locked = true;
    buffer->backing->version.fetch_add(1);
    data = buffer->backing->memory + offset;
  }
  Record(CallId::kIndexBufferLock, {ResAddress(buffer), offset, size, flags, ResAddress(data)}, 0,
         data == nullptr);
  return data;
}

void D3DDevice::UnlockIndexBuffer(D3DIndexBuffer* buffer) {
  Record(CallId::kIndexBufferUnlock, {ResAddress(buffer)});
  if (buffer != nullptr && buffer->backing != nullptr) {
    buffer->backing->locked = false;
    buffer->backing->version.fetch_add(1);
  }
}

bool D3DDevice::LockRect(D3DBaseTexture* texture, uint32_t level, D3DLockedRect* out,
                         uint32_t flags, uint32_t face) {
  // The null tests come first because the later ones read through the pointers. The face must be
  // below 6 for every type, though only a cube uses it.
  bool ok = texture != nullptr && out != nullptr && texture->backing != nullptr &&
            level < texture->levels && face < 6 && !ShouldFail(CallId::kTextureLockRect);
  if (ok) {
    Backing* b = texture->backing;
    // The offset of the level after the last is the size of one face's chain, and faces lie one
    // after another. With a chain of 1000 bytes and level 1 at 800, level 1 of face 2 starts at
    // 2000 + 800 = 2800.
    const size_t faceSize = TextureLevelOffset(*texture, texture->levels);
    const size_t offset = (texture->type == ResourceType::kCubeTexture ? face * faceSize : 0) +
                          TextureLevelOffset(*texture, level);
    b->locked = true;
    // One version covers the whole texture, so locking a single level makes the next draw that
    // uses it upload all its levels and faces.
    b->version.fetch_add(1);
    out->bits = b->memory + offset;
    // The pitch belongs to the locked level, whose width is smaller than the one texture->pitch
    // was computed from.
    out->pitch = static_cast<int32_t>(LevelPitch(b->info, MipExtent(texture->width, level)));
  }
  Record(CallId::kTextureLockRect,
         {ResAddress(texture), level, flags, ok ? ResAddress(out->bits) : 0}, 0, !ok);
  return ok;
}

// The level is only recorded; the unlock applies to the texture as a whole.
void D3DDevice::UnlockRect(D3DBaseTexture* texture, uint32_t level) {
  Record(CallId::kTextureUnlockRect, {ResAddress(texture), level});
  if (texture != nullptr && texture->backing != nullptr) {
    texture->backing->locked = false;
    texture->backing->version.fetch_add(1);
  }
}

bool D3DDevice::LockBox(D3DVolumeTexture* texture, uint32_t level, D3DLockedBox* out,
                        uint32_t flags) {
  bool ok = texture != nullptr && out != nullptr && texture->backing != nullptr &&
            texture->type == ResourceType::kVolumeTexture && level < texture->levels &&
            !ShouldFail(CallId::kVolumeTextureLockBox);
  if (ok) {
    Backing* b = texture->backing;
    const uint32_t w = MipExtent(texture->width, level);
    const uint32_t h = MipExtent(texture->height, level);
    b->locked = true;
    b->version.fetch_add(1);
    out->bits = b->memory + TextureLevelOffset(*texture, level);
    out->rowPitch = static_cast<int32_t>(LevelPitch(b->info, w));
    // The size of a single slice at this level, so slice z starts at bits + z * slicePitch.
    out->slicePitch = static_cast<int32_t>(LevelSize(b->info, w, h, 1));
  }
  Record(CallId::kVolumeTextureLockBox,
         {ResAddress(texture), level, flags, ok ? ResAddress(out->bits) : 0}, 0, !ok);
  return ok;
}

void D3DDevice::UnlockBox(D3DVolumeTexture* texture, uint32_t level) {
  Record(CallId::kVolumeTextureUnlockBox, {ResAddress(texture), level});
  if (texture != nullptr && texture->backing != nullptr) {
    texture->backing->locked = false;
    texture->backing->version.fetch_add(1);
  }
}

Backing* D3DDevice::FindTextureByAddress(uintptr_t address) {
  std::lock_guard lock(registry_mutex_);
  // upper_bound finds the first texture starting above the address, and the one before it is the
  // only candidate. With a texture at 0x1000 of 0x400 bytes and the next at 0x2000, address 0x1300
  // finds the first, while 0x1400 is past its end and gives null.
  auto it = textures_by_address_.upper_bound(address);
  if (it == textures_by_address_.begin()) {
    return nullptr;
  }
  --it;
  Backing* b = it->second;
  return address < it->first + b->size ? b : nullptr;
}

// A header the game made is drawn through a backing of the device's own, made the first
// time the header is bound and made again whenever the header's fields change.
Backing* D3DDevice::BackingForForeignTexture(D3DBaseTexture* texture) {
  // The first lookup inserts an empty entry, whose null backing leads to the build below. The key
  // is the header's address, so another header placed there with equal fields reuses the backing.
  ForeignEntry& entry = foreign_[texture];
  const D3DBaseTexture& seen = entry.textureFields;
  if (entry.backing != nullptr && seen.format == texture->format && seen.width == texture->width &&
      seen.height == texture->height && seen.depth == texture->depth &&
      seen.levels == texture->levels && seen.baseAddress == texture->baseAddress &&
      seen.type == texture->type) {
    return entry.backing;
  }
  if (entry.backing != nullptr) {
    std::lock_guard lock(registry_mutex_);
    // Queued and not deleted, since packets may still name the old backing. The mutex guards the
    // queue, which Release fills from other threads; foreign_ itself needs no lock.
    pending_destroy_.push_back(entry.backing);
  }
  auto* b = new Backing;
  // A header whose type was never set is treated as a plain texture.
  b->type = texture->type == ResourceType::kNone ? ResourceType::kTexture : texture->type;
  b->object = texture;
  b->ownsObject = false;
  b->external = true;
  b->format = texture->format;
  b->info = DescribeFormat(texture->format);
  b->width = texture->width;
  b->height = texture->height;
  b->depth = std::max(texture->depth, 1u);
  b->levels = std::max(texture->levels, 1u);
  b->memory = reinterpret_cast<uint8_t*>(texture->baseAddress);
  b->size = TextureDataSize(*texture);
  // When the address lies inside a device texture, TakeTexture follows this link and leaves the
  // header's own memory alone. Otherwise it is null and the memory is uploaded through this
  // backing.
  b->aliasOf = FindTextureByAddress(texture->baseAddress);
  entry.backing = b;
  entry.textureFields = *texture;
  return b;
}

Backing* D3DDevice::BackingForForeignVertexBuffer(D3DVertexBuffer* buffer) {
  ForeignEntry& entry = foreign_[buffer];
  if (entry.backing != nullptr && entry.vertexFields.length == buffer->length &&
      entry.vertexFields.baseAddress == buffer->baseAddress) {
    return entry.backing;
  }
  if (entry.backing != nullptr) {
    std::lock_guard lock(registry_mutex_);
    pending_destroy_.push_back(entry.backing);
  }
  auto* b = new Backing;
  b->type = ResourceType::kVertexBuffer;
  b->object = buffer;
  b->ownsObject = false;
  b->external = true;
  b->memory = reinterpret_cast<uint8_t*>(buffer->baseAddress);
  // With no address the size is 0, so every start offset counts as past the end and PrepareDraw
  // drops the draw.
  b->size = buffer->baseAddress != 0 ? buffer->length : 0;
  entry.backing = b;
  entry.vertexFields = *buffer;
  return b;
}

Backing* D3DDevice::BackingForForeignIndexBuffer(D3DIndexBuffer* buffer) {
  ForeignEntry& entry = foreign_[buffer];
  // The format is compared too, because the same bytes hold a different number of indices at
  // another width.
  if (entry.backing != nullptr && entry.indexFields.length == buffer->length &&
      entry.indexFields.baseAddress == buffer->baseAddress &&
      entry.indexFields.format == buffer->format) {
    return entry.backing;
  }
  if (entry.backing != nullptr) {
    std::lock_guard lock(registry_mutex_);
    pending_destroy_.push_back(entry.backing);
  }
  auto* b = new Backing;
  b->type = ResourceType::kIndexBuffer;
  b->object = buffer;
  b->ownsObject = false;
  b->external = true;
  b->memory = reinterpret_cast<uint8_t*>(buffer->baseAddress);
  b->size = buffer->baseAddress != 0 ? buffer->length : 0;
  b->indexFormat = buffer->format;
  entry.backing = b;
  entry.indexFields = *buffer;
  return b;
}

}  // namespace loom::gpu
