#pragma once
// Matrix kernels shared by the exports, the store and the tests.

namespace kvmath {

// a = U * diag(w) * V^T; false when a singular value did not converge in 30
// QR iterations (its value is kept as reached).
bool svdDecompose(float** a, int m, int n, float* w, float** v);

// Gauss-Jordan elimination with full pivoting; MatrixGaussJordan's result codes.
int gaussJordan(float** a, int n, float** b, int k);

// c (rowsA x colsB) = a (rowsA x colsA) * b (colsA x colsB), flat row-major;
// every element a sum from zero in double of single-precision products, in k
// order; a matrix times a column (colsB 1) adds them as eight sums by k mod 8,
// each in k order, joined at the end: within a unit in the last place of the
// ordered sum unless the products cancel to almost nothing.
void matrixProduct(const float* a, int rowsA, int colsA, const float* b, int colsB, float* c);

}  // namespace kvmath
