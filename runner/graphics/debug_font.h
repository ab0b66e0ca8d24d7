// The debug font: where each character 32 to 136 lies in the 256 x 128 sheet
// of built-in image 15. The overlay draws its text with it, the built-in
// default font of text drawing is made from it, and the build's image tool
// draws the sheet to fit it. Header only, so the tool needs no runner code.
#pragma once

#include <cstdint>

constexpr int kDebugFontFirst = 32;
constexpr int kDebugFontLast = 136;
constexpr int kDebugFontCount = kDebugFontLast - kDebugFontFirst + 1;  // 105
constexpr int kDebugFontSheetWidth = 256;
constexpr int kDebugFontSheetHeight = 128;
constexpr int kDebugFontImage = 15;  // its entry in the built-in image table

struct DebugFontGlyph {
    uint8_t x, y, width, height;
};

// By sheet row: y and height of the row, then x and width of each character.
// The space's rectangle (255, 2, 7, 13) runs past the sheet's right edge, so
// the sheet keeps column 255 and the columns a wrap reaches (0 to 5) clear in
// that row.
inline constexpr DebugFontGlyph DebugFontGlyphs[kDebugFontCount] = {
    // 32-47
    {255, 2, 7, 13}, {7, 2, 7, 13}, {16, 2, 7, 13}, {24, 2, 12, 13}, {37, 2, 10, 13}, {48, 2, 15, 13},
    {64, 2, 11, 13}, {76, 2, 9, 13}, {86, 2, 7, 13}, {94, 2, 7, 13}, {102, 2, 10, 13}, {113, 2, 10, 13},
    {124, 2, 7, 13}, {132, 2, 5, 13}, {138, 2, 6, 13}, {145, 2, 9, 13},
    // 48-63
    {0, 17, 11, 13}, {12, 17, 10, 13}, {23, 17, 10, 13}, {34, 17, 9, 13}, {45, 17, 11, 13}, {57, 17, 10, 13},
    {68, 17, 10, 13}, {79, 17, 10, 13}, {90, 17, 11, 13}, {102, 17, 10, 13}, {113, 17, 6, 13}, {120, 17, 6, 13},
    {127, 17, 9, 13}, {137, 17, 10, 13}, {148, 17, 10, 13}, {159, 17, 9, 13},
    // 64-79
    {0, 32, 13, 13}, {14, 32, 11, 13}, {26, 32, 11, 13}, {38, 32, 10, 13}, {49, 32, 11, 13}, {61, 32, 10, 13},
    {72, 32, 10, 13}, {83, 32, 10, 13}, {94, 32, 11, 13}, {106, 32, 5, 13}, {112, 32, 9, 13}, {122, 32, 10, 13},
    {133, 32, 10, 13}, {144, 32, 12, 13}, {157, 32, 12, 13}, {170, 32, 11, 13},
    // 80-95
    {1, 48, 11, 15}, {13, 48, 11, 15}, {25, 48, 10, 15}, {36, 48, 10, 15}, {47, 48, 10, 15}, {58, 48, 11, 15},
    {70, 48, 10, 15}, {81, 48, 15, 15}, {97, 48, 11, 15}, {109, 48, 10, 15}, {120, 48, 10, 15}, {131, 48, 6, 15},
    {138, 48, 11, 15}, {150, 48, 6, 15}, {157, 48, 9, 15}, {167, 48, 10, 15},
    // 96-111
    {1, 65, 9, 14}, {11, 65, 9, 14}, {21, 65, 11, 14}, {33, 65, 9, 14}, {43, 65, 10, 14}, {54, 65, 11, 14},
    {66, 65, 8, 14}, {75, 65, 10, 14}, {86, 65, 11, 14}, {98, 65, 5, 14}, {104, 65, 7, 14}, {112, 65, 9, 14},
    {123, 65, 5, 14}, {129, 65, 15, 14}, {145, 65, 10, 14}, {156, 65, 10, 14},
    // 112-127
    {1, 81, 10, 15}, {12, 81, 10, 15}, {23, 81, 8, 15}, {33, 81, 8, 15}, {42, 81, 8, 15}, {52, 81, 8, 15},
    {62, 81, 11, 15}, {74, 81, 13, 15}, {88, 81, 10, 15}, {99, 81, 10, 15}, {110, 81, 9, 15}, {120, 81, 8, 15},
    {129, 81, 4, 15}, {134, 81, 8, 15}, {143, 81, 8, 15}, {152, 81, 14, 15},
    // 128-135
    {13, 104, 11, 13}, {26, 104, 13, 13}, {39, 104, 12, 13}, {51, 104, 11, 13}, {66, 104, 18, 13}, {86, 104, 12, 13},
    {100, 104, 16, 13}, {118, 104, 14, 13},
    // 136
    {134, 103, 13, 13},
};
