// runtime/memory: the console's 32-bit address space, reserved once in host memory.
// Owns the reservation; regions are committed and protected inside it, and console
// addresses translate to host pointers (the physical aliases at 0xE0000000 and above
// lie 0x1000 bytes further, as on the console).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "runtime/memory/endian.h"

namespace loom::memory {

enum class Protect : uint8_t { kNone, kRead, kReadWrite };

struct MemoryRegion {
  uint32_t address = 0;
  uint32_t size = 0;
  Protect protect = Protect::kNone;
  std::string name;
};

class Memory {
 public:
  static constexpr uint64_t kAddressSpaceSize = 0x100000000ull;
  static constexpr uint32_t kPhysicalAliasBase = 0xE0000000u;
  static constexpr uint32_t kPhysicalAliasOffset = 0x1000u;
  static constexpr uint32_t kPageSize = 0x1000u;

  Memory();
  ~Memory();
  Memory(const Memory&) = delete;
  Memory& operator=(const Memory&) = delete;

  // False when the host refused the reservation; nothing else works then.
  bool valid() const { return base_ != nullptr; }
  uint8_t* base() const { return base_; }

  // Commits [address, address + size) rounded out to pages, zero-filled, with the given
  // protection. False when the range leaves the address space, overlaps a committed
  // region, or the host refuses.
  bool Commit(uint32_t address, uint32_t size, Protect protect, std::string name = {});
  // Changes the protection of whole regions: [address, address + size) rounded out to pages
  // must begin where a region begins and end where one (the same or a later adjacent one)
  // ends. A range that would cover part of a region is refused, so that a region's record
  // always says what the host enforces on all of its pages.
  bool SetProtect(uint32_t address, uint32_t size, Protect protect);
  // Releases every region that starts at address (its pages go back to no access).
  bool Decommit(uint32_t address);

  // True when every byte of [address, address + size) lies in committed memory.
  bool IsMapped(uint32_t address, uint64_t size = 1) const;
  // The committed region containing address, or null.
  const MemoryRegion* FindRegion(uint32_t address) const;
  // Bytes from address to the end of the committed run that contains it (0 when unmapped).
  uint64_t MappedExtent(uint32_t address) const;
  // Bytes that may be read as one host block from Translate(address): the run of committed
  // regions from address on that are not no-access (0 when address is not readable). A run
  // below the alias base ends there, since the host bytes after it are no guest address's.
  uint64_t ReadableExtent(uint32_t address) const;
  const std::vector<MemoryRegion>& regions() const { return regions_; }

  static constexpr uint64_t HostOffset(uint32_t address) {
    return address >= kPhysicalAliasBase ? uint64_t{address} + kPhysicalAliasOffset : address;
  }
  uint8_t* Translate(uint32_t address) const { return base_ + HostOffset(address); }
  template <typename T>
  T* TranslateAs(uint32_t address) const {
    return reinterpret_cast<T*>(Translate(address));
  }

  uint8_t Read8(uint32_t address) const { return *Translate(address); }
  uint16_t Read16(uint32_t address) const { return ReadBE16(Translate(address)); }
  uint32_t Read32(uint32_t address) const { return ReadBE32(Translate(address)); }
  uint64_t Read64(uint32_t address) const { return ReadBE64(Translate(address)); }
  float ReadFloat(uint32_t address) const { return ReadBEFloat(Translate(address)); }
  double ReadDouble(uint32_t address) const { return ReadBEDouble(Translate(address)); }
  void Write8(uint32_t address, uint8_t v) const { *Translate(address) = v; }
  void Write16(uint32_t address, uint16_t v) const { WriteBE16(Translate(address), v); }
  void Write32(uint32_t address, uint32_t v) const { WriteBE32(Translate(address), v); }
  void Write64(uint32_t address, uint64_t v) const { WriteBE64(Translate(address), v); }
  void WriteFloat(uint32_t address, float v) const { WriteBEFloat(Translate(address), v); }
  void WriteDouble(uint32_t address, double v) const { WriteBEDouble(Translate(address), v); }

 private:
  // Bytes from address through adjacent regions, up to end; no-access regions end the run when
  // readable_only is set.
  uint64_t RunExtent(uint32_t address, bool readable_only, uint64_t end) const;

  uint8_t* base_ = nullptr;
  size_t reserved_ = 0;
  std::vector<MemoryRegion> regions_;  // sorted by address, never overlapping
};

}  // namespace loom::memory
