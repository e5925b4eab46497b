/*
 * Captures a device's calls together with the memory and objects they depend on. Begin copies the
 * device state and meets the objects bound in it; Append then meets each call's object arguments,
 * stores its payload and attaches the reads noted since the previous call. Locked memory is copied
 * late: a lock records just its range, and the bytes are taken at the unlock, release, draw or End
 * that closes it. Payloads share one byte store and are named by offset, objects by index, so both
 * vectors may grow during the capture. Append, NoteRead and End share a mutex.
 */
#include "runtime/gpu/call_tape.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "runtime/gpu/backing.h"
#include "runtime/gpu/device.h"
#include "runtime/gpu/tape_arguments.h"

namespace loom::gpu {
using namespace tape_args;
namespace {

// The memory behind a buffer or texture: the device's own, or what a caller's header names.
uint8_t* TapedMemoryOf(const D3DResource* object, size_t* size) {
  *size = 0;
  if (object == nullptr) {
    return nullptr;
  }
  if (object->backing != nullptr) {
    *size = object->backing->size;
    return object->backing->memory;
  }
  switch (object->type) {
    case ResourceType::kVertexBuffer: {
      const auto* vb = static_cast<const D3DVertexBuffer*>(object);
      *size = vb->baseAddress != 0 ? vb->length : 0;
      return reinterpret_cast<uint8_t*>(vb->baseAddress);
    }
    case ResourceType::kIndexBuffer: {
      const auto* ib = static_cast<const D3DIndexBuffer*>(object);
      *size = ib->baseAddress != 0 ? ib->length : 0;
      return reinterpret_cast<uint8_t*>(ib->baseAddress);
    }
    default:
      return nullptr;
  }
}

}  // namespace

CallTape::CallTape() = default;
// A tape that goes while it is being captured takes itself off its device first (a device
// that goes first stops its tape).
CallTape::~CallTape() {
  if (capturing_ && device_ != nullptr) {
    device_->StopTape();
  }
}

std::vector<CallRecord> CallTape::Calls() const {
  std::vector<CallRecord> calls;
  calls.reserve(entries_.size());
  for (const Entry& e : entries_) {
    calls.push_back(e.call);
  }
  return calls;
}

size_t CallTape::payloadBytes() const {
  size_t total = bytes_.size();
  for (const Object& o : objects_) {
    total += o.contents.size();
  }
  return total;
}

// Each block starts on a 16-byte boundary: after 20 bytes the next goes to offset 32, with the gap
// zero-filled by the resize. Callers get an offset because a pointer would dangle once the vector
// grows.
uint32_t CallTape::Store(std::span<const uint8_t> bytes) {
  const size_t at = (bytes_.size() + 15) & ~size_t{15};
  bytes_.resize(at + bytes.size());
  if (!bytes.empty()) {
    std::memcpy(bytes_.data() + at, bytes.data(), bytes.size());
  }
  return static_cast<uint32_t>(at);
}

void CallTape::Begin(D3DDevice& device) {
  device_ = &device;
  device_serial_ = device.serial();
  capturing_ = true;
  entries_.clear();
  reads_.clear();
  pending_reads_.clear();
  bytes_.clear();
  objects_.clear();
  object_index_.clear();
  open_locks_.clear();
  // The lists are emptied and `device_` is set before this, since meeting the bound objects fills
  // them and asks the device about texture addresses.
  start_state_ = device.state();
  MeetState(start_state_);
}

void CallTape::End() {
  std::lock_guard lock(mutex_);
  while (!open_locks_.empty()) {
    CloseLock(open_locks_.begin()->first);
  }
  capturing_ = false;
}

void CallTape::MeetState(const DeviceState& s) {
  for (const D3DBaseTexture* t : s.textures) Meet(reinterpret_cast<uintptr_t>(t), false);
  for (const D3DSurface* t : s.renderTargets) Meet(reinterpret_cast<uintptr_t>(t), false);
  for (const void* p :
       {static_cast<const void*>(s.depthStencil), static_cast<const void*>(s.declaration),
        static_cast<const void*>(s.vertexShader), static_cast<const void*>(s.pixelShader),
        static_cast<const void*>(s.streamSource), static_cast<const void*>(s.indices)}) {
    Meet(reinterpret_cast<uintptr_t>(p), false);
  }
}

// Returns the index of the object at an address, describing it on first sight and reusing that
// entry later. An object made by a call gets a new entry even at a known address, since a freed
// address can be handed out again; `object_index_` then leads to the newest one.
uint32_t CallTape::Meet(uint64_t address, bool madeByCall) {
  constexpr uint32_t kNoObject = 0xFFFFFFFFu;
  if (address == 0) {
    return kNoObject;
  }
  if (!madeByCall) {
    if (auto it = object_index_.find(address); it != object_index_.end()) {
      return it->second;
    }
  }
  const D3DResource* r = ObjectAt(address);
  Object o;
  o.address = address;
  o.type = r->type;
  // An object with a backing counts as the device's and one without as the caller's, unless a call
  // on the tape has just made it.
  o.origin = madeByCall ? Origin::kTape : r->backing != nullptr ? Origin::kDevice : Origin::kCaller;
  uint64_t dependencies[3] = {};
  switch (r->type) {
    case ResourceType::kSurface:
      o.surface = *static_cast<const D3DSurface*>(r);
      break;
    case ResourceType::kNone:  // a caller's texture header the device has not seen yet
      o.type = ResourceType::kTexture;
      [[fallthrough]];
    case ResourceType::kTexture:
    case ResourceType::kVolumeTexture:
    case ResourceType::kCubeTexture:
      o.texture = *static_cast<const D3DBaseTexture*>(r);
      break;
    case ResourceType::kVertexBuffer:
      o.vertexBuffer = *static_cast<const D3DVertexBuffer*>(r);
      break;
    case ResourceType::kIndexBuffer:
      o.indexBuffer = *static_cast<const D3DIndexBuffer*>(r);
      break;
    case ResourceType::kVertexDeclaration:
      o.elements = static_cast<const D3DVertexDeclaration*>(r)->elements;
      break;
    case ResourceType::kVertexShader: {
      const auto* vs = static_cast<const D3DVertexShader*>(r);
      o.container = vs->container;
      o.boundDeclaration = reinterpret_cast<uintptr_t>(vs->boundDeclaration);
      o.boundPixelShader = reinterpret_cast<uintptr_t>(vs->boundPixelShader);
      o.boundStride = vs->boundStride;
      dependencies[0] = o.boundDeclaration;
      dependencies[1] = o.boundPixelShader;
      break;
    }
    case ResourceType::kPixelShader:
      o.container = static_cast<const D3DPixelShader*>(r)->container;
      break;
  }
  if (!madeByCall) {
    const bool isTexture = o.type == ResourceType::kTexture ||
                           o.type == ResourceType::kVolumeTexture ||
                           o.type == ResourceType::kCubeTexture;
    if (o.origin == Origin::kDevice) {
      // Memory the CPU never wrote holds what the GPU put there: nothing to keep.
      const Backing* b = r->backing;
      o.versionAtEnd = b->version.load();
      if (b->memory != nullptr && o.versionAtEnd != 0) {
        o.contents.assign(b->memory, b->memory + b->size);
      }
    } else if (isTexture) {
      const Backing* alias = device_->FindTextureByAddress(o.texture.baseAddress);
      if (alias != nullptr) {
        o.aliasOf = reinterpret_cast<uintptr_t>(alias->object);
        // With the other texture's memory at 0x10000 and this header at 0x14000, the offset is
        // 0x4000; the bytes stay with the other object, which is met below.
        o.aliasOffset = o.texture.baseAddress - reinterpret_cast<uintptr_t>(alias->memory);
        dependencies[2] = o.aliasOf;
      } else if (o.texture.baseAddress != 0) {
        const auto* memory = reinterpret_cast<const uint8_t*>(o.texture.baseAddress);
        o.contents.assign(memory, memory + TextureDataSize(o.texture));
      }
    } else {
      size_t size = 0;
      const uint8_t* memory = TapedMemoryOf(r, &size);
      if (memory != nullptr) {
        o.contents.assign(memory, memory + size);
      }
    }
  }
  const auto index = static_cast<uint32_t>(objects_.size());
  objects_.push_back(std::move(o));
  // Indexed before its dependencies are met, so objects that refer to each other find the existing
  // entry and the recursion ends.
  object_index_[address] = index;
  for (uint64_t dependency : dependencies) {
    Meet(dependency, false);
  }
  return index;
}

void CallTape::Append(const CallRecord& call, std::span<const uint8_t> payload) {
  std::lock_guard lock(mutex_);
  if (!capturing_) {
    return;
  }
  Entry entry;
  entry.call = call;
  for (uint8_t i = 0; i < call.argCount; ++i) {
    const char kind = KindOf(call.id, i);
    // A call that failed to make its object gives nothing to describe, so that argument is not
    // followed.
    if (IsObjectKind(kind) && !(IsMadeKind(kind) && call.failed)) {
      Meet(call.args[i], IsMadeKind(kind));
    }
  }
  if (IsDrawCall(call.id)) {
    // What a draw takes is what the caller had written by then.
    while (!open_locks_.empty()) {
      CloseLock(open_locks_.begin()->first);
    }
  }
  // An unlock ends the caller's writing; a release may free the memory right after.
  if (IsUnlockCall(call.id) || call.id == CallId::kRelease) {
    const D3DResource* object = ObjectAt(call.args[0]);
    if (object != nullptr && object->backing != nullptr) {
      CloseLock(object->backing);
    }
  }
  if (!payload.empty()) {
    entry.payload = Store(payload);
    entry.payloadSize = static_cast<uint32_t>(payload.size());
  }
  // Reads noted before this call belong to it, as a half-open range: with 5 stored and 2 pending,
  // the entry gets 5 to 7.
  entry.readsBegin = static_cast<uint32_t>(reads_.size());
  reads_.insert(reads_.end(), pending_reads_.begin(), pending_reads_.end());
  pending_reads_.clear();
  entry.readsEnd = static_cast<uint32_t>(reads_.size());
  entries_.push_back(entry);
  if (IsLockCall(call.id) && !call.failed) {
    const D3DResource* object = ObjectAt(call.args[0]);
    if (object->backing != nullptr) {
      SnapshotLock(entries_.back(), object->backing);  // the face; the bytes come at the close
      // Kept as an index, since later appends can move the entries.
      open_locks_[object->backing] = static_cast<uint32_t>(entries_.size() - 1);
    }
  }
}

// The range a lock hands out, as an offset into the backing's memory and a size.
void CallTape::SnapshotLock(Entry& entry, const Backing* b) {
  const CallRecord& call = entry.call;
  // The address the lock handed out is the fourth argument for these two calls and the fifth for
  // the others.
  const uint64_t data =
      call.id == CallId::kTextureLockRect || call.id == CallId::kVolumeTextureLockBox
          ? call.args[3]
          : call.args[4];
  const size_t offset = static_cast<size_t>(data - reinterpret_cast<uintptr_t>(b->memory));
  // Taking the smaller value first keeps the unsigned subtraction from wrapping: an offset at or
  // past the end gives 0.
  size_t size = b->size - std::min(offset, b->size);
  if (call.id == CallId::kVertexBufferLock || call.id == CallId::kIndexBufferLock) {
    // A size of 0 leaves the range running to the end of the buffer.
    if (call.args[2] != 0) {
      size = std::min<size_t>(size, call.args[2]);
    }
  } else {
    const auto level = static_cast<uint32_t>(call.args[1]);
    const uint32_t depth =
        call.id == CallId::kVolumeTextureLockBox ? MipExtent(b->depth, level) : 1;
    size = std::min(
        size, LevelSize(b->info, MipExtent(b->width, level), MipExtent(b->height, level), depth));
    if (b->type == ResourceType::kCubeTexture) {
      const auto* texture = static_cast<const D3DBaseTexture*>(b->object);
      // The offset at `levels`, one past the last level, serves as the size of one face: with
      // 0x6000 per face, offset 0xD000 lies in face 2.
      const size_t faceSize = TextureLevelOffset(*texture, texture->levels);
      entry.face = faceSize != 0 ? static_cast<uint32_t>(offset / faceSize) : 0;
    }
  }
  // Until the close, payload holds the range: offset here, size in payloadSize.
  entry.payload = static_cast<uint32_t>(offset);
  entry.payloadSize = static_cast<uint32_t>(size);
}

// Does nothing for a backing with no open lock, as when a draw has closed it before its unlock.
// Closing turns `payload` from an offset into the backing's memory into one in the byte store: a
// range of 256 bytes at 4096 may end up at 32.
void CallTape::CloseLock(const Backing* b) {
  auto it = open_locks_.find(b);
  if (it == open_locks_.end()) {
    return;
  }
  Entry& entry = entries_[it->second];
  open_locks_.erase(it);
  const size_t offset = entry.payload;
  const size_t size = entry.payloadSize;
  entry.payload = Store({b->memory + offset, size});
}

// Copies the bytes at once, since they may be overwritten before the call they belong to is
// appended; until then the read waits in `pending_reads_`.
void CallTape::NoteRead(const D3DResource* object, const uint8_t* memory, size_t offset,
                        size_t size) {
  std::lock_guard lock(mutex_);
  if (!capturing_ || size == 0) {
    return;
  }
  Read read;
  read.object = Meet(reinterpret_cast<uintptr_t>(object), false);
  read.offset = offset;
  read.size = size;
  read.payload = Store({memory + offset, size});
  pending_reads_.push_back(read);
}

CallRecord ComparableCall(const CallRecord& call,
                          const std::function<uint64_t(uint64_t)>& mapObject) {
  CallRecord out = call;
  for (uint8_t i = 0; i < call.argCount; ++i) {
    const char kind = KindOf(call.id, i);
    // Plain addresses can differ between runs, so just null or not null is kept; object addresses
    // go through `mapObject` when one is given.
    if (kind == '*') {
      out.args[i] = call.args[i] != 0 ? 1 : 0;
    } else if (IsObjectKind(kind) && mapObject) {
      out.args[i] = mapObject(call.args[i]);
    }
  }
  return out;
}

// Packs the optional arguments into one fixed-size record, with a bit in `has` for each one given:
// a colour and a point without a rectangle give 1 | 4 = 5.
std::vector<uint8_t> CallTape::ResolvePayload(const void* sourceRect, const void* destPoint,
                                              const float* clearColour) {
  CarriedResolve p;
  if (clearColour != nullptr) {
    p.has |= 1;
    std::memcpy(p.colour, clearColour, sizeof(p.colour));
  }
  if (sourceRect != nullptr) {
    p.has |= 2;
    std::memcpy(p.rect, sourceRect, sizeof(p.rect));
  }
  if (destPoint != nullptr) {
    p.has |= 4;
    std::memcpy(p.point, destPoint, sizeof(p.point));
  }
  std::vector<uint8_t> bytes(sizeof(p));
  std::memcpy(bytes.data(), &p, sizeof(p));
  return bytes;
}

}  // namespace loom::gpu
