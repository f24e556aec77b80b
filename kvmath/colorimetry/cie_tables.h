#pragma once
// The published CIE colour-matching functions, illuminants and colour samples
// as constant tables (generated into cie_tables_data.cpp).
namespace kvmath::cie {

// CIE 1931 2-degree observer: x-bar, y-bar, z-bar; 360-830 nm, 1 nm.
extern const float kCmf1931[3][471];
// CIE 1964 10-degree observer: x-bar10, y-bar10, z-bar10; 360-830 nm, 1 nm.
extern const float kCmf1964[3][471];
// Standard illuminant A, 300-830 nm, 1 nm.
extern const float kIlluminantA[531];
// Illuminants B and C, 320-770 nm, 5 nm.
extern const float kIlluminantB[91];
extern const float kIlluminantC[91];
// Standard illuminant D65, 300-830 nm, 1 nm.
extern const float kIlluminantD65[531];
// Components S0, S1, S2 of daylight, 300-830 nm, 5 nm.
extern const float kDaylightComponents[3][107];
// The 14 test-colour samples of the colour rendering index, 360-830 nm, 5 nm.
extern const float kTestColourSamples[14][95];
// The 99 colour evaluation samples of colour rendition (TM-30-15 set), 380-780 nm, 1 nm.
extern const float kTm30Samples[99][401];
// The sixteen samples of the colour rendering index at 2 nm, 360-830 nm: the
// 14 test-colour samples and the extra sample (0 outside 380-780 nm) twice,
// each resampled linearly from its 5-nm table.
extern const float kCriSamples2nm[16][236];
// The extra sample at 5 nm, 360-830 nm (0 outside 380-780 nm).
extern const float kCriSample15[95];
// S0, S1, S2 of daylight resampled linearly onto 360-830 nm, 2 nm.
extern const float kDaylightComponents2nm[3][236];
// Spectral locus x, y of the CIE 1931 observer, 360-700 nm, and of the CIE 1964
// observer, 360-830 nm; 1 nm, five decimals.
extern const float kCie1931Chart[2][341];
extern const float kCie1964Chart[2][471];

}  // namespace kvmath::cie

#include "kvmath/wavelength_grid.h"

namespace kvmath::cie {

// One table of GetCIEData: its values and its uniform range.
struct TableView {
    const float* values;
    int count;
    typ_wlinfo range;
};

// The table of a code 0-10; false for any other code. Code 10 (equal energy)
// points at a table of ones.
bool tableForCode(int code, TableView* out);

}  // namespace kvmath::cie
