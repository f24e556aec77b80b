#pragma once
// Pixel wavelengths from a polynomial of up to fourth order, and uniform-grid
// resampling of a spectrum by Lagrange interpolation.
#include <cstdint>

#include "prismel/prismel_api.h"

class PRISMEL_API CWavelengthPolynomial {
public:
    CWavelengthPolynomial();
    ~CWavelengthPolynomial();

    int SetCoefficients(double c0, double c1, double c2, double c3, double c4);
    int SetCoefficients(const double (&c)[5]);
    int SetCoefficients(double c0, double c1, double c2, double c3);  // c4 = 0
    int SetCoefficients(const double (&c)[4]);                        // c4 = 0
    // The array Compute fills; it must hold pixelCount values. -3 for null.
    int SetOutput(double* output);
    int SetFirstPixel(int firstPixel);  // 0 or 1, tested when used
    int SetPixelCount(int pixelCount);
    // Wavelengths ascending along the array whatever the sign of c1:
    // 0, -1 without an output array, -2 for a first pixel other than 0 or 1.
    int Compute();
    bool GetWavelengthRange(double* lowest, double* highest);
    // Plausibility of the coefficients as a wavelength calibration in nm.
    bool IsValid();

    double* output;
    double c0, c1, c2, c3, c4;
    int firstPixel;
    int pixelCount;

private:
    double wavelength(int pixel) const;
};

class PRISMEL_API CResampler {
public:
    CResampler();
    ~CResampler();

    int SetInput(double* x, double* y, int count);  // -1 for null arrays
    int SetOutput(double* x, double* y);            // -2 for null arrays; each holds the output count
    // 3: five-point window; anything else three points. Also selects Lagrange.
    int SetOrder(int order);
    int SetMaxValue(double maxValue);
    // The output count, -1 for start > end or step <= 0, -2 when the range is
    // not a whole number of steps (within 0.001).
    int SetRange(double start, double end, double step);
    // Start to the nearest multiple of the step, end down to a multiple.
    int SetRangeSnapped(double start, double end);
    int SetStep(double step);
    int GetRange(double* start, double* end);
    double GetStep();
    int UpdateCount();  // the output count, or -1 for a step <= 0
    // Fills outCount points; 0, or -1 for a method other than Lagrange or no output arrays.
    int Resample();

    double* xIn;
    double* yIn;
    double* xOut;
    double* yOut;
    int method;
    int order;
    double start;
    double end;
    double step;
    int outCount;
    int inCount;
    double maxValue;

private:
    int nearest(double x, int from) const;
};
