#include "game/auxlib/containers.h"

#include <cstring>

#include "game/auxlib/compile_error.h"

namespace game::auxlib {
namespace {

void** NewStorage(Arena* arena, uint32_t capacity) {
  return static_cast<void**>(Arena::Alloc(arena, capacity * sizeof(void*)));
}

uint32_t BucketOf(const PointerHashSet* set, const void* key, uint32_t bucketCount) {
  return set->hash(set->hookData, key) & (bucketCount - 1);
}

}  // namespace

void PointerArray::Create(PointerArray* array, Arena* arena) {
  array->capacity = 2;
  array->count = 0;
  array->arena = arena;
  array->storage = NewStorage(arena, 2);
}

PointerArray* PointerArray::New(Arena* arena) {
  PointerArray* array = NewOnArena<PointerArray>(arena);
  Create(array, arena);
  return array;
}

void** PointerArray::ElementAt(PointerArray* array, uint32_t index) {
  if (index < array->count) return array->storage + index;
  return Grow(array, index);
}

void** PointerArray::Grow(PointerArray* array, uint32_t index) {
  // Past this the doubling would overflow: no compiler object holds that many pointers.
  constexpr uint32_t kLargestIndex = 1u << 28;
  if (index >= kLargestIndex) {
    const ArenaOwner* owner = array->arena->owner;
    RaiseCompileError(owner != nullptr ? owner->compiler : nullptr, kOutOfMemory);
  }
  const uint32_t used = array->count;
  if (index + 1 > array->count) array->count = index + 1;
  if (array->capacity <= index) {
    const uint32_t kept = used < array->capacity ? used : array->capacity;
    while (array->capacity <= index) array->capacity *= 2;
    void** storage = NewStorage(array->arena, array->capacity);
    if (kept != 0) std::memcpy(storage, array->storage, kept * sizeof(void*));
    void** old = array->storage;
    array->storage = storage;
    Arena::Release(array->arena, old);
  }
  return array->storage + index;
}

void** PointerArray::InsertEmpty(PointerArray* array, uint32_t position) {
  if (position > array->count) array->count = position;
  array->count += 1;
  if (array->capacity < array->count) Grow(array, array->count - 1);
  void** slots = array->storage;
  if (array->count >= 2 && position + 1 < array->count) {
    std::memmove(slots + position + 1, slots + position,
                 (array->count - 1 - position) * sizeof(void*));
  }
  slots[position] = nullptr;
  return slots + position;
}

void PointerArray::RemoveAt(PointerArray* array, uint32_t index) {
  if (index >= array->count) return;
  array->count -= 1;
  std::memmove(array->storage + index, array->storage + index + 1,
               (array->count - index) * sizeof(void*));
}

void FreeAttachments(AttachmentList* list) {
  while (list->first != nullptr) {
    Attachment* element = list->first;
    list->first = element->next;
    ReleaseToArena(element);
  }
}

PointerHashSet* PointerHashSet::New(Arena* arena, uint32_t bucketCount,
                                    int (*compare)(void*, const void*, const void*),
                                    uint32_t (*hash)(void*, const void*), void* hookData) {
  uint32_t count = 1;
  while (count < bucketCount) count *= 2;
  PointerHashSet* set = NewOnArena<PointerHashSet>(arena);
  set->bucketCount = count;
  set->compare = compare;
  set->hash = hash;
  set->hookData = hookData;
  set->arena = arena;
  set->buckets = static_cast<PointerArray**>(Arena::Alloc(arena, count * sizeof(void*)));
  std::memset(set->buckets, 0, count * sizeof(void*));
  return set;
}

void* PointerHashSet::Find(const PointerHashSet* set, const void* key) {
  const PointerArray* bucket = set->buckets[BucketOf(set, key, set->bucketCount)];
  if (bucket == nullptr) return nullptr;
  for (uint32_t i = 0; i < bucket->count; ++i) {
    if (set->compare(set->hookData, bucket->storage[i], key) == 0) return bucket->storage[i];
  }
  return nullptr;
}

void PointerHashSet::Insert(PointerHashSet* set, void* element) {
  PointerArray*& bucket = set->buckets[BucketOf(set, element, set->bucketCount)];
  if (bucket == nullptr) bucket = PointerArray::New(set->arena);
  *PointerArray::InsertEmpty(bucket, 0) = element;
  if (bucket->count > set->bucketCount) Rehash(set);
  set->insertionCount += 1;
}

void PointerHashSet::Remove(PointerHashSet* set, const void* key) {
  PointerArray* bucket = set->buckets[BucketOf(set, key, set->bucketCount)];
  if (bucket == nullptr) return;
  for (uint32_t i = 0; i < bucket->count; ++i) {
    if (set->compare(set->hookData, bucket->storage[i], key) == 0) {
      PointerArray::RemoveAt(bucket, i);
      return;
    }
  }
}

void PointerHashSet::Rehash(PointerHashSet* set) {
  const uint32_t n = set->bucketCount;
  const uint32_t doubled = 2 * n;
  auto** table = static_cast<PointerArray**>(Arena::Alloc(set->arena, doubled * sizeof(void*)));
  std::memset(table, 0, doubled * sizeof(void*));
  for (uint32_t i = 0; i < n; ++i) {
    const PointerArray* old = set->buckets[i];
    if (old == nullptr) continue;
    table[i] = PointerArray::New(set->arena);
    table[i + n] = PointerArray::New(set->arena);
    for (uint32_t k = old->count; k-- > 0;) {
      void* element = old->storage[k];
      PointerArray::Append(BucketOf(set, element, doubled) == i ? table[i] : table[i + n], element);
    }
  }
  set->bucketCount = doubled;
  set->buckets = table;
}

}  // namespace game::auxlib
