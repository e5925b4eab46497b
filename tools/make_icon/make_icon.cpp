// make_icon: the window icon from the port's picture (a text grid of palette characters).
// Writes an icon file of seven PNG images, 16 to 256 pixels square, and, with --cpp, a source
// file that embeds it in the executable.
//   make_icon --in project/res/window_icon.txt --ico OUT.ico [--cpp OUT.cpp]
#include <fmt/format.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/image/image_file.h"

namespace {

// Turns a text grid of palette characters into a multi-size icon, optionally also emitted as a C++
// byte array. ReadPicture fills a Picture with RGBA bytes, row by row from the top, four bytes a
// pixel. Resample scales that one source to each icon size, and main passes each result through a
// PNG file and packs the PNGs behind an icon directory. The C++ output is made from the finished
// icon bytes, so both outputs hold the same data.
struct Picture {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> rgba;
};

bool ReadPicture(const std::filesystem::path& path, Picture& picture, std::string& error) {
  std::ifstream in(path);
  if (!in) {
    error = "cannot open " + path.string();
    return false;
  }
  // Maps each character to its colour packed as RRGGBBAA; a repeated character keeps its last
  // colour.
  std::map<char, uint32_t> palette;
  std::string line;
  bool in_pixels = false;
  std::vector<std::string> rows;
  while (std::getline(in, line)) {
    // This skip also applies among the pixel rows, so no row can start with '#', and a blank line
    // does not add an empty row.
    if (line.empty() || line[0] == '#') continue;
    if (!in_pixels) {
      // Only the first "-" line ends the palette; after it, such a line counts as a pixel row.
      if (line == "-") {
        in_pixels = true;
        continue;
      }
      // One character, a space and eight hex digits make exactly ten characters, as in "a
      // 11223344".
      if (line.size() != 10 || line[1] != ' ') {
        error = "bad palette line: " + line;
        return false;
      }
      palette[line[0]] = static_cast<uint32_t>(std::stoul(line.substr(2), nullptr, 16));
      continue;
    }
    rows.push_back(line);
  }
  if (rows.empty()) {
    error = "no pixels";
    return false;
  }
  picture.width = static_cast<uint32_t>(rows[0].size());
  picture.height = static_cast<uint32_t>(rows.size());
  for (const std::string& row : rows) {
    if (row.size() != picture.width) {
      error = "rows of different lengths";
      return false;
    }
    for (const char c : row) {
      const auto found = palette.find(c);
      if (found == palette.end()) {
        error = fmt::format("'{}' is not in the palette", c);
        return false;
      }
      // Unpacks from the top byte down: 0x11223344 becomes red 0x11, green 0x22, blue 0x33, alpha
      // 0x44.
      for (int shift = 24; shift >= 0; shift -= 8) {
        picture.rgba.push_back(static_cast<uint8_t>(found->second >> shift));
      }
    }
  }
  return true;
}

// Each target pixel averages 4 x 4 samples of the source, weighted by alpha, so that both the
// smaller and the larger sizes stay clean.
std::vector<uint8_t> Resample(const Picture& source, uint32_t size) {
  constexpr int kSamples = 4;
  std::vector<uint8_t> out(size_t{size} * size * 4);
  for (uint32_t y = 0; y < size; ++y) {
    for (uint32_t x = 0; x < size; ++x) {
      double sum[4] = {};
      for (int sy = 0; sy < kSamples; ++sy) {
        for (int sx = 0; sx < kSamples; ++sx) {
          // Sample offsets run from 0.125 to 0.875 of a pixel, so the index stays below the source
          // width. With width 32 and size 16, the last sample is 15.875 * 32 / 16 = 31.75, column
          // 31.
          const auto u = static_cast<uint32_t>((x + (sx + 0.5) / kSamples) * source.width / size);
          const auto v = static_cast<uint32_t>((y + (sy + 0.5) / kSamples) * source.height / size);
          const uint8_t* p = &source.rgba[(size_t{v} * source.width + u) * 4];
          const double alpha = p[3] / 255.0;
          for (int c = 0; c < 3; ++c) sum[c] += p[c] * alpha;
          sum[3] += alpha;
        }
      }
      uint8_t* q = &out[(size_t{y} * size + x) * 4];
      for (int c = 0; c < 3; ++c) {
        // Dividing by the summed alpha keeps clear samples from darkening edges: eight opaque
        // samples of 200 and eight clear ones give 1600 / 8 = 200, with alpha 128. A fully clear
        // pixel would divide by zero, so it gets 0.
        q[c] = sum[3] > 0 ? static_cast<uint8_t>(sum[c] / sum[3] + 0.5) : 0;
      }
      q[3] = static_cast<uint8_t>(sum[3] / (kSamples * kSamples) * 255.0 + 0.5);
    }
  }
  return out;
}

// Appends the low bytes of value, lowest first: 0x0120 in two bytes becomes 0x20, 0x01.
void PutLE(std::string& out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>(value >> (8 * i)));
}

}  // namespace

int main(int argc, char** argv) {
  std::filesystem::path in_path;
  std::filesystem::path ico_path;
  std::filesystem::path cpp_path;
  // Options are read in pairs, so a last option without a value is ignored.
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    if (option == "--in")
      in_path = argv[i + 1];
    else if (option == "--ico")
      ico_path = argv[i + 1];
    else if (option == "--cpp")
      cpp_path = argv[i + 1];
  }
  if (in_path.empty() || ico_path.empty()) {
    std::fprintf(stderr, "usage: make_icon --in PICTURE.txt --ico OUT.ico [--cpp OUT.cpp]\n");
    return 2;
  }
  Picture picture;
  std::string error;
  if (!ReadPicture(in_path, picture, error)) {
    std::fprintf(stderr, "make_icon: %s\n", error.c_str());
    return 1;
  }

  constexpr uint32_t kSizes[] = {16, 24, 32, 48, 64, 128, 256};
  std::vector<std::string> images;
  // WritePngFile writes to a path, so each size goes through this one file beside the icon,
  // overwritten each time and removed after the loop.
  const std::filesystem::path scratch = ico_path.string() + ".png";
  for (const uint32_t size : kSizes) {
    if (!loom::image::WritePngFile(scratch, size, size, Resample(picture, size), &error)) {
      std::fprintf(stderr, "make_icon: %s\n", error.c_str());
      return 1;
    }
    std::ifstream png(scratch, std::ios::binary);
    images.emplace_back(std::istreambuf_iterator<char>(png), std::istreambuf_iterator<char>());
  }
  std::filesystem::remove(scratch);

  std::string ico;
  // The icon header: a reserved zero, type 1 for an icon, then the image count.
  PutLE(ico, 0, 2);
  PutLE(ico, 1, 2);
  PutLE(ico, static_cast<uint32_t>(images.size()), 2);
  // Image data starts after the 6-byte header and one 16-byte entry per image: 6 + 16 * 7 = 118.
  uint32_t offset = 6 + 16 * static_cast<uint32_t>(images.size());
  for (size_t i = 0; i < images.size(); ++i) {
    const uint32_t size = kSizes[i];
    // Width and height are single bytes, and the format writes 256 as 0.
    ico.push_back(static_cast<char>(size >= 256 ? 0 : size));
    ico.push_back(static_cast<char>(size >= 256 ? 0 : size));
    PutLE(ico, 0, 2);   // no palette, reserved
    PutLE(ico, 1, 2);   // planes
    PutLE(ico, 32, 2);  // bits per pixel
    PutLE(ico, static_cast<uint32_t>(images[i].size()), 4);
    PutLE(ico, offset, 4);
    offset += static_cast<uint32_t>(images[i].size());
  }
  // The images must follow in directory order with no gaps, since the offsets were summed that
  // way.
  for (const std::string& image : images) ico += image;
  std::ofstream(ico_path, std::ios::binary) << ico;

  if (!cpp_path.empty()) {
    std::ostringstream cpp;
    // The extern declarations give the constants external linkage; a const at namespace scope is
    // otherwise local to its source file.
    cpp << "// Made by make_icon from project/res/window_icon.txt.\n#include <cstddef>\n"
           "#include <cstdint>\n\nextern const uint8_t kFwkWindowIconData[];\n"
           "extern const size_t kFwkWindowIconSize;\nconst uint8_t kFwkWindowIconData[] = {";
    for (size_t i = 0; i < ico.size(); ++i) {
      // Going through uint8_t first avoids sign extension where char is signed: 0x89, the first
      // byte of a PNG, prints as 137, not 4294967177.
      cpp << (i % 24 == 0 ? "\n    " : " ") << static_cast<unsigned>(static_cast<uint8_t>(ico[i]))
          << ",";
    }
    cpp << "\n};\nconst size_t kFwkWindowIconSize = sizeof(kFwkWindowIconData);\n";
    std::ofstream(cpp_path) << cpp.str();
  }
  return 0;
}
