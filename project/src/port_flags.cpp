/*
 * Defines the port's settings and registers them with the runtime's flag layer. Each value lives
 * in a function-local static; an entry built around a reference to it converts between text and
 * value, and a static registrar takes that entry. Whole numbers go through the parser and
 * formatter here, while text flags use the flag layer's own storage entry. RegisterStartupFlags
 * runs all the registrations, the GPU plugin's flag included.
 */
#include "project/src/port_flags.h"

#include <fmt/format.h>

#include <utility>

#include "runtime/cvar/cvar.h"
#include "runtime/cvar/flag_text.h"
#include "sdk/share/loomwork/gpu_plugin_flag.h"

namespace fwk {

namespace {

using loom::cvar::FlagEntry;
using loom::cvar::FlagRegistrar;

// One accessor per flag; the value is created on first use with the flag's default, so a flag
// reads its default before the runtime has applied anything.
struct PortFlagStorage {
  // The static lasts until the program ends, so the references held by the flag's callbacks stay
  // valid between calls.
  static int32_t& RedaroLabels() {
    static int32_t value = -1;
    return value;
  }
  static int32_t& PlayerTwoRedaroLabels() {
    static int32_t value = -1;
    return value;
  }
  static int32_t& TimingOffsetMs() {
    static int32_t value = 0;
    return value;
  }
  static std::string& AspectRatio() {
    static std::string value = "16:9";
    return value;
  }
  static std::string& GpuBackend() {
    static std::string value = "auto";
    return value;
  }
  static int32_t& RenderScale() {
    static int32_t value = 1;
    return value;
  }
  static std::string& PlayerOneName() {
    static std::string value = "User";
    return value;
  }
  static std::string& PlayerTwoName() {
    static std::string value = "User 2";
    return value;
  }
};

// The callbacks keep a reference to storage, so it must outlive the entry; a local variable would
// not do.
FlagEntry PortIntegerFlagEntry(std::string name, std::string_view group, std::string help,
                               int32_t& storage) {
  FlagEntry entry;
  entry.name = std::move(name);
  entry.type = loom::cvar::FlagType::kInt32;
  entry.group = std::string(group);
  entry.description = std::move(help);
  entry.set_from_text = [&storage](std::string_view text) {
    // A refused text leaves the stored value as it was, since the parser writes only on success.
    return ParseFlagInteger(text, storage);
  };
  entry.get_as_text = [&storage] { return FormatFlagInteger(storage); };
  entry.on_change = [](std::string_view) {};
  // The default is whatever storage holds at this moment, so the entry has to be built before
  // anything changes the value.
  entry.default_value = FormatFlagInteger(storage);
  return entry;
}

FlagEntry PortTextFlagEntry(std::string name, std::string_view group, std::string help,
                            std::string& storage) {
  return loom::cvar::StorageFlagEntry(std::move(name), std::string(group), std::move(help),
                                      storage);
}

}  // namespace

// Takes an optional minus and then digits; a plus sign, a leading blank or a lone "-" is refused.
// Reading stops at the first character that is not a digit, so "12ms" gives 12. On false, value is
// untouched.
bool ParseFlagInteger(std::string_view text, int32_t& value) {
  size_t at = 0;
  const bool negative = !text.empty() && text[0] == '-';
  if (negative) {
    at = 1;
  }
  if (at >= text.size() || text[at] < '0' || text[at] > '9') {
    return false;
  }
  // The bound of the magnitude is 2^31 - 1 with either sign: the smallest 32-bit value has no
  // positive counterpart, so a reader that negates or mirrors a setting could not take it, and it
  // is refused like the values beyond it.
  const uint32_t bound = 0x7FFFFFFFu;
  uint32_t magnitude = 0;
  bool overflow = false;
  for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
    const auto digit = static_cast<uint32_t>(text[at] - '0');
    // Testing before multiplying keeps the sum within the bound. At 214748364 a next digit of 7
    // passes, as (2147483647 - 7) / 10 is 214748364, but a digit of 8 lowers the limit to
    // 214748363 and is refused.
    if (overflow || magnitude > (bound - digit) / 10) {
      // Once set, this stays set: the remaining digits are skipped and the text is refused as a
      // whole, not cut to a shorter number.
      overflow = true;
      continue;
    }
    magnitude = magnitude * 10 + digit;
  }
  if (overflow) {
    return false;
  }
  // The unsigned subtraction wraps to the two's complement pattern: 5 becomes 4294967291, which
  // converts to -5. "-0" gives plain 0.
  value = negative ? static_cast<int32_t>(0u - magnitude) : static_cast<int32_t>(magnitude);
  return true;
}

// ParseFlagInteger reads this text back to the same number, except for the smallest 32-bit value,
// which it refuses.
std::string FormatFlagInteger(int32_t value) { return fmt::format("{}", value); }

void RegisterPortSettings() {
  // Function-local statics are built on the first call only, so calling this again does not
  // register the flags twice. No range is set on the label flags; GetPromptLabelMode treats a
  // number outside 0 to 2 as automatic.
  static FlagRegistrar redaro_labels(
      PortIntegerFlagEntry("fwk_redaro_labels", kGameplayFlagGroup,
                           "Player 1 prompt labels: -1 automatic, 0 none, 1 arrows, 2 ABXY",
                           PortFlagStorage::RedaroLabels()));
  static FlagRegistrar player_two_redaro_labels(
      PortIntegerFlagEntry("fwk_player_two_redaro_labels", kGameplayFlagGroup,
                           "Player 2 prompt labels: -1 automatic, 0 none, 1 arrows, 2 ABXY",
                           PortFlagStorage::PlayerTwoRedaroLabels()));
  static FlagRegistrar timing_offset_ms(
      PortIntegerFlagEntry("fwk_timing_offset_ms", kGameplayFlagGroup,
                           "Hit timing offset in milliseconds; positive accepts later hits",
                           PortFlagStorage::TimingOffsetMs()));
  // The default "16:9" is in the allowed list; keep the two in step when changing either.
  static FlagRegistrar aspect_ratio =
      FlagRegistrar(
          PortTextFlagEntry("fwk_aspect_ratio", kDisplayFlagGroup,
                            "Picture shape: 16:9, or 4:3 (the centre of the 16:9 picture)",
                            PortFlagStorage::AspectRatio()))
          .allowed({"16:9", "4:3"})
          .lifecycle(1);
  static FlagRegistrar gpu_backend =
      FlagRegistrar(PortTextFlagEntry("fwk_gpu_backend", kDisplayFlagGroup,
                                      "Graphics API: auto (D3D12, or Vulkan when no D3D12 GPU is "
                                      "found), d3d12 or vulkan",
                                      PortFlagStorage::GpuBackend()))
          .allowed({"auto", "d3d12", "vulkan"})
          .lifecycle(2);
  // The stored default is 1, so following the Resolution setting has to be chosen with 0. The
  // lower limit of the range must therefore stay at 0.
  static FlagRegistrar render_scale =
      FlagRegistrar(PortIntegerFlagEntry(
                        "fwk_render_scale", kDisplayFlagGroup,
                        "Render scale: 0 follows the Resolution setting (720p 1x, 1080p/1440p 2x, "
                        "4K 3x); 1, 2 or 3 renders at that multiple of 1280x720",
                        PortFlagStorage::RenderScale()))
          .range(0.0, 3.0);
}

// Both names are free text, with no allowed list. They are registered apart from the settings
// above, in a group of their own.
void RegisterPlayerNameFlags() {
  static FlagRegistrar player_one_name(PortTextFlagEntry("fwk_player_one_name", kPlayersFlagGroup,
                                                         "Player one display name",
                                                         PortFlagStorage::PlayerOneName()));
  static FlagRegistrar player_two_name(PortTextFlagEntry("fwk_player_two_name", kPlayersFlagGroup,
                                                         "Player two display name",
                                                         PortFlagStorage::PlayerTwoName()));
}

// A new registration function has to be called from here to be part of the start-up set.
void RegisterStartupFlags() {
  RegisterPortSettings();
  RegisterPlayerNameFlags();
  loom::RegisterGpuPluginFlag();
}

}  // namespace fwk
