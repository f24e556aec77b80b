/*
 * Works with Donaldson matrices, grids of values indexed by excitation wavelength (first index)
 * and viewing wavelength (second index). It reads and writes them as text, fills wavelength grids,
 * resamples vectors and matrices with local Lagrange polynomials, and splits matrices into
 * diagonal and off-diagonal parts. A workspace pipeline builds D from the measured matrices M0 and
 * M1 and the spectra S1, S2 and S3, with each step reading what an earlier one wrote: Compute_B
 * (which runs Sprime_d itself), then fm, Br, Bf, Df, Dr and finally D. Further entry points
 * resample onto a 5 nm grid, integrate a stimulus under an illuminant into colour coordinates, and
 * derive quantum efficiency and yield per excitation wavelength.
 */
#include "kvmath/donaldson.h"

#include "colorimetry/cie_tables.h"
#include "files/text_file.h"
#include "kvmath/chromaticity.h"
#include "kvmath/interpolation.h"
#include "kvmath/matrix.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace {

// Array capacities of DonaldsonMatrix in each direction; every loop below is bounded by them.
constexpr int kView = DONALDSON_VIEWING_MAX;
constexpr int kExc = DONALDSON_EXCITATION_MAX;

// Clamping the stored counts keeps a negative or oversized count from indexing outside the fixed
// arrays.
int viewingCount(const DonaldsonMatrix& m) { return std::clamp(m.viewingCount, 0, kView); }
int excitationCount(const DonaldsonMatrix& m) { return std::clamp(m.excitationCount, 0, kExc); }

// A ratio whose divisor is not positive counts as 0.
double ratio(double a, double b) { return b > 0.0 ? a / b : 0.0; }

// Exact-match lookup: the value is returned only when a stored wavelength equals w bit for bit, so
// a spectrum on a different grid yields 0 everywhere and, through ratio, zeroes the terms that use
// it. There is no interpolation.
template <typename Spectrum, int Max>
float valueAt(const Spectrum* s, float w) {
    if (!s) return 0.0f;
    const int n = std::clamp(s->count, 0, Max);
    for (int i = 0; i < n; ++i)
        if (s->wavelengths[i] == w) return s->values[i];
    return 0.0f;
}

// The count is written before the limit check, so a caller can pass null wavelengths to learn the
// size, and a range that is too long still reports its length while returning -1.
int populate(const typ_wlinfo* range, int* count, float* wavelengths, int limit) {
    if (!range || !count) return -1;
    const int n = WLNumPts(range);
    *count = n;
    if (n > limit) return -1;
    if (wavelengths)
        for (int i = 0; i < n; ++i) wavelengths[i] = range->start + static_cast<float>(i) * range->step;
    return 1;
}

// Linear scan; on a tie the earlier index wins because the comparison is strict.
int nearestIndex(const float* x, int n, float v) {
    int best = 0;
    for (int i = 1; i < n; ++i)
        if (std::fabs(x[i] - v) < std::fabs(x[best] - v)) best = i;
    return best;
}

// Heap allocation keeps the fixed-size arrays off the stack; the memset gives all-zero counts,
// grids and values.
std::unique_ptr<DonaldsonMatrix> newMatrix() {
    auto m = std::make_unique<DonaldsonMatrix>();
    std::memset(m.get(), 0, sizeof(DonaldsonMatrix));
    return m;
}

// Grid of `count` points every 5 nm from first, or 0 points for an invalid span.
int fiveNmGrid(float first, float last, float* out, int limit) {
    if (first < 0.0f || first > last || last < 5.0f) return 0;
    // The extra 0.001 absorbs float rounding: for 380 to 780 nm the quotient 80 gives 81 points,
    // and a quotient that came out as 79.9999 still truncates to 81.
    const int n = static_cast<int>((last - first) / 5.0f + 1.001);
    if (n > limit) return -1;
    for (int i = 0; i < n; ++i) out[i] = first + 5.0f * static_cast<float>(i);
    return n;
}

// x, y, z and u', v' of a triple, each left 0 when its denominator vanishes.
void chromaticity(const float XYZ[3], float* xyz, float* uvp) {
    // Outputs are only written when the denominator is non-zero, so callers must pre-zero them for
    // the 0 result described above.
    const double s = static_cast<double>(XYZ[0]) + XYZ[1] + XYZ[2];
    if (std::fabs(s) > 1e-15)
        for (int k = 0; k < 3; ++k) xyz[k] = static_cast<float>(XYZ[k] / s);
    // CIE 1976 UCS: u' = 4X / (X + 15Y + 3Z) and v' = 9Y / (X + 15Y + 3Z).
    const double d = static_cast<double>(XYZ[0]) + 15.0 * XYZ[1] + 3.0 * XYZ[2];
    if (d != 0.0) {
        uvp[0] = static_cast<float>(4.0 * XYZ[0] / d);
        uvp[1] = static_cast<float>(9.0 * XYZ[1] / d);
    }
}

void luvAgainst(const float XYZ[3], const float uvp[2], const float white[3], const float whiteUvp[2], float* luv) {
    luv[0] = luv[1] = luv[2] = 0.0f;
    // The white's Y serves only as a guard here; L* comes from the sample Y, using the cube-root
    // branch above 0.008856 and the linear branch below.
    if (white[1] < 1e-15f) return;
    const double Y = XYZ[1];
    const double L = Y > 0.008856 ? 116.0 * std::cbrt(Y) - 16.0 : 903.3 * Y;
    luv[0] = static_cast<float>(L);
    luv[1] = static_cast<float>(13.0 * L * (static_cast<double>(uvp[0]) - whiteUvp[0]));
    luv[2] = static_cast<float>(13.0 * L * (static_cast<double>(uvp[1]) - whiteUvp[1]));
}

}  // namespace

extern "C" {

// Layout: a header "ne,nv"; a line starting with a space and then ",e1,e2,..." holding the
// excitation wavelengths to 2 decimals; then one line per viewing wavelength holding that
// wavelength followed by its ne values in scientific notation. Lines contain no spaces, which
// Matrix_ReadText relies on.
int Matrix_WriteText(const char* path, const DonaldsonMatrix* m) {
    if (!path || !m) return -1;
    const int ne = excitationCount(*m), nv = viewingCount(*m);
    std::string out;
    kvmath::AppendInt(out, ne);
    out += ',';
    kvmath::AppendInt(out, nv);
    out += "\n ";
    for (int i = 0; i < ne; ++i) {
        out += ',';
        kvmath::AppendFixed(out, m->excitation[i], 2);
    }
    out += '\n';
    for (int j = 0; j < nv; ++j) {
        kvmath::AppendFixed(out, m->viewing[j], 2);
        out += ',';
        for (int i = 0; i < ne; ++i) {
            if (i) out += ',';
            kvmath::AppendScientific(out, m->values[i][j], 4);
        }
        out += '\n';
    }
    return kvmath::WriteWholeFile(path, out) ? 1 : -1;
}

// Statuses: -1 for a null argument or an unreadable file, -2 for no first line, -3 for a malformed
// or non-integer header, -4 or -5 for counts outside 10..kExc or 25..kView, and -6 for a short
// body. m is zeroed first, but once the header is accepted its counts stay set even if the body
// fails.
int Matrix_ReadText(const char* path, DonaldsonMatrix* m) {
    if (!m) return -1;
    std::memset(m, 0, sizeof *m);
    std::string data;
    if (!path || !kvmath::ReadWholeFile(path, data)) return -1;
    constexpr size_t kLongest = 8000;
    kvmath::LineReader lines(data);
    std::string_view first;
    if (!lines.next(first, kLongest)) return -2;
    double a = 0, b = 0;
    std::string_view rest;
    if (!kvmath::ParseReal(first, a, rest) || rest.empty() || rest[0] != ',') return -3;
    if (!kvmath::ParseReal(rest.substr(1), b, rest) || a != std::floor(a) || b != std::floor(b)) return -3;
    if (a < 10 || a > kExc) return -4;
    if (b < 25 || b > kView) return -5;
    const int ne = static_cast<int>(a), nv = static_cast<int>(b);
    m->excitationCount = ne;
    m->viewingCount = nv;

    // Later lines are tokens between white space, each split at commas.
    size_t pos = static_cast<size_t>(first.data() + first.size() - data.data());
    auto nextToken = [&](std::string_view& token) {
        while (pos < data.size() && std::isspace(static_cast<unsigned char>(data[pos]))) ++pos;
        const size_t start = pos;
        while (pos < data.size() && !std::isspace(static_cast<unsigned char>(data[pos]))) ++pos;
        token = std::string_view(data).substr(start, pos - start);
        return !token.empty() && token.size() <= kLongest;
    };
    // Reads up to `count` comma-separated numbers of a token into out.
    auto fields = [](std::string_view token, float* out, int count) {
        // Returns how many numbers were read; it stops at a parse failure or at the first number
        // not followed by a comma, so text after the last needed number goes unchecked.
        int k = 0;
        while (k < count) {
            double v = 0;
            std::string_view after;
            if (!kvmath::ParseReal(token, v, after)) return k;
            out[k++] = static_cast<float>(v);
            if (after.empty() || after[0] != ',') return k;
            token = after.substr(1);
        }
        return k;
    };
    std::string_view token;
    // The excitation token must begin with the comma the writer puts before the first wavelength.
    if (!nextToken(token) || token[0] != ',') return -6;
    if (fields(token.substr(1), m->excitation, ne) != ne) return -6;
    std::vector<float> row(static_cast<size_t>(ne) + 1);
    for (int j = 0; j < nv; ++j) {
        if (!nextToken(token)) return -6;
        // Each row token must hold exactly ne + 1 numbers: the viewing wavelength, then one value
        // per excitation wavelength.
        if (fields(token, row.data(), ne + 1) != ne + 1) return -6;
        m->viewing[j] = row[0];
        for (int i = 0; i < ne; ++i) m->values[i][j] = row[static_cast<size_t>(i) + 1];
    }
    return 1;
}

int DonaldsonMatrix_PopulateViewingWavelength(const typ_wlinfo* range, int* count, float* wavelengths) {
    return populate(range, count, wavelengths, kView);
}

int DonaldsonMatrix_PopulateExcitationWavelength(const typ_wlinfo* range, int* count, float* wavelengths) {
    return populate(range, count, wavelengths, kExc);
}

// Identity is decided by exact float equality of the two wavelengths, so grids with no shared
// wavelength give an all-zero matrix. Only entries inside the clamped counts are touched.
int DonaldsonMatrix_CreateIdentity(DonaldsonMatrix* m) {
    if (!m) return -1;
    const int ne = excitationCount(*m), nv = viewingCount(*m);
    for (int i = 0; i < ne; ++i)
        for (int j = 0; j < nv; ++j) m->values[i][j] = m->excitation[i] == m->viewing[j] ? 1.0f : 0.0f;
    return 1;
}

// Both x and xNew are taken as ascending: only their end points are checked against each other.
// Each output uses degree + 1 table points around the nearest x.
int InterpolateVectorLagrange(const float* x, const float* y, int n, const float* xNew, float* yNew, int m,
                              int degree) {
    if (!x || !y || !xNew || !yNew || n < 5 || m < 5) return -1;
    if (degree > 5 || degree < 0) return -2;
    if (x[0] > xNew[0]) return -3;
    if (xNew[m - 1] > x[n - 1]) return -4;
    // The window of degree + 1 points must lie inside the table.
    if (n <= degree) return -6;
    for (int i = 0; i < m; ++i) {
        const int c = nearestIndex(x, n, xNew[i]);
        // Window choice, for degree 3 and n = 20: nearest index 10 gives start 9 (points 9..12);
        // nearest index 2 gives start 1, which snaps to 0; nearest index 18 gives start 17, and
        // since 17 + 4 >= 19 it moves to 16 (points 16..19).
        int start = c - degree / 2;
        if (start < 2) start = 0;
        if (start + degree + 1 >= n - 1) start = n - degree - 1;
        yNew[i] = InterpolateLagrangePolynomial(x + start, y + start, degree + 1, xNew[i]);
        // On NaN the outputs before i are already written.
        if (std::isnan(yNew[i])) return -5;
    }
    return 1;
}

// The diagonal, where excitation equals viewing, is a narrow ridge. It is taken out of the 2-D
// resampling (zeroed in a copy) and resampled on its own as a 1-D curve over wavelength, then
// written back over the destination's diagonal.
int InterpolateMatrixLagrange(const DonaldsonMatrix* src, DonaldsonMatrix* dst, int degree) {
    if (!src || !dst) return -1;
    const int sv = src->viewingCount, se = src->excitationCount;
    const int dv = dst->viewingCount, de = dst->excitationCount;
    if (sv <= 4 || se <= 4 || sv > kView || se > kExc) return -1;
    if (dv <= 4 || de <= 4 || dv > kView || de > kExc) return -2;
    if (degree > 5 || degree < 0) return -3;
    if (src->viewing[0] > dst->viewing[0]) return -4;
    if (dst->viewing[dv - 1] > src->viewing[sv - 1]) return -5;
    if (dst->excitation[de - 1] > src->excitation[se - 1]) return -6;

    auto work = newMatrix();
    *work = *src;
    std::vector<float> diagWl, diagVal;
    for (int i = 0; i < se; ++i)
        for (int j = 0; j < sv; ++j)
            if (src->excitation[i] == src->viewing[j]) {
                diagWl.push_back(src->excitation[i]);
                diagVal.push_back(src->values[i][j]);
                work->values[i][j] = 0.0f;
            }
    std::vector<float> dstDiagWl;
    for (int i = 0; i < de; ++i)
        for (int j = 0; j < dv; ++j)
            if (dst->excitation[i] == dst->viewing[j]) dstDiagWl.push_back(dst->excitation[i]);
    std::vector<float> dstDiagVal(dstDiagWl.size(), 0.0f);
    // With fewer than five diagonal points on either side the vector interpolation refuses, and
    // the destination diagonal keeps whatever the 2-D pass produced from the zeroed source
    // diagonal.
    bool diagonalOk = !diagWl.empty() && !dstDiagWl.empty() &&
                      InterpolateVectorLagrange(diagWl.data(), diagVal.data(), static_cast<int>(diagWl.size()),
                                                dstDiagWl.data(), dstDiagVal.data(),
                                                static_cast<int>(dstDiagWl.size()), degree) == 1;

    // Over excitation for each source viewing column, then over viewing for each row.
    std::vector<float> columns(static_cast<size_t>(de) * sv, 0.0f);
    std::vector<float> column(static_cast<size_t>(se)), resampled(static_cast<size_t>(de));
    for (int j = 0; j < sv; ++j) {
        for (int i = 0; i < se; ++i) column[static_cast<size_t>(i)] = work->values[i][j];
        if (InterpolateVectorLagrange(src->excitation, column.data(), se, dst->excitation, resampled.data(), de,
                                      degree) != 1)
            break;
        // columns is stored row-major by destination excitation index, so each row is a contiguous
        // run of sv values for the viewing pass below.
        for (int i = 0; i < de; ++i) columns[static_cast<size_t>(i) * sv + j] = resampled[static_cast<size_t>(i)];
    }
    for (int i = 0; i < de; ++i)
        if (InterpolateVectorLagrange(src->viewing, &columns[static_cast<size_t>(i) * sv], sv, dst->viewing,
                                      dst->values[i], dv, degree) != 1)
            break;
    if (diagonalOk) {
        size_t k = 0;
        // k follows the same i-then-j order in which dstDiagWl was built, so each value lands on
        // its own diagonal cell.
        for (int i = 0; i < de; ++i)
            for (int j = 0; j < dv; ++j)
                if (dst->excitation[i] == dst->viewing[j]) dst->values[i][j] = dstDiagVal[k++];
    }
    return 1;
}

// Every element goes to exactly one output: equal wavelengths go to reflected, all others to
// fluorescent. Both outputs are zeroed first and receive the full wavelength grids.
int DonaldsonMatrix_ConvertDtoDrDf(const DonaldsonMatrix* d, DonaldsonMatrix* reflected, DonaldsonMatrix* fluorescent) {
    if (!d || !reflected || !fluorescent) return -1;
    const int ne = excitationCount(*d), nv = viewingCount(*d);
    for (DonaldsonMatrix* out : {reflected, fluorescent}) {
        std::memset(out, 0, sizeof *out);
        out->excitationCount = ne;
        out->viewingCount = nv;
        std::copy(d->excitation, d->excitation + ne, out->excitation);
        std::copy(d->viewing, d->viewing + nv, out->viewing);
    }
    for (int i = 0; i < ne; ++i)
        for (int j = 0; j < nv; ++j)
            (d->excitation[i] == d->viewing[j] ? reflected : fluorescent)->values[i][j] = d->values[i][j];
    return 1;
}

// Get_K and Get_Sx are the same exact-match lookup over excitation spectra; Get_R searches a
// viewing spectrum.
float Get_K(const ExcitationSpectrum* s, float w) { return valueAt<ExcitationSpectrum, kExc>(s, w); }
float Get_Sx(const ExcitationSpectrum* s, float w) { return Get_K(s, w); }
float Get_R(const ViewingSpectrum* s, float w) { return valueAt<ViewingSpectrum, kView>(s, w); }

// For each viewing wavelength l, sums M1 over the excitation wavelengths mu within bandwidth (plus
// 0.001 nm slack), weighted by S2(mu)/S2(l) · S1(l)/S1(mu). With bandwidth 5 on a 5 nm grid, l =
// 500 takes mu = 495, 500 and 505. A null workspace still returns 1.
int DonaldsonMatrix_Compute_Sprime_d(DonaldsonWorkspace* w) {
    if (!w) return 1;
    const int ne = std::clamp(w->excitationCount, 0, kExc), nv = std::clamp(w->viewingCount, 0, kView);
    for (int j = 0; j < nv; ++j) {
        const float l = w->viewing[j];
        double sum = 0.0;
        for (int i = 0; i < ne; ++i) {
            const float mu = w->excitation[i];
            if (mu < l - w->bandwidth - 0.001f || mu > l + w->bandwidth + 0.001f) continue;
            sum += w->M1.values[i][j] * ratio(Get_K(&w->S2, mu), Get_K(&w->S2, l)) *
                   ratio(Get_K(&w->S1, l), Get_K(&w->S1, mu));
        }
        w->SprimeD[j] = static_cast<float>(sum);
    }
    return 1;
}

// Normalises by SprimeD and scales by the S3 value at l and by the same two spectrum ratios,
// giving B from M0 and Bd from M1. A column whose SprimeD is not positive (or NaN) is zeroed.
int DonaldsonMatrix_Compute_B(DonaldsonWorkspace* w) {
    if (!w) return 1;
    DonaldsonMatrix_Compute_Sprime_d(w);
    const int ne = std::clamp(w->excitationCount, 0, kExc), nv = std::clamp(w->viewingCount, 0, kView);
    for (int i = 0; i < ne; ++i) {
        const float mu = w->excitation[i];
        for (int j = 0; j < nv; ++j) {
            const float l = w->viewing[j];
            if (!(w->SprimeD[j] > 0.0f)) {
                w->B[i][j] = w->Bd[i][j] = 0.0f;
                continue;
            }
            const double c = Get_R(&w->S3, l) * ratio(Get_K(&w->S1, l), Get_K(&w->S1, mu)) *
                             ratio(Get_K(&w->S2, mu), Get_K(&w->S2, l));
            w->B[i][j] = static_cast<float>(w->M0.values[i][j] / w->SprimeD[j] * c);
            w->Bd[i][j] = static_cast<float>(w->M1.values[i][j] / w->SprimeD[j] * c);
        }
    }
    return 1;
}

}  // extern "C"

namespace {

// Index of the excitation wavelength equal to the viewing wavelength, first or last; -1 none.
int diagonalRow(const DonaldsonWorkspace* w, float viewing, bool last) {
    const int ne = std::clamp(w->excitationCount, 0, kExc);
    int found = -1;
    for (int i = 0; i < ne; ++i)
        if (w->excitation[i] == viewing) {
            found = i;
            if (!last) break;
        }
    return found;
}

template <typename Body>
void eachElement(const DonaldsonWorkspace* w, Body body) {
    const int ne = std::clamp(w->excitationCount, 0, kExc), nv = std::clamp(w->viewingCount, 0, kView);
    for (int i = 0; i < ne; ++i)
        for (int j = 0; j < nv; ++j) body(i, j);
}

}  // namespace

extern "C" {

// Divides each Bd column by its diagonal element, so fm is 1 on the diagonal. Columns with no
// diagonal element, or a non-positive one, leave fm as it was.
int DonaldsonMatrix_Compute_fm(DonaldsonWorkspace* w) {
    if (!w) return 1;
    const int nv = std::clamp(w->viewingCount, 0, kView);
    for (int j = 0; j < nv; ++j) {
        const int a = diagonalRow(w, w->viewing[j], false);
        if (a < 0 || !(w->Bd[a][j] > 0.0f)) continue;
        const float diag = w->Bd[a][j];
        const int ne = std::clamp(w->excitationCount, 0, kExc);
        for (int i = 0; i < ne; ++i) w->fm[i][j] = w->Bd[i][j] / diag;
    }
    return 1;
}

// Br is fm's column shape scaled to B's diagonal height, so fm must be computed first. Columns
// without a diagonal element are left untouched.
int DonaldsonMatrix_Compute_Br(DonaldsonWorkspace* w) {
    if (!w) return 1;
    const int nv = std::clamp(w->viewingCount, 0, kView), ne = std::clamp(w->excitationCount, 0, kExc);
    for (int j = 0; j < nv; ++j) {
        const int a = diagonalRow(w, w->viewing[j], false);
        if (a < 0) continue;
        for (int i = 0; i < ne; ++i) w->Br[i][j] = w->B[a][j] * w->fm[i][j];
    }
    return 1;
}

// Bf is whatever B has beyond Br, with negative differences clamped to 0.
int DonaldsonMatrix_Compute_Bf(DonaldsonWorkspace* w) {
    if (!w) return 1;
    eachElement(w, [w](int i, int j) { w->Bf[i][j] = std::max(w->B[i][j] - w->Br[i][j], 0.0f); });
    return 1;
}

// Only off-diagonal cells are copied, so diagonal cells of Df keep their earlier contents.
int DonaldsonMatrix_Compute_Df(DonaldsonWorkspace* w) {
    if (!w) return 1;
    eachElement(w, [w](int i, int j) {
        if (w->excitation[i] != w->viewing[j]) w->Df[i][j] = w->Bf[i][j];
    });
    return 1;
}

// Gathers Br within bandwidth of each viewing wavelength into one diagonal cell. For example,
// bandwidth 5 at l = 500 adds rows 495, 500 and 505 into row 500. Unlike Sprime_d, no 0.001 slack
// is added here.
int DonaldsonMatrix_Compute_Dr(DonaldsonWorkspace* w) {
    if (!w) return 1;
    std::memset(w->Dr, 0, sizeof w->Dr);
    const int nv = std::clamp(w->viewingCount, 0, kView), ne = std::clamp(w->excitationCount, 0, kExc);
    for (int j = 0; j < nv; ++j) {
        const float l = w->viewing[j];
        const int a = diagonalRow(w, l, true);
        if (a < 0) continue;
        double sum = 0.0;
        for (int i = 0; i < ne; ++i)
            if (std::fabs(w->excitation[i] - l) <= w->bandwidth) sum += w->Br[i][j];
        w->Dr[a][j] = static_cast<float>(sum);
    }
    return 1;
}

// Last step: D takes its grids from the workspace and each element is Df + Dr.
int DonaldsonMatrix_Compute_D(DonaldsonWorkspace* w) {
    if (!w) return 1;
    const int ne = std::clamp(w->excitationCount, 0, kExc), nv = std::clamp(w->viewingCount, 0, kView);
    w->D.excitationCount = ne;
    w->D.viewingCount = nv;
    std::copy(w->excitation, w->excitation + ne, w->D.excitation);
    std::copy(w->viewing, w->viewing + nv, w->D.viewing);
    eachElement(w, [w](int i, int j) { w->D.values[i][j] = w->Df[i][j] + w->Dr[i][j]; });
    return 1;
}

// Returns Bd at (wavelength, wavelength), or 0 when either grid lacks that exact value.
float DonaldsonMatrix_Compute_Bd_lambda_lambda(const DonaldsonWorkspace* w, float wavelength) {
    if (!w) return 0.0f;
    const int a = diagonalRow(w, wavelength, false);
    if (a < 0) return 0.0f;
    const int nv = std::clamp(w->viewingCount, 0, kView);
    for (int j = 0; j < nv; ++j)
        if (w->viewing[j] == wavelength) return w->Bd[a][j];
    return 0.0f;
}

// Resamples with cubic windows onto 5 nm grids spanning the first to the last wavelength in each
// direction: viewing within each row first, then excitation within each new column. The diagonal
// (within 0.01 nm) is zeroed beforehand and, when a diagonal spectrum of at least 4 points
// interpolates, replaced afterwards. dPrime is only written on success.
int DonaldsonMatrix_ComputeDprime(const DonaldsonMatrix* d, const ViewingSpectrum* diagonal, DonaldsonMatrix* dPrime) {
    if (!d || !dPrime) return -1;
    const int nv = d->viewingCount, ne = d->excitationCount;
    if (nv < 5 || ne < 5 || nv > kView || ne > kExc) return -1;
    auto work = newMatrix();
    *work = *d;
    auto out = newMatrix();
    // A viewing range of 380..780 gives 81 points. A grid that would exceed the capacity returns
    // -1 and so fails the check below.
    const int newV = fiveNmGrid(d->viewing[0], d->viewing[nv - 1], out->viewing, kView);
    const int newE = fiveNmGrid(d->excitation[0], d->excitation[ne - 1], out->excitation, kExc);
    if (newV < 5) return -2;
    if (newE < 5) return -3;
    out->viewingCount = newV;
    out->excitationCount = newE;
    for (int i = 0; i < ne; ++i)
        for (int j = 0; j < nv; ++j)
            if (std::fabs(d->viewing[j] - d->excitation[i]) < 0.01f) work->values[i][j] = 0.0f;
    std::vector<float> rows(static_cast<size_t>(ne) * newV);
    for (int i = 0; i < ne; ++i)
        if (InterpolateVectorLagrange(d->viewing, work->values[i], nv, out->viewing, &rows[static_cast<size_t>(i) * newV],
                                      newV, 3) != 1)
            return -2;
    std::vector<float> column(static_cast<size_t>(ne)), resampled(static_cast<size_t>(newE));
    for (int j = 0; j < newV; ++j) {
        for (int i = 0; i < ne; ++i) column[static_cast<size_t>(i)] = rows[static_cast<size_t>(i) * newV + j];
        if (InterpolateVectorLagrange(d->excitation, column.data(), ne, out->excitation, resampled.data(), newE, 3) != 1)
            return -3;
        for (int i = 0; i < newE; ++i) out->values[i][j] = resampled[static_cast<size_t>(i)];
    }
    if (diagonal && diagonal->count >= 4 && diagonal->count <= kView) {
        std::vector<float> diag(static_cast<size_t>(newV));
        if (Interpolate2(diagonal->wavelengths, diagonal->values, diagonal->count, out->viewing, diag.data(), newV) ==
            1)
            for (int i = 0; i < newE; ++i)
                for (int j = 0; j < newV; ++j)
                    if (std::fabs(out->viewing[j] - out->excitation[i]) < 0.01f)
                        out->values[i][j] = diag[static_cast<size_t>(j)];
    }
    *dPrime = *out;
    return 1;
}

int DonaldsonMatrix_ComputeStimulusFunction_Fx(const DonaldsonMatrix* d, const ViewingSpectrum* illuminant,
                                               const void*, const float*, StimulusResult* out) {
    if (!d || !illuminant || !out) return -1;
    using namespace kvmath::cie;
    // When the first source viewing step is 10 nm (within 0.01 nm), off-diagonal values are halved
    // after resampling to 5 nm.
    const float k0 = (d->viewing[1] - d->viewing[0] > 9.999f && d->viewing[1] - d->viewing[0] < 10.01f) ? 0.5f : 1.0f;
    auto r = newMatrix();
    // Fixed target grids: 97 excitation points from 300 to 780 nm and 81 viewing points from 380
    // to 780 nm.
    r->excitationCount = 97;
    r->viewingCount = 81;
    for (int i = 0; i < 97; ++i) r->excitation[i] = 300.0f + 5.0f * static_cast<float>(i);
    for (int j = 0; j < 81; ++j) r->viewing[j] = 380.0f + 5.0f * static_cast<float>(j);
    const int status = InterpolateMatrixLagrange(d, r.get(), 3);
    if (status != 1) return status;
    for (int i = 0; i < 97; ++i)
        for (int j = 0; j < 81; ++j)
            if (r->excitation[i] != r->viewing[j]) r->values[i][j] *= k0;
    float E[97];
    const int ill = InterpolateVectorLagrange(illuminant->wavelengths, illuminant->values,
                                              std::clamp(illuminant->count, 0, kView), r->excitation, E, 97, 3);
    if (ill != 1) return ill;

    // The illuminant's white on the 380-780 nm points (E index 16 is 380 nm).
    double sy = 0, sx = 0, sz = 0, sy10 = 0, sx10 = 0, sz10 = 0;
    for (int j = 0; j < 81; ++j) {
        // The colour matching tables therefore start at 360 nm, and 380 nm sits at index 20.
        const int t = 20 + 5 * j;  // 1-nm table index of 380 + 5 j nm
        const double e = E[16 + j];
        sx += e * kCmf1931[0][t], sy += e * kCmf1931[1][t], sz += e * kCmf1931[2][t];
        sx10 += e * kCmf1964[0][t], sy10 += e * kCmf1964[1][t], sz10 += e * kCmf1964[2][t];
    }
    // k scales so the illuminant white has Y = 100; a zero sum makes k 0 and every scaled
    // coordinate 0.
    const double k = sy != 0 ? 100.0 / sy : 0.0, k10 = sy10 != 0 ? 100.0 / sy10 : 0.0;
    const float white[3] = {static_cast<float>(k * sx), 100.0f, static_cast<float>(k * sz)};
    const float white10[3] = {static_cast<float>(k10 * sx10), 100.0f, static_cast<float>(k10 * sz10)};

    std::memset(out, 0, sizeof *out);
    out->count = 81;
    double X = 0, Y = 0, Z = 0, X10 = 0, Y10 = 0, Z10 = 0;
    for (int j = 0; j < 81; ++j) {
        double F = 0;
        // The stimulus at viewing wavelength l is the illuminant at each excitation wavelength
        // times the matrix entry, summed over excitation.
        for (int i = 0; i < 97; ++i) F += E[i] * r->values[i][j];
        out->wavelengths[j] = r->viewing[j];
        out->values[j] = static_cast<float>(F);
        const int t = 20 + 5 * j;
        X += F * kCmf1931[0][t], Y += F * kCmf1931[1][t], Z += F * kCmf1931[2][t];
        X10 += F * kCmf1964[0][t], Y10 += F * kCmf1964[1][t], Z10 += F * kCmf1964[2][t];
    }
    // tail layout: 0-2 XYZ and 3-5 XYZ of the 1964 observer; 6-8 xyz and 9-10 u'v'; 11-13 and
    // 14-15 the same for 1964; 16-18 L*u*v*; from 19 Lab; 22-24 L*u*v* for 1964; from 25 Lab for
    // 1964.
    float* tail = out->tail;
    const float XYZ[3] = {static_cast<float>(k * X), static_cast<float>(k * Y), static_cast<float>(k * Z)};
    const float XYZ10[3] = {static_cast<float>(k10 * X10), static_cast<float>(k10 * Y10), static_cast<float>(k10 * Z10)};
    std::copy(XYZ, XYZ + 3, tail);
    std::copy(XYZ10, XYZ10 + 3, tail + 3);
    chromaticity(XYZ, tail + 6, tail + 9);
    chromaticity(XYZ10, tail + 11, tail + 14);
    float whiteUv[2] = {0, 0}, whiteUv10[2] = {0, 0}, unusedXyz[3];
    chromaticity(white, unusedXyz, whiteUv);
    chromaticity(white10, unusedXyz, whiteUv10);
    luvAgainst(XYZ, tail + 9, white, whiteUv, tail + 16);
    CalculateCIE1976Lab(XYZ, tail + 9, white, whiteUv, tail + 19);
    luvAgainst(XYZ10, tail + 14, white10, whiteUv10, tail + 22);
    CalculateCIE1976Lab(XYZ10, tail + 14, white10, whiteUv10, tail + 25);
    return 1;
}

// Per excitation wavelength mu, E sums values off the band (|l - mu| > bandwidth) that exceed the
// threshold in D and in d2 when given, each divided by l. G sums 1 - D(mu,l) + d2 within the band.
// A is the absorbed share at the last viewing point below mu + 1, divided by mu.
int DonaldsonMatrix_QuantumEfficiency(const DonaldsonMatrix* d, const DonaldsonMatrix* d2, const float* bandwidth,
                                      const float* threshold, QuantumEfficiencyCurve* qe,
                                      QuantumEfficiencyCurve* yield, int* flag) {
    if (flag) *flag = 0;
    if (!d) return -1;
    if (!bandwidth) return -2;
    if (!qe || !yield) return -3;
    if (d2 && d2->excitationCount != d->excitationCount) return -4;
    if (d2 && d2->viewingCount != d->viewingCount) return -5;
    if (!threshold || !(*threshold >= 0.0f && *threshold <= 0.2f)) return -6;
    const int ne = excitationCount(*d), nv = viewingCount(*d);
    const float bw = std::fabs(*bandwidth), thr = *threshold;
    for (QuantumEfficiencyCurve* c : {qe, yield}) {
        std::memset(c, 0, sizeof *c);
        c->count = ne;
        std::copy(d->excitation, d->excitation + ne, c->wavelengths);
    }
    auto second = [d2](int i, int j) { return d2 ? d2->values[i][j] : 0.0f; };
    for (int i = 0; i < ne; ++i) {
        const double mu = d->excitation[i];
        int star = -1;
        for (int j = 0; j < nv; ++j)
            if (d->viewing[j] < mu + 1.0) star = j;
        const double A = (star >= 0 && mu != 0.0) ? (1.0 - d->values[i][star] + second(i, star)) / mu : 0.0;
        double E = 0.0, G = 0.0;
        for (int j = 0; j < nv; ++j) {
            const double l = d->viewing[j];
            if (l == 0.0) continue;
            if (std::fabs(l - mu) > bw) {
                if (d->values[i][j] > thr && (!d2 || d2->values[i][j] > thr)) E += (d->values[i][j] + second(i, j)) / l;
            } else {
                G += (1.0 - d->values[i][j] + second(i, j)) / l;
            }
        }
        // Example without d2: mu = 400, with a single off-band value 0.1 at 500 nm and D(400,400)
        // = 0.8. Then E = 0.0002, qe = 0.08, A = 0.2 / 400 = 0.0005, and the yield is 0.4.
        if (mu > 0.0) qe->values[i] = static_cast<float>(E * mu);
        // Without an absorbed share (no viewing point below mu + 1 nm) the yield stays 0.
        if (G > 0.0 && A != 0.0) yield->values[i] = static_cast<float>(E / A);
    }
    return 1;
}

}  // extern "C"
