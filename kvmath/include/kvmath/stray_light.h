#pragma once
// Stray-light correction by matrix: line-spread functions (LSF), the spectral
// distribution matrix D (column j: the stray light of a line peaking at pixel
// j, relative to its in-band signal), the correction matrix C = (I + D)^-1 and
// their files. Matrices are n x n, stored by rows.
#include "kvmath/kvmath_api.h"

KVMATH_BEGIN_C

// The working SDF matrix of the library.
// 1; -1 n below 1 or no memory (there is then no working matrix).
KVMATH_API int StrayLightInitializeMatrix(int n);
KVMATH_API void StrayLightDeleteMatrix(void);
// Copies the working matrix into dst (n x n); without one only dst[0] becomes 0.0.
KVMATH_API double* StrayLightCopyMatrix(double* dst);
// Stores values[i] at [i][col]. 1; -1 no working matrix; -2 col not below n;
// -3 count not n.
KVMATH_API int StrayLightEditMatrix(unsigned int col, const double* values, unsigned int count);

// sdf becomes I + D and out its inverse, by Crout decomposition without pivoting
// (I + D is diagonally dominant). 1; -1 a matrix null or n 0; -2 a zero or
// non-finite pivot, or a non-finite inverse (out untouched).
KVMATH_API int StrayLightGenerateCMatrix(double* sdf, unsigned int n, double* out);

// LSF text file: centre pixel, count, one value a line. 1; -1 not created.
KVMATH_API int StrayLightSaveLSFFile(const double* lsf, unsigned int n, int centrePixel, const char* path);
// Reads up to maxCount values; count receives the number read.
// 1; -1 not opened; -2 no first line; -3 no second line.
KVMATH_API int StrayLightReadLSFFile(double* lsf, int* count, int* centrePixel, const char* path,
                                     unsigned int maxCount);
// SDF matrix text file: row r on line r, "%e" values separated by commas.
// 1; -1 not created.
KVMATH_API int StrayLightSaveSDFMatrixFile(const double* sdf, unsigned int n, const char* path);
// Reads n rows of n values; lines end in CR, LF or CR LF, and values beyond n
// are ignored. 1; -1 not opened, or fewer than n lines of n numbers (the matrix
// and nOut are left as they were).
KVMATH_API int StrayLightReadSDFMatrixFile(double* sdf, unsigned int* nOut, const char* path, unsigned int n);
// C matrix file, binary (little-endian 32-bit reals) or text (numbers between
// commas and line ends). The number of values stored, at most maxCount; -1 not opened.
KVMATH_API int StrayLightReadCmatrixFile(float* matrix, const char* path, int maxCount, int binary);
// Binary: all count values; text: side x side values, side = floor(sqrt(count)),
// "%f" each. The number of values written; -1 not created.
KVMATH_API int StrayLightWriteCmatrixFile(const float* matrix, int count, const char* path, int binary);
// Convert a C matrix of up to 1024 x 1024 values, writing as many values as
// were read. 1; -1 nothing read; -2 nothing written.
KVMATH_API int StrayLightCSVfileToBinary(const char* csvPath, const char* binPath);
KVMATH_API int StrayLightBinaryfileToCSV(const char* binPath, const char* csvPath);

// Sets the first n values of buf to 0; the last two arguments are not read. 1.
KVMATH_API int StrayLightSingleLine(double* buf, int n, int reservedA, int reservedB);
// Per row of a C matrix: boxcar smoothing of width `width`, negative places
// zeroed, diagonal set to 1. 1.
KVMATH_API int StrayLightFilter(float* matrix, int n, int width);
// Filters along the diagonals of a 1024 x 1024 SDF matrix. 1; -1 n not 1024.
KVMATH_API int StrayLightSmoothColumns(double* sdf, int n);
KVMATH_API int StrayLightFillInBlankColumns(double* sdf, int n);
KVMATH_API int StrayLightAverageAdjacentColumns(double* sdf, int n);
// Blend across low..high nm: first below, second above, linear in between.
KVMATH_API void StrayLightBlueBlend(int reserved, float* out, int n, const float* first, const float* second,
                                    const float* wavelength, float low, float high);

// A test LSF of 1024 values: two Gaussians (sigma1, and sigma2 with twice the
// weight) about the centre pixel plus noise from the process's generator. 1.
KVMATH_API int StrayLightGenerateSyntheticLSF(double* lsf, int n, int centrePixel, double sigma1, double sigma2);
// Moving mean of width `width` over the values not above threshold. 1 done or
// off; -1 width outside 2 .. n/2; -2 no memory; -3 convolution failed.
KVMATH_API int LSFsmoothConvolution(double* lsf, unsigned int n, int on, unsigned int width, double threshold);
// One SDF column from one LSF (lsf is changed by the tail smoothing).
// 1; -2 in-band sum below 1e-10 (column cleared).
KVMATH_API int StrayLightGenerateSDF(double* lsf, int n, int peakPixel, int inBandHalfWidth, int maxLeft,
                                     int maxRight, double noiseFloor, int removeSinglePoints, int medianOn,
                                     int medianWidth, int boxcarOn, int boxcarWidth, int tailOn, int tailWidth,
                                     double tailThreshold, double* column);
// The whole job from a settings file; files go to the working folder.
// 0 done; -1 the folder holds no *.csv file; -2 settings file not read;
// -3 a setting out of range; -4 no usable line file, or their point counts
// differ from the settings; -5 I + D singular; -6 no memory; -7 D not written;
// -8 C not written; -9 "slmatrix.bin" not written.
KVMATH_API int GenerateSDFMatrix(const char* settingsPath);

KVMATH_END_C
