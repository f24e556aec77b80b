#pragma once
// The status icons of the hardware configuration dialog's tree (resources
// 8020-8027, images 0-7): 16 x 16 discs in the colours of their meaning, some
// with a sign, drawn for this library.
#include <vector>

namespace quorrel {

constexpr int kFirstIconResource = 8020;
constexpr int kIconCount = 8;
constexpr int kIconSize = 16;

// The pixels of image 0-7, row by row from the top left: 0xRRGGBB, or
// 0x1000000 where the icon is transparent. Empty for another index.
std::vector<int> HardwareIconPixels(int image);

}  // namespace quorrel
