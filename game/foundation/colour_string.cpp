#include "game/foundation/colour_string.h"

namespace game {
namespace {

bool IsScanBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// One %d conversion from `p`: false, with `p` unchanged, when no number starts there. The value
// is kept modulo 2^32, which keeps its low byte whatever its size.
bool ScanInt(std::string_view text, size_t& p, uint32_t& value) {
  size_t i = p;
  while (i < text.size() && IsScanBlank(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  if (i >= text.size() || !IsDigit(text[i])) return false;
  uint32_t magnitude = 0;
  for (; i < text.size() && IsDigit(text[i]); ++i) {
    magnitude = magnitude * 10u + static_cast<uint32_t>(text[i] - '0');
  }
  value = negative ? 0u - magnitude : magnitude;
  p = i;
  return true;
}

}  // namespace

uint32_t& ParseColourString(uint32_t& out, std::string_view text) {
  text = text.substr(0, text.find('\0'));
  if (text.empty()) return out;
  uint32_t channel[4] = {};
  size_t p = 0;
  for (uint32_t& value : channel) {
    if (!ScanInt(text, p, value)) break;
  }
  out = (channel[3] & 0xFFu) << 24 | (channel[0] & 0xFFu) << 16 | (channel[1] & 0xFFu) << 8 |
        (channel[2] & 0xFFu);
  return out;
}

}  // namespace game
