// The camera accessory's handler: the serial line, the settings file, the
// snapshot pictures and the camera thread.
#include <atomic>
#include <cmath>
#include <climits>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <sys/stat.h>

#include "camera_handler_internal.h"
#include "platform/serial/rs232.h"
#include "platform/ui/thread_pool.h"
#include "platform/ui/ui.h"
#include "settings_lines.h"
#include "tessary_common.h"

namespace {

// Initialiser in field order; g_Camera starts as a copy of all of it, while SetCameraDefaults
// copies only the settings fields.
constexpr CameraSettings kCameraDefaults = {
    0, 0, 0, 0, 0,  // panelShown, reserved, stopRequest, picturePanel, pictureControl
    0,              // Port
    100,            // LEDDelay
    100,            // LEDIntensity
    0,              // Aperture
    50,             // ExpTime
    0,              // Rotate
    1,              // AutoPort
    0,              // snapshotTaken
    0,              // threadId
};

constexpr char kNoVideoFileName[] = "NoVideo.bmp";
// Timeout only for the aperture reply's reads; CameraSetAperture puts kPortSeconds back
// afterwards.
constexpr double kApertureReplySeconds = 500.0;
constexpr double kPortSeconds = 45.0;
constexpr int kReplyBytes = 1024;
constexpr unsigned kStopPollMs = 50;
// kWaitPolls × kStopPollMs: WaitForCameraToStop gives up after 200 × 50 ms = 10 s.
constexpr int kWaitPolls = 200;

// The line: 9600 baud, no parity, 8 data bits, 1 stop bit, 4096 and 2048 bytes
// of queue.
constexpr long kBaud = 9600;
constexpr int kInputQueue = 4096;
constexpr int kOutputQueue = 2048;

// The open port, 0 when none; while it is above 0, OpenCamerConnection returns it whatever port is
// asked for.
int g_CameraPort = 0;
int g_ShutterMode = 0;
const CameraTransport *g_Transport = nullptr;
// The record whose thread runs: the one CameraThreadHandler was last given.
CameraSettings *g_ThreadRecord = &g_Camera;

// Every serial call goes through here: the test transport when one is set, else the RS-232 table.
const CameraTransport &line() { return g_Transport ? *g_Transport : Rs232CameraTransport(); }

struct Hold {
  std::mutex lock;
  std::condition_variable released;
  bool held = false;
};

// A function-local static, created on first use by the thread or by the test hooks.
Hold &threadHold() {
  static Hold hold;
  return hold;
}

// Opens the record's port when needed and flushes its input: the port, or 0.
int commandPort(const CameraSettings *cam) {
  const int port = OpenCamerConnection(cam->Port);
  // Stale input is dropped so that a later readTerm sees only the reply to this command.
  if (port > 0) line().flushIn(port);
  return port;
}

int send(int port, const std::string &command) {
  return line().write(port, command.data(), static_cast<int>(command.size()));
}

int sendLed(int port, const CameraSettings *cam) {
  const int written = send(port, CameraLedCommand(cam->LEDIntensity));
  if (cam->LEDIntensity == 0) line().flushOut(port);
  return written;
}

std::atomic_ref<int> frameWord(CameraSettings *cam) { return std::atomic_ref<int>(cam->reserved); }

// A single-precision result cut to an int; one that no int holds gives 0.
int truncated(float value) {
  // 2147483648 is 2^31 and exact in float, so these bounds keep every cast inside int's range; NaN
  // and infinities also give 0.
  if (!std::isfinite(value) || value >= 2147483648.0f || value < -2147483648.0f) return 0;
  return static_cast<int>(value);
}

}  // namespace

CameraSettings g_Camera = kCameraDefaults;
const char g_SnapshotFileName[] = "DUTsnapshot.BMP";

const CameraTransport &Rs232CameraTransport() {
  // Built once; the initialiser follows CameraTransport's member order: open, close, write,
  // readTerm, flushIn, flushOut, setTime.
  static const CameraTransport transport{rs232::OpenComConfig, rs232::CloseCom,  rs232::ComWrt,    rs232::ComRdTerm,
                                         rs232::FlushInQ,      rs232::FlushOutQ, rs232::SetComTime};
  return transport;
}

void SetCameraTransport(const CameraTransport *transport) { g_Transport = transport; }

int CameraOpenPort() { return g_CameraPort; }
int CameraLastShutterMode() { return g_ShutterMode; }

// reserved, stopRequest, snapshotTaken and threadId are untouched, so a running thread keeps its
// id and frame word.
CameraSettings *SetCameraDefaults(CameraSettings *cam) {
  cam->panelShown = kCameraDefaults.panelShown;
  cam->picturePanel = kCameraDefaults.picturePanel;
  cam->pictureControl = kCameraDefaults.pictureControl;
  cam->Port = kCameraDefaults.Port;
  cam->LEDDelay = kCameraDefaults.LEDDelay;
  cam->LEDIntensity = kCameraDefaults.LEDIntensity;
  cam->Aperture = kCameraDefaults.Aperture;
  cam->ExpTime = kCameraDefaults.ExpTime;
  cam->AutoPort = kCameraDefaults.AutoPort;
  cam->Rotate = kCameraDefaults.Rotate;
  return cam;
}

int LoadCameraSettings(CameraSettings *cam) {
  SetCameraDefaults(cam);
  std::FILE *file = std::fopen(kCameraSettingsFile, "rb");
  if (!file) return 0;
  std::string text;
  while (ReadSettingsLine(file, &text)) ApplyCameraSettingsLine(cam, text.c_str());
  std::fclose(file);
  // Reached only when the file opened, so without a file AutoPort keeps its default of 1.
  HandleAutoPort(cam);
  return 1;
}

int SaveCameraSettings(const CameraSettings *cam) {
  SettingsFileWriter writer(kCameraSettingsFile);
  if (!writer.file()) return 0;
  WriteCameraSettingsLines(writer.file(), cam);
  return writer.Commit() ? 1 : 0;
}

int OpenCamerConnection(int port) {
  if (port <= 0) {
    CloseCameraConnection();
    return 0;
  }
  // A different port takes effect only after CloseCameraConnection, which is what CameraChangePort
  // does.
  if (g_CameraPort > 0) return g_CameraPort;
  if (line().open(port, "", kBaud, 0, 8, 1, kInputQueue, kOutputQueue) < 0) {
    ui::MessagePopup("Error:", "Cannot Connect to Camera");
    return 0;
  }
  g_CameraPort = port;
  return port;
}

void CloseCameraConnection(void) {
  if (g_CameraPort > 0) {
    line().flushIn(g_CameraPort);
    line().close(g_CameraPort);
  }
  g_CameraPort = 0;
}

int CameraSetCameraShutterMode(CameraSettings *cam, int mode) {
  // Stored before the port check, so CameraCleanup repeats the mode asked for even when this send
  // never happened.
  g_ShutterMode = mode;
  const int port = commandPort(cam);
  if (port <= 0) return 0;
  const int written = send(port, CameraShutterCommand(mode));
  // A delay from a settings file below 0 waits nothing.
  if (cam->LEDDelay > 0) DelayMilliSecondsPlain(static_cast<unsigned>(cam->LEDDelay));
  return written;
}

int CameraSetLEDIntensity(CameraSettings *cam) {
  const int port = commandPort(cam);
  if (port <= 0) return 0;
  return sendLed(port, cam);
}

void CameraSetAperture(CameraSettings *cam) {
  const int port = commandPort(cam);
  if (port <= 0) return;
  send(port, CameraApertureCommand(cam->Aperture));
  // The echo, the "Ok" once the lens has arrived, and the line end after it.
  char reply[kReplyBytes];
  line().setTime(port, kApertureReplySeconds);
  // Reads up to '\n', then 'k', then '\n'; each read overwrites reply, and nothing checks what
  // came back.
  for (const int terminator : {'\n', 'k', '\n'}) line().readTerm(port, reply, kReplyBytes, terminator);
  line().setTime(port, kPortSeconds);
}

void CameraCleanup(CameraSettings *cam) {
  if (g_CameraPort <= 0) return;
  const int port = commandPort(cam);
  if (port <= 0) return;
  sendLed(port, cam);
  // Flushed between the two commands, so any reply to the LED command is dropped.
  line().flushIn(port);
  send(port, CameraShutterCommand(g_ShutterMode));
}

int CameraRunning(void) {
  // The record last given to CameraThreadHandler, not necessarily g_Camera.
  CameraSettings *cam = g_ThreadRecord;
  if (cam->threadId == 0) return 0;
  int status = 0;
  // Running only while the status query succeeds and reports not done; otherwise the id is
  // released and cleared.
  if (ui::GetThreadFunctionStatus(cam->threadId, &status) == 0 && status != ui::kThreadFunctionDone) return 1;
  ui::ReleaseThreadFunctionId(cam->threadId);
  cam->threadId = 0;
  return 0;
}

int CameraThreadHandler(CameraSettings *cam) {
  if (CameraRunning()) {
    StopCamera();
    return 1;
  }
  g_ThreadRecord = cam;
  // A frame of an earlier run never satisfies a new wait.
  frameWord(cam).store(0);
  // A failed scheduling leaves threadId 0, so CameraRunning does not query an id that was never
  // given.
  if (ui::ScheduleThreadFunction(ThreadFunctionCamera, cam, &cam->threadId) != 0) cam->threadId = 0;
  return 0;
}

int StopCamera(void) {
  // The loop ends when CameraRunning returns 0, which has released the id and set threadId to 0.
  g_ThreadRecord->stopRequest = 1;
  while (CameraRunning()) DelayMilliSecondsPlain(kStopPollMs);
  return DisplaySnapShot();
}

void WaitForCameraToStop(void) {
  // Stops waiting after 10 s without asking the thread to stop.
  for (int poll = 0; poll < kWaitPolls && CameraRunning(); ++poll) __DelayMilliSeconds(static_cast<int>(kStopPollMs));
}

int CameraChangePort(void) {
  if (CameraRunning()) return StopCamera();
  CloseCameraConnection();
  return 0;
}

void HandleAutoPort(CameraSettings *cam) { cam->AutoPort = 0; }

int GetSnapShotFileName(char *path, int taken) {
  char folder[kMaxPathName];
  path[0] = '\0';
  if (__GetProjectDir(folder) < 0) return 0;
  __MakePathname(folder, taken == 1 ? g_SnapshotFileName : kNoVideoFileName, path);
  struct stat st{};
  // A directory or a missing file gives 0 although path holds the full name.
  return stat(path, &st) == 0 && S_ISREG(st.st_mode) ? 1 : 0;
}

int DisplaySnapShot(void) {
  if (g_Camera.picturePanel == 0) return 0;
  char path[kMaxPathName];
  if (!GetSnapShotFileName(path, g_Camera.snapshotTaken)) return 0;
  ui::SetCtrlAttribute(g_Camera.picturePanel, g_Camera.pictureControl, ui::Attr::ImageFile, path);
  return 1;
}

int GetValueFromSlider(int percent, double maximum) {
  // E.g. percent 50 of maximum 750: 0.5 × 750 = 375; percent is not limited, so 150 gives 1125.
  const float fraction = static_cast<float>(percent) / 100.0f;
  return truncated(fraction * static_cast<float>(maximum));
}

int SetValueFromSlider(int value, int maximum) {
  if (maximum == 0) return 0;
  // E.g. value 1000 of maximum 4095: 1000 / 4095 ≈ 0.2442, × 100 = 24.42, cut to 24.
  const float fraction = static_cast<float>(value) / static_cast<float>(maximum);
  return truncated(fraction * 100.0f);
}

int ThreadFunctionCamera(void *cam) {
  Hold &hold = threadHold();
  {
    std::unique_lock<std::mutex> lock(hold.lock);
    // Waits only while a test holds the function; the predicate also covers a release that came
    // before the wait.
    hold.released.wait(lock, [&] { return !hold.held; });
  }
  // This build has no picture source: the one frame is the picture the
  // handler shows, reported at once.
  if (cam) frameWord(static_cast<CameraSettings *>(cam)).store(1);
  return 0;
}

void CameraHoldThreadFunction() {
  std::lock_guard<std::mutex> lock(threadHold().lock);
  // Set under the lock, so a thread entering its wait sees it.
  threadHold().held = true;
}

void CameraReleaseThreadFunction() {
  {
    std::lock_guard<std::mutex> lock(threadHold().lock);
    threadHold().held = false;
  }
  // Notified after the lock is dropped; each waiter rechecks held under the lock before going on.
  threadHold().released.notify_all();
}
