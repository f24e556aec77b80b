// Calibration spectra in JCAMP-DX files, and the cross-calibration job that
// puts two channels on one grid, divides them and registers the result.
#include "prismel/calibration.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>
#include <string>
#include <vector>

#include "ordinal_thunks.h"
#include "prismel/jcamp.h"
#include "prismel/wavelength_polynomial.h"

// These C-linkage, writable 128-byte buffers supply the ORIGIN and OWNER text used by Save and
// WriteJobFile. A caller may overwrite them before saving, as long as each string stays
// NUL-terminated within 128 chars.
PRISMEL_BEGIN_C
PRISMEL_API char CalibrationOriginText[128] = "Norvik Instruments";
PRISMEL_API char CalibrationOwnerText[128] = "Norvik";
PRISMEL_END_C

namespace {

// WriteFile writes this private label key when the spectrum has non-finite points, and
// ReadCalibration searches for it, so the flag survives a save and load round trip.
constexpr const char* kNaNLabel = "$NANPOINTS";

// Returns a malloc'd copy that must be released with free. It returns null for a null source, a
// count below one or a failed allocation, so callers test the pointer rather than the count.
double* Duplicate(const double* source, int count) {
    if (!source || count < 1) return nullptr;
    double* copy = static_cast<double*>(std::malloc(static_cast<size_t>(count) * sizeof(double)));
    if (copy) std::memcpy(copy, source, static_cast<size_t>(count) * sizeof(double));
    return copy;
}

// Reads a calibration file into newly allocated arrays; false unless it holds
// CALIBRATION DATA with at least one point.
bool ReadCalibration(const char* path, bool& hasNaN, int32_t& count, double*& x, double*& y) {
    if (!path) return false;
    CJCAMPImport reader;
    if (!reader.OpenForReading(path)) return false;
    CJCAMPDataSet set(true);
    // dataType 2 is the value WriteFile stores for CALIBRATION DATA, so files of any other type
    // are refused.
    if (!reader.Read(&set, 0) || set.dataType != 2 || set.pointCount < 1) return false;
    double* nx = Duplicate(set.x, set.pointCount);
    double* ny = Duplicate(set.y, set.pointCount);
    // The outputs are only assigned after both copies succeed, so on any failure the caller's
    // pointers, count and flag are left as they were.
    if (!nx || !ny) {
        std::free(nx);
        std::free(ny);
        return false;
    }
    x = nx;
    y = ny;
    count = set.pointCount;
    hasNaN = false;
    // privateLabels is a '|'-separated list of KEY=VALUE items, and the flag comes from the first
    // item whose key is exactly the NaN label. For "A=0|$NANPOINTS=1" the first item is skipped,
    // and the second gives atoi("1") = 1, so hasNaN becomes true. Items without '=' are passed
    // over.
    if (set.privateLabels) {
        const std::string items = set.privateLabels;
        size_t start = 0;
        // Letting start reach size means the last item is read even when no bar follows it. After
        // that item, start passes size and the loop ends.
        while (start <= items.size()) {
            const size_t bar = std::min(items.find('|', start), items.size());
            const std::string item = items.substr(start, bar - start);
            const size_t eq = item.find('=');
            if (eq != std::string::npos && item.compare(0, eq, kNaNLabel) == 0) {
                hasNaN = std::atoi(item.c_str() + eq + 1) != 0;
                break;
            }
            start = bar + 1;
        }
    }
    return true;
}

}  // namespace

// ---- CCalibration ------------------------------------------------------------

CCalibration::CCalibration()
    : transAb(nullptr),
      hasNaNPoints(false),
      pointCount(0),
      x(nullptr),
      y(nullptr),
      secondHasNaNPoints(false),
      secondPointCount(0),
      secondX(nullptr),
      secondY(nullptr) {}

// Delegating to the default constructor first means copyFrom starts from null pointers and zero
// counts.
CCalibration::CCalibration(const CCalibration& source) : CCalibration() { copyFrom(source); }

// Clear(1 | 2) frees x, y and the evaluator. The second calibration is not covered by those bits,
// so freeSecond releases it separately.
CCalibration::~CCalibration() {
    Clear(1 | 2);
    freeSecond();
}

// Clear(4) releases everything, including the second arrays and both flags, before copyFrom
// overwrites the pointers. This matters because copyFrom never frees what it replaces.
CCalibration& CCalibration::operator=(const CCalibration& source) {
    if (this != &source) {
        Clear(4);
        copyFrom(source);
    }
    return *this;
}

// Deep-copies every owned buffer. A failed copy leaves that pointer null and its count zero
// instead of failing the whole copy, so a copy can hold less data than its source. transAb stays
// null if its copy cannot be allocated.
void CCalibration::copyFrom(const CCalibration& source) {
    if (source.transAb) transAb = new (std::nothrow) CTransAb(*source.transAb);
    hasNaNPoints = source.hasNaNPoints;
    x = Duplicate(source.x, source.pointCount);
    y = Duplicate(source.y, source.pointCount);
    pointCount = x && y ? source.pointCount : 0;
    secondHasNaNPoints = source.secondHasNaNPoints;
    secondX = Duplicate(source.secondX, source.secondPointCount);
    secondY = Duplicate(source.secondY, source.secondPointCount);
    secondPointCount = secondX && secondY ? source.secondPointCount : 0;
}

void CCalibration::freeSecond() {
    std::free(secondX);
    std::free(secondY);
    secondX = secondY = nullptr;
    secondPointCount = 0;
}

// The bits select what to release: 1 the result arrays, 2 the evaluator, 4 everything, including
// the second calibration and both NaN flags. Bit 1 or 2 also zeroes the cached point count, so
// GetPointCount reads it back from the evaluator.
void CCalibration::Clear(int what) {
    if (what & (1 | 4)) {
        std::free(x);
        std::free(y);
        x = y = nullptr;
    }
    if (what & (2 | 4)) {
        delete transAb;
        transAb = nullptr;
    }
    if (what & (1 | 2)) pointCount = 0;
    if (what & 4) {
        // Zeroing owned arrays would lose them; they are freed first.
        freeSecond();
        hasNaNPoints = secondHasNaNPoints = false;
        pointCount = 0;
    }
}

// The evaluator is created on first use. Resetting pointCount makes GetPointCount ask the
// evaluator again, since a new spectrum can change the length. The copy flag is passed through
// unchanged.
bool CCalibration::SetSpectrum(bool isReference, const double* sx, const double* sy, int count, bool copy) {
    if (!sx || !sy || count < 1) return false;
    if (!transAb && !(transAb = new (std::nothrow) CTransAb)) return false;
    pointCount = 0;
    return transAb->SetSpectrum(isReference, sx, sy, count, copy);
}

// Uses the same lazy creation and cache reset as SetSpectrum, and passes mode and copy to the
// evaluator unchanged.
bool CCalibration::SetFactor(int mode, const double* fx, const double* fy, int count, bool copy) {
    if (!fx || !fy || count < 1) return false;
    if (!transAb && !(transAb = new (std::nothrow) CTransAb)) return false;
    pointCount = 0;
    return transAb->SetFactor(mode, fx, fy, count, copy);
}

// All three steps must succeed in order: load the file, make the correction divide, then switch it
// on. A failed load stops before the other two, so the correction is neither set to divide nor
// enabled.
bool CCalibration::LoadCorrection(const char* path) {
    if (!transAb && !(transAb = new (std::nothrow) CTransAb)) return false;
    return transAb->LoadCorrection(path) && transAb->SetCorrectionDivides(true) && transAb->EnableCorrection(true);
}

// Returns false when there is no evaluator or it holds no correction, so a disable never reports
// success when there is nothing to disable.
bool CCalibration::DisableCorrection() {
    if (!transAb || !transAb->HasCorrection()) return false;
    return transAb->EnableCorrection(false);
}

// pointCount doubles as a cache in which zero means unknown, so the evaluator is asked and its
// answer stored. A result of -1 means there is no evaluator or the evaluator reported an error.
int CCalibration::GetPointCount() {
    if (pointCount != 0) return pointCount;
    if (!transAb) return -1;
    const int n = transAb->GetPointCount();
    if (n < 0) return -1;
    pointCount = n;
    return n;
}

// Clear(1) drops the old result and zeroes the cache, so the count comes fresh from the evaluator.
// The arrays are sized to that count before Compute runs.
bool CCalibration::TakeResult() {
    if (!transAb) return false;
    Clear(1);
    hasNaNPoints = false;
    const int n = GetPointCount();
    if (n <= 0) return false;
    x = static_cast<double*>(std::malloc(static_cast<size_t>(n) * sizeof(double)));
    y = static_cast<double*>(std::malloc(static_cast<size_t>(n) * sizeof(double)));
    // The evaluator's own count must still be the one the arrays were sized for.
    if (!x || !y || !transAb->Compute() || transAb->pointCount != n || !transAb->CopyX(x) ||
        !transAb->CopyTransmission(y)) {
        Clear(1);
        return false;
    }
    pointCount = n;
    // Any NaN or infinity in the result sets the flag that WriteFile records and Run refuses.
    for (int i = 0; i < n; ++i)
        if (!std::isfinite(y[i])) hasNaNPoints = true;
    return true;
}

// destination must have room for pointCount doubles, the value GetPointCount returns once a result
// is taken.
bool CCalibration::CopyX(double* destination) {
    if (!destination || !x || pointCount < 1) return false;
    std::memcpy(destination, x, static_cast<size_t>(pointCount) * sizeof(double));
    return true;
}

bool CCalibration::CopyY(double* destination) {
    if (!destination || !y || pointCount < 1) return false;
    std::memcpy(destination, y, static_cast<size_t>(pointCount) * sizeof(double));
    return true;
}

// Time 0 passes WriteFile's check, which refuses only -1.
bool CCalibration::Save(const char* path) {
    return WriteFile(path, "Calibration Data", CalibrationOriginText, CalibrationOwnerText, 0, nullptr, nullptr);
}

bool CCalibration::WriteFile(const char* path, const char* title, const char* origin, const char* owner,
                             int64_t time, const char* sampleDescription, const char* comment) {
    // -1 is the only rejected time value; any other value, including 0, is stored as given.
    if (!path || !title || !origin || !owner || time == -1 || pointCount < 1 || !x || !y) return false;
    CJCAMPExport writer;
    if (!writer.OpenForWriting(path)) return false;
    CJCAMPDataSet set(false);
    set.title = const_cast<char*>(title);
    set.origin = const_cast<char*>(origin);
    set.owner = const_cast<char*>(owner);
    set.time = time;
    set.dataType = 2;  // CALIBRATION DATA
    set.xUnits = 3;    // NANOMETERS
    set.yUnits = 0;    // ARBITRARY UNITS
    set.pointCount = pointCount;
    set.x = x;
    set.y = y;
    set.sampleDescription = const_cast<char*>(sampleDescription);
    set.comment = const_cast<char*>(comment);
    // The label text lives on the stack and set only points to it, so it must stay in scope until
    // Write returns. Without the flag no label is written, and ReadCalibration reads a missing
    // label as false.
    char nanLabel[32];
    if (hasNaNPoints) {
        std::snprintf(nanLabel, sizeof nanLabel, "%s=%c", kNaNLabel, '1');
        set.privateLabels = nanLabel;
    }
    // Close runs even after a failed Write so the file is closed either way, and the result is
    // true only if both succeeded.
    const bool written = writer.Write(&set, kFormDifDup, 0, kWriteIntegerX | kWriteCopyright | kWrite27Bit);
    return writer.Close() && written;
}

// Drops the old result and evaluator first. On a failed read, x and y stay null and pointCount
// stays zero, because ReadCalibration writes its outputs only on success.
bool CCalibration::Load(const char* path) {
    Clear(1 | 2);
    hasNaNPoints = false;
    return ReadCalibration(path, hasNaNPoints, pointCount, x, y);
}

// Fills only the second set of fields, and Run refuses to write a job file while that set's NaN
// flag is true.
bool CCalibration::LoadSecond(const char* path) {
    freeSecond();
    secondHasNaNPoints = false;
    return ReadCalibration(path, secondHasNaNPoints, secondPointCount, secondX, secondY);
}

// ---- CTransAb members that take a calibration ----------------------------------

bool CTransAb::SetDivisorFromCalibration(CCalibration* calibration) {
    // Hands over the calibration's own x, y and count. LoadDivisor passes a local calibration
    // whose arrays are freed as soon as it returns.
    if (!calibration || calibration->pointCount < 1 || !calibration->x || !calibration->y) return false;
    return SetDivisor(calibration->x, calibration->y, calibration->pointCount, true);
}

// Loads into a temporary calibration and passes it on; a failed load skips
// SetDivisorFromCalibration.
bool CTransAb::LoadDivisor(const char* path) {
    CCalibration calibration;
    return calibration.Load(path) && SetDivisorFromCalibration(&calibration);
}

// Has the same preconditions as SetDivisorFromCalibration, but the arrays go to the correction.
bool CTransAb::SetCorrectionFromCalibration(CCalibration* calibration) {
    if (!calibration || calibration->pointCount < 1 || !calibration->x || !calibration->y) return false;
    return SetCorrection(calibration->x, calibration->y, calibration->pointCount, true);
}

// Loads into a temporary calibration and passes it on; a failed load skips
// SetCorrectionFromCalibration.
bool CTransAb::LoadCorrection(const char* path) {
    CCalibration calibration;
    return calibration.Load(path) && SetCorrectionFromCalibration(&calibration);
}

// ---- CCalibJobMgr --------------------------------------------------------------

CCalibJobMgr::CCalibJobMgr() : status(kOk), referenceChannel(-1), resampleStep(1.0), channels{} {}

// Copies the base calibration and then the scalar settings. channels starts zeroed, so
// copyChannels can overwrite each pointer without freeing anything.
CCalibJobMgr::CCalibJobMgr(const CCalibJobMgr& source)
    : CCalibration(source),
      status(source.status),
      referenceChannel(source.referenceChannel),
      resampleStep(source.resampleStep),
      channels{} {
    copyChannels(source);
}

// A channel is released only when it holds an oe, raw samples or resampled x. ClearChannel with
// keepRaw false frees all of its buffers and zeroes the channel.
CCalibJobMgr::~CCalibJobMgr() {
    for (int i = 0; i < 2; ++i)
        if (channels[i].oe != 0 || channels[i].raw || channels[i].x) ClearChannel(i, false);
}

// Each channel is cleared before copying because copyChannels replaces the pointers without
// freeing them.
CCalibJobMgr& CCalibJobMgr::operator=(const CCalibJobMgr& source) {
    if (this != &source) {
        CCalibration::operator=(source);
        status = source.status;
        referenceChannel = source.referenceChannel;
        resampleStep = source.resampleStep;
        ClearChannel(0, false);
        ClearChannel(1, false);
        copyChannels(source);
    }
    return *this;
}

// The struct assignment copies ids, time, counts and coefficients, and then each pointer is
// replaced by a copy of its own. A failed raw copy zeroes rawCount. A failed x or y copy drops
// both and zeroes count, so Run resamples that channel again.
void CCalibJobMgr::copyChannels(const CCalibJobMgr& source) {
    for (int i = 0; i < 2; ++i) {
        const CalibChannel& from = source.channels[i];
        CalibChannel& to = channels[i];
        to = from;
        to.raw = Duplicate(from.raw, from.rawCount);
        to.x = Duplicate(from.x, from.count);
        to.y = Duplicate(from.y, from.count);
        if (!to.raw) to.rawCount = 0;
        if (!to.x || !to.y) {
            std::free(to.x);
            std::free(to.y);
            to.x = to.y = nullptr;
            to.count = 0;
        }
    }
}

// The channel index must be 0 or 1, and oe and ch must be non-zero because oe 0 marks an unused
// channel. Time -1 is refused, and the setters replace 0 with the current time.
bool CCalibJobMgr::checkChannel(int channel, int oe, int ch, int64_t time) {
    return (channel == 0 || channel == 1) && oe != 0 && ch != 0 && time != -1;
}

bool CCalibJobMgr::SetChannelRaw(int channel, int oe, int ch, const double* raw, int rawCount,
                                 const double* coefficients, int64_t time) {
    if (!checkChannel(channel, oe, ch, time) || !raw || rawCount < 1 || !coefficients) {
        status = kBadArgument;
        return false;
    }
    if (time == 0) time = static_cast<int64_t>(std::time(nullptr));
    // Setting a channel replaces whatever it held, including resampled data, so count is zero and
    // Run resamples it from raw.
    if (channels[channel].oe != 0) ClearChannel(channel, false);
    CalibChannel& c = channels[channel];
    c.oe = oe;
    c.ch = ch;
    c.time = time;
    c.rawCount = rawCount;
    c.raw = Duplicate(raw, rawCount);
    if (!c.raw) {
        c.rawCount = 0;
        status = kNoMemory;
        return false;
    }
    // Reads as many doubles as the channel's coefficient array holds, and ResampleChannel passes
    // five of them to the wavelength polynomial.
    std::memcpy(c.coefficients, coefficients, sizeof c.coefficients);
    // Any change to a channel cancels the reference choice, so SetReference must be called after
    // both channels are set.
    referenceChannel = -1;
    status = kOk;
    return true;
}

bool CCalibJobMgr::SetChannelRaw4(int channel, int oe, int ch, const double* raw, int rawCount,
                                  const double* coefficients, int64_t time) {
    if (!coefficients) {
        status = kBadArgument;
        return false;
    }
    // Setting the fifth term to zero lets a four-term polynomial be evaluated by the same
    // five-term code.
    const double five[5] = {coefficients[0], coefficients[1], coefficients[2], coefficients[3], 0.0};
    return SetChannelRaw(channel, oe, ch, raw, rawCount, five, time);
}

bool CCalibJobMgr::SetChannelSpectrum(int channel, int oe, int ch, const double* sx, const double* sy, int count,
                                      int64_t time) {
    if (!checkChannel(channel, oe, ch, time) || !sx || !sy || count < 1) {
        status = kBadArgument;
        return false;
    }
    if (time == 0) time = static_cast<int64_t>(std::time(nullptr));
    if (channels[channel].oe != 0) ClearChannel(channel, false);
    CalibChannel& c = channels[channel];
    c.oe = oe;
    c.ch = ch;
    c.time = time;
    c.x = Duplicate(sx, count);
    c.y = Duplicate(sy, count);
    // On failure the whole channel is cleared, oe included, so a half-set channel is never left
    // behind.
    if (!c.x || !c.y) {
        ClearChannel(channel, false);
        status = kNoMemory;
        return false;
    }
    // A spectrum channel has a count but no raw data, so Run uses it as it is and never resamples
    // it.
    c.count = count;
    referenceChannel = -1;
    status = kOk;
    return true;
}

// keepRaw true drops only the resampled x and y, keeping oe, ch, time, raw data and coefficients
// so the channel can be resampled. keepRaw false frees the raw buffer and resets every field.
bool CCalibJobMgr::ClearChannel(int channel, bool keepRaw) {
    if (channel < 0 || channel > 1) return false;
    CalibChannel& c = channels[channel];
    std::free(c.x);
    std::free(c.y);
    c.x = c.y = nullptr;
    c.count = 0;
    if (!keepRaw) {
        std::free(c.raw);
        c = CalibChannel{};
    }
    return true;
}

bool CCalibJobMgr::SetReference(int otherChannel, int reference) {
    // The two indices must differ, but only reference is stored, and the other channel is implied
    // as 1 - reference.
    if (otherChannel < 0 || otherChannel > 1 || reference < 0 || reference > 1 || otherChannel == reference) {
        status = kBadArgument;
        return false;
    }
    // Both channels must already be set.
    if (channels[0].oe == 0 || channels[1].oe == 0) {
        status = kNotReady;
        return false;
    }
    referenceChannel = reference;
    status = kOk;
    return true;
}

// Only a real change to the step clears resampled data, keeping raw, so the next Run resamples at
// the new step. A channel set by SetChannelSpectrum has no raw data, so if the step changes after
// such a channel is set, Run reports kResampleFailed.
bool CCalibJobMgr::SetStep(double step) {
    status = kOk;
    if (step != resampleStep) {
        resampleStep = step;
        for (int i = 0; i < 2; ++i)
            if (channels[i].count > 0) ClearChannel(i, true);
    }
    return true;
}

// Leaves status untouched, unlike LoadCorrection and DisableCorrection, which set an error status
// on failure.
bool CCalibJobMgr::SetFactor(int mode, const double* fx, const double* fy, int count, bool copy) {
    return CCalibration::SetFactor(mode, fx, fy, count, copy);
}

bool CCalibJobMgr::LoadCorrection(const char* path) {
    if (CCalibration::LoadCorrection(path)) return true;
    status = kCorrectionLoadFailed;
    return false;
}

bool CCalibJobMgr::DisableCorrection() {
    if (CCalibration::DisableCorrection()) return true;
    status = kCorrectionDisableFailed;
    return false;
}

// Builds a wavelength for each raw pixel from the channel's polynomial, numbering pixels from 1.
// It then resamples the raw counts over the span from the first pixel's wavelength to the last, at
// resampleStep.
bool CCalibJobMgr::ResampleChannel(int channel) {
    if (channel < 0 || channel > 1) return false;
    CalibChannel& c = channels[channel];
    if (!c.raw || c.rawCount < 1) return false;
    std::vector<double> wavelengths(static_cast<size_t>(c.rawCount));
    CWavelengthPolynomial polynomial;
    polynomial.SetCoefficients(c.coefficients[0], c.coefficients[1], c.coefficients[2], c.coefficients[3],
                               c.coefficients[4]);
    polynomial.SetFirstPixel(1);
    polynomial.SetPixelCount(c.rawCount);
    polynomial.SetOutput(wavelengths.data());
    if (polynomial.Compute() != 0) return false;
    CResampler resampler;
    if (resampler.SetInput(wavelengths.data(), c.raw, c.rawCount) != 0) return false;
    // Snapped with the resampler's own step (1.0) before the job's step is set.
    resampler.SetRangeSnapped(wavelengths.front(), wavelengths.back());
    resampler.SetStep(resampleStep);
    std::free(c.x);
    std::free(c.y);
    c.x = c.y = nullptr;
    // The resampler's output count sizes the new x and y. The old buffers are freed first, so on
    // failure the channel holds no resampled arrays.
    c.count = resampler.outCount;
    if (c.count <= 0 || resampler.UpdateCount() <= 0) return false;
    c.x = static_cast<double*>(std::malloc(static_cast<size_t>(c.count) * sizeof(double)));
    c.y = static_cast<double*>(std::malloc(static_cast<size_t>(c.count) * sizeof(double)));
    if (!c.x || !c.y || resampler.SetOutput(c.x, c.y) != 0 || resampler.Resample() != 0) {
        std::free(c.x);
        std::free(c.y);
        c.x = c.y = nullptr;
        return false;
    }
    return true;
}

// The reference channel becomes the evaluator's reference spectrum and the other channel its
// sample. TakeResult then moves the evaluator's transmission into x and y.
bool CCalibJobMgr::ComputeCalibration() {
    if (referenceChannel != 0 && referenceChannel != 1) return false;
    const CalibChannel& ref = channels[referenceChannel];
    const CalibChannel& other = channels[1 - referenceChannel];
    if (!SetSpectrum(true, ref.x, ref.y, ref.count, false) || !SetSpectrum(false, other.x, other.y, other.count, false))
        return false;
    transAb->SetStepMode(1);
    return GetPointCount() > 0 && TakeResult();
}

bool CCalibJobMgr::WriteJobFile() {
    if (referenceChannel != 0 && referenceChannel != 1) return false;
    const CalibChannel& ref = channels[referenceChannel];
    const CalibChannel& other = channels[1 - referenceChannel];
    // The file id packs four bytes: reference oe, reference ch, other oe and other ch, each cut to
    // its low 8 bits. For reference OE1/CH2 and other OE3/CH4, the id is 0x01020304 and the file
    // is Calib_01020304.dx.
    const uint32_t id = (static_cast<uint32_t>(ref.oe) << 24) | ((static_cast<uint32_t>(ref.ch) & 0xFF) << 16) |
                        ((static_cast<uint32_t>(other.oe) & 0xFF) << 8) | (static_cast<uint32_t>(other.ch) & 0xFF);
    const char* dataPath = appParam.GetDataPath();
    if (!dataPath) return false;
    char name[32], title[128];
    std::snprintf(name, sizeof name, "Calib_%08X.dx", id);
    std::snprintf(title, sizeof title, "Calibration of (OE%d/CH%d) vs. (OE%d/CH%d)", other.oe, other.ch, ref.oe,
                  ref.ch);
    // The data path is joined with no separator added, so it must already end in one.
    const std::string path = std::string(dataPath) + name;
    // The file is stamped with the later of the two channel times.
    const int64_t time = std::max(ref.time, other.time);
    // The file is written first, and the calibration is registered under the id only if the write
    // succeeded.
    return WriteFile(path.c_str(), title, CalibrationOriginText, CalibrationOwnerText, time, nullptr,
                     "Created by Norvik Calibration Job Manager") &&
           appParam.SetCalibrationFile(id, path.c_str());
}

// Needs both channels and a reference. The steps then run in order, and each failure sets its own
// status: resample any channel without resampled data, compute the ratio, refuse non-finite points
// in the result or in a second calibration loaded with LoadSecond, then write and register the
// file.
bool CCalibJobMgr::Run() {
    if (channels[0].oe == 0 || channels[1].oe == 0 || (referenceChannel != 0 && referenceChannel != 1)) {
        status = kNotReady;
        return false;
    }
    if (!appParam.IsValid()) {
        status = kParametersInvalid;
        return false;
    }
    status = kOk;
    for (int i = 0; i < 2; ++i)
        if (channels[i].count == 0 && !ResampleChannel(i)) {
            status = kResampleFailed;
            return false;
        }
    if (!ComputeCalibration()) {
        status = kRatioFailed;
        return false;
    }
    if (hasNaNPoints) {
        status = kNonFinite;
        return false;
    }
    if (secondHasNaNPoints) {
        status = kSecondNonFinite;
        return false;
    }
    if (!WriteJobFile()) {
        status = kWriteFailed;
        return false;
    }
    return true;
}

namespace prismel {

// Ties each exported ordinal to a name and a callable. Construction, destruction and assignment go
// through the Construct, CopyConstruct, Destroy and Assign thunks, because constructors and
// destructors can't be taken by address.
OrdinalSpan CalibrationOrdinals() {
    using C = CCalibration;
    using J = CCalibJobMgr;
    static const PrismelOrdinal entries[] = {
        PRISMEL_PLAIN(55, "CCalibration::CCalibration", (Construct<C>)),
        PRISMEL_PLAIN(54, "CCalibration::CCalibration(const&)", (CopyConstruct<C>)),
        PRISMEL_PLAIN(86, "CCalibration::~CCalibration", (Destroy<C>)),
        PRISMEL_PLAIN(106, "CCalibration::operator=", (Assign<C>)),
        PRISMEL_MEMBER(159, "CCalibration::Clear", &C::Clear),
        PRISMEL_MEMBER(336, "CCalibration::SetSpectrum", &C::SetSpectrum),
        PRISMEL_MEMBER(730, "CCalibration::SetFactor", &C::SetFactor),
        PRISMEL_MEMBER(741, "CCalibration::LoadCorrection", &C::LoadCorrection),
        PRISMEL_MEMBER(739, "CCalibration::DisableCorrection", &C::DisableCorrection),
        PRISMEL_MEMBER(240, "CCalibration::GetPointCount", &C::GetPointCount),
        PRISMEL_MEMBER(151, "CCalibration::TakeResult", &C::TakeResult),
        PRISMEL_MEMBER(261, "CCalibration::CopyX", &C::CopyX),
        PRISMEL_MEMBER(196, "CCalibration::CopyY", &C::CopyY),
        PRISMEL_MEMBER(270, "CCalibration::HasNaNPoints", &C::HasNaNPoints),
        PRISMEL_MEMBER(719, "CCalibration::HasSecondNaNPoints", &C::HasSecondNaNPoints),
        PRISMEL_MEMBER(183, "CCalibration::Save", &C::Save),
        PRISMEL_MEMBER(783, "CCalibration::WriteFile", &C::WriteFile),
        PRISMEL_MEMBER(272, "CCalibration::Load", &C::Load),
        PRISMEL_MEMBER(720, "CCalibration::LoadSecond", &C::LoadSecond),
        PRISMEL_MEMBER(326, "CTransAb::SetDivisorFromCalibration", &CTransAb::SetDivisorFromCalibration),
        PRISMEL_MEMBER(327, "CTransAb::LoadDivisor", &CTransAb::LoadDivisor),
        PRISMEL_MEMBER(753, "CTransAb::SetCorrectionFromCalibration", &CTransAb::SetCorrectionFromCalibration),
        PRISMEL_MEMBER(754, "CTransAb::LoadCorrection", &CTransAb::LoadCorrection),
        PRISMEL_PLAIN(53, "CCalibJobMgr::CCalibJobMgr", (Construct<J>)),
        PRISMEL_PLAIN(52, "CCalibJobMgr::CCalibJobMgr(const&)", (CopyConstruct<J>)),
        PRISMEL_PLAIN(85, "CCalibJobMgr::~CCalibJobMgr", (Destroy<J>)),
        PRISMEL_PLAIN(105, "CCalibJobMgr::operator=", (Assign<J>)),
        PRISMEL_MEMBER(218, "CCalibJobMgr::GetStatus", &J::GetStatus),
        PRISMEL_MEMBER(784, "CCalibJobMgr::SetChannelRaw", &J::SetChannelRaw),
        PRISMEL_MEMBER(786, "CCalibJobMgr::SetChannelRaw4", &J::SetChannelRaw4),
        PRISMEL_MEMBER(785, "CCalibJobMgr::SetChannelSpectrum", &J::SetChannelSpectrum),
        PRISMEL_MEMBER(186, "CCalibJobMgr::ClearChannel", &J::ClearChannel),
        PRISMEL_MEMBER(332, "CCalibJobMgr::SetReference", &J::SetReference),
        PRISMEL_MEMBER(359, "CCalibJobMgr::SetStep", &J::SetStep),
        PRISMEL_MEMBER(729, "CCalibJobMgr::SetFactor", &J::SetFactor),
        PRISMEL_MEMBER(740, "CCalibJobMgr::LoadCorrection", &J::LoadCorrection),
        PRISMEL_MEMBER(738, "CCalibJobMgr::DisableCorrection", &J::DisableCorrection),
        PRISMEL_MEMBER(278, "CCalibJobMgr::ResampleChannel", &J::ResampleChannel),
        PRISMEL_MEMBER(148, "CCalibJobMgr::ComputeCalibration", &J::ComputeCalibration),
        PRISMEL_MEMBER(366, "CCalibJobMgr::WriteJobFile", &J::WriteJobFile),
        PRISMEL_MEMBER(154, "CCalibJobMgr::Run", &J::Run),
    };
    return entries;
}

}  // namespace prismel
