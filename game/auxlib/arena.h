// game/auxlib/arena.h: where the auxiliary library's memory comes from. It never calls a system
// allocator: an `Arena` takes chunks from its owner's allocation hook and bumps through them,
// and a `BlockPool` hands out fixed-size elements from blocks its own hooks supply. Nothing is
// freed one by one; the owner discards whole arenas and pools.
//
// On the host every block is rounded to 8 bytes, and an object made on an arena is preceded by
// one host word naming the arena, so the object stays aligned for its pointers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>

namespace game::auxlib {

struct Tables;

// An allocation hook: (data, size) -> memory or null.
struct AllocationHook {
  void* (*allocate)(void* data, size_t size) = nullptr;
  void* data = nullptr;
};

// What an arena's owner gives it: the chunk hook, and where a failed chunk is raised as a
// compile error (null: the arena throws the error without recording it).
struct ArenaOwner {
  AllocationHook allocation;
  class ShaderCompiler* compiler = nullptr;
};

struct Arena {
  static constexpr size_t kMinimumChunk = 12248;  // usable bytes
  static constexpr size_t kChunkHeader = 2 * sizeof(void*);
  static constexpr size_t kAlignment = 8;

  ArenaOwner* owner = nullptr;
  uint8_t* chunkList = nullptr;  // most recent chunk; its first word names the previous one
  uint8_t* cursor = nullptr;
  uint8_t* highWater = nullptr;
  uint8_t* limit = nullptr;
  uint8_t* lastBlock = nullptr;
  uint32_t releaseCount = 0;
  uint32_t reuseCount = 0;
  uint32_t releasedBytes = 0;
  uint32_t reusedBytes = 0;
  bool tracking = false;

  // A block of `size` rounded up to 8. A chunk the owner cannot give is a compile error
  // (kOutOfMemory) and nothing is handed out.
  static void* Alloc(Arena* arena, size_t size);
  static void Release(Arena* arena, void* block);
  static void AddChunk(Arena* arena, size_t size);
};

// An object in its arena block: the arena's address, then the object.
inline constexpr size_t kArenaWord = sizeof(void*);
template <typename T, typename... Args>
T* NewOnArena(Arena* arena, Args&&... args) {
  auto* block = static_cast<uint8_t*>(Arena::Alloc(arena, kArenaWord + sizeof(T)));
  *reinterpret_cast<Arena**>(block) = arena;
  return new (block + kArenaWord) T(std::forward<Args>(args)...);
}
// Gives the object's block back to the arena its first word names.
void ReleaseToArena(void* object);

struct BlockPool {
  void* (*allocate)(void* data, size_t size) = nullptr;
  void (*release)(void* data, void* memory) = nullptr;
  void* hookData = nullptr;
  uint8_t* block = nullptr;
  uint32_t elementSize = 0;
  uint32_t elementsPerBlock = 0;
  uint32_t freeCount = 0;
  BlockPool* nextPool = nullptr;

  // Null for N below 1, an element smaller than a pointer, a block size that overflows, or a
  // failed hook (the header goes back when the block fails).
  static BlockPool* Create(uint32_t elementsPerBlock, uint32_t size,
                           void* (*allocate)(void*, size_t), void (*release)(void*, void*),
                           void* hookData);
  static void* Alloc(const Tables& tables, BlockPool* pool);
};

struct ListLink {
  BlockPool* pool = nullptr;
  ListLink* next = nullptr;
  ListLink* previous = nullptr;
  void* item = nullptr;

  static void InsertAfter(const Tables& tables, ListLink* anchor, ListLink* link);
};

// A circular list through its sentinel, newest link first.
struct PoolList {
  BlockPool* pool = nullptr;
  ListLink* sentinel = nullptr;
  uint32_t count = 0;

  static ListLink* NewLink(const Tables& tables, BlockPool* pool);
  static void AddLink(const Tables& tables, PoolList* list, ListLink* link);
  static ListLink* Push(const Tables& tables, PoolList* list, void* item);
};

}  // namespace game::auxlib
