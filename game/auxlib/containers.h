// game/auxlib/containers.h: the pointer containers the compiler's objects are linked with: a
// growable pointer array, the previous/next links of a block's instruction chain, the
// attachment list of a symbol and a chained hash set of pointers. All take their memory from an
// arena and give nothing back to the system.
#pragma once

#include <cstdint>

#include "game/auxlib/arena.h"

namespace game::auxlib {

struct PointerArray {
  uint32_t capacity = 0;  // never 0 once created
  uint32_t count = 0;
  void** storage = nullptr;
  Arena* arena = nullptr;

  static void Create(PointerArray* array, Arena* arena);
  // A new array in its own arena block.
  static PointerArray* New(Arena* arena);
  static void** ElementAt(PointerArray* array, uint32_t index);
  // The slot `index` after making room for it. Storage is reallocated only when the capacity
  // does not hold the index; order and the slot returned are as a reallocation would leave them.
  static void** Grow(PointerArray* array, uint32_t index);
  static void Append(PointerArray* array, void* pointer) {
    if (array->count < array->capacity) {
      array->storage[array->count++] = pointer;
    } else {
      *Grow(array, array->count) = pointer;
    }
  }
  static void** InsertEmpty(PointerArray* array, uint32_t position);
  static void RemoveAt(PointerArray* array, uint32_t index);
};

// A chain of records with previous and next words, between two sentinels.
template <typename T>
void InsertBefore(T* x, T* anchor) {
  x->previous = anchor->previous;
  if (x->previous != nullptr) x->previous->next = x;
  x->next = anchor;
  anchor->previous = x;
}
template <typename T>
void InsertAfter(T* x, T* anchor) {
  x->next = anchor->next;
  if (x->next != nullptr) x->next->previous = x;
  x->previous = anchor;
  anchor->next = x;
}
// Joins the neighbours; x keeps its own links. Real records always lie between two sentinels.
template <typename T>
void Unlink(T* x) {
  x->next->previous = x->previous;
  x->previous->next = x->next;
}

// An element of an attachment list: an arena object whose next-element word comes first.
struct Attachment {
  Attachment* next = nullptr;
};
struct AttachmentList {
  class ShaderCompiler* compiler = nullptr;
  Attachment* first = nullptr;
};
// Gives every element's block back to its arena.
void FreeAttachments(AttachmentList* list);

// Beside every element the set keeps a tag, the top byte of its hash, slot for slot, so a lookup
// calls compare only on elements whose tag is the key's. Compare must match only elements that
// hash as the key does, which a set that picks buckets by the hash already relies on.
struct PointerHashSet {
  uint32_t bucketCount = 1;  // a power of two
  uint32_t insertionCount = 0;
  PointerArray** buckets = nullptr;
  // 0 when `element` matches `key`.
  int (*compare)(void* data, const void* element, const void* key) = nullptr;
  uint32_t (*hash)(void* data, const void* key) = nullptr;
  void* hookData = nullptr;
  Arena* arena = nullptr;
  // Per bucket, the tags of its elements in the bucket's order, with the bucket's capacity.
  uint8_t** tags = nullptr;

  // A set of `bucketCount` (rounded up to a power of two) empty buckets.
  static PointerHashSet* New(Arena* arena, uint32_t bucketCount,
                             int (*compare)(void*, const void*, const void*),
                             uint32_t (*hash)(void*, const void*), void* hookData);
  static void* Find(const PointerHashSet* set, const void* key);
  static void Insert(PointerHashSet* set, void* element);
  static void Remove(PointerHashSet* set, const void* key);
  static void Rehash(PointerHashSet* set);
};

}  // namespace game::auxlib
