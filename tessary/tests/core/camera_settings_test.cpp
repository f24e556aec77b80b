// The camera accessory's pure parts: its command texts, the slider
// conversions, the defaults and the settings file "CameraSetting.txt".
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "camera_handler_internal.h"
#include "settings_lines.h"
#include "test_folder.h"

namespace {

namespace fs = std::filesystem;

// Each command ends in a carriage return with no newline. The LED level is written in lowercase
// hexadecimal without padding.
TEST(CameraCodec, CommandsByteForByte) {
  EXPECT_EQ(CameraShutterCommand(0), "shu 0\r");
  EXPECT_EQ(CameraShutterCommand(1), "shu 1\r");
  EXPECT_EQ(CameraApertureCommand(3), "apr 3\r");
  // The level is (I x I) >> 12 of the intensity limited to the slider's 0..4095.
  const struct {
    int intensity;
    const char *command;
  } leds[] = {{0, "led 0 0\r"},      {100, "led 0 2\r"},      {2047, "led 0 3ff\r"},
              {4095, "led 0 ffe\r"}, {5000, "led 0 ffe\r"},   {-5, "led 0 0\r"},
              {46341, "led 0 ffe\r"}, {INT32_MAX, "led 0 ffe\r"}, {INT32_MIN, "led 0 0\r"}};
  // 2047 x 2047 = 4190209, and 4190209 >> 12 = 1023, written 3ff; 4095 gives 4094, written ffe.
  // 46341 is the smallest value whose square passes INT32_MAX, so its ffe shows that the limit is
  // applied before squaring.
  for (const auto &c : leds) EXPECT_EQ(CameraLedCommand(c.intensity), c.command) << c.intensity;
}

TEST(CameraCodec, SliderConversionsInSinglePrecision) {
  const struct {
    int percent;
    double maximum;
    int value;
  } from[] = {{50, 750.0, 375}, {58, 750.0, 435}, {100, 4095.0, 4095}, {0, 750.0, 0}};
  for (const auto &c : from) EXPECT_EQ(GetValueFromSlider(c.percent, c.maximum), c.value) << c.percent;
  const struct {
    int value, maximum, percent;
  } to[] = {{2047, 4095, 49}, {435, 750, 58}, {4095, 4095, 100}, {375, 750, 50},
            {10, 0, 0},       {0, 0, 0},      {-10, 0, 0}};
  // From value to percent the fraction is cut, not rounded: 2047 / 4095 is 49.99%, which gives 49.
  // A zero maximum gives 0 for a positive, zero or negative value.
  for (const auto &c : to) EXPECT_EQ(SetValueFromSlider(c.value, c.maximum), c.percent) << c.value << "/" << c.maximum;
}

TEST(CameraSettingsRecord, StartsAtTheDefaultsAndSetCameraDefaultsWritesItsTenFields) {
  // Before any file is read the views see what a missing file gives.
  EXPECT_EQ(g_Camera.LEDDelay, 100);
  EXPECT_EQ(g_Camera.LEDIntensity, 100);
  EXPECT_EQ(g_Camera.ExpTime, 50);
  EXPECT_EQ(g_Camera.AutoPort, 1);
  EXPECT_EQ(g_Camera.Port, 0);
  EXPECT_EQ(g_Camera.threadId, 0);
  EXPECT_STREQ(g_SnapshotFileName, "DUTsnapshot.BMP");

  CameraSettings cam;
  // Filling every byte with 0x5A means any field the call does not write keeps that pattern. The
  // last four checks use this to show which fields SetCameraDefaults leaves alone.
  std::memset(&cam, 0x5A, sizeof cam);
  // It returns the pointer it was given.
  EXPECT_EQ(SetCameraDefaults(&cam), &cam);
  EXPECT_EQ(cam.panelShown, 0);
  EXPECT_EQ(cam.picturePanel, 0);
  EXPECT_EQ(cam.pictureControl, 0);
  EXPECT_EQ(cam.Port, 0);
  EXPECT_EQ(cam.LEDDelay, 100);
  EXPECT_EQ(cam.LEDIntensity, 100);
  EXPECT_EQ(cam.Aperture, 0);
  EXPECT_EQ(cam.ExpTime, 50);
  EXPECT_EQ(cam.Rotate, 0);
  EXPECT_EQ(cam.AutoPort, 1);
  // Left as they were.
  EXPECT_EQ(cam.reserved, 0x5A5A5A5A);
  EXPECT_EQ(cam.stopRequest, 0x5A5A5A5A);
  // snapshotTaken holds a single byte, so its untouched value is 0x5A rather than the four-byte
  // pattern.
  EXPECT_EQ(cam.snapshotTaken, 0x5A);
  EXPECT_EQ(cam.threadId, 0x5A5A5A5A);
}

TEST(CameraSettingsFile, TheKeyTableIsSound) { EXPECT_EQ(SettingsKeyTableProblem(CameraSettingsKeys()), ""); }

TEST(CameraSettingsFile, WithoutAFileTheDefaultsStay) {
  TestFolder folder;
  CameraSettings cam{};
  // Port is moved away from its default so that the check below shows a missing file still resets
  // it. The 0 returned reports that no file was read.
  cam.Port = 9;
  EXPECT_EQ(LoadCameraSettings(&cam), 0);
  EXPECT_EQ(cam.Port, 0);
  EXPECT_EQ(cam.LEDDelay, 100);
  EXPECT_EQ(cam.LEDIntensity, 100);
  EXPECT_EQ(cam.ExpTime, 50);
  EXPECT_EQ(cam.AutoPort, 1);
}

TEST(CameraSettingsFile, EachLineSetsTheFieldOfTheKeyItCarries) {
  TestFolder folder;
  const struct {
    const char *line;
    int CameraSettings::*field;
    int value;
  } cases[] = {
      {"7     ;Port", &CameraSettings::Port, 7},
      {"5     ;AutoPort", &CameraSettings::Port, 0},  // AutoPort's line never sets Port
      {"3     ;LEDDelay (ms)", &CameraSettings::LEDDelay, 3},  // a note after the key
      {"2047     ;LEDIntensity", &CameraSettings::LEDIntensity, 2047},
      {"4     ;Aperture", &CameraSettings::Aperture, 4},
      {"600     ;ExpTime", &CameraSettings::ExpTime, 600},
      {"1     ;Rotate", &CameraSettings::Rotate, 1},
      {"1     ;AutoPort", &CameraSettings::AutoPort, 0},  // cleared after every load
      {"12.7     ;Port", &CameraSettings::Port, 12},
      {"junk     ;Aperture", &CameraSettings::Aperture, 0},
      {"9     ; Port", &CameraSettings::Port, 0},  // not the key
  };
  for (const auto &c : cases) {
    // Each case overwrites the previous case's file with one line ending in CR LF, then loads it
    // into a zeroed record.
    WriteFile(kCameraSettingsFile, std::string(c.line) + "\r\n");
    CameraSettings cam{};
    EXPECT_EQ(LoadCameraSettings(&cam), 1) << c.line;
    // Only the integer part of 12.7 is kept, and a value that is not numeric leaves 0. The key
    // must follow the semicolon directly.
    EXPECT_EQ(cam.*c.field, c.value) << c.line;
    // This is checked for every case, including the lines that do not name AutoPort.
    EXPECT_EQ(cam.AutoPort, 0) << c.line;
  }
}

TEST(CameraSettingsFile, TheDefaultsAreWrittenAsTheGoldenFileAndReadBack) {
  TestFolder folder;
  CameraSettings cam{};
  SetCameraDefaults(&cam);
  ASSERT_EQ(SaveCameraSettings(&cam), 1);
  // The defaults must match the stored golden file byte for byte, so any change to the keys,
  // spacing or line ends the writer produces shows up here.
  EXPECT_EQ(ReadFile(kCameraSettingsFile), ReadFile(TESSARY_TEST_DATA "/CameraSetting_defaults.txt"));

  cam.Port = 3;
  cam.LEDDelay = 250;
  cam.LEDIntensity = 4095;
  cam.Aperture = 5;
  cam.ExpTime = 750;
  cam.Rotate = 1;
  ASSERT_EQ(SaveCameraSettings(&cam), 1);
  CameraSettings back{};
  ASSERT_EQ(LoadCameraSettings(&back), 1);
  // All six fields are moved off their defaults, so the round trip cannot pass just by reading the
  // defaults back.
  for (auto field : {&CameraSettings::Port, &CameraSettings::LEDDelay, &CameraSettings::LEDIntensity,
                     &CameraSettings::Aperture, &CameraSettings::ExpTime, &CameraSettings::Rotate})
    EXPECT_EQ(back.*field, cam.*field);
  // AutoPort was 1 when saved, yet it loads as 0.
  EXPECT_EQ(back.AutoPort, 0);
}

// No new file can be made while one lives: the folder is read-only, and the
// process may open no further descriptor (which binds root as well).
class NoNewFiles {
 public:
  explicit NoNewFiles(const std::string &folder) : folder_(folder) {
    ::chmod(folder_.c_str(), 0555);
    getrlimit(RLIMIT_NOFILE, &old_);
    // dup returns the lowest free descriptor. After it is closed, a soft limit equal to that
    // number refuses every new descriptor, because each one must be below the limit. For example,
    // with 0 to 2 and 5 open, dup gives 3 and the limit becomes 3.
    const int lowest = ::dup(0);
    ::close(lowest);
    rlimit tight = old_;
    tight.rlim_cur = static_cast<rlim_t>(lowest);
    setrlimit(RLIMIT_NOFILE, &tight);
  }
  ~NoNewFiles() {
    // Both the limit and the mode are restored, so later tests can create and read files again.
    setrlimit(RLIMIT_NOFILE, &old_);
    ::chmod(folder_.c_str(), 0755);
  }

 private:
  std::string folder_;
  rlimit old_{};
};

TEST(CameraSettingsFile, AFileThatCannotBeWrittenLeavesTheOldOne) {
  TestFolder folder;
  WriteFile(kCameraSettingsFile, "7     ;Port\r\n");
  CameraSettings cam{};
  SetCameraDefaults(&cam);
  int saved = -1;
  {
    // The guard lives in its own block so that the limit and mode are back before ReadFile and
    // directory_iterator need new descriptors.
    NoNewFiles guard(folder.path());
    saved = SaveCameraSettings(&cam);
  }
  // A failed save returns 0, keeps the old content and leaves exactly one entry in the folder, so
  // no partly written or temporary file remains.
  EXPECT_EQ(saved, 0);
  EXPECT_EQ(ReadFile(kCameraSettingsFile), "7     ;Port\r\n");
  EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 1);
}

}  // namespace
