/*
 * Turns the text of a song parameter file into a point table and its header values. The loaders
 * read a whole file into memory and hand it to the parser, which sizes the table, takes the
 * headers and then walks the rest token by token. One read position carries over from the header
 * scan to the point scan, so headers are recognised only ahead of the points.
 */
#include "game/online/song_parameters.h"

#include <algorithm>
#include <string>
#include <vector>

#include "game/foundation/crt.h"
#include "game/foundation/data_file.h"
#include "game/foundation/float_convert.h"
#include "game/module_data.h"

namespace game {
namespace {

float ConvertParameterNumber(std::string_view text) {
  return DoubleToFloat(CrtAtof(text.substr(0, kParameterNumberMax)));
}

bool IsTokenEnd(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\0'; }

}  // namespace

void ParseSongParameters(std::span<const uint8_t> bytes, ParameterTable& table) {
  const auto& md = md::Data();
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  // Header lines count too and leave spare points at the end: one header line and two point lines,
  // each ended by a line feed, give three points, the last still at default B.
  const int32_t count = static_cast<int32_t>(std::count(text.begin(), text.end(), '\n'));
  const float b = md.kSongDefaultB;
  table.pointCount = count;
  table.points.assign(static_cast<size_t>(count), ParameterPoint{b, b, b});

  size_t position = 0;
  const std::pair<const std::string*, float*> headers[] = {
      {&md.kParameterHeaderKeyword1, &table.headerValue1},
      {&md.kParameterHeaderKeyword2, &table.headerValue2},
      {&md.kParameterHeaderKeyword3, &table.headerValue3},
  };
  // Each keyword is tried once, in this order. If the second keyword's line comes first, a first
  // keyword's line after it is read as a point line.
  for (const auto& [keyword, value] : headers) {
    if (text.substr(position, keyword->size()) != *keyword) continue;
    const size_t start = position + keyword->size();
    const size_t end = std::min(text.find_first_of("\r\n", start), text.size());
    *value = ConvertParameterNumber(text.substr(start, end - start));
    position = end;
    if (position < text.size() && text[position] == '\r') ++position;
    if (position < text.size() && text[position] == '\n') ++position;
  }

  const float scaleXY = md.kParameterScaleXY;
  const float scaleZ = md.kParameterScaleZ;
  int32_t point = 0;
  int column = 0;
  while (position < text.size()) {
    size_t end = position;
    while (end < text.size() && !IsTokenEnd(text[end])) ++end;
    // Text after the last line feed can have point equal to count; it is then dropped instead of
    // written past the table.
    if (point < count && column < 3) {
      // Two separators in a row give an empty token, which converts to 0 and uses up a column. A
      // CR before the line feed stays in the token and ends the number there.
      const float number = ConvertParameterNumber(text.substr(position, end - position));
      ParameterPoint& p = table.points[static_cast<size_t>(point)];
      switch (column) {
        case 0:
          p.x = number * scaleXY;
          break;
        case 1:
          p.y = number * scaleXY;
          break;
        default:
          p.z = number * scaleZ;
          break;
      }
    }
    if (end < text.size() && text[end] == '\n') {
      ++point;
      column = 0;
    } else {
      ++column;
    }
    position = end + 1;
  }
}

namespace {

void LoadParameterFile(ParameterTable& table, std::string_view path) {
  DataFile file;
  file.Open(path);
  std::vector<uint8_t> bytes(file.size());
  // An empty file skips the read and parses to a table without points.
  if (!bytes.empty()) file.Read(bytes.data(), file.size());
  file.Close();
  ParseSongParameters(bytes, table);
}

}  // namespace

bool LoadSongParameters(std::span<ParameterTable, 2> tables, std::string_view firstPath,
                        std::string_view secondPath) {
  LoadParameterFile(tables[0], firstPath);
  LoadParameterFile(tables[1], secondPath);
  return true;
}

bool LoadSongParameters(std::span<ParameterTable, 2> tables, std::string_view firstPath) {
  LoadParameterFile(tables[0], firstPath);
  return true;
}

}  // namespace game
