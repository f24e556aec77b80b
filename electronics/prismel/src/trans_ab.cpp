/*
 * Computes transmission and absorbance spectra from a reference and a sample spectrum, optionally
 * combined with divisor, correction, factor and one or two standard spectra. Each input sits in a
 * SpectrumSlot that either owns malloc'd copies or borrows the caller's arrays; the Set functions
 * fill slots and the Enable functions toggle option bits. Prepare intersects the x ranges of all
 * active inputs, picks a step from stepMode, decides which inputs need resampling and returns the
 * point count. GetPointCount and Compute cache that count in pointCount, which slot and step
 * setters reset to 0. Compute builds the grid, evaluates each point and records ranges and
 * non-finite flags for the Copy and Get functions.
 */
#include "prismel/trans_ab.h"

#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

#include "ordinal_thunks.h"
#include "prismel/library.h"
#include "prismel/wavelength_polynomial.h"

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
// Marks a grid point for which an input has no value.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// Grids beyond this many points are taken as a mistake, not allocated.
constexpr double kMaxPoints = 1 << 26;

// Returns nullptr for a null source, a count below 1 or a failed allocation; the copy is released
// with free.
double* duplicate(const double* src, int count) {
    if (!src || count < 1) return nullptr;
    double* d = static_cast<double*>(std::malloc(sizeof(double) * static_cast<size_t>(count)));
    if (d) std::memcpy(d, src, sizeof(double) * static_cast<size_t>(count));
    return d;
}

bool hasPoints(const SpectrumSlot& s) { return s.count > 0 && s.x && s.y; }

// The step is the span divided by the gaps, e.g. x from 400 to 700 over 301 points gives 1.0. fabs
// keeps it positive for descending x, and a single point gives 0.
void computeStep(SpectrumSlot& s) {
    s.step = s.count > 1 ? std::fabs(s.x[s.count - 1] - s.x[0]) / (s.count - 1) : 0.0;
}

// A copy of a slot that owns what the source owned.
bool copySlot(const SpectrumSlot& src, SpectrumSlot* dst) {
    *dst = src;
    // A borrowed slot's copy points at the same caller arrays as the source.
    if (!src.owned) return true;
    dst->x = duplicate(src.x, src.count);
    dst->y = duplicate(src.y, src.count);
    // On a failed allocation dst is left empty; copyFrom ignores the result, so that slot is
    // simply missing in the copy.
    if (src.count > 0 && (!dst->x || !dst->y)) {
        std::free(dst->x);
        std::free(dst->y);
        *dst = SpectrumSlot{};
        return false;
    }
    return true;
}

// Rounds half up: 25.5 gives 26 and -0.5 gives 0.
long nearestIndex(double v) { return static_cast<long>(std::floor(v + 0.5)); }

}  // namespace

// Defaults to stepMode 3, the coarser of the spectra's steps, and to a replacement value of 100.
CTransAb::CTransAb()
    : reference{},
      sample{},
      divisor{},
      correction{},
      factor{},
      options(0),
      hasFactor(false),
      stepMode(3),
      resampleMask(0),
      pointCount(0),
      gridStep(0),
      gridStart(0),
      gridEnd(0),
      minA(0),
      maxA(0),
      minT(0),
      maxT(0),
      replacementValue(100.0),
      outX(nullptr),
      outA(nullptr),
      outT(nullptr),
      standardSet(nullptr) {}

// Delegating to the default constructor gives copyFrom empty slots and null result pointers to
// overwrite.
CTransAb::CTransAb(const CTransAb& other) : CTransAb() { copyFrom(other); }

CTransAb& CTransAb::operator=(const CTransAb& other) {
    if (this != &other) {
        // Frees this object's results, standard set and slots before copying; the settings need no
        // reset because copyFrom overwrites them all.
        Clear(1 | 2);
        copyFrom(other);
    }
    return *this;
}

CTransAb::~CTransAb() { Clear(1 | 2); }

// Owned slots are copied deeply and borrowed ones share the caller's arrays. Results are copied
// with the source's pointCount. If the standard set cannot be allocated, standardSet stays null
// while the kStandard bit may still be set; Compute treats that as no standard.
void CTransAb::copyFrom(const CTransAb& o) {
    copySlot(o.reference, &reference);
    copySlot(o.sample, &sample);
    copySlot(o.divisor, &divisor);
    copySlot(o.correction, &correction);
    copySlot(o.factor, &factor);
    options = o.options;
    hasFactor = o.hasFactor;
    stepMode = o.stepMode;
    resampleMask = o.resampleMask;
    pointCount = o.pointCount;
    gridStep = o.gridStep;
    gridStart = o.gridStart;
    gridEnd = o.gridEnd;
    minA = o.minA;
    maxA = o.maxA;
    minT = o.minT;
    maxT = o.maxT;
    replacementValue = o.replacementValue;
    outX = duplicate(o.outX, o.pointCount);
    outA = duplicate(o.outA, o.pointCount);
    outT = duplicate(o.outT, o.pointCount);
    if (o.standardSet) {
        standardSet = new (std::nothrow) StandardSet{};
        if (standardSet) {
            copySlot(o.standardSet->standard, &standardSet->standard);
            copySlot(o.standardSet->secondStandard, &standardSet->secondStandard);
            standardSet->a = o.standardSet->a;
            standardSet->b = o.standardSet->b;
            standardSet->c = o.standardSet->c;
        }
    }
}

void CTransAb::freeResults() {
    std::free(outX);
    std::free(outA);
    std::free(outT);
    outX = outA = outT = nullptr;
}

// Bit 1 frees the results. Bit 2 frees the standard set and every slot. Bit 4 frees results and
// the standard set, then resets grid, ranges and settings, clearing the lower 14 option bits and
// keeping any above.
void CTransAb::Clear(int what) {
    if (what & 1) freeResults();
    if (what & 2 || what & 4) {
        // Resetting the settings forgets the standard set: it is freed, not leaked.
        if (standardSet) {
            FreeSlot(&standardSet->standard);
            FreeSlot(&standardSet->secondStandard);
            delete standardSet;
            standardSet = nullptr;
        }
    }
    if (what & 2) {
        // hasFactor and the option bits are kept here, so an enabled input whose slot is freed
        // makes Prepare return -1 until it is set again or disabled.
        for (SpectrumSlot* s : {&reference, &sample, &divisor, &correction, &factor}) FreeSlot(s);
    }
    if (what & 4) {
        freeResults();
        stepMode = 0;
        resampleMask = 0;
        pointCount = 0;
        gridStep = gridStart = gridEnd = 0;
        minA = maxA = minT = maxT = 0;
        replacementValue = 0;
        options &= ~0x3FFFu;
        hasFactor = false;
    }
}

// Only owned arrays are freed; the slot is then zeroed, so hasPoints reports it empty.
void CTransAb::FreeSlot(SpectrumSlot* slot) {
    if (!slot) return;
    if (slot->owned) {
        std::free(slot->x);
        std::free(slot->y);
    }
    *slot = SpectrumSlot{};
}

// Invalid arguments return false with the slot untouched. Otherwise the old contents go first, so
// a failed copy leaves the slot empty. A borrowed slot keeps the caller's pointers, which must
// stay valid while the slot is in use. The step stays 0 until Prepare computes it.
bool CTransAb::SetSlot(SpectrumSlot* slot, const double* x, const double* y, int count, bool copy) {
    if (!slot || !x || !y || count < 1) return false;
    FreeSlot(slot);
    pointCount = 0;
    if (copy) {
        double* cx = duplicate(x, count);
        double* cy = duplicate(y, count);
        if (!cx || !cy) {
            std::free(cx);
            std::free(cy);
            return false;
        }
        *slot = SpectrumSlot{count, true, cx, cy, 0.0};
    } else {
        *slot = SpectrumSlot{count, false, const_cast<double*>(x), const_cast<double*>(y), 0.0};
    }
    return true;
}

void CTransAb::setOption(uint32_t bit, bool on) {
    if (on) {
        options |= bit;
    } else {
        options &= ~bit;
    }
}

bool CTransAb::SetSpectrum(bool isReference, const double* x, const double* y, int count, bool copy) {
    return SetSlot(isReference ? &reference : &sample, x, y, count, copy);
}

// A failed set also clears kDivide, since SetSlot may already have emptied the slot.
bool CTransAb::SetDivisor(const double* x, const double* y, int count, bool copy) {
    const bool ok = SetSlot(&divisor, x, y, count, copy);
    setOption(kDivide, ok);
    return ok;
}

// Enabling or disabling needs a loaded divisor. These option toggles leave pointCount alone, so a
// cached grid stays in use until a slot or the step changes.
bool CTransAb::EnableDivisor(bool on) {
    if (divisor.count == 0) return false;
    setOption(kDivide, on);
    return true;
}

bool CTransAb::ClearDivisor() {
    if (divisor.count == 0) return false;
    FreeSlot(&divisor);
    pointCount = 0;
    setOption(kDivide, false);
    return true;
}

bool CTransAb::HasDivisor() { return divisor.count != 0; }
bool CTransAb::IsDivisorEnabled() { return options & kDivide; }

bool CTransAb::SetCorrection(const double* x, const double* y, int count, bool copy) {
    const bool ok = SetSlot(&correction, x, y, count, copy);
    setOption(kCorrect, ok);
    return ok;
}

bool CTransAb::EnableCorrection(bool on) {
    if (correction.count == 0) return false;
    setOption(kCorrect, on);
    return true;
}

// With this bit, Compute divides by the correction instead of multiplying by it.
bool CTransAb::SetCorrectionDivides(bool on) {
    if (correction.count == 0) return false;
    setOption(kCorrectionDivides, on);
    return true;
}

bool CTransAb::HasCorrection() { return correction.count != 0; }
bool CTransAb::IsCorrectionEnabled() { return options & kCorrect; }

// Mode 0 applies F to both results. Mode 1 sets kFactorLimitsOnly, so the factor only narrows the
// range and is resampled, and its values are not applied. Mode 0 leaves that bit set if an earlier
// call set it.
bool CTransAb::SetFactor(int mode, const double* x, const double* y, int count, bool copy) {
    if (mode > 1 || mode < 0) return false;
    if (!SetSlot(&factor, x, y, count, copy)) return false;
    if (mode == 1) options |= kFactorLimitsOnly;
    hasFactor = true;
    return true;
}

bool CTransAb::GetFactorState(int which) {
    if (which == 0) return hasFactor;
    if (which == 1) return hasFactor && (options & kFactorLimitsOnly);
    return false;
}

// Creates the standard set on first use. A new standard drops any second standard and clears
// kStandard, so EnableStandard must be called again. a, b and c are stored unchecked;
// EnableStandard requires them all positive.
bool CTransAb::SetStandard(double a, double b, double c, const double* x, const double* y, int count, bool copy) {
    if (!x || !y || count < 1) return false;
    if (!standardSet) {
        standardSet = new (std::nothrow) StandardSet{};
        if (!standardSet) return false;
    }
    if (!SetSlot(&standardSet->standard, x, y, count, copy)) return false;
    FreeSlot(&standardSet->secondStandard);
    standardSet->a = a;
    standardSet->b = b;
    standardSet->c = c;
    options &= ~kStandard;
    return true;
}

bool CTransAb::SetSecondStandard(const double* x, const double* y, int count, bool copy) {
    if (!standardSet) return false;
    return SetSlot(&standardSet->secondStandard, x, y, count, copy);
}

// Disabling always succeeds. Enabling needs a loaded standard and positive a, b and c, plus a
// loaded second standard when withSecond is set. Without it, correction must be on, because the
// single-standard formula uses the correction values.
bool CTransAb::EnableStandard(bool on, bool withSecond) {
    if (!on) {
        options &= ~(kStandard | kSecondStandard);
        return true;
    }
    if (!standardSet || standardSet->standard.count == 0) return false;
    if (!(standardSet->a > 0 && standardSet->b > 0 && standardSet->c > 0)) return false;
    if (withSecond ? standardSet->secondStandard.count == 0 : !(options & kCorrect)) return false;
    options |= kStandard;
    setOption(kSecondStandard, withSecond);
    return true;
}

// Refused while divide or correction is on. Compute still tests kStandard before kDifference, so a
// standard enabled later takes precedence.
bool CTransAb::SetDifferenceMode(bool on) {
    if (on) {
        if (options & (kDivide | kCorrect)) return false;
        options |= kDifference;
    } else {
        options &= ~kDifference;
    }
    return true;
}

// Modes 0 to 3 take the step from the reference, the sample, the finer or the coarser spectrum;
// mode 4 is reached only through SetStep.
bool CTransAb::SetStepMode(int mode) {
    if (mode < 0 || mode > 3) return false;
    stepMode = mode;
    pointCount = 0;
    return true;
}

bool CTransAb::SetStep(double step) {
    // The negated test also rejects NaN.
    if (!(step > 0)) return false;
    stepMode = 4;
    gridStep = step;
    pointCount = 0;
    return true;
}

int CTransAb::GetStepMode() { return stepMode; }

bool CTransAb::GetStep(double* step) {
    // In mode 4 the step set by the caller is returned; in other modes it is returned only once a
    // count has been cached.
    if (!step || (stepMode != 4 && pointCount == 0)) return false;
    *step = gridStep;
    return true;
}

void CTransAb::SetPercent(bool on) { setOption(kPercent, on); }
bool CTransAb::IsPercent() { return options & kPercent; }
void CTransAb::SetReplaceNaN(bool on) { setOption(kReplaceNaN, on); }
bool CTransAb::IsReplaceNaN() { return options & kReplaceNaN; }
void CTransAb::SetReplaceInfinite(bool on) { setOption(kReplaceInfinite, on); }
bool CTransAb::IsReplaceInfinite() { return options & kReplaceInfinite; }
void CTransAb::SetReplaceNonFinite(bool nan, bool infinite) {
    setOption(kReplaceNaN, nan);
    setOption(kReplaceInfinite, infinite);
}
void CTransAb::SetReplacementValue(double v) { replacementValue = v; }
double CTransAb::GetReplacementValue() { return replacementValue; }
bool CTransAb::HasTransmissionNaN() { return options & kTransmissionNaN; }
bool CTransAb::HasAbsorbanceNaN() { return options & kAbsorbanceNaN; }
bool CTransAb::HasTransmissionInfinite() { return options & kTransmissionInfinite; }
bool CTransAb::HasAbsorbanceInfinite() { return options & kAbsorbanceInfinite; }

// Returns -1 when an enabled input has no points, and 0 when the ranges do not overlap, no usable
// step exists or the grid is too large. Otherwise it returns the count. gridStep, gridStart,
// gridEnd and resampleMask may be written before a 0 return. The first and last x are taken as
// each spectrum's range.
int CTransAb::Prepare() {
    const bool useDivisor = options & kDivide;
    const bool useCorrection = options & kCorrect;
    const bool useStandard = options & kStandard;
    const bool useSecond = useStandard && (options & kSecondStandard);
    if (!hasPoints(reference) || !hasPoints(sample)) return -1;
    if ((useCorrection && !hasPoints(correction)) || (hasFactor && !hasPoints(factor)) ||
        (useDivisor && !hasPoints(divisor)))
        return -1;
    if (useStandard && (!standardSet || !hasPoints(standardSet->standard))) return -1;
    if (useSecond && !hasPoints(standardSet->secondStandard)) return -1;

    computeStep(reference);
    computeStep(sample);
    // Reference 400–700 and sample 450–800 overlap at 450–700.
    double start = std::fmax(reference.x[0], sample.x[0]);
    double end = std::fmin(reference.x[reference.count - 1], sample.x[sample.count - 1]);
    if (end < start) return 0;
    double step = 0;
    switch (stepMode) {
        case 0:
            step = reference.step;
            break;
        case 1:
            step = sample.step;
            break;
        case 2:
            step = std::fmin(reference.step, sample.step);
            break;
        case 3:
            step = std::fmax(reference.step, sample.step);
            break;
        default:
            step = gridStep;
            break;
    }
    // Every active further input narrows the range; in modes 2 and 3 it also joins the choice of
    // the finer or coarser step.
    SpectrumSlot* further[] = {useDivisor ? &divisor : nullptr, useCorrection ? &correction : nullptr,
                               hasFactor ? &factor : nullptr, useStandard ? &standardSet->standard : nullptr,
                               useSecond ? &standardSet->secondStandard : nullptr};
    for (SpectrumSlot* s : further) {
        if (!s) continue;
        computeStep(*s);
        start = std::fmax(start, s->x[0]);
        end = std::fmin(end, s->x[s->count - 1]);
        if (end < start) return 0;
        if (stepMode == 2) step = std::fmin(step, s->step);
        if (stepMode == 3) step = std::fmax(step, s->step);
    }
    // A grid needs a step: spectra of a single point have none.
    if (!(step > 0) || !std::isfinite(step)) return 0;
    gridStep = step;
    gridStart = start;
    gridEnd = end;

    const SpectrumSlot* grid = nullptr;
    uint32_t mask = 0;
    // The chosen grid spectrum keeps its own points and the others in the mask are resampled. In
    // modes 2 to 4, the first of divisor, reference and sample whose step lies within 1e-4 of the
    // grid step is used as is. If none matches, all three are resampled and the range is not
    // snapped.
    if (stepMode == 0) {
        grid = &reference;
        mask = kResampleSample | kResampleDivisor;
    } else if (stepMode == 1) {
        grid = &sample;
        mask = kResampleReference | kResampleDivisor;
    } else {
        const SpectrumSlot* candidates[] = {useDivisor ? &divisor : nullptr, &reference, &sample};
        const uint32_t bits[] = {kResampleDivisor, kResampleReference, kResampleSample};
        mask = kResampleDivisor | kResampleReference | kResampleSample;
        for (int i = 0; i < 3; ++i) {
            if (candidates[i] && std::fabs(candidates[i]->step - step) <= 1e-4) {
                grid = candidates[i];
                mask &= ~bits[i];
                break;
            }
        }
    }
    // Correction, factor and standards are always resampled when active.
    if (useCorrection) mask |= kResampleCorrection;
    if (hasFactor) mask |= kResampleFactor;
    if (useStandard) mask |= kResampleStandard;
    if (useSecond) mask |= kResampleSecondStandard;
    resampleMask = mask;
    // Moves the range onto the grid spectrum's own x points so its values can be used by index.
    if (grid) SnapRange(grid->x);

    // 450 to 700 with step 1 gives 251 points. With step 0.3 it gives 834.33, floored to 834, and
    // gridEnd becomes 450 + 833 × 0.3 = 699.9.
    double count = std::fabs(gridEnd - gridStart) / gridStep + 1;
    // The negated comparison also returns 0 for a NaN count.
    if (!(count < kMaxPoints)) return 0;
    if (IsNearlyIntegral(count, 1e-4, nullptr)) {
        count = std::floor(count + 0.5);
    } else {
        count = std::floor(count);
        gridEnd = gridStart + (count - 1) * gridStep;
    }
    if (count < 1) return 0;
    return static_cast<int>(count);
}

// Results of -1 and 0 are not cached, so Prepare runs again on the next call.
int CTransAb::GetPointCount() {
    if (pointCount == 0) {
        const int n = Prepare();
        if (n < 0) return -1;
        pointCount = n;
    }
    return pointCount;
}

// Raises the start and lowers the end to the nearest points of gridX. With gridX[0] 400 and step
// 2, a start of 451 gives q 25.5 and becomes 452, and an end of 699 gives 149.5 and becomes 698.
// Both ends lie at or above gridX[0], since Prepare takes the start as a maximum of first x
// values.
void CTransAb::SnapRange(const double* gridX) {
    if (!gridX || !(gridStep > 0)) return;
    const double q = std::fabs(gridStart - gridX[0]) / gridStep;
    if (!IsNearlyIntegral(q, 1e-4, nullptr)) gridStart = gridX[0] + std::ceil(q) * gridStep;
    const double q2 = std::fabs(gridEnd - gridX[0]) / gridStep;
    if (!IsNearlyIntegral(q2, 1e-4, nullptr)) gridEnd = gridX[0] + std::floor(q2) * gridStep;
}

// The resampler must produce exactly pointCount points; on success out owns its new arrays and
// carries the grid step.
bool CTransAb::ResampleSlot(const SpectrumSlot* in, SpectrumSlot* out) {
    if (!in || !out || !hasPoints(*in) || pointCount < 1) return false;
    CResampler r;
    if (r.SetRange(gridStart, gridEnd, gridStep) < 0) return false;
    if (r.UpdateCount() != pointCount) return false;
    r.SetInput(in->x, in->y, in->count);
    double* x = static_cast<double*>(std::malloc(sizeof(double) * static_cast<size_t>(pointCount)));
    double* y = static_cast<double*>(std::malloc(sizeof(double) * static_cast<size_t>(pointCount)));
    if (!x || !y || r.SetOutput(x, y) != 0 || r.Resample() != 0) {
        std::free(x);
        std::free(y);
        return false;
    }
    *out = SpectrumSlot{pointCount, true, x, y, gridStep};
    return true;
}

// With both options on, any non-finite value is replaced in a result flagged for NaN or infinity.
// With only the infinity option, non-finite values including NaN are replaced in a result flagged
// infinite. With only the NaN option, only NaN values in a result flagged NaN are replaced.
void CTransAb::ReplaceNonFinite() {
    if (!outT || !outA) return;
    const bool nan = options & kReplaceNaN, inf = options & kReplaceInfinite;
    auto replace = [&](double* v, uint32_t nanBit, uint32_t infBit) {
        bool all = false, nanOnly = false;
        if (nan && inf) {
            all = options & (nanBit | infBit);
        } else if (inf) {
            all = options & infBit;
        } else if (nan) {
            nanOnly = options & nanBit;
        }
        for (int i = 0; i < pointCount; ++i) {
            if ((all && !std::isfinite(v[i])) || (nanOnly && std::isnan(v[i]))) v[i] = replacementValue;
        }
    };
    replace(outT, kTransmissionNaN, kTransmissionInfinite);
    replace(outA, kAbsorbanceNaN, kAbsorbanceInfinite);
}

// Returns false when Prepare gives no points; results and non-finite flags are rebuilt on every
// call.
bool CTransAb::Compute() {
    if (pointCount == 0) {
        const int n = Prepare();
        if (n <= 0) return false;
        pointCount = n;
    }
    freeResults();
    options &= ~(kTransmissionNaN | kAbsorbanceNaN | kTransmissionInfinite | kAbsorbanceInfinite);
    const size_t n = static_cast<size_t>(pointCount);
    outX = static_cast<double*>(std::malloc(sizeof(double) * n));
    outA = static_cast<double*>(std::malloc(sizeof(double) * n));
    outT = static_cast<double*>(std::malloc(sizeof(double) * n));
    if (!outX || !outA || !outT) {
        freeResults();
        return false;
    }
    if (!(gridStep > 0)) {
        freeResults();
        return false;
    }

    const bool useDivisor = options & kDivide;
    const bool useCorrection = options & kCorrect;
    // Testing standardSet covers an object whose standard set could not be allocated in a copy.
    const bool useStandard = (options & kStandard) && standardSet;
    const bool useSecond = useStandard && (options & kSecondStandard);
    struct Input {
        const SpectrumSlot* source;
        uint32_t bit;
        SpectrumSlot resampled;
        const SpectrumSlot* used;
        long offset;
    };
    // The order is fixed because the evaluation below reads inputs by position: reference U,
    // sample S, divisor K, correction H, standard P, second standard Q, factor F.
    Input inputs[] = {
        {&reference, kResampleReference, {}, nullptr, 0},
        {&sample, kResampleSample, {}, nullptr, 0},
        {useDivisor ? &divisor : nullptr, kResampleDivisor, {}, nullptr, 0},
        {useCorrection ? &correction : nullptr, kResampleCorrection, {}, nullptr, 0},
        {useStandard ? &standardSet->standard : nullptr, kResampleStandard, {}, nullptr, 0},
        {useSecond ? &standardSet->secondStandard : nullptr, kResampleSecondStandard, {}, nullptr, 0},
        {hasFactor ? &factor : nullptr, kResampleFactor, {}, nullptr, 0},
    };
    bool ok = true;
    for (Input& in : inputs) {
        if (!in.source) continue;
        if (resampleMask & in.bit) {
            if (!ResampleSlot(in.source, &in.resampled)) {
                ok = false;
                break;
            }
            in.used = &in.resampled;
        } else {
            in.used = in.source;
        }
        // This is where gridStart falls in the input; x starting at 400 with gridStart 452 and
        // step 2 gives 26.
        in.offset = nearestIndex(std::fabs(gridStart - in.used->x[0]) / gridStep);
    }
    // Frees resampled slots already built; slots never filled are empty, and FreeSlot resets them
    // harmlessly.
    if (!ok) {
        for (Input& in : inputs) FreeSlot(&in.resampled);
        freeResults();
        return false;
    }

    // The value of an input at grid point i; inputs used as they are may be a
    // point shorter than the grid after rounding: such a point has no value.
    auto value = [&](const Input& in, int i) {
        // Inactive inputs read as 0.
        if (!in.used) return 0.0;
        const long k = in.offset + i;
        return k >= 0 && k < in.used->count ? in.used->y[k] : kNaN;
    };
    const Input& ref = inputs[0];
    // M is b/a and L is c/a; EnableStandard ensured a is positive.
    const double M = useStandard ? standardSet->b / standardSet->a : 0.0;
    const double L = useStandard ? standardSet->c / standardSet->a : 0.0;
    bool anyT = false, anyA = false;
    minT = maxT = minA = maxA = kNaN;
    for (int i = 0; i < pointCount; ++i) {
        const long k = ref.offset + i;
        // The reference's x is used where it has a point, otherwise the computed grid position.
        outX[i] = k < ref.used->count ? ref.used->x[k] : gridStart + i * gridStep;
        const double S = value(inputs[1], i), U = value(inputs[0], i), K = value(inputs[2], i),
                     H = value(inputs[3], i), P = value(inputs[4], i), Q = value(inputs[5], i),
                     F = value(inputs[6], i);
        // Both start infinite, so a point with a non-positive denominator stays infinite and is
        // flagged.
        double T = kInf, A = kInf;
        bool absorbance = false;
        // Precedence is standard, divide, difference, correction, then plain ratio; only divide,
        // correction and plain ratio produce absorbance here.
        if (options & kStandard) {
            if (U > 0) {
                const double r = S / U;
                if (!(options & kSecondStandard)) {
                    T = std::fabs(r * P * (1 - P * M) / ((1 - P * M) - H * P * M * L * (1 - r)));
                } else {
                    T = std::fabs((1 - Q * P * L / (1 - (1 - L) * P)) * r);
                }
            }
        } else if (options & kDivide) {
            // With correction on, the correction replaces the divisor as the denominator.
            const double Z = (options & kCorrect) ? H : K;
            if (U > 0 && Z > 0) T = std::fabs((S / U) / Z);
            absorbance = true;
        } else if (options & kDifference) {
            // The difference may be negative and has no absorbance.
            T = S - U;
        } else if (options & kCorrect) {
            if (U > 0) {
                if (options & kCorrectionDivides) {
                    if (H > 0) T = std::fabs((S / U) / H);
                } else {
                    T = std::fabs((S / U) * H);
                }
            }
            absorbance = true;
        } else {
            if (U > 0) T = std::fabs(S / U);
            absorbance = true;
        }
        // A equals -log10 T, e.g. T of 0.1 gives A of 1.
        if (absorbance && std::isfinite(T) && T > 0) A = std::log10(1 / T);
        // Outside limits-only mode, the factor scales T and gives an absorbance even in standard
        // and difference modes.
        if (hasFactor && !(options & kFactorLimitsOnly)) {
            A = std::isfinite(T) && T > 0 ? F * std::log10(1 / T) : kInf;
            T = F * T;
        }
        // Minima and maxima start as NaN and remain NaN when no point is finite.
        if (std::isfinite(T)) {
            if (!anyT || T < minT) minT = T;
            if (!anyT || T > maxT) maxT = T;
            anyT = true;
        } else {
            options |= std::isnan(T) ? kTransmissionNaN : kTransmissionInfinite;
        }
        if (std::isfinite(A)) {
            if (!anyA || A < minA) minA = A;
            if (!anyA || A > maxA) maxA = A;
            anyA = true;
        } else {
            options |= std::isnan(A) ? kAbsorbanceNaN : kAbsorbanceInfinite;
        }
        outT[i] = T;
        outA[i] = A;
    }
    for (Input& in : inputs) FreeSlot(&in.resampled);
    // Percent scaling comes after the ranges, so minT and maxT stay as fractions; difference
    // results are never scaled.
    if ((options & kPercent) && !(options & kDifference)) {
        for (int i = 0; i < pointCount; ++i)
            if (std::isfinite(outT[i]) && outT[i] > 0) outT[i] *= 100;
    }
    if (options & (kReplaceNaN | kReplaceInfinite)) ReplaceNonFinite();
    return true;
}

// d must hold pointCount doubles; these readers fail until Compute has produced results.
bool CTransAb::CopyX(double* d) {
    if (!d || !outX || pointCount < 1) return false;
    std::memcpy(d, outX, sizeof(double) * static_cast<size_t>(pointCount));
    return true;
}

bool CTransAb::CopyAbsorbance(double* d) {
    if (!d || !outA || pointCount < 1) return false;
    std::memcpy(d, outA, sizeof(double) * static_cast<size_t>(pointCount));
    return true;
}

bool CTransAb::CopyTransmission(double* d) {
    if (!d || !outT || pointCount < 1) return false;
    std::memcpy(d, outT, sizeof(double) * static_cast<size_t>(pointCount));
    return true;
}

bool CTransAb::GetXRange(double* first, double* last) {
    if (!first || !last || !outX || pointCount < 1) return false;
    *first = outX[0];
    *last = outX[pointCount - 1];
    return true;
}

// The ranges are those from before percent scaling and replacement, and are NaN when no value was
// finite.
bool CTransAb::GetAbsorbanceRange(double* minimum, double* maximum) {
    if (!minimum || !maximum || !outA) return false;
    *minimum = minA;
    *maximum = maxA;
    return true;
}

bool CTransAb::GetTransmissionRange(double* minimum, double* maximum) {
    if (!minimum || !maximum || !outT) return false;
    *minimum = minT;
    *maximum = maxT;
    return true;
}

namespace prismel {

// The table is built once and pairs each exported member with its ordinal and name.
OrdinalSpan TransAbOrdinals() {
    using T = CTransAb;
    static const PrismelOrdinal entries[] = {
        PRISMEL_PLAIN(78, "CTransAb::CTransAb()", Construct<T>),
        PRISMEL_PLAIN(77, "CTransAb::CTransAb(const CTransAb&)", CopyConstruct<T>),
        PRISMEL_PLAIN(100, "CTransAb::~CTransAb", Destroy<T>),
        PRISMEL_PLAIN(122, "CTransAb::operator=", Assign<T>),
        PRISMEL_MEMBER(164, "CTransAb::Clear", &T::Clear),
        PRISMEL_MEMBER(340, "CTransAb::SetSlot", &T::SetSlot),
        PRISMEL_PLAIN(189, "CTransAb::FreeSlot", &T::FreeSlot),
        PRISMEL_MEMBER(337, "CTransAb::SetSpectrum", &T::SetSpectrum),
        PRISMEL_MEMBER(325, "CTransAb::SetDivisor", &T::SetDivisor),
        PRISMEL_MEMBER(178, "CTransAb::EnableDivisor", &T::EnableDivisor),
        PRISMEL_MEMBER(317, "CTransAb::ClearDivisor", &T::ClearDivisor),
        PRISMEL_MEMBER(269, "CTransAb::HasDivisor", &T::HasDivisor),
        PRISMEL_MEMBER(279, "CTransAb::IsDivisorEnabled", &T::IsDivisorEnabled),
        PRISMEL_MEMBER(932, "CTransAb::SetCorrection", &T::SetCorrection),
        PRISMEL_MEMBER(742, "CTransAb::EnableCorrection", &T::EnableCorrection),
        PRISMEL_MEMBER(933, "CTransAb::SetCorrectionDivides", &T::SetCorrectionDivides),
        PRISMEL_MEMBER(747, "CTransAb::HasCorrection", &T::HasCorrection),
        PRISMEL_MEMBER(748, "CTransAb::IsCorrectionEnabled", &T::IsCorrectionEnabled),
        PRISMEL_MEMBER(725, "CTransAb::SetFactor", &T::SetFactor),
        PRISMEL_MEMBER(723, "CTransAb::GetFactorState", &T::GetFactorState),
        PRISMEL_MEMBER(948, "CTransAb::SetStandard", &T::SetStandard),
        PRISMEL_MEMBER(949, "CTransAb::SetSecondStandard", &T::SetSecondStandard),
        PRISMEL_MEMBER(947, "CTransAb::EnableStandard", &T::EnableStandard),
        PRISMEL_MEMBER(951, "CTransAb::SetDifferenceMode", &T::SetDifferenceMode),
        PRISMEL_MEMBER(339, "CTransAb::SetStepMode", &T::SetStepMode),
        PRISMEL_MEMBER(338, "CTransAb::SetStep", &T::SetStep),
        PRISMEL_MEMBER(210, "CTransAb::GetStepMode", &T::GetStepMode),
        PRISMEL_MEMBER(211, "CTransAb::GetStep", &T::GetStep),
        PRISMEL_MEMBER(423, "CTransAb::SetPercent", &T::SetPercent),
        PRISMEL_MEMBER(424, "CTransAb::IsPercent", &T::IsPercent),
        PRISMEL_MEMBER(179, "CTransAb::SetReplaceNaN", &T::SetReplaceNaN),
        PRISMEL_MEMBER(282, "CTransAb::IsReplaceNaN", &T::IsReplaceNaN),
        PRISMEL_MEMBER(426, "CTransAb::SetReplaceInfinite", &T::SetReplaceInfinite),
        PRISMEL_MEMBER(430, "CTransAb::IsReplaceInfinite", &T::IsReplaceInfinite),
        PRISMEL_MEMBER(425, "CTransAb::SetReplaceNonFinite", &T::SetReplaceNonFinite),
        PRISMEL_MEMBER(431, "CTransAb::SetReplacementValue", &T::SetReplacementValue),
        PRISMEL_MEMBER(427, "CTransAb::GetReplacementValue", &T::GetReplacementValue),
        PRISMEL_MEMBER(271, "CTransAb::HasTransmissionNaN", &T::HasTransmissionNaN),
        PRISMEL_MEMBER(268, "CTransAb::HasAbsorbanceNaN", &T::HasAbsorbanceNaN),
        PRISMEL_MEMBER(429, "CTransAb::HasTransmissionInfinite", &T::HasTransmissionInfinite),
        PRISMEL_MEMBER(428, "CTransAb::HasAbsorbanceInfinite", &T::HasAbsorbanceInfinite),
        PRISMEL_MEMBER(149, "CTransAb::Prepare", &T::Prepare),
        PRISMEL_MEMBER(241, "CTransAb::GetPointCount", &T::GetPointCount),
        PRISMEL_MEMBER(143, "CTransAb::SnapRange", &T::SnapRange),
        PRISMEL_MEMBER(153, "CTransAb::Compute", &T::Compute),
        PRISMEL_MEMBER(277, "CTransAb::ResampleSlot", &T::ResampleSlot),
        PRISMEL_MEMBER(289, "CTransAb::ReplaceNonFinite", &T::ReplaceNonFinite),
        PRISMEL_MEMBER(262, "CTransAb::CopyX", &T::CopyX),
        PRISMEL_MEMBER(192, "CTransAb::CopyAbsorbance", &T::CopyAbsorbance),
        PRISMEL_MEMBER(258, "CTransAb::CopyTransmission", &T::CopyTransmission),
        PRISMEL_MEMBER(263, "CTransAb::GetXRange", &T::GetXRange),
        PRISMEL_MEMBER(193, "CTransAb::GetAbsorbanceRange", &T::GetAbsorbanceRange),
        PRISMEL_MEMBER(259, "CTransAb::GetTransmissionRange", &T::GetTransmissionRange),
    };
    return entries;
}

}  // namespace prismel
