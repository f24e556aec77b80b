/*
 * Checks whether a measured spectrum, held as caller-owned arrays of wavelengths and counts, has
 * enough light, in one of three modes chosen by SetMode. The checkpoint mode compares the count at
 * each stored wavelength with that checkpoint's lower and upper bounds. The relative mode compares
 * the area under the counts with a percentage of full scale, and the absolute mode sums counts
 * resampled to 5 nm against an energy limit. Callers set the data, the count, the mode and
 * whatever limits or checkpoints that mode needs, then call Check, which dispatches to the mode
 * and may lower the verdict it is given. Failures and findings are stored in errorCode and
 * errorInfo, which keep their values until overwritten and are read through the getters and
 * GetErrorText.
 */
#include "prismel/check_light.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ordinal_thunks.h"
#include "prismel/wavelength_polynomial.h"

namespace {

// Pairs an error code with the message that GetErrorText copies out.
struct ErrorText {
    int code;
    const char* text;
};

// Codes 5 to 9 have no entry, so GetErrorText gives them the unknown-code text.
const ErrorText kErrorTexts[] = {
    {0, "No error detected"},
    {1, "Invalid Parameter"},
    {2, "The specified value could not be found"},
    {3, "Memory allocation failed"},
    {4, "Interpolation failure"},
    {10, "No more Checkpoints available"},
    {11, "Datasource not initialized correctly"},
    {12, "Checkpoint not in spectral area"},
    {13, "Data out of selected limit"},
    {14, "Checkpoint matches no Datapoint"},
    {15, "Checkpoint for this wavelength is already defined"},
    {16, "No Checkpoint for error detection found"},
    {17, "The energy in the countdataarea is under the limit"},
};

// These are the same codes as the text table. fail stores one of them with an optional info value,
// which is usually the checkpoint slot concerned.
enum Error {
    kNone = 0,
    kInvalidParameter = 1,
    kNotFound = 2,
    kNoMemory = 3,
    kInterpolation = 4,
    kNoSlot = 10,
    kNoData = 11,
    kOutsideSpectrum = 12,
    kOutOfLimit = 13,
    kNoMatch = 14,
    kDuplicate = 15,
    kNoCheckpoint = 16,
    kEnergyLow = 17,
};

// Info values are whole numbers: a value beyond int is reported at int's limit.
int toInfo(double v) {
    // v == v is false only for NaN, which is reported as 0. Values at or beyond the int limits are
    // clamped, so a value of 1e12 gives INT_MAX.
    if (!(v == v)) return 0;
    if (v >= static_cast<double>(INT_MAX)) return INT_MAX;
    if (v <= static_cast<double>(INT_MIN)) return INT_MIN;
    return static_cast<int>(v);
}

}  // namespace

// dataCount starts at 256 and maxCounts at 32767. Both limits start at zero, which the energy
// checks treat as not set, and every checkpoint slot starts at zero, meaning empty.
CCheckLight::CCheckLight()
    : dataCount(256),
      checkpointCount(0),
      mode(kCheckpoints),
      wavelengths(nullptr),
      counts(nullptr),
      maxCounts(32767.0),
      percentLimit(0.0),
      energyLimit(0.0),
      energy(0.0),
      checkpoints{},
      errorCode(0),
      errorInfo(0) {}

// The data arrays belong to the caller and are not freed here.
CCheckLight::~CCheckLight() = default;

// Records the code and info, then returns false so callers can write return fail(...). Nothing
// clears errorCode on success, so it keeps the last error until another is set.
bool CCheckLight::fail(int code, int info) {
    errorCode = code;
    errorInfo = info;
    return false;
}

// Only the pointers are kept, so both arrays must hold dataCount values and stay alive until Check
// is done. Null is accepted here but refused by Check.
bool CCheckLight::SetData(double* w, double* c) {
    wavelengths = w;
    counts = c;
    return true;
}

bool CCheckLight::SetDataCount(int n) {
    if (n <= 0) return fail(kInvalidParameter);
    dataCount = n;
    return true;
}

// The parameter is unsigned, so a negative mode arrives as a large value and is refused along with
// anything above 2.
bool CCheckLight::SetMode(unsigned m) {
    if (m > 2) return fail(kInvalidParameter);
    mode = static_cast<int>(m);
    return true;
}

bool CCheckLight::SetMaxCounts(double v) {
    // !(v > 0) refuses zero, negatives and NaN alike.
    if (!(v > 0)) return fail(kInvalidParameter);
    maxCounts = v;
    return true;
}

bool CCheckLight::SetPercentLimit(double v) {
    // The limit must lie strictly between 0 and 100, so both ends and NaN are refused.
    if (!(v > 0 && v < 100)) return fail(kInvalidParameter);
    percentLimit = v;
    return true;
}

bool CCheckLight::SetEnergyLimit(double v) {
    if (!(v > 0)) return fail(kInvalidParameter);
    energyLimit = v;
    return true;
}

// A wavelength of zero is reserved for empty slots, so w must be positive, and the window needs
// lower below upper.
bool CCheckLight::validCheckpoint(double w, double lower, double upper) { return w > 0 && lower < upper; }

// A duplicate is an exactly equal wavelength. The first empty slot is taken, and its index is
// returned through slot when slot is not null.
bool CCheckLight::AddCheckpoint(double w, double lower, double upper, int* slot) {
    if (!validCheckpoint(w, lower, upper)) return fail(kInvalidParameter);
    for (const auto& cp : checkpoints)
        if (cp[0] == w) return fail(kDuplicate);
    for (int s = 0; s < kSlots; ++s) {
        if (checkpoints[s][0] == 0) {
            checkpoints[s][0] = w;
            checkpoints[s][1] = lower;
            checkpoints[s][2] = upper;
            ++checkpointCount;
            if (slot) *slot = s;
            return true;
        }
    }
    return fail(kNoSlot);
}

// Overwrites a slot, empty or not, but refuses a wavelength that another slot holds. The recount
// covers both filling an empty slot and replacing an old one.
bool CCheckLight::SetCheckpoint(double w, double lower, double upper, int slot) {
    if (!validCheckpoint(w, lower, upper) || slot < 0 || slot >= kSlots) return fail(kInvalidParameter);
    for (int s = 0; s < kSlots; ++s)
        if (s != slot && checkpoints[s][0] == w) return fail(kDuplicate);
    checkpoints[slot][0] = w;
    checkpoints[slot][1] = lower;
    checkpoints[slot][2] = upper;
    RecountCheckpoints();
    return true;
}

bool CCheckLight::RemoveCheckpoint(unsigned slot) {
    if (slot >= kSlots) return fail(kInvalidParameter);
    if (checkpoints[slot][0] == 0) return fail(kNotFound);
    // Zeroing all three fields frees the slot, so AddCheckpoint can reuse it.
    checkpoints[slot][0] = checkpoints[slot][1] = checkpoints[slot][2] = 0;
    RecountCheckpoints();
    return true;
}

bool CCheckLight::ClearCheckpoints() {
    std::memset(checkpoints, 0, sizeof checkpoints);
    checkpointCount = 0;
    return true;
}

int CCheckLight::RecountCheckpoints() {
    checkpointCount = 0;
    for (const auto& cp : checkpoints)
        if (cp[0] != 0) ++checkpointCount;
    return checkpointCount;
}

// Each output pointer may be null to skip that value.
bool CCheckLight::GetCheckpoint(double* w, double* lower, double* upper, unsigned slot) {
    if (slot >= kSlots) return fail(kInvalidParameter);
    if (checkpoints[slot][0] == 0) return fail(kNotFound);
    if (w) *w = checkpoints[slot][0];
    if (lower) *lower = checkpoints[slot][1];
    if (upper) *upper = checkpoints[slot][2];
    return true;
}

bool CCheckLight::FindCheckpoint(double w, double* lower, double* upper) {
    for (const auto& cp : checkpoints) {
        // Matches the wavelength exactly, and the cp[0] != 0 test keeps empty slots from matching
        // w = 0.
        if (cp[0] != 0 && cp[0] == w) {
            if (lower) *lower = cp[1];
            if (upper) *upper = cp[2];
            return true;
        }
    }
    return fail(kNotFound);
}

// verdict starts at kInOrder and can only be lowered by a check. True means the check ran: in
// checkpoint mode it can return true while errorCode is kOutOfLimit, so callers should read the
// verdict, not just the return value.
bool CCheckLight::Check(int* verdict) {
    if (!verdict) return fail(kInvalidParameter);
    *verdict = kInOrder;
    if (!wavelengths || !counts || dataCount < 1) return fail(kNoData);
    switch (mode) {
        case kCheckpoints:
            return CheckCheckpoints(verdict);
        case kRelativeEnergy:
            return CheckRelativeEnergy(verdict);
        case kAbsoluteEnergy:
            return CheckAbsoluteEnergy(verdict);
        default:
            return false;
    }
}

bool CCheckLight::CheckCheckpoints(int* verdict) {
    if (!verdict) return fail(kInvalidParameter);
    if (!wavelengths || !counts || dataCount < 1) return fail(kNoData);
    // Finds the measured span from the minimum and maximum wavelengths, so the data need not be
    // sorted.
    double lowest = 99999999, highest = 0;
    for (int i = 0; i < dataCount; ++i) {
        if (wavelengths[i] < lowest) lowest = wavelengths[i];
        if (wavelengths[i] > highest) highest = wavelengths[i];
    }
    bool any = false;
    for (int s = 0; s < kSlots; ++s) {
        const double w = checkpoints[s][0];
        if (w == 0) continue;
        any = true;
        // A checkpoint outside the measured span, or one whose upper bound exceeds maxCounts,
        // fails the whole check at once, with the slot as info.
        if (w < lowest || w > highest || checkpoints[s][2] > maxCounts) return fail(kOutsideSpectrum, s);
        bool matched = false;
        // Checkpoints sit on measured wavelengths exactly: no interpolation.
        for (int i = 0; i < dataCount; ++i) {
            if (wavelengths[i] != w) continue;
            matched = true;
            // An out-of-window count does not stop the loop. It records kOutOfLimit with the slot
            // and lowers the verdict, so the error names the last such slot checked and true is
            // still returned.
            if (counts[i] < checkpoints[s][1] || counts[i] > checkpoints[s][2]) {
                errorCode = kOutOfLimit;
                errorInfo = s;
                *verdict = kLow;
            }
        }
        if (!matched) return fail(kNoMatch, s);
    }
    // With no checkpoint set, the check fails instead of passing.
    if (!any) return fail(kNoCheckpoint);
    return true;
}

// Compares the area under the positive counts with the rectangle spanned by the wavelength range
// and maxCounts.
bool CCheckLight::CheckRelativeEnergy(int* verdict) {
    if (!verdict) return fail(kInvalidParameter);
    // A limit of zero means SetPercentLimit was never called.
    if (percentLimit == 0) return fail(kNoData);
    // Two points at least, over a range of wavelengths, give a step and an area.
    if (!wavelengths || !counts || dataCount < 2) return fail(kNoData);
    const double range = wavelengths[dataCount - 1] - wavelengths[0];
    if (!(range != 0) || !(maxCounts > 0)) return fail(kNoData);
    // The step is taken from the first two points only, so the wavelengths are assumed to be
    // evenly spaced.
    const double step = wavelengths[1] - wavelengths[0];
    double area = 0;
    for (int i = 0; i < dataCount; ++i)
        if (counts[i] > 0) area += counts[i] * step;
    // With points at 400, 401 and 402 nm, counts of 100 each and maxCounts 1000, step is 1, area
    // is 300, range is 2, and percent is 300 × 100 / 2000 = 15.
    const double percent = area * 100 / (range * maxCounts);
    // Info holds the truncated percent times 100, so 15.7 percent is reported as 1500. With a
    // limit of 40, a result of 15 percent is under half the limit (20) and gives kVeryLow.
    if (percent < percentLimit) {
        errorCode = kEnergyLow;
        errorInfo = toInfo(std::trunc(percent) * 100);
        *verdict = percent < percentLimit / 2 ? kVeryLow : kLow;
    }
    return true;
}

// Resamples the counts onto a 5 nm grid over the data's first-to-last span and sums the positive
// resampled values. The sum is kept for GetEnergy even when it falls below the limit.
bool CCheckLight::CheckAbsoluteEnergy(int* verdict) {
    if (!verdict) return fail(kInvalidParameter);
    if (!(energyLimit > 0)) return fail(kNoData);
    if (!wavelengths || !counts || dataCount < 1) return fail(kNoData);
    energy = 0;
    CResampler resampler;
    // The step is set before the range is snapped, so the snapping uses 5 nm rather than the
    // resampler's initial step.
    resampler.SetStep(5.0);
    resampler.SetRangeSnapped(wavelengths[0], wavelengths[dataCount - 1]);
    resampler.SetInput(wavelengths, counts, dataCount);
    const int n = resampler.UpdateCount();
    // Info 1 marks a failure to size the output, and info 2 a failure while resampling.
    if (n < 1) return fail(kInterpolation, 1);
    double* x = static_cast<double*>(std::calloc(static_cast<size_t>(n), sizeof(double)));
    double* y = static_cast<double*>(std::calloc(static_cast<size_t>(n), sizeof(double)));
    bool ok = x && y;
    if (!ok) {
        // fail is called only for its error record, since ok is already false.
        fail(kNoMemory);
    } else if (resampler.SetOutput(x, y) != 0 || resampler.Resample() != 0) {
        ok = fail(kInterpolation, 2);
    } else {
        for (int i = 0; i < n; ++i)
            if (y[i] > 0) energy += y[i];
        if (energy < energyLimit) {
            errorCode = kEnergyLow;
            errorInfo = toInfo(std::trunc(energy));
            *verdict = energy < energyLimit / 2 ? kVeryLow : kLow;
        }
    }
    // This is reached on every path after allocation, and freeing a null pointer does nothing.
    std::free(x);
    std::free(y);
    return ok;
}

int CCheckLight::GetDataCount() { return dataCount; }
int CCheckLight::GetCheckpointCount() { return checkpointCount; }
double CCheckLight::GetMaxCounts() { return maxCounts; }
double CCheckLight::GetPercentLimit() { return percentLimit; }
double CCheckLight::GetEnergyLimit() { return energyLimit; }
double CCheckLight::GetEnergy() { return energy; }
int CCheckLight::GetErrorCode() { return errorCode; }
int CCheckLight::GetErrorInfo() { return errorInfo; }

// buffer must hold at least 100 chars, and longer text is cut to fit and always terminated.
// Unknown codes get a fixed text.
bool CCheckLight::GetErrorText(unsigned code, char* buffer) {
    if (!buffer) return false;
    const char* text = "UNKNOWN ERRORCODE";
    for (const auto& e : kErrorTexts)
        if (static_cast<unsigned>(e.code) == code) text = e.text;
    std::snprintf(buffer, 100, "%s", text);
    return true;
}

namespace prismel {

// Maps each exported ordinal to its name and callable. Construction and destruction go through
// thunks, because constructors and destructors can't be taken by address.
OrdinalSpan CheckLightOrdinals() {
    using C = CCheckLight;
    static const PrismelOrdinal entries[] = {
        PRISMEL_PLAIN(632, "CCheckLight::CCheckLight", Construct<C>),
        PRISMEL_PLAIN(633, "CCheckLight::~CCheckLight", Destroy<C>),
        PRISMEL_MEMBER(653, "CCheckLight::SetData", &C::SetData),
        PRISMEL_MEMBER(652, "CCheckLight::SetDataCount", &C::SetDataCount),
        PRISMEL_MEMBER(650, "CCheckLight::SetMode", &C::SetMode),
        PRISMEL_MEMBER(655, "CCheckLight::SetMaxCounts", &C::SetMaxCounts),
        PRISMEL_MEMBER(654, "CCheckLight::SetPercentLimit", &C::SetPercentLimit),
        PRISMEL_MEMBER(664, "CCheckLight::SetEnergyLimit", &C::SetEnergyLimit),
        PRISMEL_MEMBER(636, "CCheckLight::AddCheckpoint", &C::AddCheckpoint),
        PRISMEL_MEMBER(651, "CCheckLight::SetCheckpoint", &C::SetCheckpoint),
        PRISMEL_MEMBER(640, "CCheckLight::RemoveCheckpoint", &C::RemoveCheckpoint),
        PRISMEL_MEMBER(639, "CCheckLight::ClearCheckpoints", &C::ClearCheckpoints),
        PRISMEL_MEMBER(638, "CCheckLight::RecountCheckpoints", &C::RecountCheckpoints),
        PRISMEL_MEMBER(641, "CCheckLight::GetCheckpoint", &C::GetCheckpoint),
        PRISMEL_MEMBER(649, "CCheckLight::FindCheckpoint", &C::FindCheckpoint),
        PRISMEL_MEMBER(637, "CCheckLight::Check", &C::Check),
        PRISMEL_MEMBER(665, "CCheckLight::CheckCheckpoints", &C::CheckCheckpoints),
        PRISMEL_MEMBER(666, "CCheckLight::CheckRelativeEnergy", &C::CheckRelativeEnergy),
        PRISMEL_MEMBER(667, "CCheckLight::CheckAbsoluteEnergy", &C::CheckAbsoluteEnergy),
        PRISMEL_MEMBER(642, "CCheckLight::GetDataCount", &C::GetDataCount),
        PRISMEL_MEMBER(648, "CCheckLight::GetCheckpointCount", &C::GetCheckpointCount),
        PRISMEL_MEMBER(647, "CCheckLight::GetMaxCounts", &C::GetMaxCounts),
        PRISMEL_MEMBER(643, "CCheckLight::GetPercentLimit", &C::GetPercentLimit),
        PRISMEL_MEMBER(663, "CCheckLight::GetEnergyLimit", &C::GetEnergyLimit),
        PRISMEL_MEMBER(668, "CCheckLight::GetEnergy", &C::GetEnergy),
        PRISMEL_MEMBER(645, "CCheckLight::GetErrorCode", &C::GetErrorCode),
        PRISMEL_MEMBER(646, "CCheckLight::GetErrorInfo", &C::GetErrorInfo),
        PRISMEL_PLAIN(644, "CCheckLight::GetErrorText", &C::GetErrorText),
    };
    return entries;
}

}  // namespace prismel
