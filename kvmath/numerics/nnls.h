#pragma once
// Non-negative least squares by the active-set method of Lawson and Hanson.
#include <vector>

namespace kvmath {

enum NnlsStatus { kNnlsSolved = 0, kNnlsNoMatrix = 1, kNnlsNoMemory = 2, kNnlsIterationLimit = 3 };

// Minimises |A x - b| subject to x >= 0. a holds the m x n matrix by columns
// (a[j * m + i]) and, like b, is overwritten by the Householder and Givens
// work. x receives the solution, residualNorm |A x - b|.
NnlsStatus SolveNnls(std::vector<double>& a, int m, int n, std::vector<double>& b, std::vector<double>& x,
                     double& residualNorm, long maxIterations);

}  // namespace kvmath
