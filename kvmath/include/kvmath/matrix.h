#pragma once
// Dense single-precision linear algebra: Lagrange interpolation, products,
// singular value decomposition, Gauss-Jordan elimination and the row-by-row
// matrix store for callers that cannot pass arrays of row pointers.
#include "kvmath/kvmath_api.h"

KVMATH_BEGIN_C

// MatrixGetElement's answer when there is no store (or the element lies outside it).
#define KVMATH_NO_ELEMENT (-9999933440.0f)
// Capacity of the matrix store, in elements.
#define KVMATH_STORE_ELEMENTS 500

// Value at x of the polynomial through (xs[i], ys[i]), i < count; 0 for no points.
KVMATH_API float InterpolateLagrangePolynomial(const float* xs, const float* ys, int count, float x);

// C = A * B, all flat row-major. 1; -1 columns of A differ from rows of B;
// -2 a matrix null or a dimension not positive. C is untouched on failure.
KVMATH_API int MatrixMultiplication(const float* a, int rowsA, int colsA, const float* b, int rowsB, int colsB,
                                    float* c);

// a (m x n, row pointers) becomes U, w the n singular values, v (n x n) V, with
// a = U * diag(w) * V^T on entry.
KVMATH_API void SVDCMP(float** a, int m, int n, float* w, float** v);

// a (n x n) becomes its inverse and b (n x k) the solutions of a * x = b.
// 1; -1 singular; -3 no memory; -4 a or b null; -5 n below 1 or k below 0.
KVMATH_API int MatrixGaussJordan(float** a, int n, float** b, int k);

// Row `row` of a rows x columns store; row 0 creates the store, zeroed.
// 1; -1 rows or columns not positive; -2 rowValues null; -3 more than 500 elements;
// -4 row outside 0 .. rows - 1; -5 no store; -6 dimensions differ from the store's.
KVMATH_API int MatrixLoad(const float* rowValues, int rows, int columns, int row);
KVMATH_API float MatrixGetElement(int row, int column);
KVMATH_API void MatrixClear(void);

// SVD of the store's first m rows and n columns; the store then holds U.
// 1; -1 no store; -2 no memory; -3 m or n outside the store;
// -4 a singular value did not converge (the store holds U as reached).
KVMATH_API int VB_SVDCMP(float* unused, int m, int n);
// Solves store * x = b for the store's leading n x n block; the store then holds its inverse.
// 1; -1 no store; -2 no memory; -3 singular; -4 b null or n outside the store.
KVMATH_API int VB_MatrixGaussJordan(float* b, int n);

KVMATH_END_C
