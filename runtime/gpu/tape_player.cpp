// Replaying a call tape: the objects it met, made or found on the player's device, and each
// call issued again with what it carried.
#include <algorithm>
#include <bit>
#include <cstring>

#include "runtime/gpu/backing.h"
#include "runtime/gpu/call_tape.h"
#include "runtime/gpu/device.h"
#include "runtime/gpu/tape_arguments.h"
#include "runtime/logging/logging.h"

namespace loom::gpu {
using namespace tape_args;

// A header of the player's own standing for one the caller made, over the tape's copy of its
// memory (or over the device texture it viewed).
struct TapePlayer::Stand {
  D3DBaseTexture texture;
  D3DVertexBuffer vertexBuffer;
  D3DIndexBuffer indexBuffer;
  // The header's base address points in here unless it is null or views a device texture, so the
  // memory must live as long as the header does.
  std::unique_ptr<uint8_t[]> memory;
  // Bytes taken from the tape; Issue checks each recorded read against it before copying.
  size_t size = 0;
};

namespace {

uint32_t TapeTextureType(ResourceType type) {
  return type == ResourceType::kVolumeTexture ? kResourceTypeVolumeTexture
         : type == ResourceType::kCubeTexture ? kResourceTypeCubeTexture
                                              : kResourceTypeTexture;
}

// Puts memory as it was met back into a device object, so the next draw takes it again.
void PutBackContents(Backing* b, const std::vector<uint8_t>& contents) {
  // An object met without contents keeps whatever its memory holds now.
  if (b == nullptr || b->memory == nullptr || contents.empty()) {
    return;
  }
  std::memcpy(b->memory, contents.data(), std::min(contents.size(), b->size));
  // The copy itself counts as a change, so callers that track versions must read the version after
  // this, not before.
  b->version.fetch_add(1);
}

}  // namespace

// The order matters: version_seen_ is sized before MakeObjects writes into it, and map_ must be
// filled before the start state and the call arguments can be resolved.
TapePlayer::TapePlayer(D3DDevice& device, const CallTape& tape)
    : device_(device), tape_(tape), same_device_(tape.device_serial_ == device.serial()) {
  version_seen_.assign(tape_.objects_.size(), 0);
  MakeObjects();
  state_ = tape_.start_state_;
  // The start state was copied with the addresses of the recording in it. Each pointer is swapped
  // for the player's own object; null stays null, and an address the player has no object for
  // becomes null.
  auto map = [this](auto*& p) {
    p = static_cast<std::remove_reference_t<decltype(p)>>(Resolve(reinterpret_cast<uintptr_t>(p)));
  };
  for (auto& t : state_.textures) map(t);
  for (auto& t : state_.renderTargets) map(t);
  map(state_.depthStencil);
  map(state_.declaration);
  map(state_.vertexShader);
  map(state_.pixelShader);
  map(state_.streamSource);
  map(state_.indices);
  LinkArguments();
}

// Every object argument of every call, found once: a fixed object, or the slot a create on
// the tape fills when it runs (an address a create reuses means the new object from then on).
void TapePlayer::LinkArguments() {
  object_ptr_.resize(tape_.objects_.size());
  for (size_t i = 0; i < tape_.objects_.size(); ++i) {
    object_ptr_[i] = Resolve(tape_.objects_[i].address);
  }
  // One flat table with kRefsPerCall places for each call: argument k of call e sits at e *
  // kRefsPerCall + k, which is how Issue finds it.
  refs_.assign(tape_.entries_.size() * kRefsPerCall, Ref{});
  // From a recorded address to the slot of the latest create that returned it. If two creates both
  // return 0x1000, the first takes slot 0 and the second slot 1; uses between them link to 0, uses
  // after the second link to 1.
  std::unordered_map<uint64_t, int32_t> slots;
  int32_t nextSlot = 0;
  for (size_t e = 0; e < tape_.entries_.size(); ++e) {
    const CallRecord& call = tape_.entries_[e].call;
    for (uint8_t k = 0; k < call.argCount && k < kRefsPerCall; ++k) {
      const char kind = KindOf(call.id, k);
      if (!IsObjectKind(kind) || call.args[k] == 0) {
        continue;
      }
      Ref& ref = refs_[e * kRefsPerCall + k];
      if (IsMadeKind(kind)) {
        // A create that failed while recording takes no slot, so later uses of that address keep
        // the meaning they had.
        if (!call.failed) {
          ref.made = slots[call.args[k]] = nextSlot++;
        }
      } else if (auto it = slots.find(call.args[k]); it != slots.end()) {
        ref.made = it->second;
      } else {
        // No create has returned this address so far on the tape, so it means an object met from
        // outside. made_ is still empty here, so Resolve can only answer from map_.
        ref.fixed = Resolve(call.args[k]);
      }
    }
  }
  made_slots_.assign(static_cast<size_t>(nextSlot), nullptr);
  // What each vertex shader was bound to when it was met. The fields live in the shader object
  // itself, outside the device state, so PutBackChangedMemory writes them back before each replay.
  for (size_t i = 0; i < tape_.objects_.size(); ++i) {
    const CallTape::Object& o = tape_.objects_[i];
    if (o.origin == CallTape::Origin::kDevice && o.type == ResourceType::kVertexShader &&
        object_ptr_[i] != nullptr) {
      bindings_.push_back({static_cast<D3DVertexShader*>(object_ptr_[i]),
                           As<D3DVertexDeclaration>(o.boundDeclaration),
                           As<D3DPixelShader>(o.boundPixelShader), o.boundStride});
    }
  }
}

// held_ has one reference for each device object, either the AddRef taken on the recording device
// or the one from creating it here. Stands are not device objects and go with stands_.
TapePlayer::~TapePlayer() {
  for (D3DResource* object : held_) {
    device_.ReleaseQuietly(object);
  }
}

void TapePlayer::MakeObjects() {
  const auto& objects = tape_.objects_;
  // Device objects first: the caller's headers may view their memory, shaders name others.
  for (uint32_t i = 0; i < objects.size(); ++i) {
    const CallTape::Object& o = objects[i];
    if (o.origin != CallTape::Origin::kDevice) {
      continue;
    }
    D3DResource* made = nullptr;
    // On the device that made the tape the recorded address is still the object, so it is shared
    // rather than copied. The reference keeps it alive for the player, and starting from the
    // version at the end of the tape means the first Play rewrites its memory only if something
    // has changed it since.
    if (same_device_) {
      made = ObjectAt(o.address);
      device_.AddRef(made);
      version_seen_[i] = o.versionAtEnd;
    } else {
      switch (o.type) {
        case ResourceType::kSurface:
          made = device_.CreateSurface(o.surface.width, o.surface.height, o.surface.format,
                                       o.surface.multiSample, &o.surface.parameters);
          break;
        case ResourceType::kTexture:
        case ResourceType::kVolumeTexture:
        case ResourceType::kCubeTexture:
          made = device_.CreateTexture(o.texture.width, o.texture.height, o.texture.depth,
                                       o.texture.levels, 0, o.texture.format, 0,
                                       TapeTextureType(o.type));
          break;
        case ResourceType::kVertexBuffer:
          made = device_.CreateVertexBuffer(o.vertexBuffer.length, o.vertexBuffer.usage, 0);
          break;
        case ResourceType::kIndexBuffer:
          made = device_.CreateIndexBuffer(o.indexBuffer.length, o.indexBuffer.usage,
                                           o.indexBuffer.format, 0);
          break;
        case ResourceType::kVertexDeclaration: {
          std::vector<D3DVertexElement> elements = o.elements;
          // The create call is given no count, so the list has to close with the end marker; it is
          // added to a copy because the tape is const.
          elements.push_back(kDeclEnd);
          made = device_.CreateVertexDeclaration(elements.data());
          break;
        }
        case ResourceType::kVertexShader:
        case ResourceType::kPixelShader: {
          const bool vertex = o.type == ResourceType::kVertexShader;
          const auto code = BuildHostShaderContainer(
              vertex ? ShaderStage::kVertex : ShaderStage::kPixel, o.container.hostProgram,
              o.container.hasLiterals ? o.container.literals.data() : nullptr);
          made =
              vertex
                  ? static_cast<D3DResource*>(device_.CreateVertexShader(code.data(), code.size()))
                  : device_.CreatePixelShader(code.data(), code.size());
          break;
        }
        case ResourceType::kNone:
          break;
      }
      // Left out of map_ and held_, so Resolve gives null for this address and the calls that use
      // it are issued with a null object.
      if (made == nullptr) {
        LOOM_LOG_WARN("gpu", "tape object {:X} could not be made on this device", o.address);
        continue;
      }
      PutBackContents(made->backing, o.contents);
      // Read after the contents went in, since putting them back raises the version; read earlier,
      // the first Play would copy everything a second time.
      version_seen_[i] = made->backing != nullptr ? made->backing->version.load() : 0;
    }
    held_.push_back(made);
    map_[o.address] = made;
  }
  // The caller's headers, over copies of their memory.
  for (uint32_t i = 0; i < objects.size(); ++i) {
    const CallTape::Object& o = objects[i];
    if (o.origin != CallTape::Origin::kCaller) {
      continue;
    }
    // Each stand is allocated on its own, so the header addresses put in map_ stay valid while
    // stands_ grows.
    auto stand = std::make_unique<Stand>();
    stand->size = o.contents.size();
    stand->memory = std::make_unique<uint8_t[]>(std::max<size_t>(stand->size, 1));
    if (!o.contents.empty()) {
      std::memcpy(stand->memory.get(), o.contents.data(), stand->size);
    }
    const auto base = reinterpret_cast<uintptr_t>(stand->memory.get());
    D3DResource* header = nullptr;
    switch (o.type) {
      case ResourceType::kVertexBuffer:
        stand->vertexBuffer = o.vertexBuffer;
        // A null base stays null, so a header that had no memory still has none; any other base
        // becomes the start of the copy.
        stand->vertexBuffer.baseAddress = o.vertexBuffer.baseAddress != 0 ? base : 0;
        header = &stand->vertexBuffer;
        break;
      case ResourceType::kIndexBuffer:
        stand->indexBuffer = o.indexBuffer;
        stand->indexBuffer.baseAddress = o.indexBuffer.baseAddress != 0 ? base : 0;
        header = &stand->indexBuffer;
        break;
      default: {
        stand->texture = o.texture;
        uintptr_t newBase = o.texture.baseAddress != 0 ? base : 0;
        // A header that viewed a device texture gets that texture's memory on this device, at the
        // same offset, instead of a copy, so it sees what the device writes there. The first loop
        // has already put the viewed texture in map_, if it could be made.
        if (o.aliasOf != 0) {
          const D3DResource* viewed = Resolve(o.aliasOf);
          newBase = viewed != nullptr && viewed->backing != nullptr
                        ? reinterpret_cast<uintptr_t>(viewed->backing->memory) + o.aliasOffset
                        : 0;
        }
        // The mips keep their distance from the base: a base of 0x1000 with mips at 0x5000 becomes
        // the new base plus 0x4000.
        if (o.texture.mipAddress != 0) {
          stand->texture.mipAddress = newBase + (o.texture.mipAddress - o.texture.baseAddress);
        }
        stand->texture.baseAddress = newBase;
        header = &stand->texture;
        break;
      }
    }
    // The header was copied whole, and any backing pointer in it belongs to the recording; the
    // stand is described by its addresses alone.
    header->backing = nullptr;
    map_[o.address] = header;
    stands_.push_back(std::move(stand));
  }
  // Indexed like the tape's objects, because recorded reads name their object by index. The walk
  // takes the caller's objects in the same order as the loop above, so next stays in step with
  // stands_; device objects keep null.
  stand_of_.assign(objects.size(), nullptr);
  size_t next = 0;
  for (uint32_t i = 0; i < objects.size(); ++i) {
    if (objects[i].origin == CallTape::Origin::kCaller) {
      stand_of_[i] = stands_[next++].get();
    }
  }
}

// Looks first among objects created during the current replay, then among those met from outside,
// so an address reused by a create means the new object. Null and unknown addresses both give
// null.
D3DResource* TapePlayer::Resolve(uint64_t captured) const {
  if (captured == 0) {
    return nullptr;
  }
  if (auto it = made_.find(captured); it != made_.end()) {
    return it->second;
  }
  auto it = map_.find(captured);
  return it != map_.end() ? it->second : nullptr;
}

uint64_t TapePlayer::Map(uint64_t captured) const {
  return reinterpret_cast<uintptr_t>(Resolve(captured));
}

// Brings the device objects back to how the tape met them before a replay. Memory is copied only
// where the version has moved since it was last noted, which spares copying every buffer and
// texture each time; the shader bindings are few and simply written again.
void TapePlayer::PutBackChangedMemory() {
  const auto& objects = tape_.objects_;
  for (uint32_t i = 0; i < objects.size(); ++i) {
    const CallTape::Object& o = objects[i];
    if (o.origin != CallTape::Origin::kDevice) {
      continue;
    }
    D3DResource* object = object_ptr_[i];
    if (object == nullptr) {
      continue;
    }
    if (object->backing != nullptr && object->backing->version.load() != version_seen_[i]) {
      PutBackContents(object->backing, o.contents);
    }
  }
  for (const Binding& b : bindings_) {
    b.shader->boundDeclaration = b.declaration;
    b.shader->boundPixelShader = b.pixelShader;
    b.shader->boundStride = b.stride;
  }
}

// The payload is kept as an offset into the tape's one byte array. A call that carried nothing
// gives null, which Issue uses to tell the two apart.
const uint8_t* TapePlayer::PayloadOf(const CallTape::Entry& entry) const {
  return entry.payloadSize != 0 ? tape_.bytes_.data() + entry.payload : nullptr;
}

// Can be run repeatedly on one player. Objects created by the last run are forgotten first, then
// memory and bindings are put back, then the start state is loaded, and only then are the calls
// issued in their recorded order.
void TapePlayer::Play() {
  made_.clear();
  std::fill(made_slots_.begin(), made_slots_.end(), nullptr);
  PutBackChangedMemory();
  device_.LoadState(state_);
  for (size_t i = 0; i < tape_.entries_.size(); ++i) {
    Issue(tape_.entries_[i], i);
  }
  // Versions are noted after the last call, so writes the tape makes itself do not count as
  // changes; the next Play copies contents back only for objects written to in between.
  const auto& objects = tape_.objects_;
  for (uint32_t i = 0; i < objects.size(); ++i) {
    if (objects[i].origin == CallTape::Origin::kDevice) {
      const D3DResource* object = object_ptr_[i];
      if (object != nullptr && object->backing != nullptr) {
        version_seen_[i] = object->backing->version.load();
      }
    }
  }
}

// Issues one recorded call in three steps: the caller's memory is brought up to what it held at
// that call, the arguments are turned into live objects and pointers, and the matching device
// method is called. It relies on LinkArguments having filled refs_ and on the entries being issued
// in order, since creates fill the slots that later calls read.
void TapePlayer::Issue(const CallTape::Entry& entry, size_t index) {
  const Ref* refs = &refs_[index * kRefsPerCall];
  // The slot's content is looked up at the time of the call, because it is filled only when the
  // create has run; it is null if that create gave nothing on this device.
  auto object = [&](size_t k) -> D3DResource* {
    return refs[k].made >= 0 ? made_slots_[refs[k].made] : refs[k].fixed;
  };
  // Stored twice: by slot for the arguments linked ahead of time, and by recorded address for
  // Resolve.
  auto made = [&](size_t k, D3DResource* object) {
    if (refs[k].made >= 0) {
      made_slots_[refs[k].made] = object;
      made_[entry.call.args[k]] = object;
    }
  };
  // The caller could rewrite its own memory between calls without the device being told, so the
  // tape keeps the bytes each call read. They must be in place before the call is issued.
  for (uint32_t r = entry.readsBegin; r < entry.readsEnd; ++r) {
    const CallTape::Read& read = tape_.reads_[r];
    Stand* stand = read.object < stand_of_.size() ? stand_of_[read.object] : nullptr;
    // The offset is checked first so that the subtraction cannot wrap. With a stand of 256 bytes,
    // a read of 100 at offset 200 is skipped, as only 56 bytes remain.
    if (stand != nullptr && read.offset <= stand->size && read.size <= stand->size - read.offset) {
      std::memcpy(stand->memory.get() + read.offset, tape_.bytes_.data() + read.payload, read.size);
    }
  }
  const CallRecord& c = entry.call;
  const auto& a = c.args;
  auto u = [&a](size_t i) { return static_cast<uint32_t>(a[i]); };
  const uint8_t* payload = PayloadOf(entry);
  // A pointer the call passed: the tape's copy of what it pointed at, or (when the device
  // never reads it) something that is not null.
  static constexpr uint8_t kNotNull[16] = {};
  auto pointer = [&](size_t i) -> const void* {
    return a[i] == 0 ? nullptr : payload != nullptr ? payload : kNotNull;
  };
  // Used by the lock calls: the payload goes into the memory as soon as it is locked, so it is
  // there before the unlock on the tape is issued. A failed lock or an empty payload writes
  // nothing.
  auto writeBack = [&](void* to) {
    if (to != nullptr && payload != nullptr) {
      std::memcpy(to, payload, entry.payloadSize);
    }
  };
  D3DDevice& d = device_;
  switch (c.id) {
    case CallId::kCreateSurface:
      // The parameters are optional; only a payload of exactly their size is taken for them,
      // otherwise the device gets null.
      made(4, d.CreateSurface(u(0), u(1), u(2), u(3),
                              static_cast<const D3DSurfaceParameters*>(
                                  entry.payloadSize == sizeof(D3DSurfaceParameters)
                                      ? static_cast<const void*>(payload)
                                      : nullptr)));
      break;
    case CallId::kCreateTexture:
      // The tape holds six values, the device method takes eight: the two zeros are not recorded,
      // so format is u(4) and type is u(5).
      made(6, d.CreateTexture(u(0), u(1), u(2), u(3), 0, u(4), 0, u(5)));
      break;
    case CallId::kCreateVertexBuffer:
      made(2, d.CreateVertexBuffer(u(0), u(1), 0));
      break;
    case CallId::kCreateIndexBuffer:
      made(3, d.CreateIndexBuffer(u(0), u(1), u(2), 0));
      break;
    case CallId::kCreateVertexDeclaration:
      made(1, d.CreateVertexDeclaration(reinterpret_cast<const D3DVertexElement*>(payload)));
      break;
    case CallId::kCreateVertexShader:
      made(1, d.CreateVertexShader(payload, entry.payloadSize));
      break;
    case CallId::kCreatePixelShader:
      made(1, d.CreatePixelShader(payload, entry.payloadSize));
      break;
    case CallId::kVertexShaderBind: {
      // Recorded by value while the device method takes a pointer, so it needs a local with an
      // address for the length of the call.
      const uint32_t stride = u(3);
      d.BindVertexShader(static_cast<D3DVertexShader*>(object(0)), u(1),
                         static_cast<D3DVertexDeclaration*>(object(2)), &stride,
                         static_cast<D3DPixelShader*>(object(4)));
      break;
    }
    case CallId::kAddRef:
      d.AddRef(object(0));
      break;
    case CallId::kRelease:
      d.Release(object(0));
      break;
    case CallId::kVertexBufferLock:
      writeBack(d.LockVertexBuffer(static_cast<D3DVertexBuffer*>(object(0)), u(1), u(2), u(3)));
      break;
    case CallId::kVertexBufferUnlock:
      d.UnlockVertexBuffer(static_cast<D3DVertexBuffer*>(object(0)));
      break;
    case CallId::kIndexBufferLock:
      writeBack(d.LockIndexBuffer(static_cast<D3DIndexBuffer*>(object(0)), u(1), u(2), u(3)));
      break;
    case CallId::kIndexBufferUnlock:
      d.UnlockIndexBuffer(static_cast<D3DIndexBuffer*>(object(0)));
      break;
    case CallId::kTextureLockRect: {
      D3DLockedRect rect;
      // The face comes from the entry, as the recorded arguments have no place for it. The bits
      // are used only when the lock succeeds.
      if (d.LockRect(static_cast<D3DBaseTexture*>(object(0)), u(1), &rect, u(2), entry.face)) {
        writeBack(rect.bits);
      }
      break;
    }
    case CallId::kTextureUnlockRect:
      d.UnlockRect(static_cast<D3DBaseTexture*>(object(0)), u(1));
      break;
    case CallId::kVolumeTextureLockBox: {
      D3DLockedBox box;
      if (d.LockBox(static_cast<D3DVolumeTexture*>(object(0)), u(1), &box, u(2))) {
        writeBack(box.bits);
      }
      break;
    }
    case CallId::kVolumeTextureUnlockBox:
      d.UnlockBox(static_cast<D3DVolumeTexture*>(object(0)), u(1));
      break;
    case CallId::kGetRenderTarget:
      d.GetRenderTarget(u(0));
      break;
    case CallId::kGetDepthStencilSurface:
      d.GetDepthStencilSurface();
      break;
    case CallId::kSetRenderTarget:
      d.SetRenderTarget(u(0), static_cast<D3DSurface*>(object(1)));
      break;
    case CallId::kSetDepthStencilSurface:
      d.SetDepthStencilSurface(static_cast<D3DSurface*>(object(0)));
      break;
    case CallId::kSetViewport: {
      Viewport vp{u(0), u(1), u(2), u(3)};
      // The arguments hold just the first four members; a payload of the right size replaces the
      // whole structure.
      if (entry.payloadSize == sizeof(Viewport)) {
        std::memcpy(&vp, payload, sizeof(vp));
      }
      d.SetViewport(vp);
      break;
    }
    case CallId::kUpdateViewportScissor:
      d.UpdateViewportScissor({static_cast<int32_t>(u(0)), static_cast<int32_t>(u(1)),
                               static_cast<int32_t>(u(2)), static_cast<int32_t>(u(3))});
      break;
    case CallId::kClear:
      // Floats are recorded as their bits: 1.0f is on the tape as 0x3F800000, and a plain numeric
      // cast would turn that into 1065353216.
      d.Clear(u(0), pointer(1), u(2), u(3), std::bit_cast<float>(u(4)), u(5));
      break;
    case CallId::kResolve: {
      CarriedResolve carried;
      if (entry.payloadSize == sizeof(carried)) {
        std::memcpy(&carried, payload, sizeof(carried));
      }
      // The rectangle and point have argument places whose being null or not is kept, but the
      // colour has none, so bit 0 of the carried flags says whether one was passed.
      d.Resolve(u(0), a[1] != 0 ? carried.rect : nullptr, static_cast<D3DBaseTexture*>(object(2)),
                a[3] != 0 ? carried.point : nullptr, u(4), u(5),
                (carried.has & 1) != 0 ? carried.colour : nullptr, std::bit_cast<float>(u(6)), u(7),
                nullptr);
      break;
    }
    case CallId::kSetRenderState:
      // The state's number is kept in the record beside the arguments, so the value is u(0) here
      // and u(1) for a sampler state.
      d.SetRenderState(static_cast<RS>(c.state), u(0));
      break;
    case CallId::kSetSamplerState:
      d.SetSamplerState(u(0), static_cast<SS>(c.state), u(1));
      break;
    case CallId::kSetBlendState:
      d.SetBlendState(u(0), u(1));
      break;
    case CallId::kSetTexture:
      d.SetTexture(u(0), static_cast<D3DBaseTexture*>(object(1)));
      break;
    case CallId::kSetStreamSource:
      d.SetStreamSource(u(0), static_cast<D3DVertexBuffer*>(object(1)), u(2), u(3));
      break;
    case CallId::kSetIndices:
      d.SetIndices(static_cast<D3DIndexBuffer*>(object(0)));
      break;
    case CallId::kSetVertexDeclaration:
      d.SetVertexDeclaration(static_cast<D3DVertexDeclaration*>(object(0)));
      break;
    case CallId::kSetVertexShader:
      d.SetVertexShader(static_cast<D3DVertexShader*>(object(0)));
      break;
    case CallId::kSetPixelShader:
      d.SetPixelShader(static_cast<D3DPixelShader*>(object(0)));
      break;
    case CallId::kSetVertexShaderConstantF:
      d.SetVertexShaderConstantF(u(0), static_cast<const float*>(pointer(1)), u(2));
      break;
    case CallId::kSetPixelShaderConstantF:
      d.SetPixelShaderConstantF(u(0), static_cast<const float*>(pointer(1)), u(2));
      break;
    case CallId::kDrawVertices:
      d.DrawVertices(u(0), u(1), u(2));
      break;
    case CallId::kDrawIndexedVertices:
      // The second argument is signed: 0xFFFFFFFF on the tape means -1.
      d.DrawIndexedVertices(u(0), static_cast<int32_t>(u(1)), u(2), u(3));
      break;
    case CallId::kBeginVertices:
      inline_ = d.BeginVertices(u(0), u(1), u(2));
      // Widened before multiplying so the product is not cut to 32 bits. It bounds the copy made
      // at EndVertices.
      inline_bytes_ = size_t{u(1)} * u(2);
      break;
    case CallId::kEndVertices:
      // The vertices are on the tape with EndVertices, since the caller writes them after
      // BeginVertices returns. They must be copied before the device ends the draw, and never
      // beyond the space that was asked for.
      if (inline_ != nullptr && payload != nullptr) {
        std::memcpy(inline_, payload, std::min<size_t>(entry.payloadSize, inline_bytes_));
      }
      inline_ = nullptr;
      d.EndVertices();
      break;
    case CallId::kSetShaderGPRAllocation:
      d.SetShaderGPRAllocation(u(0), u(1), u(2));
      break;
    case CallId::kBlockUntilIdle:
      d.BlockUntilIdle();
      break;
    case CallId::kSwap:
      d.Swap(static_cast<D3DBaseTexture*>(object(0)), pointer(1));
      break;
    case CallId::kPersistDisplay:
      d.PersistDisplay();
      break;
    case CallId::kCreateTextureFromFile:
    case CallId::kCreateCubeTextureFromFile:
    case CallId::kCreateEffect:
    case CallId::kCount:
      break;  // the record of a loader: the calls it made are on the tape
  }
}

// Plays the tape once; the objects are set up for this call and the player's references are given
// back on return. To replay a tape many times, keep a TapePlayer and call Play on it.
void ReplayTape(D3DDevice& device, const CallTape& tape) {
  TapePlayer player(device, tape);
  player.Play();
}

}  // namespace loom::gpu
