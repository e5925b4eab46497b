// game/online/song_parameters.h: song parameter files, the point tables of a parameter set.
// A file is 8-bit text: up to three optional header lines (each a keyword of the module's data at
// the very start of its line, then its value), then one point a line, numbers separated by single
// spaces or tabs; columns 0 to 2 are x, y and z, further columns are ignored.
//
// The point count is the number of line feeds in the whole file, header lines included; every
// point starts at (default B, default B, default B) and the point lines fill them in order. A
// header value ends at the first CR or LF, and the header scan steps over one CR LF, CR or LF,
// never past the end. Numbers convert as the C library's text-to-double, from their first 254
// characters, and are narrowed to 32-bit floats; x and y are scaled by the XY scale, z by the Z
// scale.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "game/online/song_catalogue.h"

namespace game {

// The longest number text converted; the rest of a longer one is not looked at.
inline constexpr size_t kParameterNumberMax = 254;

// Fills `table` from the bytes of one file: the count, the points (replacing what it held) and
// the header values whose lines are there; the others keep their values.
void ParseSongParameters(std::span<const uint8_t> bytes, ParameterTable& table);

// The files of one set: the first fills tables[0], the second (when given) tables[1]. A file
// that cannot be opened or read ends in the disc-error path. Returns true.
bool LoadSongParameters(std::span<ParameterTable, 2> tables, std::string_view firstPath,
                        std::string_view secondPath);
// The one-file form.
bool LoadSongParameters(std::span<ParameterTable, 2> tables, std::string_view firstPath);

}  // namespace game
