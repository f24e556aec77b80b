#pragma once
// Reference illuminants of the colour rendition: 81 values at 380 + 5i nm,
// normalised so that the trapezoid sum of S times y-bar over 380-780 nm is 100.
// Each returns the value count (81), or -1 when the normalising sum is 0 or
// not a number.

namespace kvmath {

constexpr int kTm30ReferencePoints = 81;

int Tm30PlanckianReference(float T, double out[81]);
int Tm30DaylightReference(float T, double out[81]);
// The two above mixed as w P + (1 - w) S with w = (5500 - T) / 1000.
int Tm30BlendedReference(float T, double out[81]);
// The reference of the temperature: Planck up to 4500 K, daylight from 5500 K,
// the blend between.
int Tm30Reference(float T, double out[81]);

}  // namespace kvmath
