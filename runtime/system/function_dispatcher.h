// runtime/system: calls into game code by console address, for runtime services that call back
// into the game from their own threads (the audio engine's voice callbacks and effects).
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>

namespace loom::cpu {
class FunctionTable;
}
namespace loom::memory {
class Memory;
}

namespace loom::system {

class FunctionDispatcher {
 public:
  static constexpr size_t kMaxArguments = 8;  // r3 to r10

  FunctionDispatcher(const cpu::FunctionTable& table, const memory::Memory& memory)
      : table_(table), memory_(memory) {}

  // Runs the game function registered at `address` with the arguments in r3, r4, ... and returns
  // its r3. Nothing when no function is registered there (the table logs it) or when more than
  // kMaxArguments arguments are given.
  std::optional<uint64_t> Call(uint32_t address, std::initializer_list<uint64_t> arguments) const;

 private:
  const cpu::FunctionTable& table_;
  const memory::Memory& memory_;
};

}  // namespace loom::system
