/*
 * Exercises the Donaldson matrix code: text files written and read back with their error codes,
 * evenly spaced wavelength grids, and identity matrices with their split into reflected and
 * fluorescent parts. It also covers Lagrange resampling of vectors and matrices, the workspace
 * chain from B to D, the quantum efficiency curves and the stimulus function. Helpers build zeroed
 * matrices on arithmetic grids and per-process temporary file names. The chain test fills the
 * workspace inputs itself, then calls the compute steps in the order B, fm, Br, Bf, Df, Dr, D.
 */
#include "kvmath/donaldson.h"

#include "exports.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

// Returns a heap matrix with every byte zeroed, counts set to ne and nv, and grids e0 + i·step and
// v0 + j·step. Its values stay zero until the caller fills them, and ne and nv must fit the fixed
// grid arrays.
std::unique_ptr<DonaldsonMatrix> matrix(float e0, int ne, float v0, int nv, float step) {
    auto m = std::make_unique<DonaldsonMatrix>();
    std::memset(m.get(), 0, sizeof *m);
    m->excitationCount = ne;
    m->viewingCount = nv;
    for (int i = 0; i < ne; ++i) m->excitation[i] = e0 + step * static_cast<float>(i);
    for (int j = 0; j < nv; ++j) m->viewing[j] = v0 + step * static_cast<float>(j);
    return m;
}

// The process id in the name keeps separate test processes from sharing one file in the system
// temporary directory.
std::string tempPath(const char* name) {
    return (std::filesystem::temp_directory_path() / (std::string("donaldson_") + name + "_" +
                                                       std::to_string(::getpid()) + ".txt"))
        .string();
}

// Values are (i + 1)(j + 3) / 7000, all positive, so the relative tolerance of 5e-5 on the
// read-back stays meaningful. The first line holds the two counts, and the second starts with a
// blank cell and then the excitation start, 400, written with two decimals. The viewing grid comes
// back ending at 390 + 29·10 = 680.
TEST(DonaldsonText, RoundTripKeepsGridsAndValues) {
    auto m = matrix(400, 12, 390, 30, 10);
    for (int i = 0; i < 12; ++i)
        for (int j = 0; j < 30; ++j) m->values[i][j] = 1e-3f * static_cast<float>((i + 1) * (j + 3)) / 7.0f;
    const std::string path = tempPath("roundtrip");
    ASSERT_EQ(Matrix_WriteText(path.c_str(), m.get()), 1);
    std::ifstream in(path, std::ios::binary);
    std::string first, second;
    std::getline(in, first);
    std::getline(in, second);
    EXPECT_EQ(first, "12,30");
    EXPECT_EQ(second.substr(0, 9), " ,400.00,");
    auto back = std::make_unique<DonaldsonMatrix>();
    ASSERT_EQ(Matrix_ReadText(path.c_str(), back.get()), 1);
    EXPECT_EQ(back->excitationCount, 12);
    EXPECT_EQ(back->viewingCount, 30);
    EXPECT_EQ(back->viewing[29], 680.0f);
    for (int i = 0; i < 12; ++i)
        for (int j = 0; j < 30; ++j) EXPECT_NEAR(back->values[i][j], m->values[i][j], 5e-5f * m->values[i][j]);
    std::filesystem::remove(path);
}

// An empty file gives -2 and a non-numeric header -3. Both -6 cases use the header 10,25, so that
// header passes the count checks, and -6 comes from a wavelength row shorter than its count or
// from a short data row. A missing file gives -1.
TEST(DonaldsonText, BadFilesGiveTheirCodes) {
    struct {
        const char* text;
        int code;
    } cases[] = {
        {"", -2},
        {"x,y\n", -3},
        {"9,30\n", -4},
        {"20,24\n", -5},
        {"10,25\n ,1,2,3\n", -6},                  // fewer wavelengths than the count
        {"10,25\n ,1,2,3,4,5,6,7,8,9,10\n5,1\n", -6},  // a short row
    };
    const std::string path = tempPath("bad");
    auto m = std::make_unique<DonaldsonMatrix>();
    for (const auto& c : cases) {
        // The temporary stream is closed at the end of the statement, so the text is on disk
        // before it is read.
        std::ofstream(path, std::ios::binary) << c.text;
        EXPECT_EQ(Matrix_ReadText(path.c_str(), m.get()), c.code) << c.text;
    }
    std::filesystem::remove(path);
    EXPECT_EQ(Matrix_ReadText("/nonexistent/dir/file.txt", m.get()), -1);
}

TEST(DonaldsonGrids, PopulateAndIdentity) {
    float wl[1024];
    int n = 0;
    const typ_wlinfo oneNm{300, 830, 1}, halfNm{300, 830, 0.5f};
    // 300 to 830 nm in 1-nm steps is (830 - 300) / 1 + 1 = 531 points, ending at 830. At 0.5 nm it
    // would be 1061 points, more than the 1024 slots of wl, and both populate calls return -1.
    EXPECT_EQ(DonaldsonMatrix_PopulateExcitationWavelength(&oneNm, &n, wl), 1);
    EXPECT_EQ(n, 531);
    EXPECT_EQ(wl[530], 830.0f);
    EXPECT_EQ(DonaldsonMatrix_PopulateExcitationWavelength(&halfNm, &n, wl), -1);
    EXPECT_EQ(DonaldsonMatrix_PopulateViewingWavelength(&halfNm, &n, wl), -1);  // 1061 points

    auto id = matrix(400, 20, 400, 30, 10);
    // Both grids are 400 + 10k here, so index 5 is 450 nm on each axis and holds the one.
    DonaldsonMatrix_CreateIdentity(id.get());
    EXPECT_EQ(id->values[5][5], 1.0f);
    EXPECT_EQ(id->values[5][6], 0.0f);
    auto r = std::make_unique<DonaldsonMatrix>(), f = std::make_unique<DonaldsonMatrix>();
    // Splitting the identity gives a reflected part byte-for-byte equal to it and a fluorescent
    // part that is all zero.
    ASSERT_EQ(DonaldsonMatrix_ConvertDtoDrDf(id.get(), r.get(), f.get()), 1);
    EXPECT_EQ(std::memcmp(r.get(), id.get(), sizeof *r), 0);
    for (int i = 0; i < 20; ++i)
        for (int j = 0; j < 30; ++j) EXPECT_EQ(f->values[i][j], 0.0f);
}

TEST(DonaldsonLagrange, VectorRulesAndExactness) {
    float x[10], y[10], xn[7], yn[7];
    // y = 0.01x² - x + 3 is sampled at 0..90 in steps of 10. A cubic fit reproduces this quadratic
    // within 1e-3 at the seven targets 5 to 80.
    for (int i = 0; i < 10; ++i) x[i] = 10.0f * static_cast<float>(i), y[i] = 0.01f * x[i] * x[i] - x[i] + 3;
    for (int i = 0; i < 7; ++i) xn[i] = 5.0f + 12.5f * static_cast<float>(i);
    ASSERT_EQ(InterpolateVectorLagrange(x, y, 10, xn, yn, 7, 3), 1);
    for (int i = 0; i < 7; ++i) EXPECT_NEAR(yn[i], 0.01f * xn[i] * xn[i] - xn[i] + 3, 1e-3f);
    // A target below the table gives -3, degree 6 or -1 gives -2, a table of only four points
    // gives -1, and a target above 90 gives -4.
    xn[0] = -1;
    EXPECT_EQ(InterpolateVectorLagrange(x, y, 10, xn, yn, 7, 3), -3);
    xn[0] = 5;
    EXPECT_EQ(InterpolateVectorLagrange(x, y, 10, xn, yn, 7, 6), -2);
    EXPECT_EQ(InterpolateVectorLagrange(x, y, 10, xn, yn, 7, -1), -2);
    EXPECT_EQ(InterpolateVectorLagrange(x, y, 4, xn, yn, 7, 3), -1);
    xn[6] = 95;
    EXPECT_EQ(InterpolateVectorLagrange(x, y, 10, xn, yn, 7, 3), -4);
    // Five points and degree 5 would need six: refused instead of reading before the table.
    float x5[5] = {0, 1, 2, 3, 4}, y5[5] = {0, 1, 2, 3, 4}, n5[5] = {0, 1, 2, 3, 4}, o5[5];
    EXPECT_EQ(InterpolateVectorLagrange(x5, y5, 5, n5, o5, 5, 5), -6);
}

TEST(DonaldsonLagrange, MatrixResamplingKeepsASmoothSurfaceAndTheDiagonal) {
    auto src = matrix(300, 50, 300, 50, 10);
    for (int i = 0; i < 50; ++i)
        for (int j = 0; j < 50; ++j)
            src->values[i][j] = src->excitation[i] == src->viewing[j]
                                    ? 0.5f
                                    : 1e-6f * src->excitation[i] * src->viewing[j] / 100.0f;
    auto dst = matrix(320, 40, 320, 40, 5);
    // The target grid, 320..515 in 5-nm steps, lies inside the 300..790 source on both axes.
    ASSERT_EQ(InterpolateMatrixLagrange(src.get(), dst.get(), 3), 1);
    EXPECT_NEAR(dst->values[0][0], 0.5f, 1e-5f);       // diagonal resampled from the diagonal
    // Off the diagonal the surface 1e-8·excitation·viewing is recovered at 335 and 375 nm.
    EXPECT_NEAR(dst->values[3][11], 1e-6f * 335.0f * 375.0f / 100.0f, 1e-5f);
    dst->viewing[39] = 900;
    // A viewing wavelength of 900 lies beyond the source's 790 and gives -5.
    EXPECT_EQ(InterpolateMatrixLagrange(src.get(), dst.get(), 3), -5);
    // Degree 7 gives -3 although viewing 900 is still out of range, so the degree is checked
    // before the grid.
    EXPECT_EQ(InterpolateMatrixLagrange(src.get(), dst.get(), 7), -3);
}

TEST(DonaldsonChain, AReflectorWithoutFluorescence) {
    auto w = std::make_unique<DonaldsonWorkspace>();
    // The workspace is zeroed first, so only the spectra and the diagonals of M0 and M1 are
    // nonzero.
    std::memset(w.get(), 0, sizeof *w);
    const int n = 20;
    w->excitationCount = w->viewingCount = n;
    w->bandwidth = 2;
    for (int i = 0; i < n; ++i) w->excitation[i] = w->viewing[i] = 400.0f + 10.0f * static_cast<float>(i);
    w->S1.count = w->S2.count = w->S3.count = n;
    for (int i = 0; i < n; ++i) {
        w->S1.wavelengths[i] = w->S2.wavelengths[i] = w->S3.wavelengths[i] = w->excitation[i];
        w->S1.values[i] = 1.0f + 0.01f * static_cast<float>(i);
        w->S2.values[i] = 2.0f;
        w->S3.values[i] = 0.98f;
        w->M1.values[i][i] = 4.0f;  // the diffuser reflects at the excitation wavelength only
        w->M0.values[i][i] = 2.0f;  // the sample half as much
    }
    DonaldsonMatrix_Compute_B(w.get());
    // S′d at index 3 equals the diffuser diagonal 4. B[3][3] is the sample-to-diffuser ratio 2/4
    // times the S3 value 0.98, giving 0.49, and Bd at 430 nm (index 3) is that S3 value itself.
    EXPECT_FLOAT_EQ(w->SprimeD[3], 4.0f);
    EXPECT_FLOAT_EQ(w->B[3][3], 0.49f);
    EXPECT_FLOAT_EQ(DonaldsonMatrix_Compute_Bd_lambda_lambda(w.get(), 430.0f), 0.98f);
    DonaldsonMatrix_Compute_fm(w.get());
    DonaldsonMatrix_Compute_Br(w.get());
    DonaldsonMatrix_Compute_Bf(w.get());
    DonaldsonMatrix_Compute_Df(w.get());
    DonaldsonMatrix_Compute_Dr(w.get());
    DonaldsonMatrix_Compute_D(w.get());
    // With no off-diagonal signal, D keeps 0.49 on the diagonal and zero elsewhere, and the
    // fluorescent part Df is zero everywhere.
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            EXPECT_FLOAT_EQ(w->D.values[i][j], i == j ? 0.49f : 0.0f) << i << "," << j;
            EXPECT_EQ(w->Df[i][j], 0.0f);
        }
}

TEST(DonaldsonQuantumEfficiency, ThresholdAndCurves) {
    auto d = matrix(400, 10, 400, 30, 10);
    for (int i = 0; i < 10; ++i) d->values[i][i] = 0.8f;
    // The diagonal is 0.8 in every row, but only row 0 has emission away from it.
    d->values[0][20] = 0.1f;  // emission at 600 nm when excited at 400 nm
    QuantumEfficiencyCurve qe, y;
    int flag = 5;
    const float bw = 5, bad = 0.25f, thr = 0.01f;
    // A threshold of 0.25 is refused with -6 and resets the flag from 5 to 0. A null bandwidth
    // gives -2 and a null curve output gives -3.
    EXPECT_EQ(DonaldsonMatrix_QuantumEfficiency(d.get(), nullptr, &bw, &bad, &qe, &y, &flag), -6);
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(DonaldsonMatrix_QuantumEfficiency(d.get(), nullptr, nullptr, &thr, &qe, &y, &flag), -2);
    EXPECT_EQ(DonaldsonMatrix_QuantumEfficiency(d.get(), nullptr, &bw, &thr, nullptr, &y, &flag), -3);
    ASSERT_EQ(DonaldsonMatrix_QuantumEfficiency(d.get(), nullptr, &bw, &thr, &qe, &y, &flag), 1);
    EXPECT_EQ(qe.count, 10);
    // qe[0] is the 600-nm emission 0.1 scaled by 400/600, and y[0] divides 0.1/600 by (1 -
    // 0.8)/400. Row 1 has no emission, so its qe is 0.
    EXPECT_NEAR(qe.values[0], 0.1 / 600.0 * 400.0, 1e-6);
    EXPECT_NEAR(y.values[0], (0.1 / 600.0) / ((1 - 0.8) / 400.0), 1e-4);
    EXPECT_EQ(qe.values[1], 0.0f);
}

TEST(DonaldsonStimulus, APerfectReflectorUnderEqualEnergyIsTheWhite) {
    auto d = matrix(300, 97, 300, 97, 5);
    DonaldsonMatrix_CreateIdentity(d.get());
    auto e = std::make_unique<ViewingSpectrum>();
    e->count = 97;
    for (int j = 0; j < 97; ++j) e->wavelengths[j] = 300.0f + 5.0f * static_cast<float>(j), e->values[j] = 1.0f;
    auto out = std::make_unique<StimulusResult>();
    const float white[3] = {100, 100, 100};
    // The identity spans 300..780 nm at 5 nm under an equal-energy spectrum of 1. The stimulus
    // covers 380..780, (780 - 380) / 5 + 1 = 81 points, and point 40, at 580 nm, stays 1.
    ASSERT_EQ(DonaldsonMatrix_ComputeStimulusFunction_Fx(d.get(), e.get(), nullptr, white, out.get()), 1);
    EXPECT_EQ(out->count, 81);
    EXPECT_EQ(out->wavelengths[0], 380.0f);
    EXPECT_NEAR(out->values[40], 1.0f, 1e-4f);
    EXPECT_NEAR(out->tail[1], 100.0f, 1e-2f);   // Y
    EXPECT_NEAR(out->tail[4], 100.0f, 1e-2f);   // Y10
    EXPECT_NEAR(out->tail[16], 116.0f * std::cbrt(100.0f) - 16.0f, 1e-2f);  // L* from the own Y
    EXPECT_NEAR(out->tail[20], 0.0f, 1e-2f);    // a*

    // The same matrix on a 10-nm grid resampled to 5 nm keeps its diagonal from the given spectrum.
    auto coarse = matrix(300, 49, 300, 49, 10);
    DonaldsonMatrix_CreateIdentity(coarse.get());
    auto diag = std::make_unique<ViewingSpectrum>();
    diag->count = 49;
    for (int j = 0; j < 49; ++j) diag->wavelengths[j] = 300.0f + 10.0f * static_cast<float>(j), diag->values[j] = 0.9f;
    auto fine = std::make_unique<DonaldsonMatrix>();
    // The 10-nm matrix is resampled to 97 points, 300..780 at 5 nm. At 355 nm (index 11) the
    // diagonal takes the 0.9 of the given spectrum, and off-diagonal values stay 0.
    ASSERT_EQ(DonaldsonMatrix_ComputeDprime(coarse.get(), diag.get(), fine.get()), 1);
    EXPECT_EQ(fine->viewingCount, 97);
    EXPECT_EQ(fine->excitationCount, 97);
    EXPECT_NEAR(fine->values[11][11], 0.9f, 1e-5f);
    EXPECT_NEAR(fine->values[11][12], 0.0f, 1e-5f);
    auto tiny = matrix(300, 4, 300, 4, 10);
    // A source of only 4 points is refused with -1.
    EXPECT_EQ(DonaldsonMatrix_ComputeDprime(tiny.get(), diag.get(), fine.get()), -1);
}

TEST(Donaldson, Exported) {
    // Checks each Donaldson entry point by name, including Get_K, Get_Sx, Get_R and
    // DonaldsonMatrix_Compute_Sprime_d, which no test above calls.
    ExpectKvMathExports({"Matrix_WriteText", "Matrix_ReadText", "DonaldsonMatrix_PopulateViewingWavelength",
                         "DonaldsonMatrix_PopulateExcitationWavelength", "DonaldsonMatrix_CreateIdentity",
                         "InterpolateVectorLagrange", "InterpolateMatrixLagrange", "DonaldsonMatrix_ConvertDtoDrDf",
                         "Get_K", "Get_Sx", "Get_R", "DonaldsonMatrix_Compute_Sprime_d", "DonaldsonMatrix_Compute_B",
                         "DonaldsonMatrix_Compute_fm", "DonaldsonMatrix_Compute_Br", "DonaldsonMatrix_Compute_Bf",
                         "DonaldsonMatrix_Compute_Df", "DonaldsonMatrix_Compute_Dr", "DonaldsonMatrix_Compute_D",
                         "DonaldsonMatrix_Compute_Bd_lambda_lambda", "DonaldsonMatrix_ComputeDprime",
                         "DonaldsonMatrix_ComputeStimulusFunction_Fx", "DonaldsonMatrix_QuantumEfficiency"});
}

}  // namespace
