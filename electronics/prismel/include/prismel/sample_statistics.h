#pragma once
// Point-by-point statistics of repeated spectra, the correlation of paired
// data, and the merge of two spectrometer channels onto one grid.
#include "prismel/prismel_api.h"
#include "prismel/wavelength_polynomial.h"

class PRISMEL_API CSampleStatistics {
public:
    enum ClearFlags { kResults = 1, kData = 2, kInitialise = 4 };

    CSampleStatistics();
    ~CSampleStatistics();
    CSampleStatistics(const CSampleStatistics&) = delete;
    CSampleStatistics& operator=(const CSampleStatistics&) = delete;

    // Value i of spectrum j at data[i + j x points]; copy keeps a copy, else the
    // caller's buffer is used as it stays.
    bool SetData(const double* data, int points, int spectra, bool copy);
    // Means and sample standard deviations (n - 1); one spectrum gives NaN deviations.
    bool Compute();
    void Clear(int flags);
    bool GetMeans(double* out);    // pointCount values
    bool GetStdDevs(double* out);  // pointCount values
    bool GetMeanStdDev(double* out);
    bool GetStdDevRange(double* smallest, double* largest);
    bool GetStdDevRangeIndex(int* smallest, int* largest);
    int GetPointCount();

    bool ownsData;
    int pointCount;
    int spectrumCount;
    double* data;
    int minIndex;
    int maxIndex;
    double minStdDev;
    double maxStdDev;
    double meanStdDev;
    double* means;
    double* stdDevs;
};

// The same for a block of 20 spectra of 2048 values each.
class PRISMEL_API CBlockStatistics {
public:
    static constexpr int kSpectra = 20;
    static constexpr int kBlockPoints = 2048;

    CBlockStatistics();
    ~CBlockStatistics();
    CBlockStatistics(const CBlockStatistics&) = delete;
    CBlockStatistics& operator=(const CBlockStatistics&) = delete;

    bool Allocate(unsigned points);
    // points 1 to 2048; spectrum k starts at block[k x 2048].
    bool Compute(int points, const double* block);
    void GetStdDevRange(double* smallest, double* largest);
    void GetStdDevRangeIndex(int* smallest, int* largest);

    double* means;
    double* stdDevs;
    double minStdDev;
    double maxStdDev;
    int minIndex;
    int maxIndex;
};

class PRISMEL_API CPairedData {
public:
    CPairedData();
    ~CPairedData();
    CPairedData(const CPairedData&) = delete;
    CPairedData& operator=(const CPairedData&) = delete;

    bool SetData(const double* x, const double* y, unsigned count, bool copy);
    // Frees the owned arrays (the object then refers to no data); reset also
    // empties the count.
    void Free(bool reset);
    // Pearson's r of all points, clamped to [-1, 1]; false for constant data.
    bool Correlation(double* out);

    int count;
    bool ownsData;
    double* x;
    double* y;
};

class PRISMEL_API CSpectrumMerge {
public:
    CSpectrumMerge();
    ~CSpectrumMerge();
    CSpectrumMerge(const CSpectrumMerge&) = delete;
    CSpectrumMerge& operator=(const CSpectrumMerge&) = delete;

    // 0, -1 for a negative resolution, -2 (A) or 1 (B) for null arrays.
    int SetChannelA(double* x, double* y, int count, double resolution);
    int SetChannelB(double* x, double* y, int count, double resolution);
    int SetStep(double step);
    // 1 without change unless start <= crossover <= end and start < end.
    int SetRange(double start, double end, double crossover);
    int SetFillValue(double value);
    double GetStep();
    int GetGridCount();
    // Channel A below the crossover, B from it, fill where neither covers. The
    // outputs hold GetGridCount() points. 1 when fill points were written, 0 when
    // not; -1 a channel without points, -2 no step, -3 a channel resolution of 0,
    // -6 to -10 a resampling step failed, -11 missing outputs or more points than
    // the grid count.
    int Merge(double* xOut, double* yOut, int* countOut);

    double* xA;
    double* yA;
    double* xB;
    double* yB;
    double resolutionA;
    double resolutionB;
    int countA;
    int countB;
    double step;
    double start;
    double end;
    int gridCount;
    double crossover;
    double fillValue;
    double startA;
    double endA;
    double startB;
    double endB;
    bool autoStep;
    CResampler resamplerA;
    CResampler resamplerB;
};
