/*
 * Each parameterized case writes its text to a file in a fresh temporary directory and passes the
 * path to ReadSensorDescriptionFile. It checks the result code and, only when that is 0, the size,
 * orientation, technology, three parameters, two whole values and two revision pixels. The outputs
 * start at marker values, so one left unwritten shows. A separate case covers empty, null and
 * missing paths, a null parameter array and a path written with backslashes.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>

#include "sensor_description.h"

using namespace quorrel;

namespace {

// A file of the given version with parameters PAR_A0.. of value i + 0.5,
// except where a case replaces or drops one.
std::string describedSensor(const std::string& version, int n, const std::string& extra = "",
                            const std::string& parameters = "") {
    // Lines end in CRLF, and extra lands at the end of [GENERAL], before the sensor section.
    std::string text = "[GENERAL]\r\nVERSION=" + version + "\r\nSENSOR_TECH=3\r\n" + extra +
                       "[SENSOR_PARAMETER]\r\nSENSOR_SIZE=512\r\nSENSOR_ORIENTATION=1\r\nREVISION_PIXEL_2=17\r\n"
                       "[INTEGRATIONTIME_PARAMETER]\r\nN=" +
                       std::to_string(n) + "\r\n";
    // Given parameters replace the generated list entirely.
    if (!parameters.empty()) return text + parameters;
    // The generated values are i + 0.5: n = 3 gives PAR_A0=0.5, PAR_A1=1.5 and PAR_A2=2.5.
    for (int i = 0; i < n; ++i) text += "PAR_A" + std::to_string(i) + "=" + std::to_string(i) + ".5\r\n";
    return text;
}

struct FileCase {
    const char* what;
    std::string content;
    int result;
    // Checked on success.
    uint16_t technology = 0;
    // The defaults match the generated values, and whole9 and whole10 are 9.5 and 10.5 cut toward
    // zero.
    double parameter3 = 3.5, parameter9 = 9.5, parameter10 = 10.5;
    int32_t whole9 = 9, whole10 = 10;
};

std::ostream& operator<<(std::ostream& out, const FileCase& c) { return out << c.what; }

class SensorDescriptionFile : public ::testing::TestWithParam<FileCase> {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/sensor_file_XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    std::string Write(const std::string& content) {
        const std::string path = dir_ + "/sensor.ini";
        // Binary mode keeps the CRLF line ends exactly as written.
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }

    std::string dir_;
};

TEST_P(SensorDescriptionFile, ResultAndOutputs) {
    const FileCase& c = GetParam();
    int32_t size = -1, whole9 = -1, whole10 = -1;
    uint16_t technology = 99;
    double parameters[kSensorParameterCount];
    // -7.0, -1 and 99 are markers: a parameter the reader does not write keeps -7.0.
    std::fill(std::begin(parameters), std::end(parameters), -7.0);
    uint16_t pixels[kSensorRevisionPixelCount] = {};
    bool reversed = false;
    const std::string path = Write(c.content);
    ASSERT_EQ(ReadSensorDescriptionFile(path.c_str(), &size, &whole9, &whole10, &technology, parameters, pixels,
                                        &reversed),
              c.result);
    // On failure the outputs are not checked.
    if (c.result != 0) return;
    EXPECT_EQ(size, 512);
    EXPECT_TRUE(reversed);
    EXPECT_EQ(technology, c.technology);
    EXPECT_DOUBLE_EQ(parameters[3], c.parameter3);
    EXPECT_DOUBLE_EQ(parameters[9], c.parameter9);
    EXPECT_DOUBLE_EQ(parameters[10], c.parameter10);
    EXPECT_EQ(whole9, c.whole9);
    EXPECT_EQ(whole10, c.whole10);
    // REVISION_PIXEL_2=17 fills the second slot; the first is absent from the file and reads
    // 65535.
    EXPECT_EQ(pixels[0], 65535);
    EXPECT_EQ(pixels[1], 17);
}

std::string withParameter(int n, int replaced, const std::string& value) {
    std::string text;
    // An empty value drops PAR_A<replaced> altogether, and any other value replaces its text;
    // withParameter(11, 3, "") writes PAR_A0 to PAR_A10 without PAR_A3.
    for (int i = 0; i < n; ++i)
        if (i != replaced || !value.empty())
            text += "PAR_A" + std::to_string(i) + "=" + (i == replaced ? value : std::to_string(i) + ".5") + "\r\n";
    return text;
}

// Version 1000 accepts 9 or 10 parameters and reports technology 2 even though the file says 3,
// with a missing PAR_A9 or PAR_A10 read as 1.0 and whole value 1. Version 2000 needs exactly 11.
// 66536 is 65536 + 1000 and counts as 1000. Version 0 or none gives 851, and any other version
// 844. "abc" reads as 0.0, but "ERR" fails. PAR_A9 = 1e30 and PAR_A10 = -3e9 fail, both lying
// outside int32 for the whole values. nan fails too, and -2.7 gives whole9 -2.
INSTANTIATE_TEST_SUITE_P(
    Files, SensorDescriptionFile,
    ::testing::Values(
        FileCase{"version 1000 with nine parameters", describedSensor("1000", 9), 0, 2, 3.5, 1.0, 1.0, 1, 1},
        FileCase{"version 1000 with ten", describedSensor("1000", 10), 0, 2, 3.5, 9.5, 1.0, 9, 1},
        FileCase{"version 1000 with eight", describedSensor("1000", 8), 505},
        FileCase{"version 2000 with eleven", describedSensor("2000", 11), 0, 3},
        FileCase{"version 2000 with ten", describedSensor("2000", 10), 505},
        FileCase{"twelve parameters", describedSensor("2000", 12), 505},
        FileCase{"VERSION of 66536 is 1000", describedSensor("66536", 11), 0, 2},
        FileCase{"VERSION 0", describedSensor("0", 11), 851},
        FileCase{"VERSION missing", "[GENERAL]\r\nSENSOR_TECH=1\r\n", 851},
        FileCase{"another version", describedSensor("1500", 11), 844},
        FileCase{"PAR_A3 missing while PAR_A4 exists",
                 describedSensor("2000", 11, "", withParameter(11, 3, "")), 505},
        FileCase{"PAR_A3 written as ERR", describedSensor("2000", 11, "", withParameter(11, 3, "ERR")), 505},
        FileCase{"PAR_A3 of 1.5e-3", describedSensor("2000", 11, "", withParameter(11, 3, "1.5e-3")), 0, 3, 0.0015},
        FileCase{"PAR_A3 written as abc", describedSensor("2000", 11, "", withParameter(11, 3, "abc")), 0, 3, 0.0},
        FileCase{"PAR_A9 of 1e30", describedSensor("2000", 11, "", withParameter(11, 9, "1e30")), 505},
        FileCase{"PAR_A10 of -3e9", describedSensor("2000", 11, "", withParameter(11, 10, "-3e9")), 505},
        FileCase{"PAR_A10 not finite", describedSensor("2000", 11, "", withParameter(11, 10, "nan")), 505},
        FileCase{"PAR_A9 of -2.7 cut toward zero", describedSensor("2000", 11, "", withParameter(11, 9, "-2.7")), 0,
                 3, 3.5, -2.7, 10.5, -2, 10}));

TEST_F(SensorDescriptionFile, MissingFileNoArrayAndOutputsKeptOnFailure) {
    double parameters[kSensorParameterCount] = {};
    uint16_t pixels[kSensorRevisionPixelCount] = {};
    // An empty path and a null path both give 851, as does a file that does not exist.
    EXPECT_EQ(ReadSensorDescriptionFile("", nullptr, nullptr, nullptr, nullptr, parameters, pixels, nullptr), 851);
    EXPECT_EQ(ReadSensorDescriptionFile(nullptr, nullptr, nullptr, nullptr, nullptr, parameters, pixels, nullptr), 851);
    EXPECT_EQ(ReadSensorDescriptionFile((dir_ + "/none.ini").c_str(), nullptr, nullptr, nullptr, nullptr, parameters,
                                        pixels, nullptr),
              851);
    const std::string path = Write(describedSensor("1000", 30));
    uint16_t technology = 0;
    // With parameters null the result is 808, yet technology has already been set to 2 from the
    // version 1000 file.
    EXPECT_EQ(ReadSensorDescriptionFile(path.c_str(), nullptr, nullptr, nullptr, &technology, nullptr, pixels, nullptr),
              808);
    EXPECT_EQ(technology, 2);
    // N out of range: the revision pixels read before it stay.
    EXPECT_EQ(ReadSensorDescriptionFile(path.c_str(), nullptr, nullptr, nullptr, nullptr, parameters, pixels, nullptr),
              505);
    EXPECT_EQ(pixels[1], 17);
    // pixels was zeroed at declaration, so this 65535 was written by one of the failing reads.
    EXPECT_EQ(pixels[4], 65535);
    // A path written with backslashes, as the registry may give it.
    std::string windowsStyle = Write(describedSensor("2000", 11));
    // A 0 result below means the reader still finds the file with every '/' turned into '\\'.
    for (char& ch : windowsStyle)
        if (ch == '/') ch = '\\';
    EXPECT_EQ(ReadSensorDescriptionFile(windowsStyle.c_str(), nullptr, nullptr, nullptr, nullptr, parameters, pixels,
                                        nullptr),
              0);
}

}  // namespace
