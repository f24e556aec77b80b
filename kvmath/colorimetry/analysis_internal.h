#pragma once
// Pieces of the analysis entry points shared with the general record.
namespace kvmath::analysis {

// 5.034036149932511e15 x trapezoid integral of lambda S; 0 for a non-increasing grid.
float PhotonValue(const float* wl, const float* values, int count);
// x, y, z of both observers, CIE 1960 u, v and CIE 1976 u', v'; each field only on success.
void Chromaticities(const float XYZ[3], const float XYZ10[3], float* chromaticity, float* chromaticity10,
                    float* uv1960, float* uvPrime);
// The white of L*u*v* and L*a*b*: illuminant 1-5's X, Y, Z, else (100, 100, 100).
void White(int labIlluminant, float white[3], float whiteUv[2]);
// Excitation purity against the white point and the locus point; 0 when undefined.
float Purity(const float chromaticity[3], const float whitePoint[3], const float locusPoint[3]);

}  // namespace kvmath::analysis
