/*
 * Supplies memory by two routes, both fed by hooks the caller provides. The arena side moves a
 * cursor through chunks, adds a chunk when the current one is too short, and can take back just
 * its newest block. The pool side threads a free list through fixed-size elements and chains on a
 * further pool when one runs dry; list links are built in such elements and inserted behind a
 * sentinel. A chunk that cannot be had raises a compile error, while a pool that cannot grow
 * returns null to its caller.
 */
#include "game/auxlib/arena.h"

#include <cstring>
#include <limits>

#include "game/auxlib/compile_error.h"
#include "game/auxlib/trace.h"

namespace game::auxlib {
namespace {

constexpr const char* kPoolFile = "block_pool.cpp";
constexpr const char* kListFile = "pool_list.cpp";

// With step 8, a size of 12 gives 19 / 8 * 8 = 16, and 0 stays 0.
constexpr size_t RoundUp(size_t size, size_t step) { return (size + step - 1) / step * step; }

// A free element's first word holds the address of the next free one, so the list needs no memory
// of its own.
uint8_t*& NextFree(uint8_t* element) { return *reinterpret_cast<uint8_t**>(element); }

}  // namespace

void* Arena::Alloc(Arena* arena, size_t size) {
  const size_t n = RoundUp(size, kAlignment);
  // The cursor is null until the first chunk exists, so that is tested before the subtraction.
  // Whatever was left of the old chunk is not used again once AddChunk moves the cursor.
  if (arena->cursor == nullptr || n > static_cast<size_t>(arena->limit - arena->cursor)) {
    AddChunk(arena, n);
  }
  uint8_t* block = arena->cursor;
  arena->lastBlock = block;
  // Just the part below the high-water mark counts as reused: a 48-byte block that starts 32 bytes
  // under the mark adds 32.
  if (arena->tracking && block < arena->highWater) {
    arena->reuseCount += 1;
    arena->reusedBytes += static_cast<uint32_t>(
        block + n < arena->highWater ? n : static_cast<size_t>(arena->highWater - block));
  }
  arena->cursor = block + n;
  if (arena->cursor > arena->highWater) arena->highWater = arena->cursor;
  return block;
}

void Arena::AddChunk(Arena* arena, size_t size) {
  const size_t usable = size > kMinimumChunk ? size : kMinimumChunk;
  const size_t total = usable + kChunkHeader;
  ArenaOwner* owner = arena->owner;
  void* memory = owner != nullptr && owner->allocation.allocate != nullptr
                     ? owner->allocation.allocate(owner->allocation.data, total)
                     : nullptr;
  // Raising does not return, so a failed request leaves the chunk list, cursor and limit as they
  // were.
  if (memory == nullptr) RaiseCompileError(owner ? owner->compiler : nullptr, kOutOfMemory);
  auto* chunk = static_cast<uint8_t*>(memory);
  reinterpret_cast<uint8_t**>(chunk)[0] = arena->chunkList;
  reinterpret_cast<size_t*>(chunk)[1] = total;
  arena->chunkList = chunk;
  arena->cursor = arena->lastBlock = chunk + kChunkHeader;
  arena->limit = chunk + total;
}

void Arena::Release(Arena* arena, void* block) {
  // The cursor can retreat only over the newest block; a request for another block, or on an arena
  // without tracking, is silently ignored.
  if (!arena->tracking || block == nullptr || block != arena->lastBlock) return;
  auto* start = static_cast<uint8_t*>(block);
  const size_t bytes = static_cast<size_t>(arena->cursor - start);
  // Must come before the cursor moves back, since the length was measured from it. The block's
  // arena word is wiped as well.
  std::memset(start, 0, bytes);
  arena->cursor = start;
  arena->releaseCount += 1;
  arena->releasedBytes += static_cast<uint32_t>(bytes);
}

// Steps back over the word NewOnArena stored, so the object must have been made there and must not
// be null. No destructor runs.
void ReleaseToArena(void* object) {
  auto* block = static_cast<uint8_t*>(object) - kArenaWord;
  Arena::Release(*reinterpret_cast<Arena**>(block), block);
}

BlockPool* BlockPool::Create(uint32_t elementsPerBlock, uint32_t size,
                             void* (*allocate)(void*, size_t), void (*release)(void*, void*),
                             void* hookData) {
  const size_t elementSize = RoundUp(size, 8);
  if (elementsPerBlock < 1 || elementSize < sizeof(void*) || allocate == nullptr ||
      elementSize > std::numeric_limits<uint32_t>::max() ||
      elementsPerBlock + size_t{1} > std::numeric_limits<size_t>::max() / elementSize) {
    return nullptr;
  }
  auto* header = static_cast<BlockPool*>(allocate(hookData, sizeof(BlockPool)));
  if (header == nullptr) return nullptr;
  new (header) BlockPool{};
  header->allocate = allocate;
  header->release = release;
  header->hookData = hookData;
  header->elementSize = static_cast<uint32_t>(elementSize);
  // One element more than asked for: element 0 is the list head and is not handed out. Three
  // elements of 16 bytes take 64 bytes.
  auto* block =
      static_cast<uint8_t*>(allocate(hookData, (elementsPerBlock + size_t{1}) * elementSize));
  if (block == nullptr) {
    if (release != nullptr) release(hookData, header);
    return nullptr;
  }
  header->block = block;
  header->elementsPerBlock = header->freeCount = elementsPerBlock;
  // The last element's link stays unwritten, so freeCount, not a null link, marks the end of the
  // list.
  for (uint32_t i = 0; i < elementsPerBlock; ++i) {
    NextFree(block + i * elementSize) = block + (i + size_t{1}) * elementSize;
  }
  return header;
}

void* BlockPool::Alloc(const Tables& tables, BlockPool* pool) {
  if (!Check(tables, pool != nullptr, "pool != NULL", kPoolFile, 178)) {
    ReportCheck(tables, "new pool != NULL", kPoolFile, 186);
    return nullptr;
  }
  for (;;) {
    if (pool->freeCount != 0) {
      uint8_t* element = NextFree(pool->block);
      // Taking the last element copies its unwritten link into the head; freeCount then drops to 0
      // and keeps that link from being followed.
      NextFree(pool->block) = NextFree(element);
      pool->freeCount -= 1;
      return element;
    }
    while (pool->nextPool != nullptr && pool->freeCount == 0) pool = pool->nextPool;
    if (pool->freeCount != 0) continue;
    // Reached when the chain has ended and its last pool is used up. The new pool copies that
    // pool's sizes and hooks, and the next pass of the loop allocates from it.
    BlockPool* grown = Create(pool->elementsPerBlock, pool->elementSize, pool->allocate,
                              pool->release, pool->hookData);
    if (grown == nullptr) {
      ReportCheck(tables, "new pool != NULL", kPoolFile, 186);
      return nullptr;
    }
    pool->nextPool = grown;
    pool = grown;
  }
}

ListLink* PoolList::NewLink(const Tables& tables, BlockPool* pool) {
  // The link is constructed inside the element, so a smaller one would be overrun. A null pool
  // goes on to BlockPool::Alloc, which reports it.
  if (pool != nullptr && pool->elementSize < sizeof(ListLink)) {
    ReportCheck(tables, "pool->elementSize >= sizeof(ListLink)", kListFile, 73);
    return nullptr;
  }
  auto* link = static_cast<ListLink*>(BlockPool::Alloc(tables, pool));
  if (!Check(tables, link != nullptr, "link != NULL", kListFile, 73)) return nullptr;
  return new (link) ListLink{pool, nullptr, nullptr, nullptr};
}

void ListLink::InsertAfter(const Tables& tables, ListLink* anchor, ListLink* link) {
  if (link == nullptr) return;
  if (!Check(tables, anchor != nullptr, "anchor != NULL", kListFile, 163)) return;
  if (!Check(tables, anchor->next != nullptr, "anchor->next != NULL", kListFile, 164)) return;
  // These two results are ignored: a link that still has neighbours is reported but inserted all
  // the same.
  Check(tables, link->previous == nullptr, "link->previous == NULL", kListFile, 167);
  Check(tables, link->next == nullptr, "link->next == NULL", kListFile, 168);
  // The link takes both neighbours before anchor->next changes, because the old successor is
  // reached through that pointer.
  link->previous = anchor;
  link->next = anchor->next;
  anchor->next->previous = link;
  anchor->next = link;
}

void PoolList::AddLink(const Tables& tables, PoolList* list, ListLink* link) {
  if (!Check(tables, list != nullptr, "list != NULL", kListFile, 3105)) return;
  if (!Check(tables, link != nullptr, "link != NULL", kListFile, 3106)) return;
  Check(tables, link != list->sentinel, "link != list->sentinel", kListFile, 3107);
  if (list->sentinel == nullptr || list->sentinel->next == nullptr) {
    ListLink::InsertAfter(tables, list->sentinel, link);  // reports the missing anchor
    return;
  }
  const uint32_t before = list->count;
  ListLink::InsertAfter(tables, list->sentinel, link);
  // The first link is also the last. Adding A to an empty sentinel S gives S, A, S; adding B gives
  // S, B, A, S, with S->previous still A.
  if (before == 0) list->sentinel->previous = link;
  list->count += 1;
}

ListLink* PoolList::Push(const Tables& tables, PoolList* list, void* item) {
  if (!Check(tables, list != nullptr, "list != NULL", kListFile, 3144)) return nullptr;
  ListLink* link = NewLink(tables, list->pool);
  if (!Check(tables, link != nullptr, "link != NULL", kListFile, 3149)) return nullptr;
  link->item = item;
  AddLink(tables, list, link);
  return link;
}

}  // namespace game::auxlib
