// game/foundation/key_point_list.h: key-point list files: one point a line, three numbers
// separated by single spaces (a tab also ends a number), each line ended by a line feed.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "game/foundation/keyframe_track.h"
#include "game/foundation/matrix.h"

namespace game {

// Parses the text of a key-point list: one key per line feed, zeroed first. x and y are scaled
// by the plane scale, z by the depth scale; numbers past the third of a line are ignored and a
// last line without a line feed is not stored. Sets *loop when at least one row was read and
// the last row's x equals the first's; otherwise leaves it.
void ParseVector3List(std::string_view text, bool* loop, std::vector<Vector3>* keys);

// Loads a list file into keys. False only when the file cannot be read and failures are not
// fatal, which the game never asks for: a missing file ends in the disc-error path.
bool LoadVector3ListFile(bool* loop, std::string_view path, std::vector<Vector3>* keys);

// Reloads a track: its duration, the main keys from `path` and, when asked, the two further
// lists whose names replace the last four characters of `path` with the module's suffixes.
// Returns true.
bool LoadVector3ListPair(KeyframeTrack& track, std::string_view path, float duration,
                         bool loadFurtherArrays);
// The path of a track's further list `side` (0 or 1) that LoadVector3ListPair reads.
std::string Vector3SideListPath(std::string_view path, int side);

}  // namespace game
