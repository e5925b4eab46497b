// The command batch: packets in order, and chunks that pass from batch to batch.
#include "runtime/gpu/command_stream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace loom::gpu {
namespace {

// The ops of a batch's packets, in order.
std::vector<Op> OpsOf(const CommandBatch& batch) {
  std::vector<Op> ops;
  batch.ForEach([&](const PacketHeader& header) { ops.push_back(header.op); });
  return ops;
}

// Batches hand their chunks on once they are done with them; whatever an earlier batch left in a
// chunk, each packet of a later one starts from zeros, small or larger than a chunk.
TEST(CommandBatch, PacketsStartFromZerosInChunksOfEarlierBatches) {
  for (const size_t size :
       {size_t{64}, CommandBatch::kChunkSize - 64, CommandBatch::kChunkSize * 3}) {
    for (int round = 0; round < 3; ++round) {
      CommandBatch batch;
      auto* bytes = static_cast<uint8_t*>(batch.Allocate(Op::kUpload, size));
      for (size_t i = sizeof(PacketHeader); i < size; ++i) {
        ASSERT_EQ(bytes[i], 0) << "size " << size << ", round " << round << ", byte " << i;
      }
      std::memset(bytes + sizeof(PacketHeader), 0xA5, size - sizeof(PacketHeader));
    }
  }
}

// A batch moved to the back end keeps its packets; the one it came from is empty and records
// again, and a cleared batch holds nothing.
TEST(CommandBatch, AMovedBatchKeepsItsPacketsAndTheOneLeftRecordsAgain) {
  CommandBatch recording;
  recording.Emplace<PSwap>(Op::kSwap);
  recording.Allocate(Op::kUpload, CommandBatch::kChunkSize + 8);  // a chunk of its own
  recording.Emplace<PDestroy>(Op::kDestroy);
  CommandBatch submitted(std::move(recording));
  EXPECT_EQ(OpsOf(submitted), (std::vector<Op>{Op::kSwap, Op::kUpload, Op::kDestroy}));
  int swaps_and_destroys = 0;
  submitted.ForEachSwapOrDestroy([&](const PacketHeader&) { ++swaps_and_destroys; });
  EXPECT_EQ(swaps_and_destroys, 2);

  EXPECT_TRUE(recording.empty());
  EXPECT_TRUE(OpsOf(recording).empty());
  recording.Emplace<PSwap>(Op::kSwap);
  EXPECT_EQ(OpsOf(recording), std::vector<Op>{Op::kSwap});

  CommandBatch assigned;
  assigned.Emplace<PDestroy>(Op::kDestroy);
  assigned = std::move(recording);
  EXPECT_EQ(OpsOf(assigned), std::vector<Op>{Op::kSwap});
  assigned.Clear();
  EXPECT_TRUE(assigned.empty());
  EXPECT_TRUE(OpsOf(assigned).empty());
}

}  // namespace
}  // namespace loom::gpu
