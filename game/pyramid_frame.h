// The ranking pyramid's geometry and box art, shared by the pyramid screen and the standings files.
#pragma once

#include <string>

namespace trivolant {

inline constexpr int kPyramidPlaces = 28;  // places 1..28 in seven rows
inline constexpr int kPyramidRows = 7;

// Row (1..7) of a place of the pyramid, and its position (1..row) within that row.
int PyramidRowOfPlace(int place);
int PyramidIndexInRow(int place);
// First place of a pyramid row: row(row-1)/2 + 1.
int FirstPlaceOfRow(int row);

// Screen row 1..15 of the pyramid frame in code page 437: odd rows 1..13 are the tops of the
// pyramid rows 1..7, even rows 2..14 their cells filled with full blocks, row 15 the bottom.
// Trailing blanks included (rows 1-10 are 79 characters long, rows 11-15 78).
std::string PyramidFrameLine(int screenRow);
// The leading blanks of a pyramid row's lines: 6 x (7 - row).
int PyramidIndent(int row);

}  // namespace trivolant
