/*
 * Keeps one working SDF matrix in a function-local static that every exported call shares, and
 * exports C functions around it. StrayLightInitializeMatrix must run before StrayLightEditMatrix
 * fills columns of that matrix; StrayLightCopyMatrix then takes it out and StrayLightDeleteMatrix
 * frees it. StrayLightGenerateCMatrix turns an SDF matrix D into C = (I + D)^-1 with an in-place
 * Crout inversion. The other functions read and write LSF, SDF and C-matrix files, with C matrices
 * as comma text or as little-endian 32-bit floats, and filter, smooth or blend matrices and
 * spectra.
 */
#include "kvmath/stray_light.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "files/text_file.h"
#include "kvmath/filters.h"
#include "numerics/stray_light_internal.h"

namespace {

// The working SDF matrix and its side.
struct WorkingMatrix {
    std::vector<double> values;
    // Kept after StrayLightDeleteMatrix, while values is emptied.
    unsigned side = 0;
};
// The single matrix that every exported StrayLight* call below reads or changes.
WorkingMatrix& Working() {
    static WorkingMatrix m;
    return m;
}

// The C-matrix side that the column smoothing and filling functions accept, and 1024 squared is
// the most values the converters read.
constexpr int kCmatrixSide = 1024;
constexpr int kCmatrixValues = kCmatrixSide * kCmatrixSide;
// Longest number the C-matrix text reader keeps; longer ones are cut.
constexpr size_t kNumberChars = 49;

bool Finite(double v) { return std::isfinite(v); }

// Writes the IEEE bits of v in little-endian order on any host, swapping bytes only on big-endian
// hosts; GetFloatLE undoes this.
void PutFloatLE(std::string& out, float v) {
    uint32_t bits = std::bit_cast<uint32_t>(v);
    if constexpr (std::endian::native == std::endian::big) bits = __builtin_bswap32(bits);
    char b[4];
    std::memcpy(b, &bits, 4);
    out.append(b, 4);
}

float GetFloatLE(const char* p) {
    uint32_t bits;
    std::memcpy(&bits, p, 4);
    if constexpr (std::endian::native == std::endian::big) bits = __builtin_bswap32(bits);
    return std::bit_cast<float>(bits);
}

// The next line of text whose lines end in CR, LF or CR LF; false at its end.
bool NextLine(std::string_view data, size_t& pos, std::string_view& line) {
    // A trailing line end does not produce an extra empty line, because pos then equals the size.
    if (pos >= data.size()) return false;
    const size_t end = std::min(data.find_first_of("\r\n", pos), data.size());
    line = data.substr(pos, end - pos);
    pos = end + 1;
    // CR LF is taken as one line end: for "a\r\nb" the first line is "a" and pos moves to 3, the
    // start of "b".
    if (end < data.size() && data[end] == '\r' && pos < data.size() && data[pos] == '\n') ++pos;
    return true;
}

// Whether the first n lines each begin with n numbers separated by commas; with
// a matrix given, they are stored in it row by row.
bool ReadMatrixRows(std::string_view data, size_t n, double* matrix) {
    size_t pos = 0;
    std::string_view line;
    for (size_t r = 0; r < n; ++r) {
        if (!NextLine(data, pos, line)) return false;
        size_t start = 0;
        for (size_t c = 0; c < n; ++c) {
            // A row with too few fields fails here: for n = 2 and line "1", no comma is found,
            // start becomes 2 and the second field is past the end.
            if (start > line.size()) return false;
            double v = 0.0;
            std::string_view rest;
            // Each field must parse as a number; fields after the first n are ignored.
            if (!kvmath::ParseReal(line.substr(start), v, rest)) return false;
            if (matrix) matrix[r * n + c] = v;
            const size_t comma = line.find(',', start);
            start = comma == std::string_view::npos ? line.size() + 1 : comma + 1;
        }
    }
    return true;
}

}  // namespace

namespace kvmath {

// Crout factorisation without row exchanges, A = L U with L holding the diagonal and U unit upper
// stored above it; then L and U are inverted in place and multiplied as U^-1 L^-1. Returns false
// on a zero or non-finite pivot or any non-finite result, with a then partly overwritten.
bool InvertCroutInPlace(double* a, size_t n) {
    if (n <= 1) return true;
    auto at = [a, n](size_t r, size_t c) -> double& { return a[r * n + c]; };
    const double d0 = at(0, 0);
    if (d0 == 0.0 || !Finite(d0)) return false;
    // First row of U: row 0 divided by the first pivot.
    for (size_t j = 1; j < n; ++j) at(0, j) /= d0;

    // Each sum runs over rising k, as in the plain loops; the gathered columns
    // and the row-wise accumulation only change the order of memory access.
    std::vector<double> column(n), acc(n);
    // Step i finishes column i of L, rows i and below, then row i of U, columns after i.
    for (size_t i = 1; i < n; ++i) {
        // Column i of L, diagonal included.
        for (size_t k = 0; k < i; ++k) column[k] = at(k, i);
        for (size_t j = i; j < n; ++j) {
            const double* row = a + j * n;
            double s = 0.0;
            for (size_t k = 0; k < i; ++k) s += row[k] * column[k];
            // L[j][i] = A[j][i] minus the sum over k < i of L[j][k] U[k][i].
            at(j, i) -= s;
        }
        const double d = at(i, i);
        // With no row exchange, any zero pivot ends the inversion with false.
        if (d == 0.0 || !Finite(d)) return false;
        if (i < n - 1) {
            // Row i of U: acc[j] = sum over k < i of [i][k] * [k][j].
            std::fill(acc.begin() + i + 1, acc.end(), 0.0);
            for (size_t k = 0; k < i; ++k) {
                const double f = at(i, k);
                const double* row = a + k * n;
                for (size_t j = i + 1; j < n; ++j) acc[j] += f * row[j];
            }
            double* rowI = a + i * n;
            // U[i][j] = (A[i][j] minus the sum over k < i of L[i][k] U[k][j]) divided by the
            // pivot.
            for (size_t j = i + 1; j < n; ++j) rowI[j] = (rowI[j] - acc[j]) / d;
        }
    }

    // L^-1 in place, column by column; column[] mirrors column i as it is rewritten.
    for (size_t i = 0; i < n; ++i) {
        for (size_t j = i; j < n; ++j) {
            const double* row = a + j * n;
            double x;
            if (i == j) {
                x = 1.0;
            } else {
                double s = 0.0;
                // Row j's entries from column i up to j are still L, because later columns have
                // not been rewritten yet.
                for (size_t k = i; k < j; ++k) s += row[k] * column[k];
                x = -s;
            }
            // The diagonal of L^-1 is 1 / L[j][j]; below it the negated sum is also divided by
            // L[j][j].
            const double v = x / row[j];
            at(j, i) = v;
            column[j] = v;
        }
    }

    // U^-1 in place, row by row: [i][j] = -sum_{k=i}^{j-1} [k][j] * u_k with
    // u_i = 1 and u_k the new [i][k]; the terms are added in rising k.
    for (size_t i = 0; i + 1 < n; ++i) {
        std::fill(acc.begin() + i + 1, acc.end(), 0.0);
        double* rowI = a + i * n;
        // Rows after i still hold U, so rowK reads original U values while row i is rewritten.
        for (size_t k = i; k + 1 < n; ++k) {
            double u;
            if (k == i) {
                u = 1.0;
            } else {
                u = -acc[k];
                rowI[k] = u;
            }
            const double* rowK = a + k * n;
            for (size_t j = k + 1; j < n; ++j) acc[j] += rowK[j] * u;
        }
        // The loop stops before the last column, so its entry is set here.
        rowI[n - 1] = -acc[n - 1];
    }

    // U^-1 * L^-1 in place, column by column: column i of the product needs
    // only column i of L^-1 (gathered first) and the U^-1 part of each row.
    for (size_t i = 0; i < n; ++i) {
        // Gathered first because writing at(j, i) below would otherwise change values still to be
        // read.
        for (size_t k = i; k < n; ++k) column[k] = at(k, i);
        for (size_t j = 0; j < n; ++j) {
            const double* row = a + j * n;
            const size_t from = std::max(i, j);
            double s = 0.0;
            // The unit diagonal of U^-1 is not stored, so k == j counts as 1.
            for (size_t k = from; k < n; ++k) s += (k == j ? 1.0 : row[k]) * column[k];
            at(j, i) = s;
        }
    }
    // Rejects any overflow or NaN produced while inverting.
    for (size_t i = 0; i < n * n; ++i)
        if (!Finite(a[i])) return false;
    return true;
}

// Each interior element becomes the mean of itself and its two diagonal neighbours, all read from
// the unsmoothed matrix; the first and last rows and columns come out zero, since the copy starts
// at zero. For n = 3 only (1,1) survives, as (m00 + m11 + m22) / 3.
void SmoothAlongDiagonals(double* m, size_t n) {
    std::vector<double> copy(n * n, 0.0);
    for (size_t r = 0; r + 2 < n; ++r)
        for (size_t c = 0; c + 2 < n; ++c)
            copy[(r + 1) * n + c + 1] = (m[r * n + c] + m[(r + 1) * n + c + 1] + m[(r + 2) * n + c + 2]) / 3.0;
    std::memcpy(m, copy.data(), n * n * sizeof(double));
}

}  // namespace kvmath

extern "C" {

int StrayLightInitializeMatrix(int n) {
    WorkingMatrix& w = Working();
    // Cleared first, so a refused size or failed allocation leaves no matrix.
    w.values = {};
    w.side = 0;
    if (n < 1) return -1;
    try {
        w.values.assign(static_cast<size_t>(n) * static_cast<size_t>(n), 0.0);
    } catch (const std::bad_alloc&) {
        return -1;
    }
    w.side = static_cast<unsigned>(n);
    return 1;
}

// Afterwards StrayLightEditMatrix returns -1 until a new initialisation.
void StrayLightDeleteMatrix(void) {
    // The side stays from the last initialisation.
    Working().values = {};
}

// dst must hold side times side doubles; with no matrix a single 0 is written.
double* StrayLightCopyMatrix(double* dst) {
    if (!dst) return dst;
    const WorkingMatrix& w = Working();
    if (w.values.empty())
        dst[0] = 0.0;
    else
        std::memcpy(dst, w.values.data(), w.values.size() * sizeof(double));
    return dst;
}

// Codes: -1 no matrix, -2 column out of range, -3 count unequal to the side or no values;
// values[i] goes to row i of column col.
int StrayLightEditMatrix(unsigned int col, const double* values, unsigned int count) {
    WorkingMatrix& w = Working();
    if (w.values.empty()) return -1;
    if (col >= w.side) return -2;
    if (count != w.side || !values) return -3;
    for (unsigned i = 0; i < w.side; ++i) w.values[static_cast<size_t>(i) * w.side + col] = values[i];
    return 1;
}

int StrayLightGenerateCMatrix(double* sdf, unsigned int n, double* out) {
    if (!sdf || !out || n == 0) return -1;
    const size_t side = n;
    // The caller's sdf is changed in place to I + D and stays so, even when the inversion fails.
    for (size_t i = 0; i < side; ++i) sdf[i * side + i] += 1.0;
    std::vector<double> copy;
    try {
        copy.assign(sdf, sdf + side * side);
    } catch (const std::bad_alloc&) {
        return -1;
    }
    // On failure out is left untouched and -2 is returned.
    if (!kvmath::InvertCroutInPlace(copy.data(), side)) return -2;
    std::memcpy(out, copy.data(), side * side * sizeof(double));
    return 1;
}

// The file holds the centre pixel, the count, then one value per line with six decimals; a null
// lsf writes only the two head lines.
int StrayLightSaveLSFFile(const double* lsf, unsigned int n, int centrePixel, const char* path) {
    std::string out;
    kvmath::AppendInt(out, centrePixel);
    kvmath::EndLine(out);
    kvmath::AppendInt(out, n);
    kvmath::EndLine(out);
    for (unsigned i = 0; lsf && i < n; ++i) {
        kvmath::AppendFixed(out, lsf[i], 6);
        kvmath::EndLine(out);
    }
    return kvmath::WriteWholeFile(path, out) ? 1 : -1;
}

// Returns -1 for an unreadable file, -2 or -3 when a head line is missing; the stored values are
// then read one per line, up to maxCount.
int StrayLightReadLSFFile(double* lsf, int* count, int* centrePixel, const char* path, unsigned int maxCount) {
    std::string data;
    if (!kvmath::ReadWholeFile(path, data)) return -1;
    kvmath::LineReader lines(data);
    std::string_view line;
    constexpr size_t kUnlimited = static_cast<size_t>(-1);
    if (!lines.next(line, kUnlimited)) return -2;
    if (centrePixel) *centrePixel = kvmath::LeadingInt(line);
    if (!lines.next(line, kUnlimited)) return -3;
    // The head's count is only what the writer claimed; the caller learns how
    // many values are really in its array.
    unsigned read = 0;
    while (lsf && read < maxCount && lines.next(line, kUnlimited)) lsf[read++] = kvmath::LeadingReal(line);
    if (count) *count = static_cast<int>(read);
    return 1;
}

int StrayLightSaveSDFMatrixFile(const double* sdf, unsigned int n, const char* path) {
    std::string out;
    try {
        // Fourteen characters per value is only a reserve estimate.
        out.reserve(static_cast<size_t>(n) * n * 14);
        for (size_t r = 0; sdf && r < n; ++r) {
            for (size_t c = 0; c < n; ++c) {
                if (c) out += ',';
                kvmath::AppendScientific(out, sdf[r * n + c], 6);
            }
            kvmath::EndLine(out);
        }
    } catch (const std::bad_alloc&) {
        return -1;
    }
    return kvmath::WriteWholeFile(path, out) ? 1 : -1;
}

// All n rows are checked before any is stored, so a bad file leaves sdf untouched; nOut gets the
// requested n, not a counted one.
int StrayLightReadSDFMatrixFile(double* sdf, unsigned int* nOut, const char* path, unsigned int n) {
    std::string data;
    if (!kvmath::ReadWholeFile(path, data)) return -1;
    if (sdf && !ReadMatrixRows(data, n, nullptr)) return -1;
    if (nOut) *nOut = n;
    if (sdf) ReadMatrixRows(data, n, sdf);
    return 1;
}

int StrayLightReadCmatrixFile(float* matrix, const char* path, int maxCount, int binary) {
    std::string data;
    if (!kvmath::ReadWholeFile(path, data)) return -1;
    // -1 means the file could not be read, 0 that nothing could be stored.
    if (!matrix || maxCount <= 0) return 0;
    int stored = 0;
    if (binary) {
        // Only whole 4-byte floats count; a trailing partial value is dropped.
        const size_t whole = data.size() / 4;
        while (stored < maxCount && static_cast<size_t>(stored) < whole) {
            matrix[stored] = GetFloatLE(data.data() + 4 * static_cast<size_t>(stored));
            ++stored;
        }
        return stored;
    }
    std::string number;
    auto flush = [&] {
        // Empty fields, such as the gap inside CR LF or a double comma, store nothing.
        if (!number.empty() && stored < maxCount) matrix[stored++] = static_cast<float>(kvmath::LeadingReal(number));
        number.clear();
    };
    for (const char c : data) {
        if (stored >= maxCount) break;
        if (c == ',' || c == '\r' || c == '\n')
            flush();
        else if (number.size() < kNumberChars)
            number += c;
    }
    // A last number without a line end after it still counts.
    flush();
    return stored;
}

// Returns how many values were written, 0 with no matrix or count (an empty file is still
// written), or -1 on failure.
int StrayLightWriteCmatrixFile(const float* matrix, int count, const char* path, int binary) {
    std::string out;
    int written = 0;
    if (matrix && count > 0) {
        try {
            if (binary) {
                out.reserve(static_cast<size_t>(count) * 4);
                for (int i = 0; i < count; ++i) PutFloatLE(out, matrix[i]);
                written = count;
            } else {
                // Text output is square: count 10 gives side 3, so only 9 values are written.
                const int side = static_cast<int>(std::sqrt(static_cast<double>(count)));
                out.reserve(static_cast<size_t>(side) * side * 10);
                for (int r = 0; r < side; ++r) {
                    for (int c = 0; c < side; ++c) {
                        kvmath::AppendFixed(out, matrix[static_cast<size_t>(r) * side + c], 6);
                        if (c < side - 1) out += ',';
                    }
                    kvmath::EndLine(out);
                }
                written = side * side;
            }
        } catch (const std::bad_alloc&) {
            return -1;
        }
    }
    return kvmath::WriteWholeFile(path, out) ? written : -1;
}

// Reads up to 1024 by 1024 values and writes them in the other format; -1 when nothing was read,
// -2 when the write gave nothing.
static int ConvertCmatrixFile(const char* from, int fromBinary, const char* to) {
    std::vector<float> values;
    try {
        values.resize(kCmatrixValues);
    } catch (const std::bad_alloc&) {
        return -1;
    }
    const int read = StrayLightReadCmatrixFile(values.data(), from, kCmatrixValues, fromBinary);
    if (read <= 0) return -1;
    // Only the values the source held: a short file is not padded out.
    const int written = StrayLightWriteCmatrixFile(values.data(), read, to, !fromBinary);
    return written > 0 ? 1 : -2;
}

int StrayLightCSVfileToBinary(const char* csvPath, const char* binPath) { return ConvertCmatrixFile(csvPath, 0, binPath); }

int StrayLightBinaryfileToCSV(const char* binPath, const char* csvPath) { return ConvertCmatrixFile(binPath, 1, csvPath); }

int StrayLightSingleLine(double* buf, int n, int /*reservedA*/, int /*reservedB*/) {
    // Zeroes the first n entries; always returns 1.
    for (int i = 0; buf && i < n; ++i) buf[i] = 0.0;
    return 1;
}

// Each row is replaced by its boxcar-smoothed copy, except that entries negative in the original
// row become 0; the diagonal is then set to 1. A row [-2, 5, 3] smoothed to [1, 2, 3] becomes [0,
// 2, 3] before its diagonal entry is set.
int StrayLightFilter(float* matrix, int n, int width) {
    if (!matrix || n <= 0) return 1;
    const size_t side = static_cast<size_t>(n);
    std::vector<float> copy(side);
    for (size_t i = 0; i < side; ++i) {
        float* row = matrix + i * side;
        std::memcpy(copy.data(), row, side * sizeof(float));
        BoxcarAveraging(copy.data(), n, width);  // a refused width leaves the row as it is
        for (size_t j = 0; j < side; ++j) row[j] = (row[j] >= 0.0f ? 1.0f : 0.0f) * copy[j];
        row[i] = 1.0f;
    }
    return 1;
}

int StrayLightSmoothColumns(double* sdf, int n) {
    if (n != kCmatrixSide || !sdf) return -1;
    kvmath::SmoothAlongDiagonals(sdf, kCmatrixSide);
    return 1;
}

int StrayLightFillInBlankColumns(double* sdf, int n) {
    if (n != kCmatrixSide || !sdf) return -1;
    constexpr size_t N = kCmatrixSide;
    auto m = [sdf](size_t r, size_t c) -> double& { return sdf[r * N + c]; };
    // Columns c, c+1 and c+2 are summed along the diagonal, each one row lower than the last; a
    // middle column summing exactly to zero between two non-zero ones is filled with the average
    // of its diagonal neighbours.
    for (size_t c = 0; c + 2 < N; ++c) {
        double s0 = 0.0, s1 = 0.0, s2 = 0.0;
        for (size_t k = 0; k + 2 < N; ++k) {
            s0 += m(k, c);
            s1 += m(k + 1, c + 1);
            s2 += m(k + 2, c + 2);
        }
        if (s1 == 0.0 && s0 != 0.0 && s2 != 0.0)
            for (size_t k = 0; k + 2 < N; ++k) m(k + 1, c + 1) = (m(k, c) + m(k + 2, c + 2)) / 2.0;
    }
    return 1;
}

int StrayLightAverageAdjacentColumns(double* sdf, int n) {
    if (n != kCmatrixSide || !sdf) return -1;
    constexpr size_t N = kCmatrixSide;
    auto m = [sdf](size_t r, size_t c) -> double& { return sdf[r * N + c]; };
    for (size_t c = 1; c + 1 < N; ++c)
        for (size_t r = 1; r + 1 < N; ++r) m(r, c) = (m(r - 1, c - 1) + m(r, c) + m(r + 1, c + 1)) / 3.0;
    return 1;
}

void StrayLightBlueBlend(int /*reserved*/, float* out, int n, const float* first, const float* second,
                         const float* wavelength, float low, float high) {
    // When high equals low every x falls in one of the two end branches, so the division below
    // never sees zero.
    if (n <= 0 || high - low < 0.0f || !out || !first || !second || !wavelength) return;
    for (int i = 0; i < n; ++i) {
        const float x = wavelength[i];
        if (x <= low) {
            out[i] = first[i];
        } else if (x >= high) {
            out[i] = second[i];
        } else {
            // With low 400 and high 500, x = 450 gives t = 0.5 and an equal mix of the two
            // spectra.
            float t = (x - low) / (high - low);
            if (t > 1.0f) t = 1.0f;
            out[i] = second[i] * t + (1.0f - t) * first[i];
        }
    }
}

}  // extern "C"
