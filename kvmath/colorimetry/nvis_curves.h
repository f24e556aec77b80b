#pragma once
namespace kvmath::nvis {
// NVIS relative response curves, classes A, B, C (types 0-2), at 450 + 5 i nm.
extern const float kCurves[3][97];
}  // namespace kvmath::nvis
