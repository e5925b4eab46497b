#include "tools/make_gamedata/ui_pictures.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>

#include "game/module_data.h"
#include "game/ui/ui_draw_list.h"
#include "tools/common/text_files.h"

namespace tools {
namespace {

struct Rgba {
  uint8_t r, g, b, a;
};

// A side x side picture; `shade` gives each pixel from its centre's coordinates in 0..1.
std::vector<uint8_t> Draw(uint32_t side, const std::function<Rgba(float, float)>& shade) {
  std::vector<uint8_t> pixels(side * side * 4);
  for (uint32_t y = 0; y < side; ++y) {
    for (uint32_t x = 0; x < side; ++x) {
      const Rgba c = shade((static_cast<float>(x) + 0.5f) / static_cast<float>(side),
                           (static_cast<float>(y) + 0.5f) / static_cast<float>(side));
      uint8_t* p = &pixels[(y * side + x) * 4];
      p[0] = c.r;
      p[1] = c.g;
      p[2] = c.b;
      p[3] = c.a;
    }
  }
  return pixels;
}

uint8_t Byte(float f) { return static_cast<uint8_t>(std::clamp(f, 0.0f, 1.0f) * 255.0f + 0.5f); }

float Distance(float u, float v, float cu, float cv) { return std::hypot(u - cu, v - cv); }

// A soft white dot: full in the middle, gone at the edge.
Rgba Glow(float u, float v, float falloff) {
  const float d = Distance(u, v, 0.5f, 0.5f) * 2.0f;
  return {255, 255, 255, Byte(std::pow(std::max(0.0f, 1.0f - d), falloff))};
}

// A face button's letter in a cell's own 0..1 coordinates, drawn as strokes: whether (u, v)
// lies on one.
bool OnLetter(char letter, float u, float v) {
  struct Stroke {
    float u0, v0, u1, v1;
  };
  static constexpr Stroke kA[] = {
      {0.30f, 0.74f, 0.50f, 0.26f}, {0.50f, 0.26f, 0.70f, 0.74f}, {0.38f, 0.57f, 0.62f, 0.57f}};
  static constexpr Stroke kB[] = {{0.36f, 0.26f, 0.36f, 0.74f}, {0.36f, 0.26f, 0.56f, 0.26f},
                                  {0.56f, 0.26f, 0.63f, 0.33f}, {0.63f, 0.33f, 0.63f, 0.43f},
                                  {0.63f, 0.43f, 0.56f, 0.50f}, {0.36f, 0.50f, 0.59f, 0.50f},
                                  {0.59f, 0.50f, 0.66f, 0.57f}, {0.66f, 0.57f, 0.66f, 0.67f},
                                  {0.66f, 0.67f, 0.59f, 0.74f}, {0.59f, 0.74f, 0.36f, 0.74f}};
  static constexpr Stroke kX[] = {{0.32f, 0.26f, 0.68f, 0.74f}, {0.68f, 0.26f, 0.32f, 0.74f}};
  static constexpr Stroke kY[] = {
      {0.32f, 0.26f, 0.50f, 0.50f}, {0.68f, 0.26f, 0.50f, 0.50f}, {0.50f, 0.50f, 0.50f, 0.74f}};
  const auto on = [u, v](const auto& strokes) {
    for (const Stroke& s : strokes) {
      const float du = s.u1 - s.u0, dv = s.v1 - s.v0;
      const float t =
          std::clamp(((u - s.u0) * du + (v - s.v0) * dv) / (du * du + dv * dv), 0.0f, 1.0f);
      if (Distance(u, v, s.u0 + t * du, s.v0 + t * dv) < 0.06f) return true;
    }
    return false;
  };
  switch (letter) {
    case 'A':
      return on(kA);
    case 'B':
      return on(kB);
    case 'X':
      return on(kX);
    default:
      return on(kY);
  }
}

// Four round button faces (green A, red B, blue X, yellow Y), each with its white letter.
Rgba ButtonFaces(float u, float v) {
  static constexpr Rgba kFaces[4] = {
      {60, 190, 70, 255}, {220, 60, 50, 255}, {50, 110, 230, 255}, {240, 200, 40, 255}};
  static constexpr char kLetters[4] = {'A', 'B', 'X', 'Y'};
  const int column = u < 0.5f ? 0 : 1;
  const int row = v < 0.5f ? 0 : 1;
  const float lu = u * 2.0f - static_cast<float>(column);
  const float lv = v * 2.0f - static_cast<float>(row);
  const float d = Distance(lu, lv, 0.5f, 0.5f);
  if (d > 0.46f) return {0, 0, 0, 0};
  Rgba face = kFaces[row * 2 + column];
  if (d > 0.40f) return {255, 255, 255, 255};  // the rim
  if (OnLetter(kLetters[row * 2 + column], lu, lv)) return {255, 255, 255, 255};
  face.r = static_cast<uint8_t>(face.r * (1.1f - 0.4f * lv));
  return face;
}

// One cell of the shells' prompt sheet, in the cell's own 0..1 coordinates: a round face of the
// lane's colour with a white rim, and on it the lane's D-pad arrow or its face button's letter.
// Outside the rim the cell is clear, so a prompt never hides the sky around it.
Rgba PromptCell(float u, float v, int column, bool arrow, bool secondPlayer) {
  // Columns as the shells pick them by lane: A (down), B (right), Y (up), X (left).
  static constexpr Rgba kFaces[4] = {
      {60, 190, 70, 255}, {220, 60, 50, 255}, {240, 200, 40, 255}, {50, 110, 230, 255}};
  const float d = Distance(u, v, 0.5f, 0.5f);
  if (d > 0.46f) return {0, 0, 0, 0};
  // The second player's prompts have a pale blue rim, the first one's a white one.
  if (d > 0.40f) return secondPlayer ? Rgba{150, 200, 255, 255} : Rgba{255, 255, 255, 255};
  static constexpr char kLetters[4] = {'A', 'B', 'Y', 'X'};
  const Rgba face = kFaces[column];
  if (!arrow) return OnLetter(kLetters[column], u, v) ? Rgba{255, 255, 255, 255} : face;
  // The arrow points down the first axis: turn the cell so that it points the lane's way.
  float x = u - 0.5f;
  float y = v - 0.5f;
  if (column == 1) std::swap(x, y);  // right
  if (column == 2) y = -y;           // up
  if (column == 3) {                 // left
    std::swap(x, y);
    y = -y;
  }
  const bool shaft = std::abs(x) < 0.07f && y > -0.24f && y < 0.04f;
  const bool head = y >= 0.0f && y < 0.24f && std::abs(x) < 0.22f - y * 0.9f;
  return shaft || head ? Rgba{255, 255, 255, 255} : face;
}

// The four lanes' D-pad arrows in the places of UI_BUTTON's faces: A's lane (down) top left, B's
// (right) top right, X's (left) bottom left, Y's (up) bottom right, each on its lane's colour as
// the shells' arrow prompts are.
Rgba LaneArrows(float u, float v) {
  static constexpr int kColumns[2][2] = {{0, 1}, {3, 2}};  // [row][column] of the prompt sheet
  const int column = u < 0.5f ? 0 : 1;
  const int row = v < 0.5f ? 0 : 1;
  return PromptCell(u * 2.0f - static_cast<float>(column), v * 2.0f - static_cast<float>(row),
                    kColumns[row][column], true, false);
}

// A pill: rounded ends, lighter top; the meter's decoration and its fill draw from it.
Rgba Pill(float u, float v, Rgba colour) {
  const float r = 0.5f;
  const float cu = std::clamp(u, r * 0.5f, 1.0f - r * 0.5f);
  const float d = std::hypot((u - cu) * 2.0f, v - 0.5f);
  if (d > r) return {0, 0, 0, 0};
  const float light = 1.2f - 0.5f * v;
  return {Byte(colour.r / 255.0f * light), Byte(colour.g / 255.0f * light),
          Byte(colour.b / 255.0f * light), colour.a};
}

Rgba Star(float u, float v) {
  const float du = u - 0.5f, dv = v - 0.5f;
  const float angle = std::atan2(dv, du);
  const float radius = std::hypot(du, dv) * 2.0f;
  const float edge = 0.45f + 0.4f * std::pow(std::abs(std::cos(angle * 2.5f)), 3.0f);
  return {255, 250, 220, Byte((edge - radius) * 6.0f)};
}

}  // namespace

std::vector<BundleResource> UIPictures() {
  game::md::LoadSynthetic();
  const auto& names = game::md::Data().kUITextureNames;
  constexpr uint32_t kSide = 32;
  const auto make = [&](size_t index, uint32_t side, const std::function<Rgba(float, float)>& f) {
    return RgbaTexture(names[index], side, side, Draw(side, f));
  };
  return {
      make(1, kSide,
           [](float, float v) {
             return Rgba{255, 255, 255, Byte(1.0f - v)};
           }),
      make(3, kSide,
           [](float u, float v) {
             const bool edge = u < 0.1f || u > 0.9f || v < 0.1f || v > 0.9f;
             return edge ? Rgba{200, 210, 240, 255} : Rgba{20, 24, 48, 210};
           }),
      make(4, kSide,
           [](float u, float v) {
             const bool edge = u < 0.08f || u > 0.92f || v < 0.08f || v > 0.92f;
             return edge ? Rgba{255, 255, 255, 255} : Rgba{0, 0, 0, 0};
           }),
      make(5, 64, ButtonFaces),
      make(6, kSide,
           [](float, float v) {
             return Rgba{255, 240, 180, Byte(1.0f - std::abs(v - 0.5f) * 2.0f)};
           }),
      make(7, kSide,
           [](float u, float v) {
             const bool inside = u > 0.25f && std::abs(v - 0.5f) < (0.75f - u) * 0.8f;
             return inside ? Rgba{255, 255, 255, 255} : Rgba{0, 0, 0, 0};
           }),
      make(8, kSide, [](float u, float v) { return Glow(u, v, 2.0f); }),
      make(9, 16, [](float u, float v) { return Glow(u, v, 4.0f); }),
      make(10, kSide, Star),
      make(11, kSide,
           [](float u, float v) {
             const float d = Distance(u, v, 0.5f, 0.5f);
             return Rgba{255, 255, 255, Byte(1.0f - std::abs(d - 0.38f) * 12.0f)};
           }),
      make(12, kSide,
           [](float u, float v) {
             return Pill(u, v, {90, 100, 130, 255});
           }),
      make(13, kSide,
           [](float u, float v) {
             const Rgba fire{Byte(1.0f), Byte(0.35f + 0.6f * u), Byte(0.1f), 255};
             return Pill(u, v, fire);
           }),
      make(14, kSide,
           [](float u, float v) {
             // A music note: a head and a stem.
             const bool head = Distance(u, v, 0.38f, 0.72f) < 0.17f;
             const bool stem = u > 0.5f && u < 0.58f && v > 0.15f && v < 0.72f;
             return head || stem ? Rgba{255, 255, 255, 255} : Rgba{0, 0, 0, 0};
           }),
      make(15, 64, LaneArrows),
      make(16, kSide,
           [](float u, float v) {
             const float e = std::min({u, v, 1.0f - u, 1.0f - v});
             return Rgba{255, 220, 150, Byte(1.0f - e * 8.0f)};
           }),
      make(17, kSide,
           [](float u, float v) {
             return Rgba{0, 0, 0, Byte(0.6f * (1.0f - Distance(u, v, 0.5f, 0.5f) * 2.0f))};
           }),
      make(18, 64,
           [](float u, float v) {
             const Rgba s = Star(u, v);
             return Rgba{255, Byte(0.5f + 0.5f * v), 80, s.a};
           }),
  };
}

std::vector<uint8_t> PromptSheet() {
  constexpr uint32_t kCell = kPromptCellSide;
  std::vector<uint8_t> pixels(size_t{kPromptSheetWidth} * kPromptSheetHeight * 4, 0);
  for (uint32_t row = 0; row < kPromptSheetHeight / kCell; ++row) {
    // Rows 3 and 4 are the arrows, 5 and 6 the face buttons, the second player's first; the
    // others stay clear (no prompt).
    if (row < 3 || row > 6) continue;
    const bool arrow = row <= 4;
    const bool secondPlayer = row == 3 || row == 5;
    for (uint32_t column = 0; column < kPromptSheetWidth / kCell; ++column) {
      for (uint32_t y = 0; y < kCell; ++y) {
        for (uint32_t x = 0; x < kCell; ++x) {
          const float u = (static_cast<float>(x) + 0.5f) / static_cast<float>(kCell);
          const float v = (static_cast<float>(y) + 0.5f) / static_cast<float>(kCell);
          const Rgba c = PromptCell(u, v, static_cast<int>(column), arrow, secondPlayer);
          uint8_t* p =
              &pixels[((size_t{row} * kCell + y) * kPromptSheetWidth + size_t{column} * kCell + x) *
                      4];
          p[0] = c.r;
          p[1] = c.g;
          p[2] = c.b;
          p[3] = c.a;
        }
      }
    }
  }
  return pixels;
}

std::vector<uint8_t> CreditsFileBytes() {
  return Utf16FileBytes(
      u"HFlarewick\r\n"
      u"MA rhythm game of fireworks\r\n"
      u"HDesign\r\n"
      u"TAda Quill\r\n"
      u"TBram Hollis\r\n"
      u"HProgramming\r\n"
      u"TCora Fenwick\r\n"
      u"TDev Marlowe\r\n"
      u"TEmber Salk\r\n"
      u"HMusic\r\n"
      u"TFinn Arroway\r\n"
      u"XGuest players\r\n"
      u"HThanks\r\n"
      u"MEveryone who ever lit a sparkler\r\n");
}

}  // namespace tools
