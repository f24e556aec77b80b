// How every reader fills a mapped raw-data record from the values of one scan:
// arrays, channel fields, statistics, orientation, linearization, dark current
// and revision pixels, and the counts a read leaves in the record.
#include <algorithm>

#include "error_codes.h"
#include "norvik_device.h"
#include "raw_data.h"

using namespace quorrel;

namespace {

// Accepts 1 to INT32_MAX, so the scan total can be cast to int for SetSize; zero or negative scans
// fail here.
bool fits(int64_t count) { return count >= 1 && count <= INT32_MAX; }

}  // namespace

// Writes scan number scan (counted from 1) of scans into its own slice of rawData and
// pixelNumbers. It then mirrors, linearizes, handles the dark current and replaces revision pixels
// in that slice only. Failures go through SetError and return false.
bool CNorvikDevice::FillSpectrumScan(QuorrelRawData& record, const RecordFill& fill, int scan, int scans,
                                     const std::function<double(int)>& sample) {
    const int pixels = fill.pixels;
    // Multiplied in 64 bits, so a large scans times pixels is caught by fits rather than wrapping.
    const int64_t total = static_cast<int64_t>(scans) * pixels;
    if (pixels < 1 || scan < 1 || scan > scans || !fits(total))
        return SetError(kLevelIgnored, kCodeInvalidParameter, 0);
    // Only the first scan sizes the arrays for all scans, so scan 1 must be filled before the
    // others.
    if (scan == 1 && (!record.rawData.SetSize(static_cast<int>(total), false) ||
                      !record.pixelNumbers.SetSize(static_cast<int>(total), false)))
        return SetError(kLevelNotDone, kCodeRealloc, 0);
    // Later scans rely on that sizing; an array shrunk since then makes them fail.
    if (record.rawData.count < total || record.pixelNumbers.count < total)
        return SetError(kLevelNotDone, kCodeRealloc, 0);

    TakeChannelFields(fill.slot, record);
    // Start of this scan's slice: scan 3 of 1000 pixels writes indices 2000 to 2999.
    const int first = (scan - 1) * pixels;
    double* raw = record.rawData.data + first;
    double* numbers = record.pixelNumbers.data + first;
    // The stored revision pixels count in readout order: before a reversal
    // they are compared as stored.
    const bool readoutOrderMirrored = fill.revisionInReadoutOrder && IsChannelReversed(0);
    // Asked once a scan rather than once a pixel: without revision pixels in
    // use no pixel is one.
    const bool revisions = HasRevisionPixels(0) && revisionEnabled;
    for (int j = 0; j < pixels; ++j) {
        const double value = sample(j);
        raw[j] = value;
        // Pixel numbers run from 1 to pixels again in every scan.
        numbers[j] = j + 1;
        // Revision pixels are stored but kept out of the minimum and maximum, which are compared
        // with values left from earlier scans or calls.
        if (revisions && IsRevisionPixel(j, readoutOrderMirrored)) continue;
        if (value > record.maxValue) {
            record.maxValue = value;
            // For example, 30000 with fullScale 60000 gives 50; the minimum's percent is negated,
            // so -600 gives 1.
            record.maxPercent = value * 100 / fill.fullScale;
        }
        if (value < record.minValue) {
            record.minValue = value;
            record.minPercent = value * -100 / fill.fullScale;
        }
    }

    // The reversal comes after the statistics, so the linearization and dark current below see the
    // values in mirrored order.
    const bool mirrored = fill.mirror && IsChannelReversed(fill.slot);
    if (mirrored) std::reverse(raw, raw + pixels);
    // Linearizes only this scan's slice of rawData; on failure the error level may be raised to
    // kLevelNotDone.
    if (fill.linearize && (record.flags & kLinearizationLoaded) && !LinearizeRecordData(&record, 1, pixels, scan)) {
        if (fill.linearizeFailureAtLevel4) GetErrorRecord()->level = kLevelNotDone;
        return false;
    }

    // The flag says whether the stored values have the dark current taken off.
    bool subtracted = false;
    const bool subtractMode = record.darkCorrectionMode == 1;
    const bool overFirstPixels = darkFirstPixelOn != 0;
    // Entered in subtract mode when the stored dark current covers a scan, or whenever the
    // first-pixel mode is on; both dark arrays are then cut or grown to one scan.
    if ((subtractMode || overFirstPixels) && (record.darkCurrent.count >= pixels || overFirstPixels)) {
        if (!record.darkCurrent.SetSize(pixels, false) || !record.previousDarkCurrent.SetSize(pixels, false))
            return SetError(kLevelNotDone, kCodeRealloc, 0);
        double* dark = record.darkCurrent.data;
        if (overFirstPixels) {
            double sum = 0.0;
            int count = 0;
            // Averages raw pixels darkFirstPixel to darkLastPixel, clipped at pixels: the range 2
            // to 5 averages four values, and a range past the scan gives level 0.
            for (int p = darkFirstPixel; p <= darkLastPixel && p < pixels; ++p, ++count) sum += raw[p];
            const double level = count ? sum / count : 0.0;
            // The dark array takes the level on scan 1, and on later scans only when
            // firstPixelDarkOfFirstScan is off.
            if (scan == 1 || !fill.firstPixelDarkOfFirstScan) std::fill(dark, dark + pixels, level);
            if (subtractMode) {
                // This scan's own level is subtracted, even when the dark array still holds the
                // level of scan 1.
                for (int j = 0; j < pixels; ++j) raw[j] -= level;
                subtracted = true;
            }
        } else if (fill.deviceSubtractedDark) {
            subtracted = true;
        } else {
            // Pixel by pixel, using the dark current stored in the record.
            for (int j = 0; j < pixels; ++j) raw[j] -= dark[j];
            subtracted = true;
        }
    } else if (!subtractMode && !overFirstPixels && fill.deviceSubtractedDark && record.darkCurrent.count >= pixels) {
        // The hardware took off a dark current the record does not ask to lose.
        const double* dark = record.darkCurrent.data;
        for (int j = 0; j < pixels; ++j) raw[j] += dark[j];
    }
    record.darkSubtracted = subtracted;

    // Done after the dark handling, so replaced pixels are averaged from corrected neighbours.
    if (HasRevisionPixels(0)) {
        if (fill.revisionInReadoutOrder) {
            // Corrects through the record mapped at fill.slot, starting at this scan's offset, not
            // through record itself.
            for (int p = 0; p < pixels; ++p)
                if (IsRevisionPixel(p, false)) CorrectRevisionPixel(fill.slot, first, p, 1);
        } else {
            // Revision pixels are located with the same mirroring as the stored values.
            const auto isRevision = [&](int p) { return IsRevisionPixel(p, mirrored); };
            for (int p = 0; p < pixels; ++p)
                if (isRevision(p)) ReplaceRevisionPixel(record.rawData, first, pixels, p, isRevision);
        }
    }
    return true;
}

// Reads one scan into darkCurrent and keeps the old one in previousDarkCurrent: an old array of
// 500 leaves entries from 500 onward at zero, and one of 2000 is cut to pixels.
bool CNorvikDevice::FillDarkScan(QuorrelRawData& record, const RecordFill& fill,
                                 const std::function<double(int)>& sample) {
    const int pixels = fill.pixels;
    if (pixels < 1) return SetError(kLevelIgnored, kCodeInvalidParameter, 0);
    // The dark current this one replaces is kept, whatever its length was.
    if (!record.previousDarkCurrent.SetSize(pixels, false)) return SetError(kLevelNotDone, kCodeRealloc, 0);
    for (int j = 0; j < pixels; ++j)
        record.previousDarkCurrent.data[j] = j < record.darkCurrent.count ? record.darkCurrent.data[j] : 0.0;
    // pixelNumbers shrinks to one scan, so a following spectrum fill has to start at scan 1.
    if (!record.darkCurrent.SetSize(pixels, false) || !record.pixelNumbers.SetSize(pixels, false))
        return SetError(kLevelNotDone, kCodeRealloc, 0);

    TakeChannelFields(fill.slot, record);
    double* dark = record.darkCurrent.data;
    for (int j = 0; j < pixels; ++j) {
        dark[j] = sample(j);
        record.pixelNumbers.data[j] = j + 1;
    }
    const bool mirrored = fill.mirror && IsChannelReversed(fill.slot);
    if (mirrored) std::reverse(dark, dark + pixels);
    // The dark array is linearized as scan 1.
    if (fill.linearize && (record.flags & kLinearizationLoaded) && !LinearizeRecordData(&record, 0, pixels, 1)) {
        if (fill.linearizeFailureAtLevel4) GetErrorRecord()->level = kLevelNotDone;
        return false;
    }
    if (fill.correctDarkRevisionPixels && HasRevisionPixels(0)) {
        const auto isRevision = [&](int p) { return IsRevisionPixel(p, mirrored); };
        for (int p = 0; p < pixels; ++p)
            if (isRevision(p)) ReplaceRevisionPixel(record.darkCurrent, 0, pixels, p, isRevision);
    }
    // A fresh dark current has nothing taken off.
    record.darkSubtracted = 0;
    return true;
}

// Dark reads (light false) leave scanCount as it was; the integration time always comes from
// integrationTime1.
void CNorvikDevice::SetRecordCounts(QuorrelRawData& record, bool light, int pixels, int scans, int averageNumber,
                                    uint64_t timeBase) {
    record.pixelCount = pixels;
    if (light) record.scanCount = scans;
    record.integrationTime = integrationTime1;
    record.averageNumber = averageNumber;
    record.timeBase = timeBase;
}
