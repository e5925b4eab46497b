/*
 * Implements the guest address space as one large no-access mmap reservation in which pages are
 * replaced or reprotected in place. Commit maps pages and records a region, SetProtect and
 * Decommit change both the host pages and that record, and the lookups consult only the sorted
 * records. Records hold guest addresses, while host calls take offsets that HostPages derives from
 * them. RunExtent, built on FindRegion, walks adjacent regions and underlies the extent and
 * mapping checks.
 */
#include <sys/mman.h>

#include <algorithm>

#include "runtime/memory/memory.h"

namespace loom::memory {
namespace {

int HostProtection(Protect protect) {
  switch (protect) {
    case Protect::kNone:
      return PROT_NONE;
    case Protect::kRead:
      return PROT_READ;
    case Protect::kReadWrite:
      return PROT_READ | PROT_WRITE;
  }
  return PROT_NONE;
}

// Offsets from the start of the reservation, not guest addresses; end is exclusive.
struct PageRange {
  uint64_t begin;
  uint64_t end;
};

// The host pages behind [address, address + size), rounded out; the alias rule can split a
// range that crosses 0xE0000000, so callers never commit one that does.
PageRange HostPages(uint32_t address, uint64_t size) {
  const uint64_t begin = Memory::HostOffset(address) & ~uint64_t{Memory::kPageSize - 1};
  // For address 0x82000FF0 and size 0x20, begin is 0x82000000 and end is 0x82002000: two pages,
  // because the range straddles a page edge.
  const uint64_t end = (Memory::HostOffset(address) + size + Memory::kPageSize - 1) &
                       ~uint64_t{Memory::kPageSize - 1};
  return {begin, end};
}

bool CrossesAliasBoundary(uint32_t address, uint64_t size) {
  // The sum is widened to 64 bits so it cannot wrap. A range ending exactly at 0xE0000000 does not
  // cross.
  return address < Memory::kPhysicalAliasBase &&
         uint64_t{address} + size > Memory::kPhysicalAliasBase;
}

}  // namespace

Memory::Memory() {
  // The alias rule shifts the top of the space 0x1000 further; a no-access guard page after it
  // catches a wide access at the very last address instead of touching host memory.
  reserved_ = kAddressSpaceSize + kPhysicalAliasOffset + kPageSize;
  // MAP_NORESERVE keeps this 4 GB range from being charged as memory in use. On failure base_
  // stays null, which valid() reports.
  void* p = mmap(nullptr, reserved_, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (p != MAP_FAILED) {
    base_ = static_cast<uint8_t*>(p);
  }
}

Memory::~Memory() {
  if (base_) {
    munmap(base_, reserved_);
  }
}

bool Memory::Commit(uint32_t address, uint32_t size, Protect protect, std::string name) {
  if (!base_ || size == 0 || uint64_t{address} + size > kAddressSpaceSize ||
      CrossesAliasBoundary(address, size)) {
    return false;
  }
  const PageRange pages = HostPages(address, size);
  const uint32_t first = static_cast<uint32_t>(address & ~(kPageSize - 1));
  const uint64_t length = pages.end - pages.begin;
  for (const MemoryRegion& r : regions_) {
    const uint64_t rEnd = uint64_t{r.address} + r.size;
    // Both ranges are half-open, so regions may touch without overlapping. The comparison uses the
    // page-rounded range, so two small commits sharing a page collide.
    if (first < rEnd && r.address < first + length) {
      return false;
    }
  }
  // Fresh anonymous pages over the reservation: zero-filled, whatever was there before.
  void* at = base_ + pages.begin;
  if (mmap(at, length, HostProtection(protect), MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) ==
      MAP_FAILED) {
    return false;
  }
  MemoryRegion region{first, static_cast<uint32_t>(length), protect, std::move(name)};
  // Inserting in address order keeps the binary searches here and in FindRegion correct.
  auto it = std::lower_bound(regions_.begin(), regions_.end(), first,
                             [](const MemoryRegion& r, uint32_t a) { return r.address < a; });
  regions_.insert(it, std::move(region));
  return true;
}

bool Memory::SetProtect(uint32_t address, uint32_t size, Protect protect) {
  if (size == 0 || !IsMapped(address, size) || CrossesAliasBoundary(address, size)) {
    return false;
  }
  const uint32_t first = address & ~(kPageSize - 1);
  const uint64_t end = (uint64_t{address} + size + kPageSize - 1) & ~uint64_t{kPageSize - 1};
  // IsMapped has made sure the regions from first to end are adjacent.
  const auto begin =
      std::lower_bound(regions_.begin(), regions_.end(), first,
                       [](const MemoryRegion& r, uint32_t a) { return r.address < a; });
  auto last = begin;
  uint64_t covered = first;
  for (; last != regions_.end() && last->address < end; ++last) {
    covered = uint64_t{last->address} + last->size;
  }
  // A range starting inside a region makes begin the next region or the end; one stopping inside a
  // region leaves covered beyond end. Both are refused before any page changes.
  if (begin == regions_.end() || begin->address != first || covered != end) {
    return false;
  }
  const PageRange pages = HostPages(address, size);
  if (mprotect(base_ + pages.begin, pages.end - pages.begin, HostProtection(protect)) != 0) {
    return false;
  }
  for (auto it = begin; it != last; ++it) {
    it->protect = protect;
  }
  return true;
}

bool Memory::Decommit(uint32_t address) {
  auto it = std::find_if(regions_.begin(), regions_.end(),
                         [&](const MemoryRegion& r) { return r.address == address; });
  if (it == regions_.end()) {
    return false;
  }
  const PageRange pages = HostPages(it->address, it->size);
  // Mapping over the pages discards their contents yet keeps the addresses reserved; munmap would
  // leave a hole that an unrelated mapping could occupy.
  mmap(base_ + pages.begin, pages.end - pages.begin, PROT_NONE,
       MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED | MAP_NORESERVE, -1, 0);
  regions_.erase(it);
  return true;
}

// The last region starting at or below address is the only candidate, since regions never overlap.
// The result points into regions_, so a later Commit or Decommit can invalidate it.
const MemoryRegion* Memory::FindRegion(uint32_t address) const {
  auto it = std::upper_bound(regions_.begin(), regions_.end(), address,
                             [](uint32_t a, const MemoryRegion& r) { return a < r.address; });
  if (it == regions_.begin()) {
    return nullptr;
  }
  --it;
  // Comparing the distance avoids computing the region's end, which would wrap to 0 in 32 bits for
  // a region reaching the top of the space.
  return address - it->address < it->size ? &*it : nullptr;
}

uint64_t Memory::RunExtent(uint32_t address, bool readable_only, uint64_t end) const {
  uint64_t cursor = address;
  while (cursor < end) {
    const MemoryRegion* r = FindRegion(static_cast<uint32_t>(cursor));
    if (!r || (readable_only && r->protect == Protect::kNone)) {
      break;
    }
    // Jumps to the region's end, so the next lookup succeeds only if another region begins exactly
    // there.
    cursor = uint64_t{r->address} + r->size;
  }
  return std::min(cursor, end) - address;
}

uint64_t Memory::MappedExtent(uint32_t address) const {
  return RunExtent(address, false, kAddressSpaceSize);
}

uint64_t Memory::ReadableExtent(uint32_t address) const {
  return RunExtent(address, true,
                   address < kPhysicalAliasBase ? kPhysicalAliasBase : kAddressSpaceSize);
}

bool Memory::IsMapped(uint32_t address, uint64_t size) const {
  if (uint64_t{address} + size > kAddressSpaceSize) {
    return false;
  }
  // A zero size still asks whether address itself is committed.
  return size == 0 ? FindRegion(address) != nullptr : MappedExtent(address) >= size;
}

}  // namespace loom::memory
