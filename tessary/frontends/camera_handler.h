#pragma once
// The camera accessory in front of the unit under test: its settings record,
// its serial line (shutter mode, target LED, aperture), the settings file
// "CameraSetting.txt" in the working folder, the snapshot pictures in the
// program's folder and the camera thread on the run-time's default thread pool.
//
// Everything here belongs to the user-interface thread. The one exception is
// the record's frame word (`reserved`), which the camera thread sets: it is
// read and written as an atomic (std::atomic_ref), so the record keeps its
// layout.
#include <cstddef>

struct CameraSettings {
  int panelShown;      // 1 while the spectroradiometer's camera sub-panel is shown
  int reserved;        // the frame word: 1 once the camera thread has reported a frame
  int stopRequest;     // set by StopCamera; nothing reads it
  int picturePanel;    // panel and control of the picture that shows the snapshot
  int pictureControl;
  int Port;            // COM port number of the accessory, 0 none
  int LEDDelay;        // ms after a shutter-mode command
  int LEDIntensity;    // 0..4095 on the panels' slider scale
  int Aperture;        // the step "apr" sends
  int ExpTime;         // ms, 0..750 on the panels' slider scale
  int Rotate;          // picture rotation switch of the panels
  int AutoPort;        // automatic port search switch
  char snapshotTaken;  // 1: "DUTsnapshot.BMP" is shown, else "NoVideo.bmp"
  int threadId;        // the camera thread's pool function id, 0 when none
};
// The camera views address the first two words as the open flag and the frame flag.
static_assert(offsetof(CameraSettings, panelShown) == 0 && offsetof(CameraSettings, reserved) == 4);
static_assert(offsetof(CameraSettings, AutoPort) == 44 && offsetof(CameraSettings, snapshotTaken) == 48 &&
              offsetof(CameraSettings, threadId) == 52 && sizeof(CameraSettings) == 56);

// Starts at the defaults SetCameraDefaults writes.
extern CameraSettings g_Camera;
// The last snapshot, in the program's folder.
extern const char g_SnapshotFileName[];  // "DUTsnapshot.BMP"

// The defaults of panelShown, picturePanel, pictureControl, Port, LEDDelay,
// LEDIntensity, Aperture, ExpTime, Rotate and AutoPort (the other fields stay);
// returns cam.
CameraSettings *SetCameraDefaults(CameraSettings *cam);
// Defaults, then "CameraSetting.txt": 1 read (AutoPort then 0), 0 no file.
int LoadCameraSettings(CameraSettings *cam);
// Writes "CameraSetting.txt" beside the old one and renames it over it: 1, or
// 0 with the old file kept when it cannot be written.
int SaveCameraSettings(const CameraSettings *cam);

// Opens the accessory's port when none is open: the port open, or 0. A port
// number of 0 or below closes the open port instead.
int OpenCamerConnection(int port);
// Flushes the input queue and closes the open port.
void CloseCameraConnection(void);

// Each command opens the record's port when needed and flushes its input queue
// first. Shutter and LED: the bytes written (a negative error when the line
// went away), 0 without a port.
int CameraSetCameraShutterMode(CameraSettings *cam, int mode);
int CameraSetLEDIntensity(CameraSettings *cam);
// "apr" and the three reads of its reply, which is not examined.
void CameraSetAperture(CameraSettings *cam);
// With a port open: the LED level and the last shutter mode again, without the pause.
void CameraCleanup(CameraSettings *cam);

// 1 from the camera thread's scheduling until its function has returned.
int CameraRunning(void);
// Starts the camera thread (0), or stops it when it runs (1).
int CameraThreadHandler(CameraSettings *cam);
// Stop request, a poll every 50 ms until the camera thread has ended, then the
// snapshot shown: DisplaySnapShot's result.
int StopCamera(void);
// At most 200 waits of 50 ms for the camera thread to end.
void WaitForCameraToStop(void);
// Before a port change: stops the camera when it runs (StopCamera's result),
// else closes the port (0), so that the next command opens the record's port.
int CameraChangePort(void);
// Clears AutoPort: there is no port search.
void HandleAutoPort(CameraSettings *cam);

// path (512 characters) := the program's folder and "DUTsnapshot.BMP" for
// taken 1, "NoVideo.bmp" otherwise; 1 when the path was built and the file
// exists, else 0.
int GetSnapShotFileName(char *path, int taken);
// The picture snapshotTaken selects, in g_Camera's picture control: 1, or 0
// (nothing shown) without the file or without a picture panel.
int DisplaySnapShot(void);

// Slider conversions in single precision, cut to an integer: percent / 100 x
// maximum, and value / maximum x 100 (0 for a maximum of 0).
int GetValueFromSlider(int percent, double maximum);
int SetValueFromSlider(int value, int maximum);

// The camera thread's function: reports the frame (the frame word set to 1)
// and returns 0.
int ThreadFunctionCamera(void *cam);
