// runtime/gpu/call_tape.h: the device's calls kept with everything they carry, to be issued
// again: a frame captured once and replayed on its own device (to measure what the caller's
// logic costs beside its device calls) or on another one (to compare logs or pictures).
//
// What a tape keeps, beside each call's arguments:
// - what a call reads through a pointer: constants, the viewport, clear rectangles, a
//   resolve's clear colour, rectangle and point, a declaration's elements, shader code;
// - what the caller wrote under each lock and into each BeginVertices space;
// - the device state and the objects as the tape first met them: their description, the
//   memory the CPU wrote into device buffers and textures, and the memory behind headers the
//   caller placed itself (read again at every draw that reads it, as the device does).
// So nothing changed after the capture, in the caller's arrays or in the objects, changes a
// replay. Loader calls (texture files, effects) are kept for the record only: the device
// calls they made are on the tape and are what a replay issues.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <unordered_map>
#include <vector>

#include "runtime/gpu/call_log.h"
#include "runtime/gpu/device_state.h"

namespace loom::gpu {

class D3DDevice;
struct Backing;

// Captured with D3DDevice::StartTape and StopTape. A tape may outlive its device (the device
// stops it), but can then be played only on another device.
class CallTape {
 public:
  CallTape();
  ~CallTape();
  CallTape(const CallTape&) = delete;
  CallTape& operator=(const CallTape&) = delete;

  // The calls in order, as the device's log would hold them.
  std::vector<CallRecord> Calls() const;
  size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  // Bytes the tape holds for payloads and objects.
  size_t payloadBytes() const;

 private:
  friend class D3DDevice;
  friend class TapePlayer;

  enum class Origin : uint8_t {
    kDevice,  // the capturing device made it before the tape began
    kCaller,  // a header the caller made, over memory of its own
    kTape,    // a create call on the tape makes it
  };
  // One object the tape met, by the address it had on the capturing device.
  struct Object {
    uint64_t address = 0;
    ResourceType type = ResourceType::kNone;
    Origin origin = Origin::kDevice;
    // Description: the object's record as it was met (pointers inside are the capture's).
    D3DSurface surface;
    D3DBaseTexture texture;
    D3DVertexBuffer vertexBuffer;
    D3DIndexBuffer indexBuffer;
    std::vector<D3DVertexElement> elements;
    ShaderContainer container;
    uint64_t boundDeclaration = 0;
    uint64_t boundPixelShader = 0;
    uint32_t boundStride = 0;
    // A caller's texture header over a device texture's memory (the stencil view): that
    // texture and the offset into it; its memory is then not copied.
    uint64_t aliasOf = 0;
    size_t aliasOffset = 0;
    // Memory as met: what the CPU wrote into a device object (empty when it never locked
    // one), or everything behind a caller's header.
    std::vector<uint8_t> contents;
    // The backing's lock counter when the capture ended: a different value at a replay on the
    // capturing device means the memory changed since, and it is put back first.
    uint32_t versionAtEnd = 0;
  };
  // Memory behind a caller's buffer header that a draw read, put back before the draw.
  struct Read {
    uint32_t object = 0;
    uint32_t payload = 0;
    size_t offset = 0;
    size_t size = 0;
  };
  struct Entry {
    CallRecord call;
    uint32_t payload = 0;  // offset into bytes_ (16-byte aligned)
    uint32_t payloadSize = 0;
    uint32_t readsBegin = 0;
    uint32_t readsEnd = 0;
    uint32_t face = 0;  // the cube face of a texture lock
  };

  // Capture, called by the device.
  void Begin(D3DDevice& device);
  void End();
  void Append(const CallRecord& call, std::span<const uint8_t> payload);
  // Memory behind a caller's buffer header that the next draw reads.
  void NoteRead(const D3DResource* object, const uint8_t* memory, size_t offset, size_t size);
  // The caller is done writing a lock's range: an unlock, a draw that takes the memory while
  // still locked, or the end of the capture.
  void CloseLock(const Backing* backing);

  // What a Resolve carries through its pointers, as the tape keeps it.
  static std::vector<uint8_t> ResolvePayload(const void* sourceRect, const void* destPoint,
                                             const float* clearColour);

  uint32_t Store(std::span<const uint8_t> bytes);
  uint32_t Meet(uint64_t address, bool madeByCall);
  void MeetState(const DeviceState& state);
  void SnapshotLock(Entry& entry, const Backing* backing);

  std::mutex mutex_;  // resources are made and locked on any thread
  D3DDevice* device_ = nullptr;
  uint64_t device_serial_ = 0;
  bool capturing_ = false;
  DeviceState start_state_;
  std::vector<Entry> entries_;
  std::vector<Read> reads_;
  std::vector<Read> pending_reads_;
  std::vector<uint8_t> bytes_;
  std::vector<Object> objects_;
  std::unordered_map<uint64_t, uint32_t> object_index_;
  // Lock entries whose range is still being written, by backing.
  std::unordered_map<const Backing*, uint32_t> open_locks_;
};

// Issues a tape's calls on a device. On the capturing device the tape's objects are the
// device's own (they must still be alive when the player is made); on another device the
// player first makes each object from its description. Headers the caller placed become
// headers of the player's own over the tape's copy of their memory. The player holds a
// reference on every device object it uses until it goes, which must be before its device.
class TapePlayer {
 public:
  TapePlayer(D3DDevice& device, const CallTape& tape);
  ~TapePlayer();
  TapePlayer(const TapePlayer&) = delete;
  TapePlayer& operator=(const TapePlayer&) = delete;

  // The device state as the capture began, then every call in order.
  void Play();
  // The address on this player's device of an object the tape knew by `captured` (objects a
  // create call makes are known once Play has made them); 0 stays 0.
  uint64_t Map(uint64_t captured) const;

 private:
  struct Stand;
  D3DResource* Resolve(uint64_t captured) const;
  template <typename T>
  T* As(uint64_t captured) const {
    return static_cast<T*>(Resolve(captured));
  }
  // An object argument of a call: a fixed object, or the slot of one a create on the tape makes.
  struct Ref {
    D3DResource* fixed = nullptr;
    int32_t made = -1;
  };
  static constexpr size_t kRefsPerCall = 8;

  void MakeObjects();
  void LinkArguments();
  void PutBackChangedMemory();
  void Issue(const CallTape::Entry& entry, size_t index);
  const uint8_t* PayloadOf(const CallTape::Entry& entry) const;

  D3DDevice& device_;
  const CallTape& tape_;
  bool same_device_ = false;
  std::unordered_map<uint64_t, D3DResource*> map_;   // objects the tape met before it began
  std::unordered_map<uint64_t, D3DResource*> made_;  // what the last play's creates made
  std::vector<D3DResource*> held_;              // device objects the player keeps a reference on
  std::vector<std::unique_ptr<Stand>> stands_;  // headers of the player's own
  std::vector<Stand*> stand_of_;                // per tape object
  std::vector<uint32_t> version_seen_;          // per tape object, after the last play
  std::vector<D3DResource*> object_ptr_;        // per tape object, on this device
  std::vector<Ref> refs_;                       // per call, kRefsPerCall each
  std::vector<D3DResource*> made_slots_;        // what this play's creates made
  // What each vertex shader the tape met was bound with as the capture began.
  struct Binding {
    D3DVertexShader* shader;
    const D3DVertexDeclaration* declaration;
    const D3DPixelShader* pixelShader;
    uint32_t stride;
  };
  std::vector<Binding> bindings_;
  DeviceState state_;       // the start state on this device
  void* inline_ = nullptr;  // the open BeginVertices space
  size_t inline_bytes_ = 0;
};

// Plays a tape once on a device (a player made and dropped around it).
void ReplayTape(D3DDevice& device, const CallTape& tape);

// A call reduced to what two devices' logs share: object arguments through `mapObject` (when
// given), pointers to what the call carries as 0 or 1.
CallRecord ComparableCall(const CallRecord& call,
                          const std::function<uint64_t(uint64_t)>& mapObject = {});

}  // namespace loom::gpu
