#include "game/port/served_pages.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "game/module_data.h"
#include "game/module_data/load.h"
#include "game/script/port_hooks.h"
#include "runtime/kernel/kernel_state.h"
#include "runtime/logging/logging.h"
#include "runtime/memory/memory.h"

namespace game {
namespace {

constexpr size_t kPieceSize = 512;
constexpr std::string_view kOptionsKey = "IDS_OPTIONS";
constexpr std::string_view kGraphicsKey = "IDS_PCGRAPH";
static_assert(kOptionsKey.size() == kGraphicsKey.size(),
              "the compiled string constant keeps its length");

// One load's replacement; a load on another thread has its own.
struct UiScriptPatchState {
  std::string_view text;
  size_t position = 0;
  // Bytes of the chunk read so far, which lie before the next piece in the gathered chunk.
  size_t patchedBytes = 0;
};
thread_local UiScriptPatchState t_patch;

// Written and read by the loading thread only.
thread_local bool t_graphicsTitleSwapActive = false;
thread_local uint32_t t_graphicsTitleSwapCount = 0;

const loom::memory::Memory* KernelMemory() {
  const loom::kernel::KernelState* kernel = loom::kernel::KernelState::current();
  return kernel != nullptr ? kernel->memory() : nullptr;
}

bool RangeHolds(const loom::memory::Memory& memory, uint32_t address, uint32_t length,
                uint32_t expected) {
  const std::optional<uint32_t> actual = ImageGuardRegister(memory, address, length);
  return actual && *actual == expected;
}

}  // namespace

uint32_t GuardRegister(std::span<const uint8_t> bytes, uint32_t start) {
  // zlib inverts the register on the way in and out; undoing both gives the bare register.
  uLong crc = start ^ 0xFFFFFFFFu;
  size_t done = 0;
  while (done < bytes.size()) {
    const uInt step = static_cast<uInt>(std::min<size_t>(bytes.size() - done, 1u << 30));
    crc = crc32(crc, bytes.data() + done, step);
    done += step;
  }
  return static_cast<uint32_t>(crc) ^ 0xFFFFFFFFu;
}

std::optional<uint32_t> ImageGuardRegister(const loom::memory::Memory& memory, uint32_t address,
                                           uint32_t length) {
  if (!md::InsideImage(address, length) || memory.ReadableExtent(address) < length) {
    return std::nullopt;
  }
  return GuardRegister({memory.Translate(address), length});
}

bool OptionsGuardHolds(const loom::memory::Memory& memory) {
  const md::ModuleData& data = md::Data();
  for (size_t i = 0; i < data.kOptionsScriptGuardAddresses.size(); ++i) {
    if (!RangeHolds(memory, data.kOptionsScriptGuardAddresses[i],
                    data.kOptionsScriptGuardLengths[i], data.kOptionsScriptGuardRegisters[i])) {
      return false;
    }
  }
  return true;
}

bool FirstPlayGuardHolds(const loom::memory::Memory& memory) {
  const md::ModuleData& data = md::Data();
  return RangeHolds(memory, data.kFirstPlayScriptGuardAddress, data.kFirstPlayScriptGuardLength,
                    data.kFirstPlayScriptGuardRegister);
}

std::optional<std::string> BeginUiScriptIn(const loom::memory::Memory* memory,
                                           std::string_view name) {
  t_patch = UiScriptPatchState{};
  if (name.empty()) {
    t_graphicsTitleSwapActive = false;
    t_graphicsTitleSwapCount = 0;
    return std::nullopt;
  }
  t_graphicsTitleSwapActive = name == kGraphicsScript;
  t_graphicsTitleSwapCount = 0;
  const bool optionsPage =
      name == kHelpAndOptionsScript || name == kKeyboardScript || name == kCalibrationScript;
  if (optionsPage) {
    if (memory == nullptr || !OptionsGuardHolds(*memory)) return std::nullopt;
    t_patch.text = ServedPageText(name);
    // The archive holds the help-and-options screen itself; the two pages it lacks open the
    // entry the module names, so the loader finds one.
    if (name == kHelpAndOptionsScript) return std::nullopt;
    std::string opened;
    if (!md::ReadImageText(*memory, md::Data().kServedPageEntryNameAddress, opened) ||
        opened.empty()) {
      return std::nullopt;
    }
    return opened;
  }
  if (name == kFirstTimePlayScript && memory != nullptr && FirstPlayGuardHolds(*memory)) {
    t_patch.text = ServedPageText(name);
  }
  return std::nullopt;
}

uint32_t GraphicsTitleSwapCount() { return t_graphicsTitleSwapCount; }

std::optional<std::string> BeginUiScript(std::string_view name) {
  return BeginUiScriptIn(KernelMemory(), name);
}

bool ReadPatchedScriptChunk(uint8_t* buffer, size_t* count) {
  if (t_patch.text.empty()) {
    *count = 0;
    return false;
  }
  const size_t n = std::min(kPieceSize, t_patch.text.size() - t_patch.position);
  std::memcpy(buffer, t_patch.text.data() + t_patch.position, n);
  t_patch.position += n;
  *count = n;
  return true;
}

void PatchScriptChunk(uint8_t* buffer, size_t count) {
  if (!t_graphicsTitleSwapActive) return;
  const size_t key = kOptionsKey.size();
  // The gathered chunk keeps the earlier pieces just before this one, so a key that began in
  // the previous piece is finished and replaced here.
  const size_t back = std::min(t_patch.patchedBytes, key - 1);
  uint8_t* const start = buffer - back;
  const size_t total = back + count;
  size_t p = 0;
  while (p + key <= total) {
    if (std::memcmp(start + p, kOptionsKey.data(), key) == 0) {
      std::memcpy(start + p, kGraphicsKey.data(), key);
      ++t_graphicsTitleSwapCount;
      p += key;
    } else {
      ++p;
    }
  }
  t_patch.patchedBytes += count;
}

void EndUiScript() {
  if (t_graphicsTitleSwapActive) {
    LOOM_LOG_INFO("core", "FWK: Graphics page title key replaced {} time(s)",
                  t_graphicsTitleSwapCount);
  }
  t_graphicsTitleSwapActive = false;
  t_patch = UiScriptPatchState{};
}

}  // namespace game
