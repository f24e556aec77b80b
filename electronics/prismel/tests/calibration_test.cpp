/*
 * Tests the calibration job manager and the calibration file it writes. A job takes two channel
 * spectra, either as finished spectra or as raw pixel data with polynomial coefficients, plus a
 * choice of reference, and Run divides one by the other. It then saves a JCAMP-style file in the
 * default data directory and registers its path in appParam. CCalibration loads that file back,
 * and CTransAb uses it as a divisor or a correction. The status code checked after each failing
 * call identifies which step refused the input.
 */
#include "prismel/calibration.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "prismel/jcamp.h"
#include "test_env.h"

namespace {

// Reads the file in binary mode so the CRLF line endings survive for the exact-line searches
// below; a missing file yields an empty string.
std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

class Calibration : public PrismelUserFolders {
protected:
    // TZ is set to UTC so the ##TIME header formats the channel time stamps the same way on every
    // machine.
    void SetUp() override {
        PrismelUserFolders::SetUp();
        ::setenv("TZ", "UTC", 1);
        ::tzset();
        // Fixture spectra have 101 points from 400 to 500 nm: a flat reference of 100 and an
        // "other" ramp from 50 at i=0 up to 75 at i=100.
        for (int i = 0; i <= 100; ++i) {
            x_.push_back(400 + i);
            reference_.push_back(100.0);
            other_.push_back(50.0 + 0.25 * i);
        }
    }

    // Other channel 0 = unit 1 channel 1, reference channel 1 = unit 1 channel 2.
    void SetBoth(CCalibJobMgr& job) {
        // 1614834367 is 18367 s past a whole day, which is 05:06:07 UTC; the expected ##TIME
        // matches this stamp, not the reference's 05:00:00.
        ASSERT_TRUE(job.SetChannelSpectrum(0, 1, 1, x_.data(), other_.data(), 101, 1614834367));
        ASSERT_TRUE(job.SetChannelSpectrum(1, 1, 2, x_.data(), reference_.data(), 101, 1614834000));
    }

    std::vector<double> x_, reference_, other_;
};

TEST_F(Calibration, JobWritesRegistersAndReloads) {
    CCalibJobMgr job;
    SetBoth(job);
    ASSERT_TRUE(job.SetReference(0, 1));
    ASSERT_TRUE(job.Run()) << job.GetStatus();
    EXPECT_EQ(job.GetStatus(), 0);
    ASSERT_EQ(job.GetPointCount(), 101);

    // The file name is the fixed prefix plus eight hex digits; the same digits, read as one
    // number, are the key passed to GetCalibrationFile below.
    const std::string path = defaultDataDir() + "Calib_01020101.dx";
    const std::string text = Slurp(path);
    ASSERT_FALSE(text.empty());
    for (const char* line : {"##TITLE=Calibration of (OE1/CH1) vs. (OE1/CH2)\r\n", "##DATA TYPE=CALIBRATION DATA\r\n",
                             "##ORIGIN=Norvik Instruments\r\n", "##OWNER=COPYRIGHT (C) 2021 by Norvik\r\n",
                             "##=Created by Norvik Calibration Job Manager\r\n", "##XUNITS=NANOMETERS\r\n",
                             "##YUNITS=ARBITRARY UNITS\r\n", "##TIME=05:06:07\r\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line;
    // The ##$NANPOINTS header is written only when some result point is non-finite, so an
    // all-finite result must not contain it.
    EXPECT_EQ(text.find("NANPOINTS"), std::string::npos);
    EXPECT_STREQ(job.appParam.GetCalibrationFile(0x01020101u), path.c_str());

    CCalibration loaded;
    ASSERT_TRUE(loaded.Load(path.c_str()));
    ASSERT_EQ(loaded.GetPointCount(), 101);
    std::vector<double> lx(101), ly(101);
    ASSERT_TRUE(loaded.CopyX(lx.data()));
    ASSERT_TRUE(loaded.CopyY(ly.data()));
    // Reference 100 gives y = other/100, for example 0.5 at i=0 and 0.75 at i=100; 27 bits of 0.75
    // is a step of about 5.6e-9, inside the 1e-8 tolerance.
    for (int i = 0; i <= 100; ++i) {
        EXPECT_DOUBLE_EQ(lx[i], 400 + i);
        // Y keeps 27 bits of the largest value.
        EXPECT_NEAR(ly[i], other_[i] / 100.0, 1e-8) << i;
    }
    EXPECT_FALSE(loaded.HasNaNPoints());

    // The evaluator takes the file as its divisor or its correction.
    CTransAb transAb;
    // LoadDivisor sets the kDivide option and fills divisor with all 101 points; a nonexistent
    // file makes it return false.
    ASSERT_TRUE(transAb.LoadDivisor(path.c_str()));
    EXPECT_TRUE(transAb.options & CTransAb::kDivide);
    EXPECT_EQ(transAb.divisor.count, 101);
    ASSERT_TRUE(transAb.LoadCorrection(path.c_str()));
    EXPECT_TRUE(transAb.options & CTransAb::kCorrect);
    EXPECT_FALSE(transAb.LoadDivisor((defaultDataDir() + "none.dx").c_str()));
}

TEST_F(Calibration, RawChannelsAreResampledOntoTheGrid) {
    std::vector<double> raw(200);
    for (int i = 0; i < 200; ++i) raw[i] = 1000.0 + i;
    // With x = 399.5 + pixel, 200 pixels span 399.5 to 598.5 nm.
    const double coefficients[4] = {399.5, 1.0, 0.0, 0.0};  // pixel 1 at 400.5 nm
    CCalibJobMgr job;
    ASSERT_TRUE(job.SetChannelRaw4(0, 2, 1, raw.data(), 200, coefficients, 0));
    ASSERT_TRUE(job.SetChannelRaw4(1, 1, 3, raw.data(), 200, coefficients, 0));
    ASSERT_TRUE(job.SetReference(1, 0));
    ASSERT_TRUE(job.Run()) << job.GetStatus();
    // Snapped to whole nanometres first, 401 to 599.
    EXPECT_EQ(job.channels[0].count, 199);
    // Only whole nanometres are kept, so the grid covers 401 to 599: 199 points, and it starts at
    // 401.
    EXPECT_EQ(job.channels[0].x[0], 401.0);
    EXPECT_TRUE(std::filesystem::exists(defaultDataDir() + "Calib_02010103.dx"));
}

// Observed codes: 1 for a bad argument, 2 for a missing channel or reference, 3 when resampling is
// impossible, 6 for a non-finite result, 8 when a correction fails to load, 9 when correction is
// disabled without one loaded.
TEST_F(Calibration, JobStatusCodes) {
    CCalibJobMgr job;
    // The reference and the other channel may not be the same index, which gives code 1; valid
    // indices with no spectra set give code 2.
    EXPECT_FALSE(job.SetReference(0, 0));
    EXPECT_EQ(job.GetStatus(), 1);
    EXPECT_FALSE(job.SetReference(0, 1));
    EXPECT_EQ(job.GetStatus(), 2);
    // Only channel indices 0 and 1 exist, and a negative time stamp or a unit of 0 is refused with
    // code 1.
    EXPECT_FALSE(job.SetChannelSpectrum(2, 1, 1, x_.data(), other_.data(), 101, 0));
    EXPECT_EQ(job.GetStatus(), 1);
    EXPECT_FALSE(job.SetChannelSpectrum(0, 1, 1, x_.data(), other_.data(), 101, -1));
    EXPECT_EQ(job.GetStatus(), 1);
    EXPECT_FALSE(job.SetChannelRaw(0, 0, 1, reference_.data(), 101, reference_.data(), 0));
    EXPECT_EQ(job.GetStatus(), 1);
    EXPECT_FALSE(job.Run());
    EXPECT_EQ(job.GetStatus(), 2);

    // Setting a channel again forgets the reference.
    SetBoth(job);
    ASSERT_TRUE(job.SetReference(0, 1));
    ASSERT_TRUE(job.SetChannelSpectrum(0, 1, 1, x_.data(), other_.data(), 101, 0));
    EXPECT_FALSE(job.Run());
    EXPECT_EQ(job.GetStatus(), 2);

    // A spectrum channel has no raw values to resample from after a new step.
    ASSERT_TRUE(job.SetReference(0, 1));
    // A new step needs resampling, which only raw input allows, so spectrum-only channels make Run
    // fail with code 3.
    ASSERT_TRUE(job.SetStep(0.5));
    EXPECT_FALSE(job.Run());
    EXPECT_EQ(job.GetStatus(), 3);

    // A zero in the reference makes a point infinite: no file.
    CCalibJobMgr zero;
    std::vector<double> ref = reference_;
    ref[50] = 0;
    ASSERT_TRUE(zero.SetChannelSpectrum(0, 1, 1, x_.data(), other_.data(), 101, 0));
    ASSERT_TRUE(zero.SetChannelSpectrum(1, 1, 2, x_.data(), ref.data(), 101, 0));
    ASSERT_TRUE(zero.SetReference(0, 1));
    EXPECT_FALSE(zero.Run());
    // Dividing by the zero at index 50 gives a non-finite point, so Run reports code 6, still
    // counts the NaN point, and writes no file.
    EXPECT_EQ(zero.GetStatus(), 6);
    EXPECT_TRUE(zero.HasNaNPoints());
    EXPECT_FALSE(std::filesystem::exists(defaultDataDir() + "Calib_01020101.dx"));

    EXPECT_FALSE(zero.LoadCorrection((defaultDataDir() + "none.dx").c_str()));
    EXPECT_EQ(zero.GetStatus(), 8);
    CCalibJobMgr fresh;
    EXPECT_FALSE(fresh.DisableCorrection());
    EXPECT_EQ(fresh.GetStatus(), 9);
}

TEST_F(Calibration, NonFinitePointsAreMarkedInTheFile) {
    CCalibration calibration;
    std::vector<double> ref = reference_;
    ref[10] = 0;
    // Reference 0 at index 10 makes y[10] non-finite; the last argument is false here and true in
    // the grid tests.
    ASSERT_TRUE(calibration.SetSpectrum(true, x_.data(), ref.data(), 101, false));
    ASSERT_TRUE(calibration.SetSpectrum(false, x_.data(), other_.data(), 101, false));
    ASSERT_TRUE(calibration.TakeResult());
    EXPECT_TRUE(calibration.HasNaNPoints());
    const std::string path = root_ + "/nan.dx";
    ASSERT_TRUE(calibration.Save(path.c_str()));
    // The saved file records the non-finite count as ##$NANPOINTS=1.
    EXPECT_NE(Slurp(path).find("##$NANPOINTS=1\r\n"), std::string::npos);

    CCalibration loaded;
    // LoadSecond fills the second calibration only; Load afterwards fills the primary one and
    // keeps secondPointCount at 101.
    ASSERT_TRUE(loaded.LoadSecond(path.c_str()));
    EXPECT_TRUE(loaded.HasSecondNaNPoints());
    EXPECT_EQ(loaded.secondPointCount, 101);
    ASSERT_TRUE(loaded.Load(path.c_str()));
    EXPECT_TRUE(loaded.HasNaNPoints());
    EXPECT_TRUE(std::isinf(loaded.y[10]) || std::isnan(loaded.y[10]));
    EXPECT_EQ(loaded.secondPointCount, 101);  // Load leaves the second calibration

    // Copies own their arrays.
    CCalibration copy(loaded);
    // The copy has its own arrays, at different addresses, holding equal values.
    EXPECT_NE(copy.x, loaded.x);
    EXPECT_NE(copy.secondY, loaded.secondY);
    EXPECT_EQ(copy.y[20], loaded.y[20]);
}

// Calibration files keep X as integers in units of XFACTOR: the factor must
// resolve the grid's step, or the file does not load again.
TEST_F(Calibration, FineGridsSaveAndLoadBack) {
    // The grids include steps of 0.05, 0.1 and 0.25 nm and starts off the step, such as 380.05 and
    // 250.5, so XFACTOR must resolve fractions of a nanometre.
    const struct {
        double first, step;
        int points;
    } grids[] = {{380, 0.05, 8001}, {380.05, 0.1, 4000}, {400, 1, 101}, {250.5, 0.25, 3001}};
    for (const auto& g : grids) {
        SCOPED_TRACE(testing::Message() << g.first << " step " << g.step);
        std::vector<double> x(g.points), reference(g.points), other(g.points);
        for (int i = 0; i < g.points; ++i) {
            x[i] = g.first + i * g.step;
            reference[i] = 200.0 + 0.01 * i;
            other[i] = 100.0 + 50.0 * std::sin(i * 0.002);
        }
        CCalibration calibration;
        ASSERT_TRUE(calibration.SetSpectrum(true, x.data(), reference.data(), g.points, true));
        ASSERT_TRUE(calibration.SetSpectrum(false, x.data(), other.data(), g.points, true));
        ASSERT_TRUE(calibration.TakeResult());
        const std::string path = root_ + "/grid.dx";
        ASSERT_TRUE(calibration.Save(path.c_str()));

        CCalibration loaded;
        ASSERT_TRUE(loaded.Load(path.c_str()));
        ASSERT_EQ(loaded.GetPointCount(), calibration.GetPointCount());
        double largest = 0;
        for (int i = 0; i < g.points; ++i) largest = std::max(largest, std::fabs(calibration.y[i]));
        for (int i = 0; i < g.points; ++i) {
            // X must come back within a thousandth of the step; Y within the largest absolute
            // value divided by 2^27-1.
            ASSERT_NEAR(loaded.x[i], calibration.x[i], 1e-3 * g.step) << i;
            ASSERT_NEAR(loaded.y[i], calibration.y[i], largest / 134217727) << i;
        }
    }
}

// The file's DATA TYPE is not CALIBRATION DATA, so Load fails and also drops the earlier result:
// point count -1, no transAb, and Save has nothing to write.
TEST_F(Calibration, LoadRefusesOtherDataAndDropsThePrevious) {
    CCalibration calibration;
    ASSERT_TRUE(calibration.SetSpectrum(true, x_.data(), reference_.data(), 101, true));
    ASSERT_TRUE(calibration.SetSpectrum(false, x_.data(), other_.data(), 101, true));
    ASSERT_TRUE(calibration.TakeResult());
    const std::string path = root_ + "/uv.dx";
    std::ofstream(path, std::ios::binary) << "##TITLE=t\r\n##DATA TYPE=UV/VIS SPECTRUM\r\n##FIRSTX=1\r\n##LASTX=2\r\n"
                                             "##FIRSTY=1\r\n##NPOINTS=2\r\n##XYDATA=(X++(Y..Y))\r\n1 1 2\r\n##END=\r\n";
    EXPECT_FALSE(calibration.Load(path.c_str()));
    EXPECT_EQ(calibration.GetPointCount(), -1);
    EXPECT_EQ(calibration.transAb, nullptr);
    EXPECT_FALSE(calibration.Save((root_ + "/empty.dx").c_str()));
}

}  // namespace
