/*
 * Grows pointer arrays out of an arena and builds a hash set on top of them. Each bucket in use is
 * a pointer array with a parallel run of tag bytes, and the two must keep the same order and
 * capacity, so whatever shifts or grows one does the same to the other. Lookup and removal go from
 * the hash to a bucket, scan its tags and call compare only where a tag matches. Insertion goes to
 * the front of a bucket and may double the table.
 */
#include "game/auxlib/containers.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "game/auxlib/compile_error.h"

namespace game::auxlib {
namespace {

void** NewStorage(Arena* arena, uint32_t capacity) {
  return static_cast<void**>(Arena::Alloc(arena, capacity * sizeof(void*)));
}

uint8_t** NewTagTable(Arena* arena, uint32_t bucketCount) {
  auto** table = static_cast<uint8_t**>(Arena::Alloc(arena, bucketCount * sizeof(uint8_t*)));
  std::memset(table, 0, bucketCount * sizeof(uint8_t*));
  return table;
}

uint8_t* NewTags(Arena* arena, uint32_t capacity) {
  return static_cast<uint8_t*>(Arena::Alloc(arena, capacity));
}

// The bucket selection takes the low bits; the tag the high ones, which stay apart from them
// until a set has 2^24 buckets.
uint8_t TagOf(uint32_t hash) { return static_cast<uint8_t>(hash >> 24); }

// The first slot from `from` below `count` whose tag is `tag`; `count` when none is.
uint32_t FirstTag(const uint8_t* tags, uint32_t from, uint32_t count, uint8_t tag) {
  uint32_t i = from;
#if defined(__SSE2__)
  const __m128i wanted = _mm_set1_epi8(static_cast<char>(tag));
  // Sixteen tags are read at once only while all sixteen lie below count, as a bucket's tags may
  // be just two bytes long. With 20 tags, slots 0 to 15 go through here and 16 to 19 through the
  // loop below.
  for (; i + 16 <= count; i += 16) {
    const __m128i sixteen = _mm_loadu_si128(reinterpret_cast<const __m128i*>(tags + i));
    const auto hits = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(sixteen, wanted)));
    // Bit k of hits stands for slot i + k, so the lowest set bit is the first match. The zero test
    // comes first because counting the trailing zeros of 0 is undefined.
    if (hits != 0) return i + static_cast<uint32_t>(__builtin_ctz(hits));
  }
#endif
  while (i < count && tags[i] != tag) ++i;
  return i;
}

// Appends to a bucket with its tag, the tags growing with the storage.
void AppendTagged(Arena* arena, PointerArray* bucket, uint8_t** tags, void* element, uint8_t tag) {
  // Taken before Append raises the count: it is both the number of tags to carry over and the slot
  // the new element lands in.
  const uint32_t kept = bucket->count;
  if (kept == bucket->capacity) {
    uint8_t* grown = NewTags(arena, 2 * bucket->capacity);
    std::memcpy(grown, *tags, kept);
    *tags = grown;
  }
  PointerArray::Append(bucket, element);
  (*tags)[kept] = tag;
}

// The slot of the first element of `bucket` that matches `key`; the bucket's count when none
// does.
uint32_t FindSlot(const PointerHashSet* set, const PointerArray* bucket, const uint8_t* tags,
                  uint8_t tag, const void* key) {
  const uint32_t count = bucket->count;
  for (uint32_t i = FirstTag(tags, 0, count, tag); i < count;
       i = FirstTag(tags, i + 1, count, tag)) {
    if (set->compare(set->hookData, bucket->storage[i], key) == 0) return i;
  }
  return count;
}

}  // namespace

void PointerArray::Create(PointerArray* array, Arena* arena) {
  // Grow finds a larger capacity by doubling, which would never end from 0.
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

// An index at or past the count extends the array to index + 1 elements; slots skipped on the way
// are not written here.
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
    // InsertEmpty raises the count before calling, so used can exceed what the old storage holds.
    // A full array of 2 arrives with count 3 and index 2: two pointers are copied and the capacity
    // becomes 4.
    const uint32_t kept = used < array->capacity ? used : array->capacity;
    while (array->capacity <= index) array->capacity *= 2;
    void** storage = NewStorage(array->arena, array->capacity);
    if (kept != 0) std::memcpy(storage, array->storage, kept * sizeof(void*));
    void** old = array->storage;
    array->storage = storage;
    // Given up last, since the copy reads from it; slot pointers handed out earlier are stale from
    // here on.
    Arena::Release(array->arena, old);
  }
  return array->storage + index;
}

void** PointerArray::InsertEmpty(PointerArray* array, uint32_t position) {
  // A position past the end stretches the count to it first: with 2 elements, position 5 gives a
  // count of 6.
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
  // With the count lowered first, count - index is the number of elements behind the removed one:
  // index 1 of 5 moves 3.
  array->count -= 1;
  std::memmove(array->storage + index, array->storage + index + 1,
               (array->count - index) * sizeof(void*));
}

void FreeAttachments(AttachmentList* list) {
  while (list->first != nullptr) {
    Attachment* element = list->first;
    // The link is read before the block that holds it is released.
    list->first = element->next;
    ReleaseToArena(element);
  }
}

PointerHashSet* PointerHashSet::New(Arena* arena, uint32_t bucketCount,
                                    int (*compare)(void*, const void*, const void*),
                                    uint32_t (*hash)(void*, const void*), void* hookData) {
  // A power of two lets a mask pick the bucket: 5 becomes 8, while 0 and 1 both give 1.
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
  set->tags = NewTagTable(arena, count);
  return set;
}

void* PointerHashSet::Find(const PointerHashSet* set, const void* key) {
  const uint32_t hash = set->hash(set->hookData, key);
  const uint32_t b = hash & (set->bucketCount - 1);
  const PointerArray* bucket = set->buckets[b];
  if (bucket == nullptr) return nullptr;
  const uint32_t slot = FindSlot(set, bucket, set->tags[b], TagOf(hash), key);
  return slot < bucket->count ? bucket->storage[slot] : nullptr;
}

void PointerHashSet::Insert(PointerHashSet* set, void* element) {
  // The element is hashed as if it were a key, so the hash hook must accept both. No equal element
  // is looked for, so duplicates are kept.
  const uint32_t hash = set->hash(set->hookData, element);
  const uint32_t b = hash & (set->bucketCount - 1);
  // References into the current tables, so the assignments below update the set itself. Rehash
  // replaces those tables, so neither may be used after it.
  PointerArray*& bucket = set->buckets[b];
  uint8_t*& tags = set->tags[b];
  if (bucket == nullptr) {
    bucket = PointerArray::New(set->arena);
    tags = NewTags(set->arena, bucket->capacity);
  }
  const uint32_t kept = bucket->count;
  // A full bucket doubles its storage on this insert and its tags follow; they are taken first,
  // so a failed allocation leaves the bucket as it was.
  if (kept == bucket->capacity) {
    uint8_t* grown = NewTags(set->arena, 2 * bucket->capacity);
    std::memcpy(grown, tags, kept);
    tags = grown;
  }
  *PointerArray::InsertEmpty(bucket, 0) = element;
  std::memmove(tags + 1, tags, kept);
  tags[0] = TagOf(hash);
  // One crowded bucket is enough: with 4 buckets, the fifth element in one of them doubles the
  // table.
  if (bucket->count > set->bucketCount) Rehash(set);
  set->insertionCount += 1;
}

void PointerHashSet::Remove(PointerHashSet* set, const void* key) {
  const uint32_t hash = set->hash(set->hookData, key);
  const uint32_t b = hash & (set->bucketCount - 1);
  PointerArray* bucket = set->buckets[b];
  if (bucket == nullptr) return;
  uint8_t* tags = set->tags[b];
  const uint32_t slot = FindSlot(set, bucket, tags, TagOf(hash), key);
  if (slot == bucket->count) return;
  PointerArray::RemoveAt(bucket, slot);
  // RemoveAt has already lowered the count, so this moves exactly the tags behind the removed one.
  std::memmove(tags + slot, tags + slot + 1, bucket->count - slot);
}

// The doubled mask takes in one more hash bit, so an element of bucket i goes to i or i + n: with
// n = 4, hash 6 moves from bucket 2 to 6 and hash 2 stays.
void PointerHashSet::Rehash(PointerHashSet* set) {
  const uint32_t n = set->bucketCount;
  const uint32_t doubled = 2 * n;
  auto** table = static_cast<PointerArray**>(Arena::Alloc(set->arena, doubled * sizeof(void*)));
  std::memset(table, 0, doubled * sizeof(void*));
  uint8_t** tagTable = NewTagTable(set->arena, doubled);
  for (uint32_t i = 0; i < n; ++i) {
    const PointerArray* old = set->buckets[i];
    if (old == nullptr) continue;
    const uint8_t* oldTags = set->tags[i];
    table[i] = PointerArray::New(set->arena);
    tagTable[i] = NewTags(set->arena, table[i]->capacity);
    table[i + n] = PointerArray::New(set->arena);
    tagTable[i + n] = NewTags(set->arena, table[i + n]->capacity);
    // Appending from the last slot to the first reverses the order, so among equal elements Find
    // may give a different one afterwards.
    for (uint32_t k = old->count; k-- > 0;) {
      void* element = old->storage[k];
      const uint32_t to = (set->hash(set->hookData, element) & (doubled - 1)) == i ? i : i + n;
      AppendTagged(set->arena, table[to], &tagTable[to], element, oldTags[k]);
    }
  }
  // The set switches over only when both new tables are complete, as the loop reads the old ones
  // throughout.
  set->bucketCount = doubled;
  set->buckets = table;
  set->tags = tagTable;
}

}  // namespace game::auxlib
