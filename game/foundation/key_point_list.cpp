/*
 * Turns lines of numbers into scaled key points and fills the lists of a KeyframeTrack with them.
 * LoadVector3ListPair clears the track's lists and loads each through LoadVector3ListFile, which
 * reads the whole text and hands it to ParseVector3List. All the lists of a track share one loop
 * flag, which parsing can set but does not clear.
 */
#include "game/foundation/key_point_list.h"

#include <algorithm>
#include <string>

#include "game/foundation/crt.h"
#include "game/foundation/data_file.h"
#include "game/module_data.h"

namespace game {
namespace {

constexpr size_t kKeyPointNumberMax = 255;  // the number buffer holds 255 characters
constexpr size_t kKeyPointPathMax = 1023;   // the further-list path buffer

bool EndsKeyPointNumber(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\0'; }

}  // namespace

void ParseVector3List(std::string_view text, bool* loop, std::vector<Vector3>* keys) {
  const auto& md = md::Data();
  const size_t rows = static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
  keys->assign(rows, Vector3{});

  size_t p = 0, r = 0, column = 0;
  // The row limit keeps the index inside keys and stops before an unended last line: "1 2 3\n4 5
  // 6" has one row, and 4 is not read.
  while (p < text.size() && r < rows) {
    size_t end = p;
    while (end < text.size() && !EndsKeyPointNumber(text[end])) ++end;
    // Characters past the limit are dropped from the number, but p still moves past all of them.
    const float value =
        static_cast<float>(CrtAtof(text.substr(p, std::min(end - p, kKeyPointNumberMax))));
    Vector3& key = (*keys)[r];
    if (column == 0) key.x = value * md.kKeyPointPlaneScale;
    if (column == 1) key.y = value * md.kKeyPointPlaneScale;
    if (column == 2) key.z = value * md.kKeyPointDepthScale;
    if (end < text.size() && text[end] == '\n') {
      ++r;
      column = 0;
    } else {
      // Every separator moves on one column, so two spaces in a row make an empty number that
      // takes a column of its own.
      ++column;
    }
    p = end + 1;
  }
  // Only x is compared; with a single row it is compared with itself.
  if (r >= 1 && (*keys)[r - 1].x == (*keys)[0].x) *loop = true;
}

bool LoadVector3ListFile(bool* loop, std::string_view path, std::vector<Vector3>* keys) {
  DataFile file;
  if (!file.Open(path)) return false;
  std::string text(file.size(), '\0');
  if (!file.Read(text.data(), file.size())) {
    file.Close();
    return false;
  }
  file.Close();
  ParseVector3List(text, loop, keys);
  return true;
}

bool LoadVector3ListPair(KeyframeTrack& track, std::string_view path, float duration,
                         bool loadFurtherArrays) {
  track.duration = duration;
  track.keys.clear();
  track.leadKeys.clear();
  track.tailKeys.clear();
  // A list that cannot be read stays empty, as cleared above.
  LoadVector3ListFile(&track.loop, path, &track.keys);
  if (loadFurtherArrays) {
    LoadVector3ListFile(&track.loop, Vector3SideListPath(path, 0), &track.leadKeys);
    LoadVector3ListFile(&track.loop, Vector3SideListPath(path, 1), &track.tailKeys);
  }
  return true;
}

std::string Vector3SideListPath(std::string_view path, int side) {
  // A path of 7 characters keeps its first 3; one of 4 or fewer leaves an empty stem.
  const std::string_view stem =
      path.substr(0, std::min(path.size() - std::min<size_t>(path.size(), 4), kKeyPointPathMax));
  const auto& md = md::Data();
  return std::string(stem) + (side == 0 ? md.kKeyPointSuffix1 : md.kKeyPointSuffix2);
}

}  // namespace game
