// The camera handler against the simulated accessory on pseudo-terminals: its
// commands as the accessory receives them, its ports, the line's faults, the
// camera thread on the default pool and the snapshot pictures.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "camera_accessory/camera_accessory.h"
#include "camera_handler_internal.h"
#include "camera_test.h"
#include "platform/serial/rs232.h"
#include "platform/ui/controls.h"
#include "platform/ui/thread_pool.h"
#include "platform/ui/ui.h"
#include "platform/win/time_source.h"
#include "popup_answers.h"
#include "scripted_ui.h"
#include "sim/com_port.h"
#include "test_clock.h"
#include "test_folder.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using popup_test::Popup;
using popup_test::Popups;

// kPort is mapped to the simulated accessory in SetUp. kMissingPort is mapped to a path in the
// test folder that is never created, so opening it fails. kOtherPort is mapped only by the tests
// that create a second accessory.
constexpr int kPort = 3;
constexpr int kOtherPort = 5;
constexpr int kMissingPort = 8;

// Real time only bounds a failing test: the peer handles a command on its own
// thread, and shutter and LED commands have no reply to wait for.
template <typename F>
bool Eventually(F condition) {
  // Polls up to 2000 times, 5 ms apart, about ten seconds of real time. The condition is checked
  // once more after the loop, so its final state decides the result.
  for (int i = 0; i < 2000 && !condition(); ++i) std::this_thread::sleep_for(5ms);
  return condition();
}

// The RS-232 calls as the handler makes them, passed on to the library.
struct Recorder {
  // A function-local static, so all the static Recorder functions share one list. SetUp clears it
  // and the fixture's Calls() drains it.
  static std::vector<std::string> &Calls() {
    static std::vector<std::string> calls;
    return calls;
  }
  static int Open(int port, const char *name, long baud, int parity, int dataBits, int stopBits, int in, int out) {
    // Parity, data bits and stop bits are joined with no spaces. So "081" in an expected list is
    // parity 0, 8 data bits and 1 stop bit, and the last two numbers are the input and output
    // queue sizes.
    Calls().push_back("open " + std::to_string(port) + " " + std::to_string(baud) + " " + std::to_string(parity) +
                      std::to_string(dataBits) + std::to_string(stopBits) + " " + std::to_string(in) + " " +
                      std::to_string(out));
    return rs232::OpenComConfig(port, name, baud, parity, dataBits, stopBits, in, out);
  }
  static int Close(int port) {
    Calls().push_back("close");
    return rs232::CloseCom(port);
  }
  static int Write(int port, const char *buffer, int count) {
    Calls().push_back("write " + sim::EscapeBytes(std::string(buffer, count)));
    return rs232::ComWrt(port, buffer, count);
  }
  static int ReadTerm(int port, char *buffer, int count, int terminator) {
    // The entry is logged after the read, so it holds what arrived: the escaped terminator, the
    // bytes read (none when n is 0 or below), and "timed out" when the library's last error is its
    // time-out. For example, "read k O" is a read up to 'k' that returned "O".
    const int n = rs232::ComRdTerm(port, buffer, count, terminator);
    const bool timedOut = rs232::ReturnRS232Err() == rs232::kRs232Timeout;
    Calls().push_back("read " + sim::EscapeBytes(std::string(1, static_cast<char>(terminator))) + " " +
                      sim::EscapeBytes(std::string(buffer, n > 0 ? n : 0)) + (timedOut ? " timed out" : ""));
    return n;
  }
  static int FlushIn(int port) {
    Calls().push_back("flush in");
    return rs232::FlushInQ(port);
  }
  static int FlushOut(int port) {
    Calls().push_back("flush out");
    return rs232::FlushOutQ(port);
  }
  static int SetTime(int port, double seconds) {
    // The time-out is logged truncated to whole seconds, so a fractional value would lose its
    // fraction in the entry.
    Calls().push_back("time " + std::to_string(static_cast<int>(seconds)));
    return rs232::SetComTime(port, seconds);
  }
  // Each member forwards one handler call to its rs232 counterpart. Record installs this table,
  // and TearDown puts a null transport back.
  static constexpr CameraTransport kTransport{Open, Close, Write, ReadTerm, FlushIn, FlushOut, SetTime};
};

class CameraHandler : public ::testing::Test {
 protected:
  void SetUp() override {
    StartScriptedPopups();
    sim::MapComPort(kPort, accessory_.Path());
    sim::MapComPort(kMissingPort, folder_.path() + "/no-such-device");
    SetCameraDefaults(&cam_);
    cam_.Port = kPort;
    // Cleared last, because TearDown's close from the previous test may still sit in the shared
    // list.
    Recorder::Calls().clear();
  }
  void TearDown() override {
    // The connection is closed before the transport is reset, so no port stays open into the next
    // test. A port left open would make that test's first command skip its "open" entry.
    CloseCameraConnection();
    SetCameraTransport(nullptr);
    StopScriptedPopups();
  }
  void Record() { SetCameraTransport(&Recorder::kTransport); }
  // Returns the calls made since the last drain and empties the list, so each expectation covers
  // only the step just taken.
  std::vector<std::string> Calls() {
    auto calls = Recorder::Calls();
    Recorder::Calls().clear();
    return calls;
  }

  TestFolder folder_;
  CameraSettings cam_{};
  sim::CameraAccessory accessory_{sim::CameraAccessory::Options{1000.0, "", nullptr}};
};

// Delay 100 opens the shutter (mode 1) and delay 250 closes it (mode 0). Each call returns 6, the
// length of "shu 1\r", and takes exactly one pause of the LED delay on the stepped clock instead
// of in real time. The accessory's command count then reaches 1, then 2.
TEST_F(CameraHandler, AShutterCommandIsFollowedByTheLedDelayOnTheClock) {
  for (const int delay : {100, 250}) {
    win::SteppedTimeSource clock;
    cam_.LEDDelay = delay;
    const int mode = delay == 100 ? 1 : 0;
    EXPECT_EQ(CameraSetCameraShutterMode(&cam_, mode), 6);
    EXPECT_EQ(clock.Pauses(), (std::vector<uint32_t>{static_cast<uint32_t>(delay)}));
    EXPECT_TRUE(Eventually([&] { return accessory_.Peer().Commands().size() == (delay == 100 ? 1u : 2u); }));
    EXPECT_TRUE(Eventually([&] { return accessory_.ShutterMode() == mode; }));
  }
  EXPECT_EQ(accessory_.Peer().Received(), "shu 1\rshu 0\r");
  // The handler remembers the last mode it sent, here 0 from the second pass.
  EXPECT_EQ(CameraLastShutterMode(), 0);
  // A delay below 0 from a settings file waits nothing.
  win::SteppedTimeSource clock;
  cam_.LEDDelay = -5;
  EXPECT_EQ(CameraSetCameraShutterMode(&cam_, 1), 6);
  EXPECT_TRUE(clock.Pauses().empty());
}

// The port stays open between commands, so only the first case records an open. Both 4095 and 9000
// give level 0xffe and 100 gives 2. Only intensity 0 adds an output flush after the write.
TEST_F(CameraHandler, TheLedCommandAndAtIntensityZeroTheOutputFlushAfterIt) {
  Record();
  const struct {
    int intensity;
    int level;
    std::vector<std::string> calls;
  } cases[] = {
      {4095, 0xffe, {"open 3 9600 081 4096 2048", "flush in", "write led 0 ffe\\r"}},
      {100, 2, {"flush in", "write led 0 2\\r"}},
      {0, 0, {"flush in", "write led 0 0\\r", "flush out"}},
      {9000, 0xffe, {"flush in", "write led 0 ffe\\r"}},
  };
  std::string sent;
  for (const auto &c : cases) {
    cam_.LEDIntensity = c.intensity;
    const std::string command = CameraLedCommand(c.intensity);
    // CameraLedCommand gives the exact text written, so the expected return is its byte count, for
    // example 8 for "led 0 2\r".
    EXPECT_EQ(CameraSetLEDIntensity(&cam_), static_cast<int>(command.size())) << c.intensity;
    EXPECT_EQ(Calls(), c.calls) << c.intensity;
    EXPECT_TRUE(Eventually([&] { return accessory_.LedLevel() == c.level; })) << c.intensity;
    EXPECT_EQ(cam_.LEDIntensity, c.intensity);  // the record keeps what it holds
    sent += command;
  }
  EXPECT_TRUE(Eventually([&] { return accessory_.Peer().Received() == sent; }));
  EXPECT_TRUE(accessory_.Unknown().empty());
}

// The time-out is raised to 500 around three reads: the echo up to a line feed, the reply up to
// the 'k' of OK, and the rest of the line. Then it goes back to 45. The clock records one wait of
// 500000 for each read.
TEST_F(CameraHandler, ApertureThreeReachesTheLensAndReturnsAfterItsOk) {
  Record();
  win::FastTimeSource clock(1000);
  cam_.Aperture = 3;
  CameraSetAperture(&cam_);
  EXPECT_EQ(accessory_.Aperture(), 3);
  EXPECT_EQ(Calls(), (std::vector<std::string>{"open 3 9600 081 4096 2048", "flush in", "write apr 3\\r", "time 500",
                                               "read \\n apr 3\\r", "read k O", "read \\n \\r", "time 45"}));
  EXPECT_EQ(clock.Waits(), (std::vector<uint32_t>{500000, 500000, 500000}));
}

// The 11 bytes of "stale\nbytes" wait in the input queue. The command's leading input flush drops
// them, so the first read returns the echo, not "stale". The port was already open, so there is no
// open entry and seven calls remain.
TEST_F(CameraHandler, BytesTheAccessorySentOfItsOwnAccordDoNotEndTheFirstRead) {
  ASSERT_EQ(OpenCamerConnection(kPort), kPort);
  accessory_.Peer().Send("stale\nbytes");
  ASSERT_TRUE(Eventually([&] { return rs232::GetInQLen(kPort) == 11; }));
  Record();
  win::FastTimeSource clock(1000);
  cam_.Aperture = 2;
  CameraSetAperture(&cam_);
  const auto calls = Calls();
  ASSERT_EQ(calls.size(), 7u);
  EXPECT_EQ(calls[0], "flush in");
  EXPECT_EQ(calls[3], "read \\n apr 2\\r");
  EXPECT_EQ(calls[4], "read k O");
  EXPECT_EQ(accessory_.Aperture(), 2);
}

// On the unreachable port the shutter command returns 0 and raises one popup. Mode 1 is still
// remembered and no LED pause is taken. Once the port is open, cleanup sends the LED level from
// the record and then the remembered mode, with no pause.
TEST_F(CameraHandler, CleanupSendsTheLedLevelAndTheShutterModeRememberedWithoutAPort) {
  win::SteppedTimeSource clock;
  CameraSettings unreachable = cam_;
  unreachable.Port = kMissingPort;
  popup_test::Answer({1});
  EXPECT_EQ(CameraSetCameraShutterMode(&unreachable, 1), 0);
  EXPECT_EQ(Popups(), (std::vector<Popup>{{"Error:", "Cannot Connect to Camera"}}));
  EXPECT_EQ(CameraLastShutterMode(), 1);
  EXPECT_TRUE(clock.Pauses().empty());
  CameraCleanup(&cam_);  // no port open: nothing
  ASSERT_EQ(OpenCamerConnection(kPort), kPort);
  CameraCleanup(&cam_);
  EXPECT_TRUE(Eventually([&] { return accessory_.Peer().Received() == "led 0 2\rshu 1\r"; }))
      << accessory_.Peer().Received();
  EXPECT_TRUE(Eventually([&] { return accessory_.ShutterMode() == 1 && accessory_.LedLevel() == 2; }));
  EXPECT_TRUE(clock.Pauses().empty());
}

// Asking for another port while one is open returns the open port, 3, and keeps it.
TEST_F(CameraHandler, PortsOpenOnceCloseForPortZeroAndReportAMissingDevice) {
  sim::CameraAccessory other(sim::CameraAccessory::Options{1000.0, "", nullptr});
  sim::MapComPort(kOtherPort, other.Path());
  EXPECT_EQ(OpenCamerConnection(kPort), kPort);
  EXPECT_EQ(OpenCamerConnection(kOtherPort), kPort);
  EXPECT_EQ(CameraOpenPort(), kPort);

  // A record without a port closes the open one and sends nothing.
  CameraSettings none = cam_;
  none.Port = 0;
  EXPECT_EQ(CameraSetCameraShutterMode(&none, 1), 0);
  EXPECT_EQ(CameraSetLEDIntensity(&none), 0);
  CameraSetAperture(&none);
  EXPECT_EQ(CameraOpenPort(), 0);
  // A port of -1 opens nothing and returns 0 as well.
  EXPECT_EQ(OpenCamerConnection(-1), 0);

  // A device that does not exist: told once, no port left open.
  popup_test::Answer({1});
  EXPECT_EQ(OpenCamerConnection(kMissingPort), 0);
  EXPECT_EQ(CameraOpenPort(), 0);
  EXPECT_EQ(Popups(), (std::vector<Popup>{{"Error:", "Cannot Connect to Camera"}}));

  // A port change with the camera stopped: the next command opens the record's new port.
  EXPECT_EQ(CameraSetLEDIntensity(&cam_), 8);
  cam_.Port = kOtherPort;
  EXPECT_EQ(CameraChangePort(), 0);
  EXPECT_EQ(CameraOpenPort(), 0);
  EXPECT_EQ(CameraSetLEDIntensity(&cam_), 8);
  EXPECT_EQ(CameraOpenPort(), kOtherPort);
  EXPECT_TRUE(Eventually([&] { return other.Peer().Received() == "led 0 2\r"; }));
  EXPECT_EQ(accessory_.Peer().Received(), "led 0 2\r");
}

// The accessory hears commands but never answers, so every aperture read logs no bytes and times
// out. The last three clock waits are those read time-outs. The shutter and LED commands still
// return their lengths because they read nothing.
TEST_F(CameraHandler, ASilentAccessoryLetsEachApertureReadRunOutItsTimeOut) {
  accessory_.Peer().SetSilent(true);
  Record();
  win::FastTimeSource clock(100000);
  EXPECT_EQ(CameraSetCameraShutterMode(&cam_, 1), 6);
  EXPECT_EQ(CameraSetLEDIntensity(&cam_), 8);
  Calls();
  cam_.Aperture = 4;
  CameraSetAperture(&cam_);
  EXPECT_EQ(Calls(), (std::vector<std::string>{"flush in", "write apr 4\\r", "time 500", "read \\n  timed out",
                                               "read k  timed out", "read \\n  timed out", "time 45"}));
  const auto waits = clock.Waits();
  EXPECT_EQ(std::vector<uint32_t>(waits.end() - 3, waits.end()), (std::vector<uint32_t>{500000, 500000, 500000}));
  EXPECT_TRUE(Eventually([&] { return accessory_.Aperture() == 4; }));  // it heard, it did not answer
}

// Even with a garbled reply, the first read ends at its line feed without timing out. The read up
// to 'k' and the final line-feed read both time out.
TEST_F(CameraHandler, AGarbledReplyEndsTheFirstReadAtItsLineFeedOnly) {
  accessory_.Peer().SetGarbled(true);
  Record();
  // Slow enough that the echo arrives within the first read's time-out on a loaded machine.
  win::FastTimeSource clock(1000);
  cam_.Aperture = 3;
  CameraSetAperture(&cam_);
  const auto calls = Calls();
  ASSERT_EQ(calls.size(), 8u);
  EXPECT_EQ(calls[4].rfind("read \\n ", 0), 0u);
  EXPECT_EQ(calls[4].find("timed out"), std::string::npos) << calls[4];
  EXPECT_NE(calls[5].find("timed out"), std::string::npos) << calls[5];
  EXPECT_EQ(calls[6], "read \\n  timed out");
  EXPECT_EQ(calls[7], "time 45");
}

// The accessory is reached through a link path. After HangUp the write returns a negative value,
// the port stays recorded as open, and the level stays 2. After Replug, the port change drops the
// dead port, and the next command reopens the path and returns 10 for "led 0 ffe\r".
TEST_F(CameraHandler, AfterAHangUpTheNextCommandFailsAndAPortChangeReachesTheReplug) {
  const std::string link = folder_.path() + "/camera-line";
  sim::CameraAccessory pluggable(sim::CameraAccessory::Options{1000.0, link, nullptr});
  sim::MapComPort(kOtherPort, link);
  cam_.Port = kOtherPort;
  ASSERT_EQ(CameraSetLEDIntensity(&cam_), 8);
  ASSERT_TRUE(Eventually([&] { return pluggable.LedLevel() == 2; }));
  pluggable.Peer().HangUp();
  cam_.LEDIntensity = 4095;
  EXPECT_LT(CameraSetLEDIntensity(&cam_), 0);
  EXPECT_EQ(CameraOpenPort(), kOtherPort);  // kept until a port change
  EXPECT_EQ(pluggable.LedLevel(), 2);
  ASSERT_TRUE(pluggable.Peer().Replug());
  EXPECT_EQ(CameraChangePort(), 0);
  EXPECT_EQ(CameraSetLEDIntensity(&cam_), 10);
  EXPECT_TRUE(Eventually([&] { return pluggable.LedLevel() == 0xffe; }));
  // Before the hang-up and after the re-plug; the failed command reached nothing.
  EXPECT_EQ(pluggable.Peer().Received(), "led 0 2\rled 0 ffe\r");
}

// ---- the camera thread ---------------------------------------------------------------

class CameraThread : public ::testing::Test {
 protected:
  // SetUp points the camera's picture at this panel's video control and writes NoVideo.bmp into
  // the program's folder so the default picture exists. CameraHoldThreadFunction keeps a scheduled
  // thread function from returning until a test releases it.
  void SetUp() override {
    StartScriptedPopups();
    panel_ = ui::LoadPanel(0, "CameraTest.uir", CAMERA);
    ASSERT_GT(panel_, 0) << ui::LastErrorText();
    g_Camera.picturePanel = panel_;
    g_Camera.pictureControl = CAMERA_VIDEO;
    g_Camera.snapshotTaken = 0;
    fs::create_directories(folder_.Program());
    WriteFile(folder_.Program() + "/NoVideo.bmp", "BM");
    CameraHoldThreadFunction();
  }
  void TearDown() override {
    // The hold is released before the wait, because a held function never returns. A threadId of 0
    // means nothing is scheduled.
    CameraReleaseThreadFunction();
    if (g_Camera.threadId) ui::WaitForThreadFunction(g_Camera.threadId);
    ui::DiscardPanel(panel_);
    StopScriptedPopups();
  }
  // The thread function writes reserved from another thread, so it is read through atomic_ref.
  int Frame() { return std::atomic_ref<int>(g_Camera.reserved).load(); }
  // Releases the held function on the given pause and waits until it has returned.
  void ReleaseOnPause(SteppedClock &clock, size_t pause) {
    // The hook runs on every stepped-clock sleep. When the number of pauses equals pause, it
    // releases the held function and waits for it to return, so the caller's next check finds the
    // thread ended.
    clock.onSleep = [&clock, pause] {
      if (clock.pauses.size() != pause) return;
      CameraReleaseThreadFunction();
      ui::WaitForThreadFunction(g_Camera.threadId);
    };
  }
  std::string Picture() {
    std::string image;
    ui::GetCtrlAttribute(panel_, CAMERA_VIDEO, ui::Attr::ImageFile, &image);
    return image;
  }

  TestFolder folder_;
  int panel_ = 0;
};

// Scheduling clears the old frame and returns 0, and CameraRunning reads 1 while the function is
// held. Once released, the frame reads 1, the id is cleared, and the pool no longer knows the id.
TEST_F(CameraThread, RunsFromItsSchedulingUntilItsFunctionHasReturnedAndReportsAFrame) {
  std::atomic_ref<int>(g_Camera.reserved).store(1);  // a frame of an earlier run
  EXPECT_EQ(CameraThreadHandler(&g_Camera), 0);
  const int id = g_Camera.threadId;
  EXPECT_NE(id, 0);
  EXPECT_EQ(Frame(), 0);
  EXPECT_EQ(CameraRunning(), 1);
  EXPECT_EQ(Frame(), 0);
  CameraReleaseThreadFunction();
  ASSERT_EQ(ui::WaitForThreadFunction(id), 0);
  EXPECT_EQ(Frame(), 1);
  EXPECT_EQ(CameraRunning(), 0);
  EXPECT_EQ(g_Camera.threadId, 0);
  int status = 0;
  EXPECT_EQ(ui::GetThreadFunctionStatus(id, &status), ui::kErrNoThreadFunction);  // released
}

// A second call while the thread runs requests a stop and takes one 50 ms pause, during which the
// hook ends the thread. It returns 1 and shows NoVideo.bmp, because snapshotTaken is 0.
TEST_F(CameraThread, ACallWhileItRunsStopsItAndShowsTheSnapshot) {
  SteppedClock clock(2026, 12, 17, 12, 0, 0);
  ASSERT_EQ(CameraThreadHandler(&g_Camera), 0);
  ReleaseOnPause(clock, 1);
  EXPECT_EQ(CameraThreadHandler(&g_Camera), 1);
  EXPECT_EQ(clock.pauses, (std::vector<uint32_t>{50}));
  EXPECT_EQ(g_Camera.stopRequest, 1);
  EXPECT_EQ(CameraRunning(), 0);
  EXPECT_EQ(Picture(), folder_.Program() + "/NoVideo.bmp");
}

// snapshotTaken 1 selects DUTsnapshot.BMP. The hook ends the thread on the third 50 ms pause, so
// exactly three pauses are recorded.
TEST_F(CameraThread, StopCameraPollsEveryFiftyMillisecondsUntilTheThreadHasEnded) {
  SteppedClock clock(2026, 12, 17, 12, 0, 0);
  g_Camera.snapshotTaken = 1;
  WriteFile(folder_.Program() + "/DUTsnapshot.BMP", "BM");
  ASSERT_EQ(CameraThreadHandler(&g_Camera), 0);
  ReleaseOnPause(clock, 3);
  EXPECT_EQ(StopCamera(), 1);
  EXPECT_EQ(clock.pauses, (std::vector<uint32_t>{50, 50, 50}));
  EXPECT_EQ(Picture(), folder_.Program() + "/DUTsnapshot.BMP");
  EXPECT_EQ(g_Camera.threadId, 0);
}

// With no thread running it returns at once. With a held thread that is never released, it pauses
// 200 times at 50 ms, ten seconds on the stepped clock, and returns with the camera still running.
TEST_F(CameraThread, WaitForCameraToStopGivesUpAfterTwoHundredPlainWaits) {
  SteppedClock clock(2026, 12, 17, 12, 0, 0);
  WaitForCameraToStop();
  EXPECT_TRUE(clock.pauses.empty());
  ASSERT_EQ(CameraThreadHandler(&g_Camera), 0);
  WaitForCameraToStop();
  EXPECT_EQ(clock.pauses, std::vector<uint32_t>(200, 50));
  EXPECT_EQ(CameraRunning(), 1);
}

// ---- the snapshot pictures ----------------------------------------------------------------

TEST_F(CameraThread, SnapshotNamesLieInTheProgramsFolderAndCountOnceTheFileExists) {
  // Each case starts with its file absent. The value 1 selects DUTsnapshot.BMP, and 0 and 2 both
  // select NoVideo.bmp. The path is filled either way, but the return is 1 only once the file
  // exists.
  fs::remove(folder_.Program() + "/NoVideo.bmp");
  char path[512];
  const struct {
    int taken;
    const char *name;
  } cases[] = {{1, "DUTsnapshot.BMP"}, {0, "NoVideo.bmp"}, {2, "NoVideo.bmp"}};
  for (const auto &c : cases) {
    const std::string expected = folder_.Program() + "/" + c.name;
    fs::remove(expected);
    EXPECT_EQ(GetSnapShotFileName(path, c.taken), 0) << c.taken;
    EXPECT_EQ(path, expected);
    WriteFile(expected, "BM");
    EXPECT_EQ(GetSnapShotFileName(path, c.taken), 1) << c.taken;
    EXPECT_EQ(path, expected);
  }
}

// Each picture is shown with a return of 1. With the snapshot file removed, the call returns 0 and
// leaves the picture unchanged. With picture panel 0, it also returns 0.
TEST_F(CameraThread, DisplaySnapShotShowsTheFileTheSnapshotByteSelects) {
  WriteFile(folder_.Program() + "/DUTsnapshot.BMP", "BM");
  for (const char taken : {1, 0}) {
    g_Camera.snapshotTaken = taken;
    EXPECT_EQ(DisplaySnapShot(), 1) << int(taken);
    EXPECT_EQ(Picture(), folder_.Program() + (taken ? "/DUTsnapshot.BMP" : "/NoVideo.bmp"));
  }
  fs::remove(folder_.Program() + "/DUTsnapshot.BMP");
  g_Camera.snapshotTaken = 1;
  EXPECT_EQ(DisplaySnapShot(), 0);
  EXPECT_EQ(Picture(), folder_.Program() + "/NoVideo.bmp");  // as it was
  g_Camera.snapshotTaken = 0;
  g_Camera.picturePanel = 0;
  EXPECT_EQ(DisplaySnapShot(), 0);
}

}  // namespace

namespace {

// The build's "NoVideo.bmp": a grey picture with light words on it.
TEST(NoVideoPicture, IsAGreyBitmapWithWordsOnIt) {
  // The build's picture must be 320 by 240 with a 0x808080 corner. Pixels whose lowest colour byte
  // is above 0xC0, lighter than the grey, are counted as text strokes, and more than 500 are
  // required.
  int bitmap = 0, width = 0, height = 0;
  ASSERT_EQ(ui::GetBitmapFromFile(TESSARY_NOVIDEO_PICTURE, &bitmap), 0);
  ASSERT_EQ(ui::GetBitmapInfo(bitmap, &width, &height), 0);
  EXPECT_EQ(width, 320);
  EXPECT_EQ(height, 240);
  int corner = 0, lighter = 0;
  ui::GetBitmapPixel(bitmap, 0, 0, &corner);
  EXPECT_EQ(corner, 0x808080);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      int rgb = 0;
      ui::GetBitmapPixel(bitmap, x, y, &rgb);
      if ((rgb & 0xFF) > 0xC0) ++lighter;
    }
  EXPECT_GT(lighter, 500);  // the text's strokes
  ui::DiscardBitmap(bitmap);
}

}  // namespace
