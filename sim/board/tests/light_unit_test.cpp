// The board's light model: where the light falls, how much of it a scan
// counts, the shutter and log-filter lines, the default source and the
// source reader.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "block_bytes.h"
#include "board_model.h"
#include "sim/board/command_line.h"
#include "sim/board/light.h"

namespace sim::board {
namespace {

using namespace layout;
using testing::BlockBytes;
using testing::I32;

// Every scan asks for 1024 pixels, and kDark is the dark level set on each lit board.
constexpr size_t kPixels = 1024;
constexpr double kDark = 1000.0;

// A front end with the unsigned 16-bit converter and a sensor whose first
// 1024 pixels span about 350-1015 nm.
FrontEndImageSpec UnsignedFrontEnd() {
    FrontEndImageSpec spec;
    spec.type = 9;
    spec.pixelClockKHz = 1000;
    spec.sensor.c[0] = 350.0f;
    spec.sensor.c[1] = 0.66f;
    spec.sensor.c[2] = -1.0e-5f;
    // Pixel p maps to 350 + 0.66p - 1e-5p²: pixel 1023 gives 350 + 675.18 - 10.47 ≈ 1014.7 nm.
    return spec;
}

// With noise 0, counts are exact; with no source given, the board uses the default source, as the
// next tests compare against DefaultSource().
BoardConfig LitBoard(std::shared_ptr<const SourceSpectrum> source = nullptr) {
    BoardConfig config = DefaultBoard(6, "1", 1);
    config.eeproms[kFrontEndAddress] = BuildFrontEndImage(UnsignedFrontEnd());
    config.spectrum.noise = 0;
    config.spectrum.darkLevel = kDark;
    config.spectrum.source = std::move(source);
    // The shutter sits on output 0, which the shutter cases show lets light through whatever the
    // outputs are.
    config.shutter = ShutterLine{0, true};
    return config;
}

double Nm(size_t pixel) {
    const FrontEndImageSpec spec = UnsignedFrontEnd();
    const double c[5] = {spec.sensor.c[0], spec.sensor.c[1], spec.sensor.c[2], spec.sensor.c[3], spec.sensor.c[4]};
    // Wavelength of a pixel from the same five coefficients the image is built from, so tests can
    // predict where light falls.
    return PolynomialWavelength(c, static_cast<double>(pixel));
}

class LitModel {
public:
    explicit LitModel(const BoardConfig& config) : model(config) {}
    // The counts of one scan of `ms` (a whole number of ms at divider 800).
    std::vector<double> Scan(double ms) {
        // The first acquisition word is ms × 10, with 800 as the divider: 100 ms becomes 1000.
        const BlockBytes block = BlockBytes().Acquisition(static_cast<uint16_t>(ms * 10), 800, kPixels);
        // Writes the parameters first, so the acquire that follows uses this time and pixel count.
        model.Handle(code::kWriteParameters, block);
        const Answer a = model.Handle(code::kAcquire, block);
        std::vector<double> counts(kPixels);
        // Unsigned converters send their counts less 32768, in hundredths.
        for (size_t p = 0; p < kPixels; ++p) counts[p] = I32(a.output, kScanData + 4 * p) / 100.0 + 32768.0;
        return counts;
    }
    void SetOutputs(uint16_t levels) {
        // The output levels go in the high half of the word, and the low half is all ones.
        model.Handle(code::kSetOutputs, BlockBytes().U32(kOutputWord, 0xFFFFu | uint32_t{levels} << 16));
    }
    BoardModel model;
};

std::shared_ptr<SourceSpectrum> Line(double centreNm) {
    auto s = std::make_shared<SourceSpectrum>();
    s->nm = {centreNm - 1.0, centreNm, centreNm + 1.0};
    // A triangle peaking at 100 at the centre and falling to 0 one nm to either side.
    s->value = {0.0, 100.0, 0.0};
    return s;
}

size_t Brightest(const std::vector<double>& counts) {
    // Index of the first largest count.
    return static_cast<size_t>(std::max_element(counts.begin(), counts.end()) - counts.begin());
}

TEST(BoardLight, AnEmissionLinePeaksWhereTheFactoryPolynomialPutsItAndStaysAfterNewTerms) {
    LitModel lit(LitBoard(Line(546.1)));
    size_t expected = 0;
    // The pixel whose factory wavelength lies nearest 546.1 nm is expected to be the brightest.
    for (size_t p = 1; p < kPixels; ++p)
        if (std::fabs(Nm(p) - 546.1) < std::fabs(Nm(expected) - 546.1)) expected = p;
    EXPECT_EQ(Brightest(lit.Scan(100)), expected);
    // New terms written into the image (as a flash write does) move the
    // reported wavelengths, not the light.
    FrontEndImageSpec changed = UnsignedFrontEnd();
    changed.sensor.c[0] = 360.0f;
    changed.sensor.c[1] = 0.6f;
    // The rewritten image changes only the reported wavelengths; the peak stays on the same pixel.
    lit.model.config.eeproms[kFrontEndAddress] = BuildFrontEndImage(changed);
    EXPECT_EQ(Brightest(lit.Scan(100)), expected);
}

TEST(BoardLight, CountsLessTheDarkLevelAreTheTimeTimesResponsivityTimesSource) {
    LitModel lit(LitBoard());
    for (double ms : {50.0, 100.0}) {
        const std::vector<double> counts = lit.Scan(ms);
        for (size_t p = 0; p < kPixels; ++p)
            ASSERT_NEAR(counts[p] - kDark, ms * Responsivity(Nm(p)) * DefaultSource().At(Nm(p)), 1.0) << ms << " " << p;
    }
    // Near half the converter's range at the peak at 100 ms.
    const std::vector<double> counts = lit.Scan(100);
    const double peak = *std::max_element(counts.begin(), counts.end()) - kDark;
    // At 100 ms the peak is expected to lie between 40% and 60% of the 16-bit range.
    EXPECT_GT(peak, 0.4 * 65535);
    EXPECT_LT(peak, 0.6 * 65535);
}

TEST(BoardLight, TheShutterPassesLightOnlyAtTheLevelItsOptionNames) {
    // Output N is bit N-1 of the levels; "open-high" passes light when that bit is set, and
    // "closed-*" blocks at the level it names. A bare "N" acts like closed-high, and "0" names no
    // line.
    struct Case {
        const char* option;
        uint16_t outputs;
        bool light;
    } cases[] = {
        {"1:open-high", 0x1, true},  {"1:open-high", 0x0, false}, {"1:open-high", 0x2, false},
        {"1:open-low", 0x0, true},   {"1:open-low", 0x1, false},  {"2:open-high", 0x2, true},
        {"2:open-high", 0x1, false}, {"2:closed-high", 0x2, false}, {"2:closed-low", 0x0, false},
        {"2:closed-low", 0x2, true}, {"2", 0x2, false},          {"2", 0x0, true},
        {"1", 0x1, false},           {"0", 0x3, true},
    };
    for (const Case& c : cases) {
        BoardOptions options;
        std::string error;
        // ParseBoardArguments returns 0 when it accepts the arguments and 2 when it refuses them.
        ASSERT_EQ(ParseBoardArguments({"--usb6", "1", "--shutter", c.option, "--noise", "0"}, &options, &error), 0)
            << error;
        BoardConfig config = options.boards.at(0);
        config.eeproms[kFrontEndAddress] = BuildFrontEndImage(UnsignedFrontEnd());
        config.spectrum.darkLevel = kDark;
        LitModel lit(config);
        lit.SetOutputs(c.outputs);
        // Pixel 500 lies at 350 + 330 - 2.5 = 677.5 nm, well inside the source.
        const double centre = lit.Scan(50)[500] - kDark;
        // With noise 0, a blocked scan is exactly the dark level, so the difference must be 0.
        if (c.light) EXPECT_GT(centre, 1000.0) << c.option << " outputs " << c.outputs;
        else EXPECT_EQ(centre, 0.0) << c.option << " outputs " << c.outputs;
    }
    BoardOptions options;
    std::string error;
    // An unknown level word and output 17 are both refused with 2.
    EXPECT_EQ(ParseBoardArguments({"--usb6", "1", "--shutter", "1:half-open"}, &options, &error), 2);
    EXPECT_EQ(ParseBoardArguments({"--usb6", "1", "--shutter", "17"}, &options, &error), 2);
}

TEST(BoardLight, TheLogFilterMultipliesByItsTransmittanceWhileItsOutputIsHigh) {
    BoardConfig config = LitBoard();
    // The filter sits on output 2, bit 0x2, and passes a tenth of the light while that output is
    // high.
    config.logFilter = LogFilterLine{2, 0.1};
    LitModel lit(config);
    const double open = lit.Scan(100)[600] - kDark;
    lit.SetOutputs(0x2);
    EXPECT_NEAR(lit.Scan(100)[600] - kDark, 0.1 * open, 1.0);
    lit.SetOutputs(0x1);
    // Output 1 alone leaves the filter out, so the count matches the open scan exactly.
    EXPECT_EQ(lit.Scan(100)[600] - kDark, open);
    BoardOptions options;
    std::string error;
    EXPECT_EQ(ParseBoardArguments({"--usb6", "1", "--log-filter", "2:0.25"}, &options, &error), 0);
    EXPECT_EQ(options.boards.at(0).logFilter.output, 2);
    EXPECT_DOUBLE_EQ(options.boards.at(0).logFilter.transmittance, 0.25);
    // Refused: a missing transmittance, output 0, a transmittance above 1 or below 0, and an
    // output that is not a number.
    for (const char* bad : {"2", "0:0.5", "2:1.5", "2:-0.1", "x:0.5"})
        EXPECT_EQ(ParseBoardArguments({"--usb6", "1", "--log-filter", bad}, &options, &error), 2) << bad;
}

TEST(BoardLight, TheSourceScaleMultipliesAndCountsClipAtTheConvertersRange) {
    BoardConfig config = LitBoard();
    config.spectrum.sourceScale = 0.5;
    LitModel half(config);
    LitModel whole(LitBoard());
    // A scale of 0.5 halves the counts above dark.
    EXPECT_NEAR(half.Scan(100)[700] - kDark, 0.5 * (whole.Scan(100)[700] - kDark), 1.0);
    config.spectrum.sourceScale = 10.0;
    LitModel bright(config);
    const std::vector<double> counts = bright.Scan(100);
    // A scale of 10 pushes the peak past the range, where it clips at 65535.
    EXPECT_EQ(*std::max_element(counts.begin(), counts.end()), 65535.0);
    // Clipping caps only the bright pixels; the first pixel still reads above dark.
    EXPECT_GT(counts[0], kDark);
}

TEST(BoardLight, TheDefaultSourceIsTheIlluminantATableContinuedByItsFormula) {
    const std::string path = std::string(STATION_CIE_DATA) + "/illuminant_A.csv";
    // STATION_CIE_DATA comes from the build; the test is skipped when the table file is absent.
    if (!std::filesystem::exists(path)) GTEST_SKIP() << "no published table at " << path;
    std::ifstream table(path);
    ASSERT_TRUE(table);
    std::string line;
    std::getline(table, line);  // the header
    int rows = 0;
    while (std::getline(table, line)) {
        const size_t comma = line.find(',');
        const double nm = std::stod(line.substr(0, comma));
        const std::string printed = line.substr(comma + 1);
        // Half a unit of the last printed digit.
        const size_t point = printed.find('.');
        // Counts the printed decimals to find the tolerance: "0.930483" has 6, which gives 5e-7.
        const int decimals = point == std::string::npos ? 0 : static_cast<int>(printed.size() - point - 1);
        ASSERT_NEAR(DefaultSource().At(nm), std::stod(printed), 0.5 * std::pow(10.0, -decimals)) << nm;
        // The formula meets the table without a step.
        EXPECT_NEAR(IlluminantA(nm), std::stod(printed), 0.5 * std::pow(10.0, -decimals) + 1e-6 * std::stod(printed))
            << nm;
        ++rows;
    }
    EXPECT_EQ(rows, 531);
    // From 831 to 1100 nm the default source follows the formula exactly.
    for (double nm = 831; nm <= 1100; nm += 1) EXPECT_NEAR(DefaultSource().At(nm), IlluminantA(nm), 1e-6) << nm;
    EXPECT_EQ(DefaultSource().At(1100.5), 0.0);
    // Outside 300-1100 nm the default source is 0.
    EXPECT_EQ(DefaultSource().At(299.5), 0.0);
    // Between table points the source is interpolated linearly.
    EXPECT_NEAR(DefaultSource().At(560.5), 0.5 * (DefaultSource().At(560) + DefaultSource().At(561)), 1e-12);
}

TEST(BoardLight, TheResponsivityIsAboveZeroOverEveryWavelengthAnImageReaches) {
    for (double nm = 100; nm <= 2000; nm += 10) EXPECT_GT(Responsivity(nm), 0.0) << nm;
    // The responsivity peaks at its centre wavelength with the value kResponsivityPeak.
    EXPECT_DOUBLE_EQ(Responsivity(kResponsivityCentreNm), kResponsivityPeak);
}

class SourceFiles : public ::testing::Test {
protected:
    void SetUp() override {
        char folder[] = "/tmp/board_source_XXXXXX";
        ASSERT_NE(::mkdtemp(folder), nullptr);
        dir_ = folder;
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::string Write(const std::string& name, const std::string& text) {
        const std::string path = dir_ + "/" + name;
        // The temporary stream writes the text and closes at the end of the statement, before the
        // path is returned.
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    std::string dir_;
};

TEST_F(SourceFiles, TheReaderTakesEveryLineThatBeginsWithTwoNumbers) {
    // According to the cases, any line whose first two fields are numbers counts, whether they are
    // separated by a comma, a semicolon, tabs or spaces; header lines, blank lines, CR endings and
    // trailing words are skipped.
    struct Case {
        const char* name;
        std::string text;
        std::vector<double> nm, value;
    } cases[] = {
        {"cie.csv", "wavelength_nm,S_A\n300,0.930483\n301,0.967643\n", {300, 301}, {0.930483, 0.967643}},
        {"plain.csv", "400, 1.5\r\n500 ,2.5\r\n", {400, 500}, {1.5, 2.5}},
        {"version2.spc",
         "Spectral File Version 2.0\r\nUnits Irradiance\r\n2 [Points]\r\n100 [Integration Time ms]\r\n"
         "380\t0.25\r\n390\t0.5\r\n",
         {380, 390},
         {0.25, 0.5}},
        {"semicolons.txt", "# lamp\n350;1e-2\n351 ; 2E-2\n", {350, 351}, {0.01, 0.02}},
        {"tabs.txt", "  600\t\t7\n601 \t 8 extra words\n\n", {600, 601}, {7, 8}},
    };
    for (const Case& c : cases) {
        SourceSpectrum s;
        std::string error;
        ASSERT_TRUE(ReadSourceFile(Write(c.name, c.text), &s, &error)) << c.name << ": " << error;
        EXPECT_EQ(s.nm, c.nm) << c.name;
        EXPECT_EQ(s.value, c.value) << c.name;
    }
}

TEST_F(SourceFiles, TheReaderRefusesFallingWavelengthsTooFewPointsAndEmptyFilesNamingTheFile) {
    // Each file is refused: wavelengths that fall or repeat (they must rise strictly), a single
    // point, an empty file, and lines without numbers; each message names the path.
    const std::pair<const char*, std::string> cases[] = {
        {"falling.csv", "500,1\n400,2\n"},
        {"same.csv", "500,1\n500,2\n"},
        {"one.csv", "header\n500,1\n"},
        {"empty.csv", ""},
        {"words.csv", "a,b\nc,d\n"},
    };
    for (const auto& [name, text] : cases) {
        const std::string path = Write(name, text);
        SourceSpectrum s;
        std::string error;
        EXPECT_FALSE(ReadSourceFile(path, &s, &error)) << name;
        EXPECT_NE(error.find(path), std::string::npos) << error;
        // The board program refuses to start with it.
        BoardOptions options;
        // A source file that cannot be read fails with 1 at parsing, not 2, since the arguments
        // themselves are well formed.
        EXPECT_EQ(ParseBoardArguments({"--usb6", "1", "--source", path}, &options, &error), 1) << name;
        EXPECT_NE(error.find(path), std::string::npos) << error;
    }
    SourceSpectrum s;
    std::string error;
    EXPECT_FALSE(ReadSourceFile(dir_ + "/missing.csv", &s, &error));
    EXPECT_NE(error.find("missing.csv"), std::string::npos);
}

TEST_F(SourceFiles, TheCommandLineHandsSourceScaleAndNoiseToEveryBoard) {
    const std::string path = Write("lamp.csv", "500,1\n600,3\n");
    BoardOptions options;
    std::string error;
    // --source, --source-scale and --noise reach every board, including the --usb9 board named
    // after them.
    ASSERT_EQ(ParseBoardArguments({"--usb6", "1", "--source", path, "--source-scale", "2.5", "--noise", "0", "--usb9",
                                   "2"},
                                  &options, &error),
              0)
        << error;
    ASSERT_EQ(options.boards.size(), 2u);
    for (const BoardConfig& b : options.boards) {
        ASSERT_TRUE(b.spectrum.source);
        // 550 nm lies halfway between (500, 1) and (600, 3), so linear interpolation gives 2.0.
        EXPECT_DOUBLE_EQ(b.spectrum.source->At(550), 2.0);
        EXPECT_DOUBLE_EQ(b.spectrum.sourceScale, 2.5);
        EXPECT_EQ(b.spectrum.noise, 0.0);
    }
    // Negative, non-numeric and infinite scales are refused with 2, as is a negative noise.
    for (const char* bad : {"-1", "x", "inf"})
        EXPECT_EQ(ParseBoardArguments({"--usb6", "1", "--source-scale", bad}, &options, &error), 2) << bad;
    EXPECT_EQ(ParseBoardArguments({"--usb6", "1", "--noise", "-4"}, &options, &error), 2);
}

}  // namespace
}  // namespace sim::board
