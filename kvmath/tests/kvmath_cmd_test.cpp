/*
 * Tests the text command interface KvMathCmd and the file-based routines behind it. Command runs
 * one command line and guards the reply buffer; NominalWavelength, LineNumber, ValueList and
 * OutputStem are also checked on their own. Spectrum builds 1024-pixel spectral files from a
 * function of wavelength, and Line gives a narrow emission line. The CommandFiles fixture makes a
 * scratch folder the current directory, so the commands' relative default file names land there.
 * Each file test writes its inputs with Save, runs a command or its routine, and reads the report
 * text or the output files back with Load.
 */
#include "kvmath/kvmath_cmd.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <vector>

#include "file_fixture.h"
#include "kvmath/spectral_files.h"
#include "kvmath/stray_light.h"
#include "numerics/command_internal.h"

namespace {

namespace fs = std::filesystem;
// Pixel count of every synthetic spectrum, and the side length of the stray-light matrix.
constexpr int kPixels = 1024;

// Fills capacity plus 16 bytes with '#' and requires the 16 bytes after the capacity to survive,
// so any write past the stated capacity fails. The reply is read up to its first NUL, so it must
// also be terminated inside the capacity.
std::string Command(const std::string& command, int capacity = 65536) {
    std::vector<char> out(capacity + 16, '#');
    // The return value is expected to be 0 even for empty or unknown commands; their errors come
    // back only as text.
    EXPECT_EQ(KvMathCmd(command.c_str(), out.data(), capacity), 0);
    for (int i = capacity; i < capacity + 16; ++i) EXPECT_EQ(out[i], '#') << "written past the capacity";
    return std::string(out.data());
}

TEST(KvMathCmd, DispatchHelpAndTheCapacityRule) {
    EXPECT_EQ(Command(""), "no function specified");
    EXPECT_EQ(Command("  "), "no function specified");
    const std::string help = Command("cmd?");
    // rfind from position 0 returning 0 is a prefix test.
    EXPECT_EQ(help.rfind("Using:1[cmd?]\nAvailable commands:\n", 0), 0u) << help;
    EXPECT_NE(help.find("Output from these commands is saved to KvMathCommandLineLog.txt\n"), std::string::npos);
    // Help that does not fit in 10 bytes comes back empty rather than cut short.
    EXPECT_EQ(Command("cmd?", 10), "");
    EXPECT_EQ(Command("sdfmat?"), "Using:1[sdfmat?]\nSDFMat config=name of configuration file\n");
    EXPECT_NE(Command("nvisab?").find("escale=1000000:0 - energy scaling fixed factor\n"), std::string::npos);
    EXPECT_EQ(Command("bogus x=1"), "invalid command [bogus x=1]");
    const std::string longCommand = "bogus " + std::string(300, 'x');
    // An error reply is cut rather than dropped. The 17 characters of "invalid command [" plus
    // "bo" make 19, and the terminating NUL fills byte 20.
    EXPECT_EQ(Command(longCommand, 20), std::string("invalid command [bo"));
    // With a capacity of 1, only the NUL fits.
    EXPECT_EQ(Command("x", 1), "");
}

TEST(KvMathCmd, NamesValueListsAndStems) {
    using namespace kvmath::cmd;
    // The nominal wavelength is the number at the front of the name, and the line number is the
    // digits after the underscore. Names without an underscore, or without a leading number, take
    // the values pinned here.
    struct Case {
        const char* name;
        double nominal;
        int line;
    } cases[] = {{"450.5_07.csv", 450.5, 7}, {"450.csv", 450.0, 50}, {"x.csv", 0.0, 0}, {"600_12.csv", 600.0, 12}};
    for (const auto& c : cases) {
        EXPECT_EQ(NominalWavelength(c.name), c.nominal) << c.name;
        EXPECT_EQ(LineNumber(c.name), c.line) << c.name;
    }
    EXPECT_EQ(ValueList("485:500", 2), (std::vector<double>{485, 500}));
    // Missing values are padded with zeros up to the requested count.
    EXPECT_EQ(ValueList("2", 3), (std::vector<double>{2, 0, 0}));
    // The stem ends at the first dot of the file name, not at a dot in the folder name.
    EXPECT_EQ(OutputStem("dir.v2/in.data.csv"), "dir.v2/in");
    EXPECT_EQ(OutputStem("plain"), "plain");
}

// A version-2 file of 1024 pixels from 400 nm, by default over 400 .. 655.75 nm.
std::unique_ptr<SpectralFile> Spectrum(const std::function<double(double)>& f, float integrationMs = 100.0f,
                                       float step = 0.25f) {
    auto r = zeroed<SpectralFile>();
    std::strcpy(r->header, "test");
    std::strcpy(r->unitName, "Counts");
    r->pointCount = kPixels;
    for (int i = 0; i < kPixels; ++i) {
        // With the default step, 400 + 0.25 i puts 400 nm at pixel 0, 500 nm at pixel 400 and
        // 655.75 nm at pixel 1023.
        r->wavelength[i] = 400.0f + step * i;
        r->value[i] = static_cast<float>(f(r->wavelength[i]));
    }
    r->startWavelength = r->wavelength[0];
    r->endWavelength = r->wavelength[kPixels - 1];
    // Two info lines; the first carries the integration time, which the DRE report later prints in
    // its itms column.
    r->infoCount = 2;
    std::snprintf(r->info[0], sizeof r->info[0], "%.1f [Integration Time ms]", integrationMs);
    std::snprintf(r->info[1], sizeof r->info[1], "1 [Averages]");
    return r;
}

double Line(double wl, double centre) { return 1000.0 * std::exp(-(wl - centre) * (wl - centre) / 0.5); }

class CommandFiles : public ScratchFiles {
protected:
    void SetUp() override {
        ScratchFiles::SetUp();
        previous_ = fs::current_path();
        // The commands open relative default names such as slmatrix.bin and slout.csv, so they
        // must run inside the scratch folder.
        fs::current_path(path(""));
    }
    void TearDown() override {
        // The previous directory is restored before ScratchFiles::TearDown runs, so the process
        // does not stay inside the scratch folder.
        fs::current_path(previous_);
        ScratchFiles::TearDown();
    }
    void Save(const std::string& name, SpectralFile& r) {
        // Names such as DRELOG/scanDRE0.csv need their folders created first.
        fs::create_directories(fs::path(path(name)).parent_path());
        ASSERT_EQ(WriteSpectralFile2(name.c_str(), &r), 1) << name;
    }
    static std::unique_ptr<SpectralFile> Load(const std::string& name) {
        auto r = zeroed<SpectralFile>();
        SpectralFileInfo info{};
        // A failed read is reported through EXPECT, and the record is returned anyway so the test
        // goes on to its other checks.
        EXPECT_EQ(ReadSpectralFile2(name.c_str(), r.get(), &info), 1) << name;
        return r;
    }
    // Steps of one light at rising integration times, saturating at 60000 counts.
    void WriteLog(const std::string& stem, int steps) {
        // Step n uses t = 10·2^n ms, giving 10, 20, 40 and 80 for three steps. Step 0 is all
        // zeros; the others scale 5 + 50·Line by t and cap at 60000. At 500 nm, t·50005 exceeds
        // 60000 even at 10 ms, so every step saturates there while the wings do not.
        for (int n = 0; n <= steps; ++n) {
            const float t = 10.0f * static_cast<float>(1 << n);
            auto step = Spectrum(
                [&](double wl) { return n == 0 ? 0.0 : std::min(60000.0, t * (5.0 + 50.0 * Line(wl, 500.0))); }, t);
            Save("DRELOG/" + stem + "DRE" + std::to_string(n) + ".csv", *step);
        }
    }

private:
    fs::path previous_;
};

TEST_F(CommandFiles, ReMergeOfALoggedSeries) {
    auto data = Spectrum([](double) { return 1.0; });
    Save("scan.csv", *data);
    WriteLog("scan", 3);
    // Returns 1, writes scanredre.txt, and also changes data in place. Pixel 400 (500 nm) then
    // holds the merged line, above 1000, and equals the value in the file.
    EXPECT_EQ(kvmath::cmd::ReMergeLoggedSeries("scan.csv", *data), 1);
    ASSERT_TRUE(fs::exists(path("scanredre.txt")));
    auto merged = Load("scanredre.txt");
    EXPECT_GT(merged->value[400], 1000.0f);  // the merged line, not the flat data
    EXPECT_EQ(merged->value[400], data->value[400]);

    // Only the earlier result: nothing merged, the data stay and nothing is written.
    fs::remove_all(path("DRELOG"));
    fs::remove(path("scanredre.txt"));
    // A log holding only step 0 has nothing to merge. The return is not 1, the flat data keep
    // their 1.0, and no output file appears.
    WriteLog("scan", 0);
    auto flat = Spectrum([](double) { return 1.0; });
    EXPECT_NE(kvmath::cmd::ReMergeLoggedSeries("scan.csv", *flat), 1);
    EXPECT_EQ(flat->value[400], 1.0f);
    EXPECT_FALSE(fs::exists(path("scanredre.txt")));

    // No log folder: -1, and a user's "Latest" file in the data folder survives.
    fs::create_directories(path("other"));
    // Files named Latest next to the data, with and without the DRELOG prefix, must still hold
    // "keep" after the call fails.
    write("other/Latest", "keep");
    write("other/DRELOGLatest", "keep");
    EXPECT_EQ(kvmath::cmd::ReMergeLoggedSeries("other/scan.csv", *flat), -1);
    EXPECT_EQ(read(path("other/Latest")), "keep");
}

TEST_F(CommandFiles, DreCommandReportsThe30sSteps) {
    // Three scans, 450.0_00 .. _02, each a flat 300 counts at 30000 ms.
    fs::create_directories(path("bench/DRELOG"));
    for (int line = 0; line < 3; ++line) {
        auto r = Spectrum([](double) { return 300.0; }, 30000.0f);
        Save("bench/DRELOG/450.0_0" + std::to_string(line) + ".csv", *r);
    }
    const std::string report = Command("DRE path=bench");
    EXPECT_NE(report.find("Using:path=[bench]\n"), std::string::npos);
    EXPECT_NE(report.find("input files read=3\n"), std::string::npos) << report;
    EXPECT_NE(report.find("i,wlnm,scan,itms,wavg,wravg\n"), std::string::npos);
    // The expected 1.000000e+01 equals 300 counts over 30 s.
    EXPECT_NE(report.find("0001,450.0,01, 30000.0,+1.000000e+01,+1.000000e+01,450.000000,1.000000\n"),
              std::string::npos)
        << report;
    EXPECT_EQ(report.find(",00, 30000.0"), std::string::npos);  // line 0 is not reported
}

TEST_F(CommandFiles, SLinterpolateMakesLinesBetweenMeasuredOnes) {
    // Lines at 450, 500 and 550 nm. At a 10 nm interval the outputs run 450, 460 .. 540, ten
    // files, because 550 has no line above it to pair with.
    for (int nm : {450, 500, 550}) {
        auto r = Spectrum([nm](double wl) { return Line(wl, nm); });
        Save("slscans/" + std::to_string(nm) + ".csv", *r);
    }
    fs::create_directories(path("slinterpolate"));
    const std::string report = Command("SLinterpolate outnminterval=10");
    EXPECT_NE(report.find("input files read=3\n"), std::string::npos) << report;
    // The row for the 500 nm scan must report its peak of 1000.
    EXPECT_NE(report.find("0500.0,+0500.00,+00.00,1.000000e+03,"), std::string::npos) << report;
    EXPECT_NE(report.find("output files written=10 highest maximum="), std::string::npos) << report;
    // The measured wavelength itself is written; the last one has no upper line.
    ASSERT_TRUE(fs::exists(path("slinterpolate/450.0.csv")));
    EXPECT_FALSE(fs::exists(path("slinterpolate/550.0.csv")));
    auto mid = Load("slinterpolate/520.0.csv");
    int peak = 0;
    for (int i = 0; i < kPixels - 1; ++i)
        if (mid->value[i] > mid->value[peak]) peak = i;
    // The line interpolated at 520 nm must peak within half a nm of 520 and be scaled to exactly
    // 32000.
    EXPECT_NEAR(mid->wavelength[peak], 520.0, 0.5);
    EXPECT_FLOAT_EQ(mid->value[peak], 32000.0f);
    // Called directly with the same settings, the routine returns the number of files written, 10,
    // and -1 for a folder that does not exist.
    EXPECT_EQ(SLinterpolate2(10, .25, 2.5, 2, 12, 0, -32000, -100, "slscans", "slinterpolate"), 10);
    EXPECT_EQ(SLinterpolate2(10, .25, 2.5, 2, 12, 0, -32000, -100, "missing", "slinterpolate"), -1);
}

TEST_F(CommandFiles, UnreadableFilesAreSkippedAndAFolderWithoutAnyFails) {
    using kvmath::cmd::ReadFolder;
    // Sorted first, and not a spectral file: it must not become the reference.
    fs::create_directories(path("slscans"));
    fs::create_directories(path("bench/DRELOG"));
    // 100.csv sorts ahead of the real scans, and its text is not a spectral file.
    write("slscans/100.csv", "not a spectral file\r\n");
    write("bench/DRELOG/450.0_01.csv", "not a spectral file\r\n");
    // ReadFolder returns -2 for a folder with no readable file and -1 for a missing folder. Once
    // three good files are added it counts only those, returning 3.
    EXPECT_EQ(ReadFolder("slscans/", 2), -2);
    EXPECT_EQ(ReadFolder("missing/", 2), -1);
    std::string report = Command("SLinterpolate outnminterval=10");
    EXPECT_NE(report.find("No readable input file: [slscans/*]\n"), std::string::npos) << report;
    EXPECT_EQ(report.find("output files written="), std::string::npos) << report;
    report = Command("DRE path=bench");
    EXPECT_NE(report.find("No readable input file: [bench/DRELOG/*]\n"), std::string::npos) << report;
    EXPECT_EQ(report.find("i,wlnm,scan"), std::string::npos) << report;

    for (int nm : {450, 500, 550}) {
        auto r = Spectrum([nm](double wl) { return Line(wl, nm); });
        Save("slscans/" + std::to_string(nm) + ".csv", *r);
    }
    EXPECT_EQ(ReadFolder("slscans/", 2), 3);
    fs::create_directories(path("slinterpolate"));
    report = Command("SLinterpolate outnminterval=10");
    EXPECT_NE(report.find("Input file cannot be read: [slscans/100.csv]\n"), std::string::npos) << report;
    EXPECT_NE(report.find("input files read=3\n"), std::string::npos) << report;
    // The unreadable first file must be skipped before the calibration of later files is compared
    // with it.
    EXPECT_EQ(report.find("does not match previous file calibration"), std::string::npos) << report;
    EXPECT_NE(report.find("output files written=10 "), std::string::npos) << report;
}

TEST_F(CommandFiles, SLinterpolateNeverWritesTwoOutputsUnderOneName) {
    // The names keep one decimal while that tells the wavelengths apart, else
    // take the fewest decimals that do; every output counted is a file of its own.
    struct Case {
        // Worked counts: 0.2 nm gives 450, 450.2 .. 450.8, five files; 0.05 nm gives twenty, which
        // need two decimals. 0.005 nm falls back to one output per pixel: four at 0.25 nm, and 25
        // at 0.04 nm (420.00 .. 420.96).
        double interval;
        float pixelStep;
        int line;
        const char* first;
        const char* last;
    } cases[] = {
        {0.2, 0.25f, 450, "450.0.csv", "450.8.csv"},      // 450, 450.2 .. 450.8
        {0.05, 0.25f, 450, "450.00.csv", "450.95.csv"},   // 0.1 nm names would collide
        {0.005, 0.25f, 450, "450.0.csv", "450.8.csv"},    // per pixel: 450, 450.25 .. 450.75
        {0.005, 0.04f, 420, "420.00.csv", "420.96.csv"},  // per pixel at 0.04 nm
    };
    int run = 0;
    for (const Case& c : cases) {
        const std::string in = "in" + std::to_string(run), out = "out" + std::to_string(run++);
        for (int nm : {c.line, c.line + 1}) {
            auto r = Spectrum([nm](double wl) { return Line(wl, nm); }, 100.0f, c.pixelStep);
            Save(in + "/" + std::to_string(nm) + ".csv", *r);
        }
        fs::create_directories(path(out));
        const int written = SLinterpolate2(c.interval, .25, 2.5, 2, 100, 0, -32000, -100, in.c_str(), out.c_str());
        int expected = 0;
        // The test models intervals above 0.01 nm as steps of that interval across the nm after
        // the line, and smaller intervals as one output per pixel in that nm.
        if (c.interval > 0.01) {
            while (c.line + expected * c.interval < c.line + 1) ++expected;
        } else {
            for (int i = 0; i < kPixels; ++i) {
                // Uses the same float arithmetic as Spectrum, so the pixels counted are exactly
                // the wavelengths in the files.
                const double w = 400.0f + c.pixelStep * i;
                expected += w >= c.line && w < c.line + 1;
            }
        }
        EXPECT_EQ(written, expected) << c.interval << " " << c.pixelStep;
        // If two outputs shared a name, the second would overwrite the first and the folder would
        // hold fewer files than reported.
        const auto files = std::distance(fs::directory_iterator(path(out)), fs::directory_iterator());
        EXPECT_EQ(files, written) << c.interval << " " << c.pixelStep;
        EXPECT_TRUE(fs::exists(path(out + "/" + c.first))) << c.first;
        EXPECT_TRUE(fs::exists(path(out + "/" + c.last))) << c.last;
    }
}

TEST_F(CommandFiles, SLinterpolateRejectsAWideLine) {
    for (int nm : {450, 500}) {
        // 500 nm: 13 pixels above a quarter of the peak.
        auto r = Spectrum([nm](double wl) { return (nm == 500 && std::abs(wl - 500.0) <= 1.5) ? 100.0 : Line(wl, nm); });
        Save("slscans/" + std::to_string(nm) + ".csv", *r);
    }
    const std::string report = Command("SLinterpolate");
    // The report row ends with the width in pixels and marks the line as not used.
    EXPECT_NE(report.find(",13,*notused\n"), std::string::npos) << report;
}

TEST_F(CommandFiles, SLMcorrectWithTheIdentityMatrix) {
    std::vector<float> identity(size_t(kPixels) * kPixels, 0.0f);
    // A 1024 × 1024 identity matrix; writing it returns the number of elements written.
    for (int i = 0; i < kPixels; ++i) identity[size_t(i) * kPixels + i] = 1.0f;
    ASSERT_EQ(StrayLightWriteCmatrixFile(identity.data(), kPixels * kPixels, "slmatrix.bin", 1), kPixels * kPixels);
    auto in = Spectrum([](double wl) { return 100.0 + Line(wl, 520.0); });
    Save("slmin.csv", *in);
    // With its default names the command reads slmin.csv and slmatrix.bin and writes slmout.csv.
    // The identity matrix must leave every pixel unchanged.
    const std::string report = Command("SLMcorrect");
    EXPECT_NE(report.find("Using:blueblend=[485:500]\n"), std::string::npos);
    auto out = Load("slmout.csv");
    for (int i = 0; i < kPixels; ++i) ASSERT_FLOAT_EQ(out->value[i], in->value[i]) << i;

    // A matrix one element short of full: loading it must fail with -2, and no output file may be
    // written.
    ASSERT_EQ(StrayLightWriteCmatrixFile(identity.data(), kPixels * kPixels - 1, "short.bin", 1), kPixels * kPixels - 1);
    const std::string shortReport = Command("SLMcorrect matrixfile=short.bin outfile=none.csv");
    EXPECT_NE(shortReport.find("matrixfile [short.bin] load failed: -2\n"), std::string::npos) << shortReport;
    EXPECT_FALSE(fs::exists(path("none.csv")));
    EXPECT_NE(Command("SLMcorrect infile=missing.csv outfile=none.csv").find("infile [missing.csv] load failed: -2\n"),
              std::string::npos);
    EXPECT_FALSE(fs::exists(path("none.csv")));
}

TEST_F(CommandFiles, SLRcorrectDividesOnlyByPositiveCalibration) {
    auto in = Spectrum([](double) { return 8.0; });
    // The calibration is 0 below 450 nm and 2 above.
    auto cal = Spectrum([](double wl) { return wl < 450.0 ? 0.0 : 2.0; });
    Save("slin.csv", *in);
    Save("slrcal.csv", *cal);
    // With ctl=1, pixel 0 has zero calibration and keeps its 8, while the last pixel becomes 8 / 2
    // = 4.
    Command("SLRcorrect ctl=1");
    auto out = Load("slout.csv");
    EXPECT_EQ(out->value[0], 8.0f);
    EXPECT_EQ(out->value[kPixels - 1], 4.0f);
    // A comma also separates the command from its arguments. With ctl=0 the last pixel becomes 16,
    // the product rather than the quotient.
    Command("SLRcorrect,ctl=0");
    EXPECT_EQ(Load("slout.csv")->value[kPixels - 1], 16.0f);
    EXPECT_NE(Command("SLRcorrect rcalfile=none.csv").find("calfile [none.csv] load failed: -2\n"), std::string::npos);
}

TEST_F(CommandFiles, NvisabOfEqualInputs) {
    // nvisa is 1 below 600 nm and 0.5 above. ina and inb are the same line at 540 nm, so the
    // report shows no shift and a zero NVIS difference.
    auto nvis = Spectrum([](double wl) { return wl < 600 ? 1.0 : 0.5; });
    auto a = Spectrum([](double wl) { return Line(wl, 540.0) - 1.0; });
    Save("nvisa.csv", *nvis);
    Save("ina.csv", *a);
    Save("inb.csv", *a);
    const std::string report = Command("NVISab");
    EXPECT_NE(report.find("shift=0.000000nm\n"), std::string::npos) << report;
    EXPECT_NE(report.find("NVIS+0.000000e+00\n"), std::string::npos) << report;
    EXPECT_NE(report.find("out=nvisab.csv\n"), std::string::npos);
    const std::string csv = read(path("nvisab.csv"));
    EXPECT_EQ(csv.rfind("nm,nvisa,ina,inb,inbS,nm,inaW,inbSW,DeltaAB,DeltaSUMScaled,DeltaSUM\r", 0), 0u) << csv.substr(0, 90);
    EXPECT_EQ(csv.find('\n'), std::string::npos);
    // Rows end in a CR alone, with no LF anywhere, and there are 482 CRs in all.
    EXPECT_EQ(std::count(csv.begin(), csv.end(), '\r'), 482);
    const auto& t = kvmath::cmd::Nvis();
    for (int i = 0; i < kvmath::cmd::kNvisRows; ++i) {
        // Columns 8 and 10 of every table row, the differences between the two equal inputs, must
        // be exactly zero.
        EXPECT_EQ(t.value[i][8], 0.0);
        EXPECT_EQ(t.value[i][10], 0.0);
    }

    fs::remove(path("nvisab.csv"));
    // A missing inb fails with -1 and leaves no csv behind.
    const std::string missing = Command("NVISab inb=none.csv escale=2:0");
    EXPECT_NE(missing.find("inb [none.csv] load failed: -1\n"), std::string::npos) << missing;
    EXPECT_FALSE(fs::exists(path("nvisab.csv")));
}

// Line responses at pixels 100, 300 and 600 with a weak pedestal, peak 1.
double Response(int pixel, int centre) {
    // A Gaussian of peak 1 shaped by exp(-d²/8), plus a 0.01·exp(-|d|/100) pedestal that reaches
    // far from the line.
    const double d = pixel - centre;
    return std::exp(-d * d / 8.0) + 0.01 * std::exp(-std::abs(d) / 100.0);
}

TEST_F(CommandFiles, SLC2RecoversTheLineWeights) {
    // Before any response files exist, SLC2 reports its missing default folder.
    EXPECT_NE(Command("SLC2").find("Input folder/files not found: [slinterpolate1024/*]\n"), std::string::npos);
    double areas[1024] = {};
    for (int c : {100, 300, 600}) {
        auto r = Spectrum([](double) { return 0.0; });
        // Pixels 0 and 1023 stay zero; areas sums each response over all pixels.
        for (int i = 1; i < kPixels - 1; ++i) r->value[i] = static_cast<float>(Response(i, c));
        for (int i = 0; i < kPixels; ++i) areas[c] += r->value[i];
        char name[64];
        // %.4d pads the pixel to four digits, for example slinterpolate1024/0100.csv.
        std::snprintf(name, sizeof name, "slinterpolate1024/%.4d.csv", c);
        Save(name, *r);
    }
    auto in = Spectrum([](double) { return 0.0; });
    // The scan is 3 times the response at pixel 100 plus 1.5 times the response at 600. SLC2
    // should therefore put 3·area at 100, 1.5·area at 600, and nothing at 300 or next to the
    // lines.
    for (int i = 1; i < kPixels - 1; ++i) in->value[i] = static_cast<float>(3.0 * Response(i, 100) + 1.5 * Response(i, 600));
    Save("scan.v1.csv", *in);
    const std::string report = Command("SLC2 in=scan.v1.csv");
    EXPECT_NE(report.find("input files read=3\n"), std::string::npos) << report;
    EXPECT_NE(report.find("output files written=1\n"), std::string::npos) << report;
    // The output name is the stem of scan.v1.csv, cut at its first dot, followed by sl.
    auto out = Load("scansl.csv");
    EXPECT_NEAR(out->value[100], 3.0 * areas[100], 1e-3 * areas[100]);
    EXPECT_NEAR(out->value[600], 1.5 * areas[600], 1e-3 * areas[600]);
    EXPECT_NEAR(out->value[300], 0.0, 1e-3);
    EXPECT_NEAR(out->value[101], 0.0, 1e-3);
}

}  // namespace
