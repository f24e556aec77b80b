#pragma once
// Transmission T = S / U of a sample against a reference (optionally divided
// or corrected by further spectra, or a reflectance against a reference
// standard) and absorbance A = log10(1 / T), on a common uniform grid.
#include <cstdint>

#include "prismel/prismel_api.h"

// One input spectrum: ascending wavelengths x and values y.
struct SpectrumSlot {
    int32_t count;  // 0: empty
    bool owned;     // the slot frees its arrays
    double* x;
    double* y;
    double step;  // mean step, set by Prepare
};

struct StandardSet {
    SpectrumSlot standard;
    SpectrumSlot secondStandard;
    double a, b, c;  // used as M = b / a and L = c / a
};

class CCalibration;

class PRISMEL_API CTransAb {
public:
    // options
    static constexpr uint32_t kDivide = 0x0001;
    static constexpr uint32_t kReplaceNaN = 0x0002;
    static constexpr uint32_t kReplaceInfinite = 0x0004;
    static constexpr uint32_t kPercent = 0x0008;
    static constexpr uint32_t kTransmissionNaN = 0x0010;
    static constexpr uint32_t kAbsorbanceNaN = 0x0020;
    static constexpr uint32_t kTransmissionInfinite = 0x0040;
    static constexpr uint32_t kAbsorbanceInfinite = 0x0080;
    static constexpr uint32_t kCorrect = 0x0100;
    static constexpr uint32_t kFactorLimitsOnly = 0x0200;
    static constexpr uint32_t kCorrectionDivides = 0x0400;
    static constexpr uint32_t kStandard = 0x0800;
    static constexpr uint32_t kSecondStandard = 0x1000;
    static constexpr uint32_t kDifference = 0x2000;
    // resampleMask
    static constexpr uint32_t kResampleReference = 0x1;
    static constexpr uint32_t kResampleSample = 0x2;
    static constexpr uint32_t kResampleDivisor = 0x4;
    static constexpr uint32_t kResampleCorrection = 0x8;
    static constexpr uint32_t kResampleStandard = 0x10;
    static constexpr uint32_t kResampleSecondStandard = 0x20;
    static constexpr uint32_t kResampleFactor = 0x100;

    CTransAb();
    // Copies own their data: owned arrays, results and the standard set are duplicated.
    CTransAb(const CTransAb& other);
    CTransAb& operator=(const CTransAb& other);
    virtual ~CTransAb();

    // 1 frees the results, 2 the owned input data and the standard set,
    // 4 resets the settings and options.
    void Clear(int what);
    bool SetSlot(SpectrumSlot* slot, const double* x, const double* y, int count, bool copy);
    static void FreeSlot(SpectrumSlot* slot);
    bool SetSpectrum(bool isReference, const double* x, const double* y, int count, bool copy);
    bool SetDivisor(const double* x, const double* y, int count, bool copy);
    bool EnableDivisor(bool on);
    bool ClearDivisor();
    bool HasDivisor();
    bool IsDivisorEnabled();
    bool SetCorrection(const double* x, const double* y, int count, bool copy);
    bool EnableCorrection(bool on);
    bool SetCorrectionDivides(bool on);
    bool HasCorrection();
    bool IsCorrectionEnabled();
    // Mode 0 applies the factor, 1 lets it only limit the range.
    bool SetFactor(int mode, const double* x, const double* y, int count, bool copy);
    bool GetFactorState(int which);
    bool SetStandard(double a, double b, double c, const double* x, const double* y, int count, bool copy);
    bool SetSecondStandard(const double* x, const double* y, int count, bool copy);
    bool EnableStandard(bool on, bool withSecond);
    bool SetDifferenceMode(bool on);
    // 0 the reference's step, 1 the sample's, 2 the smallest, 3 the largest of the inputs.
    bool SetStepMode(int mode);
    bool SetStep(double step);  // a fixed step (mode 4)
    int GetStepMode();
    bool GetStep(double* step);
    void SetPercent(bool on);
    bool IsPercent();
    void SetReplaceNaN(bool on);
    bool IsReplaceNaN();
    void SetReplaceInfinite(bool on);
    bool IsReplaceInfinite();
    void SetReplaceNonFinite(bool nan, bool infinite);
    void SetReplacementValue(double value);
    double GetReplacementValue();
    bool HasTransmissionNaN();
    bool HasAbsorbanceNaN();
    bool HasTransmissionInfinite();
    bool HasAbsorbanceInfinite();

    // The grid: -1 missing input, 0 no common range, else the point count.
    int Prepare();
    int GetPointCount();
    void SnapRange(const double* gridX);
    bool Compute();
    bool ResampleSlot(const SpectrumSlot* in, SpectrumSlot* out);
    void ReplaceNonFinite();
    bool CopyX(double* destination);
    bool CopyAbsorbance(double* destination);
    bool CopyTransmission(double* destination);
    bool GetXRange(double* first, double* last);
    bool GetAbsorbanceRange(double* minimum, double* maximum);
    bool GetTransmissionRange(double* minimum, double* maximum);

    // Divisor and correction spectra from calibrations, copied into this object.
    bool SetDivisorFromCalibration(CCalibration* calibration);
    bool LoadDivisor(const char* path);
    bool SetCorrectionFromCalibration(CCalibration* calibration);
    bool LoadCorrection(const char* path);

    SpectrumSlot reference;
    SpectrumSlot sample;
    SpectrumSlot divisor;
    SpectrumSlot correction;
    SpectrumSlot factor;
    uint32_t options;
    bool hasFactor;
    int32_t stepMode;
    uint32_t resampleMask;
    int32_t pointCount;
    double gridStep;
    double gridStart;
    double gridEnd;
    double minA;
    double maxA;
    double minT;
    double maxT;
    double replacementValue;
    double* outX;
    double* outA;
    double* outT;
    StandardSet* standardSet;

private:
    void copyFrom(const CTransAb& other);
    void setOption(uint32_t bit, bool on);
    void freeResults();
};
