/*
 * Drives the arena, the block pool, the list built on that pool, the pointer array and the hash
 * set through small cases, reading their fields after each step. Arena, array and set bodies run
 * inside a compile, because an allocation that fails there ends the compile with an error code,
 * which the test then compares. The pool and list cases need no compile: they take host callbacks
 * directly and check bad arguments through the numbers that Reports collects. The set is tested
 * twice, first on hand-traced buckets, then against a plain model that repeats its ordering rules.
 */
#include "game/auxlib/containers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "game/auxlib/arena.h"
#include "game/auxlib/host_chunks.h"
#include "tests/game/auxlib/fixture.h"

namespace game::auxlib {
namespace {

using testing::CompilerTest;
using testing::Reports;
using testing::SyntheticTables;

class ArenaTest : public CompilerTest {
 protected:
  Arena& arena() { return compiler_.arena; }
  // A chunk starts with two words: the link to the previous chunk, then the whole size with the
  // header counted in. For a 20000-byte request the second word holds 20000 + kChunkHeader, so the
  // subtraction gives back 20000.
  size_t UsableOf(const uint8_t* chunk) {
    return reinterpret_cast<const size_t*>(chunk)[1] - Arena::kChunkHeader;
  }
};

TEST_F(ArenaTest, RoundsToEightAndAddsChunksOfAtLeastTheMinimum) {
  ASSERT_EQ(Compile([&] {
              uint8_t* first = static_cast<uint8_t*>(Arena::Alloc(&arena(), 5));
              EXPECT_EQ(arena().cursor, first + 8);
              // A request for zero bytes returns the cursor without moving it, yet it still
              // becomes lastBlock.
              uint8_t* zero = static_cast<uint8_t*>(Arena::Alloc(&arena(), 0));
              EXPECT_EQ(zero, arena().cursor);
              EXPECT_EQ(arena().lastBlock, zero);
              // Moving the cursor to the limit makes the next Alloc ask for a new chunk, without
              // having to fill this one first.
              arena().cursor = arena().limit;  // the chunk is full
              Arena::Alloc(&arena(), 20000);
              EXPECT_EQ(UsableOf(arena().chunkList), 20000u);
              arena().cursor = arena().limit;
              // Saved before the next Alloc, because the new chunk becomes the head of chunkList
              // and keeps the old head in its first word.
              uint8_t* const previous = arena().chunkList;
              Arena::Alloc(&arena(), 100);
              EXPECT_EQ(UsableOf(arena().chunkList), Arena::kMinimumChunk);
              EXPECT_EQ(*reinterpret_cast<uint8_t**>(arena().chunkList), previous);
            }),
            kCompileOk);
}

// Without tracking, Release changes nothing. With it, releasing the last block moves the cursor
// back, so the next request of 24 bytes gets the same address and is counted as reuse.
TEST_F(ArenaTest, TrackingRewindsTheLastBlockAndCountsReuse) {
  ASSERT_EQ(Compile([&] {
              Arena& a = arena();
              void* untracked = Arena::Alloc(&a, 16);
              uint8_t* const cursor = a.cursor;
              Arena::Release(&a, untracked);
              EXPECT_EQ(a.cursor, cursor);
              a.tracking = true;
              auto* block = static_cast<uint8_t*>(Arena::Alloc(&a, 24));
              // Dirties one byte, so the later check for 0 shows that a reused block is cleared
              // before it is handed out again.
              block[3] = 0x55;
              Arena::Release(&a, block);
              Arena::Release(&a, block);  // a second time gives back nothing and still counts
              EXPECT_EQ(a.releaseCount, 2u);
              EXPECT_EQ(a.releasedBytes, 24u);
              EXPECT_EQ(Arena::Alloc(&a, 24), block);
              EXPECT_EQ(block[3], 0);
              EXPECT_EQ(a.reuseCount, 1u);
              EXPECT_EQ(a.reusedBytes, 24u);
            }),
            kCompileOk);
}

// Only the newest block can be given back: releasing an older one would rewind the cursor over
// the blocks handed out after it.
TEST_F(ArenaTest, ABlockOlderThanTheLastIsNotGivenBack) {
  ASSERT_EQ(Compile([&] {
              Arena& a = arena();
              a.tracking = true;
              auto* older = static_cast<uint8_t*>(Arena::Alloc(&a, 16));
              auto* newer = static_cast<uint8_t*>(Arena::Alloc(&a, 16));
              newer[0] = 0x66;
              // Taken after both blocks, so an equal cursor after the release means that nothing
              // was rewound: neither the 16 bytes of the older block nor those of the newer one.
              uint8_t* const cursor = a.cursor;
              Arena::Release(&a, older);
              EXPECT_EQ(a.cursor, cursor);
              EXPECT_EQ(newer[0], 0x66) << "the newer block keeps its bytes";
              EXPECT_EQ(a.releaseCount, 0u);
              EXPECT_EQ(a.releasedBytes, 0u);
              EXPECT_NE(Arena::Alloc(&a, 16), older);
            }),
            kCompileOk);
}

// The host has room for one minimum chunk and its header. The first Alloc takes it, and the second
// needs another chunk and is refused. Alloc then leaves the body instead of returning null, so
// code inside a compile has no null to test for.
TEST(Arena, AFailedChunkIsACompileErrorAndHandsOutNothing) {
  const Tables tables = SyntheticTables();
  HostChunks chunks(Arena::kMinimumChunk + Arena::kChunkHeader);
  ShaderCompiler compiler(tables, chunks.hook());
  // A marker that no allocation can return. If it is still here after Run, the assignment from the
  // second Alloc never took place.
  void* second = &compiler;
  EXPECT_EQ(compiler.Run([&] {
    Arena::Alloc(&compiler.arena, 64);
    compiler.arena.cursor = compiler.arena.limit;
    second = Arena::Alloc(&compiler.arena, 64);
  }),
            kOutOfMemory);
  EXPECT_EQ(compiler.errorWord, kOutOfMemory);
  EXPECT_EQ(second, &compiler);
  EXPECT_EQ(chunks.count(), 1u);
}

// The element size of 12 is rounded up to 16, and the first element lies 16 bytes into the block.
// Three elements therefore sit at 16, 32 and 48, and the fourth comes from a second pool linked
// through nextPool, again at offset 16.
TEST(BlockPool, HandsOutElementsInOrderThenGrowsTheChain) {
  const Tables tables = SyntheticTables();
  Reports reports;
  HostChunks chunks;
  BlockPool* pool = BlockPool::Create(3, 12, &HostChunks::Allocate, &HostChunks::Release, &chunks);
  ASSERT_NE(pool, nullptr);
  EXPECT_EQ(pool->elementSize, 16u);
  std::vector<uint8_t*> got;
  for (int k = 0; k < 4; ++k) got.push_back(static_cast<uint8_t*>(BlockPool::Alloc(tables, pool)));
  EXPECT_EQ(got[0], pool->block + 16);
  EXPECT_EQ(got[1], pool->block + 32);
  EXPECT_EQ(got[2], pool->block + 48);
  ASSERT_NE(pool->nextPool, nullptr);
  EXPECT_EQ(got[3], pool->nextPool->block + 16);
  EXPECT_TRUE(reports.Lines().empty());

  // A single call on a null pool makes both reports, in this order, and still returns null.
  EXPECT_EQ(BlockPool::Alloc(tables, nullptr), nullptr);
  EXPECT_EQ(reports.Lines(), (std::vector<int>{178, 186}));
}

TEST(BlockPool, RefusesWhatWouldNeverWorkAndGivesTheHeaderBack) {
  HostChunks chunks;
  const auto create = [&](uint32_t n, uint32_t size) {
    return BlockPool::Create(n, size, &HostChunks::Allocate, &HostChunks::Release, &chunks);
  };
  EXPECT_EQ(create(0, 16), nullptr);
  EXPECT_EQ(create(4, 0), nullptr);
  // The product of these two numbers is close to 2^64, far beyond what 32 bits can hold, so a size
  // computed in 32 bits would wrap to a small one and appear to fit.
  EXPECT_EQ(create(0xFFFFFFFFu, 0xFFFFFFF0u), nullptr);
  // Create makes two requests, first the header and then the block. This host grants the first and
  // refuses the second, which is the one path where Create must hand the header back itself; the
  // counters show one header given and one released.
  struct Failing {
    int headers = 0;
    int released = 0;
  } failing;
  BlockPool* pool = BlockPool::Create(
      4, 16,
      [](void* d, size_t size) -> void* {
        auto* f = static_cast<Failing*>(d);
        // Static, so the storage outlives the callback. Nothing has to free it, which is why the
        // release callback can simply count.
        alignas(8) static uint8_t header[sizeof(BlockPool)];
        if (size == sizeof(BlockPool)) {
          ++f->headers;
          return header;
        }
        return nullptr;
      },
      [](void* d, void*) { ++static_cast<Failing*>(d)->released; }, &failing);
  EXPECT_EQ(pool, nullptr);
  EXPECT_EQ(failing.headers, 1);
  EXPECT_EQ(failing.released, 1);
}

// Push links each item directly after the sentinel, so sentinel.next is the newest item and, the
// ring being closed, sentinel.previous is the oldest.
TEST(PoolList, NewestFirstAndNullsReportAndReturn) {
  const Tables tables = SyntheticTables();
  Reports reports;
  HostChunks chunks;
  BlockPool* pool =
      BlockPool::Create(2, sizeof(ListLink), &HostChunks::Allocate, &HostChunks::Release, &chunks);
  ListLink sentinel;
  // An empty list is a sentinel linked to itself. Left with null links, the first insertion would
  // find a null next and be reported, as happens with the dangling link below.
  sentinel.next = sentinel.previous = &sentinel;
  PoolList list{pool, &sentinel, 0};
  int a = 1, b = 2;
  PoolList::Push(tables, &list, &a);
  PoolList::Push(tables, &list, &b);
  EXPECT_EQ(sentinel.next->item, &b);
  EXPECT_EQ(sentinel.previous->item, &a);
  EXPECT_EQ(list.count, 2u);
  EXPECT_TRUE(reports.Lines().empty());

  EXPECT_EQ(PoolList::Push(tables, nullptr, &a), nullptr);
  PoolList::AddLink(tables, &list, nullptr);
  ListLink loose;
  ListLink::InsertAfter(tables, nullptr, &loose);
  ListLink dangling;  // its next is null
  ListLink::InsertAfter(tables, &dangling, &loose);
  ListLink::InsertAfter(tables, &sentinel, nullptr);  // silently nothing
  // A list without a sentinel passes its null on to InsertAfter, so it draws 163, the same number
  // as a direct call with a null position.
  PoolList headless{pool, nullptr, 0};
  PoolList::AddLink(tables, &headless, &loose);
  EXPECT_EQ(reports.Lines(), (std::vector<int>{3144, 3106, 163, 164, 163}));
  // The calls that were refused did not touch the count.
  EXPECT_EQ(list.count, 2u);
}

class PointerArrayTest : public CompilerTest {};

TEST_F(PointerArrayTest, GrowsInsertsAndRemovesKeepingOrder) {
  ASSERT_EQ(Compile([&] {
              PointerArray* array = PointerArray::New(&compiler_.arena);
              EXPECT_EQ(array->capacity, 2u);
              int a, b, c;
              PointerArray::Append(array, &a);
              EXPECT_EQ(array->count, 1u);
              // Asking for an element past the end makes the array reach it: index 5 needs a count
              // of 6, and the capacity goes from 2 to 8. The element stored earlier stays at index
              // 0.
              void** slot = PointerArray::ElementAt(array, 5);
              EXPECT_EQ(array->capacity, 8u);
              EXPECT_EQ(array->count, 6u);
              EXPECT_EQ(array->storage[0], &a);
              EXPECT_EQ(slot, array->storage + 5);

              PointerArray* two = PointerArray::New(&compiler_.arena);
              PointerArray::Append(two, &a);
              PointerArray::Append(two, &b);
              // The array is full at 2, so this insertion has to grow it as well as shift a and b
              // up by one. The new slot holds null until the caller fills it.
              EXPECT_EQ(PointerArray::InsertEmpty(two, 0), two->storage);
              EXPECT_EQ(std::vector<void*>(two->storage, two->storage + 3),
                        (std::vector<void*>{nullptr, &a, &b}));
              PointerArray::RemoveAt(two, 0);
              PointerArray::Append(two, &c);
              // An index equal to the count is out of range and removes nothing. The array goes
              // from a, b, c straight to b, c through the next call.
              PointerArray::RemoveAt(two, two->count);
              PointerArray::RemoveAt(two, 0);
              EXPECT_EQ(std::vector<void*>(two->storage, two->storage + two->count),
                        (std::vector<void*>{&b, &c}));
              // Inserting beyond the end extends the array as ElementAt does: with 2 elements,
              // index 4 gives a count of 5, and the returned slot is null.
              void** far = PointerArray::InsertEmpty(two, 4);
              EXPECT_EQ(two->count, 5u);
              EXPECT_EQ(*far, nullptr);
              EXPECT_EQ(two->storage[0], &b);
            }),
            kCompileOk);
}

// A set whose hash is the element's own number, counting compares.
struct Counting {
  int compares = 0;
};
// Hash and compare look at key alone, so two items with equal keys are the same to the set. The
// cases tell such twins apart by address.
struct Item {
  uint32_t key;
  int tag;
};

class HashSetTest : public CompilerTest {
 protected:
  // The hash is the key itself, so an item's bucket is its key masked by the bucket count less
  // one, and cases can choose buckets by hand. The callbacks capture nothing and get the counter
  // through their first argument; counting_ belongs to the fixture and so outlives the set's use.
  // Compare returns 0 for equal.
  PointerHashSet* NewSet(uint32_t buckets) {
    return PointerHashSet::New(
        &compiler_.arena, buckets,
        [](void* d, const void* element, const void* key) {
          ++static_cast<Counting*>(d)->compares;
          return static_cast<const Item*>(element)->key == static_cast<const Item*>(key)->key ? 0
                                                                                              : 1;
        },
        [](void*, const void* key) { return static_cast<const Item*>(key)->key; }, &counting_);
  }
  Counting counting_;
};

TEST_F(HashSetTest, NewestFirstRehashReversesAndEmptyBucketsCallNoCompare) {
  ASSERT_EQ(Compile([&] {
              PointerHashSet* set = NewSet(1);
              Item a{2, 1}, b{4, 2}, c{6, 3}, twin{4, 4};
              PointerHashSet::Insert(set, &a);
              EXPECT_EQ(set->bucketCount, 1u);
              PointerHashSet::Insert(set, &b);  // bucket 0 holds b, a: 2 > 1, rehash to 2
              EXPECT_EQ(set->bucketCount, 2u);
              ASSERT_NE(set->buckets[0], nullptr);
              ASSERT_NE(set->buckets[1], nullptr);  // made even though it stays empty
              EXPECT_EQ(set->buckets[1]->count, 0u);
              EXPECT_EQ(std::vector<void*>(set->buckets[0]->storage, set->buckets[0]->storage + 2),
                        (std::vector<void*>{&a, &b}));  // the reverse of b, a
              EXPECT_EQ(set->insertionCount, 2u);

              counting_.compares = 0;
              // Key 3 falls in bucket 1, which exists but is empty, so the lookup ends without one
              // compare.
              Item odd{3, 0};
              EXPECT_EQ(PointerHashSet::Find(set, &odd), nullptr);
              EXPECT_EQ(counting_.compares, 0);

              // Bucket 0 becomes c, a, b; three elements exceed two buckets, so the set grows to
              // four. Reversed and split, b (key 4) goes to bucket 0, and a and c (2 and 6) to
              // bucket 2. The twin then lands in front of b.
              PointerHashSet::Insert(set, &c);
              PointerHashSet::Insert(set, &twin);
              EXPECT_EQ(PointerHashSet::Find(set, &b), &twin);  // the one inserted last
              // Remove takes the first element with an equal key, not the one whose address is
              // passed. The first call therefore drops the twin, and only the second drops b.
              PointerHashSet::Remove(set, &b);
              EXPECT_EQ(PointerHashSet::Find(set, &b), &b);
              PointerHashSet::Remove(set, &b);
              EXPECT_EQ(PointerHashSet::Find(set, &b), nullptr);
              EXPECT_EQ(PointerHashSet::Find(set, &c), &c);
            }),
            kCompileOk);
}

// The set against a plain model of its buckets, over inserts, lookups and removals whose keys
// share buckets and the top byte of their hashes, with twins among them and rehashes up to 64
// buckets: every bucket keeps the model's order and every lookup finds the model's element.
TEST_F(HashSetTest, LookupsAndOrdersFollowAPlainModelWhenHashesShareTheirTopByte) {
  ASSERT_EQ(Compile([&] {
              PointerHashSet* set = NewSet(2);
              std::vector<std::vector<void*>> model(2);
              const auto bucketOf = [](const void* e, size_t buckets) {
                return static_cast<const Item*>(e)->key & (buckets - 1);
              };
              const auto keyOf = [](const void* e) { return static_cast<const Item*>(e)->key; };
              const auto modelFind = [&](uint32_t key) -> void* {
                for (void* e : model[key & (model.size() - 1)]) {
                  if (keyOf(e) == key) return e;
                }
                return nullptr;
              };
              std::vector<Item> items(600);
              for (uint32_t k = 0; k < items.size(); ++k) {
                // Keys 0x01000000 + 16 j: one top byte, few low bits; every fifth a twin.
                const uint32_t j = k % 5 == 4 ? k - 1 : k;
                // Item 9 copies j = 8 and gets 0x01000000 + 128 + 2. Keys also recur every 150
                // items, since 150 is a multiple of 3, so twins arrive far apart as well as side
                // by side.
                items[k] = {0x01000000u + 16u * (j % 150u) + (j % 3u), static_cast<int>(k)};
              }
              for (uint32_t k = 0; k < items.size(); ++k) {
                PointerHashSet::Insert(set, &items[k]);
                std::vector<void*>& bucket = model[bucketOf(&items[k], model.size())];
                bucket.insert(bucket.begin(), &items[k]);
                // The set grows when one bucket holds more elements than there are buckets.
                // Walking each old bucket from its back and appending reverses the order, as the
                // set does. The reference named bucket is dead once the model is replaced, so the
                // removal below looks its bucket up anew.
                if (bucket.size() > model.size()) {
                  std::vector<std::vector<void*>> doubled(2 * model.size());
                  for (size_t i = 0; i < model.size(); ++i) {
                    for (auto e = model[i].rbegin(); e != model[i].rend(); ++e) {
                      doubled[bucketOf(*e, doubled.size())].push_back(*e);
                    }
                  }
                  model = std::move(doubled);
                }
                if (k % 7 == 6) {
                  const uint32_t key = items[k / 2].key;
                  PointerHashSet::Remove(set, &items[k / 2]);
                  std::vector<void*>& from = model[key & (model.size() - 1)];
                  // Removes the first element with the key, which may be a twin of items[k / 2].
                  // If an earlier removal left none, neither the model nor the set changes.
                  const auto at = std::find_if(from.begin(), from.end(),
                                               [&](void* e) { return keyOf(e) == key; });
                  if (at != from.end()) from.erase(at);
                }
              }
              // Must stop the test on a mismatch, since the loop below uses the model's size to
              // index the set's buckets.
              ASSERT_EQ(set->bucketCount, model.size());
              EXPECT_GE(model.size(), 64u);
              for (size_t i = 0; i < model.size(); ++i) {
                // A bucket may still be null or may be an array with no elements; both count as
                // empty in the model.
                const PointerArray* bucket = set->buckets[i];
                const std::vector<void*> held =
                    bucket == nullptr
                        ? std::vector<void*>{}
                        : std::vector<void*>(bucket->storage, bucket->storage + bucket->count);
                EXPECT_EQ(held, model[i]) << "bucket " << i;
              }
              for (const Item& item : items) {
                // Three probes for each item: its key, a key with other low bits, and one with the
                // same low bits but top byte 0x03. The last shares the bucket with stored keys yet
                // is itself never stored, so a lookup must not stop at the bucket or the low bits.
                for (uint32_t key : {item.key, item.key + 1u, item.key ^ 0x02000000u}) {
                  Item probe{key, -1};
                  EXPECT_EQ(PointerHashSet::Find(set, &probe), modelFind(key)) << key;
                }
              }
            }),
            kCompileOk);
}

}  // namespace
}  // namespace game::auxlib
