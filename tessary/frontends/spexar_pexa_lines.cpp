// The shutter, the two digital outputs (output 1 the shutter, output 2 the
// log filter), the shutter lock and the log-filter file.
#include <memory>
#include <string>

#include "platform/ui/ui.h"
#include "spectral_data_files.h"
#include "spexar_pexa.h"
#include "spexar_pexa_panels.h"
#include "spexarinterface.h"
#include "tessary_common.h"
#include "tessary_userinterface.h"

// The value the next ShutterLock press passes to KvDACQFlagLockShutterOpen. Each press on a real
// online unit flips it, so presses alternate 1, 0, 1, starting from 1.
int g_ShutterLockNext = 1;

namespace {

constexpr unsigned kLogFilterSettleMs = 5;
// NorvikLogFilterGetData accepts a mean transmittance from 0 up to this value inclusive, so a mean
// of 100.5 or -0.1 is rejected.
constexpr float kMostMeanTransmittance = 100.0f;
// Start folders shorter than this are not taken.
constexpr size_t kShortestFolder = 5;

bool Committed(int event) { return event == ui::event::Commit; }

// Any nonzero simulation flag counts as simulated here, whereas Shutter and NorvikLogFilter test
// for exactly 1.
bool RealUnitOnLine() { return g_SensorSettings.onLine != 0 && g_SimulateSpectrometer == 0; }

// Clears the file name, full path and header boxes together. With the full-path box empty,
// NorvikLogFilterGetData returns 0 until a file is chosen again.
void EmptyLogFilterBoxes() {
    ui::ResetTextBox(CaliPage(), NorvikSETCALI_LOGFILE, "");
    ui::ResetTextBox(SettingsPanel(), NorvikSETPN_LOGFILEFULLPATH, "");
    ui::ResetTextBox(CaliPage(), NorvikSETCALI_LOGFILEHEADER, "");
}

}  // namespace

// With the simulation flag at exactly 1 the hardware is skipped and the result is 1. logFilterIn
// is recorded whatever the line write returns.
int NorvikLogFilter(int in) {
    const int result = g_SimulateSpectrometer == 1 ? 1 : KvDACQSetDigitalLine2(in);
    CurrentScan().logFilterIn = in;
    DelayMilliSeconds(kLogFilterSettleMs);
    return result;
}

// Returns 0 when no file is named, -2 when the file does not read, -3 when its mean is out of
// range, and 1 when loaded. The two checkbox values reach the scan record in every case. Example:
// three points 20, 40, 60 sum to 120, giving a mean of 40 and a result of 1.
int NorvikLogFilterGetData(void) {
    ScanRecord& r = CurrentScan();
    ui::GetCtrlVal(CaliPage(), NorvikSETCALI_LOGFILTERINUSE, &r.logFilterInUse);
    ui::GetCtrlVal(CaliPage(), NorvikSETCALI_LOGFILTERINALWAYS, &r.logFilterAlways);
    int lines = 0;
    ui::GetNumTextBoxLines(SettingsPanel(), NorvikSETPN_LOGFILEFULLPATH, &lines);
    if (lines < 1) return 0;
    const std::string path = TextBoxFirstLine(SettingsPanel(), NorvikSETPN_LOGFILEFULLPATH);
    if (ReadSpectralFileIn(path.c_str(), &r.logFilterSpectrum, &r.logFilterInfo, 0) != 1) {
        EmptyLogFilterBoxes();
        return -2;
    }
    const int count = static_cast<int>(r.logFilterSpectrum.pointCount);
    double sum = 0.0;
    // The sum stops at the smaller of pointCount and KV_MAX_POINTS values.
    for (int i = 0; i < count && i < KV_MAX_POINTS; ++i) sum += r.logFilterSpectrum.value[i];
    // A file of no points has no mean: it is out of range, not NaN.
    const bool empty = count < 1;
    r.logFilterMeanTransmittance = empty ? 0.0f : static_cast<float>(sum / count);
    // A rejected file is dropped from all three boxes, so later calls return 0 instead of reading
    // it again.
    if (empty || r.logFilterMeanTransmittance < 0.0f || r.logFilterMeanTransmittance > kMostMeanTransmittance) {
        EmptyLogFilterBoxes();
        ui::MessagePopup("Log Filter Load Error",
                         "Log filter data is invalid.  Must be 0 to 100.0.  Log filter will not be available.");
        return -3;
    }
    return 1;
}

// The dialog starts at the first line of the full-path box, else the calibration path on the setup
// panel, else the project folder. A line under 5 characters moves on to the next choice, so "C:/a"
// falls through. The mean is not checked here; NorvikLogFilterGetData does that.
int NorvikLogFileSelect(int, int, int event, void*, int, int) {
    if (!Committed(event)) return 0;
    std::string folder = TextBoxFirstLine(SettingsPanel(), NorvikSETPN_LOGFILEFULLPATH);
    if (folder.size() < kShortestFolder)
        folder = TextBoxFirstLine(GetPanelHandle(TessaryPanel::Setup), SETUPPANEL_CALIBRATIONPATH);
    if (folder.size() < kShortestFolder) folder = __GetProjectDir_();
    ui::FileSelectOptions options;
    options.startFolder = folder;
    options.defaultName = "*.dat";
    options.patterns = "*.dat";
    options.title = "Select Log Filter File";
    options.allowNewFolders = true;
    std::string path;
    if (ui::FileSelectPopup(options, &path) == ui::kNoneSelected) return 0;
    char name[kMaxFileName] = {};
    FileNameFromFullPath(path.c_str(), name);
    // The file is read only to validate it and take its header; the spectrum is dropped on return.
    auto spectrum = std::make_unique<SpectralFile>();
    SpectralFileInfo info{};
    if (ReadSpectralFileIn(path.c_str(), spectrum.get(), &info, 0) != 1) {
        // Not entered: the boxes keep the file they held.
        ui::MessagePopup("Invalid Log File", "File selected is not a valid file.");
        return 0;
    }
    ui::ResetTextBox(CaliPage(), NorvikSETCALI_LOGFILE, name);
    ui::ResetTextBox(SettingsPanel(), NorvikSETPN_LOGFILEFULLPATH, path.c_str());
    ui::ResetTextBox(CaliPage(), NorvikSETCALI_LOGFILEHEADER, spectrum->header);
    return 0;
}

int LogFileClear(int, int, int event, void*, int, int) {
    if (Committed(event)) EmptyLogFilterBoxes();
    return 0;
}

int LogFilterInUse(int, int, int event, void*, int, int) {
    if (Committed(event)) NorvikRefreshGUI();
    return 0;
}

int LogFilterCallback(int panel, int control, int event, void*, int, int) {
    int value = 0;
    if (Committed(event)) ui::GetCtrlVal(panel, control, &value);
    return 0;
}

// The command is skipped only in simulation, with the flag at exactly 1. A result other than 1
// raises a popup but leaves the control as the user set it.
int Shutter(int panel, int control, int event, void*, int, int) {
    if (!Committed(event) || g_SimulateSpectrometer == 1) return 0;
    int value = 0;
    ui::GetCtrlVal(panel, control, &value);
    if (KvDACQShutter(value) != 1) ui::MessagePopup("Shutter Error", "Shutter command error");
    return 0;
}

int ShutterDigPort1(int panel, int control, int event, void*, int, int) {
    if (!Committed(event)) return 0;
    int value = 0;
    ui::GetCtrlVal(panel, control, &value);
    KvDACQSetDigitalLine1(value);
    return 0;
}

int ShutterDigPort2(int panel, int control, int event, void*, int, int) {
    if (!Committed(event)) return 0;
    int value = 0;
    ui::GetCtrlVal(panel, control, &value);
    KvDACQSetDigitalLine2(value);
    NorvikRefreshGUI();
    CheckWLtoggleInSetup();
    return 0;
}

int ShutterOpenButton(int, int, int event, void*, int, int) {
    if (Committed(event) && RealUnitOnLine()) KvDACQShutter(1);
    return 0;
}

int ShutterCloseButton(int, int, int event, void*, int, int) {
    if (Committed(event) && RealUnitOnLine()) KvDACQShutter(0);
    return 0;
}

// Unless the event is a commit on a real online unit, nothing happens and g_ShutterLockNext keeps
// its value.
int ShutterLock(int, int, int event, void*, int, int) {
    if (!Committed(event) || !RealUnitOnLine()) return 0;
    KvDACQFlagLockShutterOpen(g_ShutterLockNext);
    g_ShutterLockNext = g_ShutterLockNext ? 0 : 1;
    return 0;
}

// Shows whatever KvDACQFlagLockShutterOpen(0) returns. g_ShutterLockNext is not changed, so the
// next ShutterLock press still passes its stored value.
int ShutterLockOpenFlag(int panel, int control, int event, void*, int, int) {
    if (Committed(event)) ui::SetCtrlVal(panel, control, KvDACQFlagLockShutterOpen(0));
    return 0;
}
