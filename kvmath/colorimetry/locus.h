#pragma once
// The CIE 1931 spectral locus at 0.1 nm (360.0-700.0 nm, 3401 points), built
// once from the 1-nm chart, with its bounding box.
namespace kvmath::locus {

constexpr int kFinePoints = 3401;

struct FineLocus {
    float x[kFinePoints];
    float y[kFinePoints];
    float minX, maxX, minY, maxY;
};

const FineLocus& fine();

}  // namespace kvmath::locus
