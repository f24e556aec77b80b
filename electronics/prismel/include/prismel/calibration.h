/*
 * CCalibration holds a primary point set (x, y, pointCount) and a second set, each with its own
 * NaN flag, plus a transmission evaluator it owns. CCalibJobMgr derives from it and adds a status
 * code, a reference choice, a grid step and two channel records. Judging by its status codes, the
 * job runs from raw data or spectra through resampling and a ratio to a written file. The origin
 * and owner texts are C-linkage globals, so every instance shares them.
 */
#pragma once
// Calibrations (the ratio of one channel's spectrum to a reference channel's
// over wavelength) stored as JCAMP-DX files, and the two-channel cross-calibration job.
#include <cstdint>

#include "prismel/app_param.h"
#include "prismel/prismel_api.h"
#include "prismel/trans_ab.h"

// The block gives the two text arrays C linkage, so they are exported under unmangled names.
PRISMEL_BEGIN_C
// ORIGIN and OWNER texts of the calibration files; neither may be empty.
PRISMEL_API extern char CalibrationOriginText[128];
PRISMEL_API extern char CalibrationOwnerText[128];
PRISMEL_END_C

class PRISMEL_API CCalibration {
public:
    CCalibration();
    // Copies own their arrays and their transmission evaluator.
    CCalibration(const CCalibration& source);
    virtual ~CCalibration();
    CCalibration& operator=(const CCalibration& source);

    // 1 frees the calibration arrays, 2 the evaluator, 4 everything (fields zeroed).
    void Clear(int what);
    bool SetSpectrum(bool isReference, const double* x, const double* y, int count, bool copy);
    bool SetFactor(int mode, const double* x, const double* y, int count, bool copy);
    bool LoadCorrection(const char* path);
    bool DisableCorrection();
    int GetPointCount();
    bool TakeResult();
    bool CopyX(double* destination);
    bool CopyY(double* destination);
    bool HasNaNPoints() { return hasNaNPoints; }
    bool HasSecondNaNPoints() { return secondHasNaNPoints; }
    bool Save(const char* path);
    bool WriteFile(const char* path, const char* title, const char* origin, const char* owner, int64_t time,
                   const char* sampleDescription, const char* comment);
    bool Load(const char* path);
    bool LoadSecond(const char* path);

    // Owned by the object; Clear(2) or Clear(4) releases it, and copies get their own.
    CTransAb* transAb;
    bool hasNaNPoints;
    // Number of entries in both x and y.
    int32_t pointCount;
    double* x;
    double* y;
    // The second set, kept apart from the primary one, has its own count and NaN flag; freeSecond
    // releases only these arrays.
    bool secondHasNaNPoints;
    int32_t secondPointCount;
    double* secondX;
    double* secondY;

private:
    void copyFrom(const CCalibration& source);
    void freeSecond();
};

struct CalibChannel {
    int32_t oe;  // electronics unit number; 0 = channel not set
    int32_t ch;
    int64_t time;
    int32_t rawCount;
    double* raw;
    double coefficients[5];
    // The channel's x and y hold count entries; raw holds rawCount entries.
    int32_t count;  // points on the grid; 0 = not yet resampled
    double* x;
    double* y;
};

class PRISMEL_API CCalibJobMgr : public CCalibration {
public:
    // status codes
    static constexpr int kOk = 0;
    static constexpr int kBadArgument = 1;
    static constexpr int kNotReady = 2;
    static constexpr int kResampleFailed = 3;
    static constexpr int kRatioFailed = 4;
    static constexpr int kWriteFailed = 5;
    static constexpr int kNonFinite = 6;
    static constexpr int kSecondNonFinite = 7;
    static constexpr int kCorrectionLoadFailed = 8;
    static constexpr int kCorrectionDisableFailed = 9;
    // These two codes are kept well apart from the job's step codes 0 to 9.
    static constexpr int kNoMemory = 81;
    static constexpr int kParametersInvalid = 82;

    CCalibJobMgr();
    // The copy reads its own application parameters.
    CCalibJobMgr(const CCalibJobMgr& source);
    ~CCalibJobMgr() override;
    CCalibJobMgr& operator=(const CCalibJobMgr& source);

    int GetStatus() { return status; }
    bool SetChannelRaw(int channel, int oe, int ch, const double* raw, int rawCount, const double* coefficients,
                       int64_t time);
    bool SetChannelRaw4(int channel, int oe, int ch, const double* raw, int rawCount, const double* coefficients,
                        int64_t time);
    bool SetChannelSpectrum(int channel, int oe, int ch, const double* x, const double* y, int count,
                            int64_t time);
    bool ClearChannel(int channel, bool keepRaw);
    bool SetReference(int otherChannel, int referenceChannel);
    bool SetStep(double step);
    // These redeclare the base methods with the same signatures; the base ones are not virtual, so
    // a call through a CCalibration pointer or reference reaches the base version.
    bool SetFactor(int mode, const double* x, const double* y, int count, bool copy);
    bool LoadCorrection(const char* path);
    bool DisableCorrection();
    bool ResampleChannel(int channel);
    bool ComputeCalibration();
    bool WriteJobFile();
    bool Run();

    CAppParam appParam;
    int32_t status;
    // Set by SetReference, which chooses one of the two channels as the reference.
    int32_t referenceChannel;
    // The spacing set by SetStep.
    double resampleStep;
    CalibChannel channels[2];

private:
    bool checkChannel(int channel, int oe, int ch, int64_t time);
    void copyChannels(const CCalibJobMgr& source);
};
