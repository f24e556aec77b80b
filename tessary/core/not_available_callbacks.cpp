// The callbacks that the program's panel files name and whose modules have
// not joined the program yet, each bound to the "Not Available" stand-in. A
// module that joins replaces its lines here with its own callbacks.
#include "detrix_detector_interface.h"
#include "kvstraylight.h"
#include "not_available.h"
#include "spexarinterface.h"
#include "tessary_userinterface.h"
#include "workspace.h"

// ---- Spectroradiometer panels ----
int MeasurementCondition(int, int, int event, void*, int, int) {
    // Every control callback here ignores all arguments but the event; NotAvailableControl shows
    // the popup only for a commit and returns 0, so value changes, focus moves and other events
    // pass without a message.
    return NotAvailableControl(event, "Changing the measurement condition");
}
// The text begins the popup sentence, so each phrase has a leading capital and no full stop, e.g.
// "Applying the wavelength calibration is not part of this build yet."
int ApplyWLcal(int, int, int event, void*, int, int) {
    return NotAvailableControl(event, "Applying the wavelength calibration");
}
int SpexarReadWLStored(int, int, int event, void*, int, int) {
    return NotAvailableControl(event, "Reading the stored wavelength calibration");
}
// Nothing is written to the instrument; this button only shows the message.
int SpexarWriteWLtoFLASH(int, int, int event, void*, int, int) {
    return NotAvailableControl(event, "Writing the wavelength calibration to FLASH");
}
int NorvikCalFileSelect(int, int, int event, void*, int, int) {
    return NotAvailableControl(event, "Selecting a calibration file");
}
// Its own text, "upper-range", keeps this second file button's message apart from the one above.
int NorvikCalFileSelect2(int, int, int event, void*, int, int) {
    return NotAvailableControl(event, "Selecting an upper-range calibration file");
}
int CalibrationFileClear(int, int, int event, void*, int, int) {
    // The clear buttons leave any file selection untouched.
    return NotAvailableControl(event, "Clearing the calibration file");
}
int NorvikStrayLightFileSelect(int, int, int event, void*, int, int) {
    return NotAvailableControl(event, "Selecting a stray light file");
}
int StrayLightFileClear(int, int, int event, void*, int, int) {
    // Clicking it changes no setting and no file.
    return NotAvailableControl(event, "Clearing the stray light file");
}
int ToggleWL(int, int, int event, void*, int, int) {
    return NotAvailableControl(event, "Changing the wavelength toggle");
}
// The scan button starts no scan; the commit only brings up the popup.
int NorvikDefectivePixelScan(int, int, int event, void*, int, int) {
    return NotAvailableControl(event, "The defective pixel scan");
}
int NorvikDefPixelReset(int, int, int event, void*, int, int) {
    return NotAvailableControl(event, "Resetting the defective pixels");
}
// This done button shows the popup and does not close or hide its panel, so the operator still has
// to leave it another way.
int NorvikDefPixelDone(int, int, int event, void*, int, int) {
    return NotAvailableControl(event, "Closing the defective pixel panel");
}
// It sits on one line but behaves like the others: a commit gives the popup, and the call returns
// 0.
int ExcelAddSheet(int, int, int event, void*, int, int) { return NotAvailableControl(event, "Adding an Excel sheet"); }
int ExcelSendDataOut(int, int, int event, void*, int, int) {
    return NotAvailableControl(event, "Sending the collection to Excel");
}
// Like the done button above, it closes nothing.
int MeasureCollDone(int, int, int event, void*, int, int) {
    return NotAvailableControl(event, "Closing the measurement collection");
}

// ---- panel callbacks: nothing to do until their modules join ----
int NorvikPanel(int, int, void*, int, int) { return 0; }

// ---- Main menus ----
void MenuNightTimeColorMeasurement(int, int, void*, int) { NotAvailableMenu("The night time color measurement"); }

// ---- Spectroradiometer menu bar ----
void NorvikSaveSpectralScan(int, int, void*, int) { NotAvailableMenu("Saving a spectral scan"); }
// Menu callbacks use the menu signature and return nothing; NotAvailableMenu is called on every
// invocation, since a menu choice carries no event code to filter.
void NorvikSaveSpectralScanExtended(int, int, void*, int) { NotAvailableMenu("Saving a spectral scan with analysis"); }
void SaveFileFeathra2XFormat(int, int, void*, int) { NotAvailableMenu("Saving in the Feathra2.x format"); }
void CalAmplitudePerform(int, int, void*, int) { NotAvailableMenu("The amplitude calibration"); }
void BackgroundLearnCallback(int, int, void*, int) { NotAvailableMenu("Learning the background"); }
// The shutter-closed and shutter-open items share one text, so the message does not tell the
// operator which of the two was chosen.
void BackgroundScanShutterClosedUpdate(int, int, void*, int) { NotAvailableMenu("The background scan update"); }
void BackgroundScanShutterOpenUpdate(int, int, void*, int) { NotAvailableMenu("The background scan update"); }
void NorvikCalibrateTransmittance(int, int, void*, int) { NotAvailableMenu("The transmittance calibration"); }
// Choosing it changes no calibration state.
void WavelengthCal(int, int, void*, int) { NotAvailableMenu("The wavelength calibration"); }
void MeasurementCollectionSetup(int, int, void*, int) { NotAvailableMenu("The measurement collection"); }
void Spexar_DREShowPanel(int, int, void*, int) { NotAvailableMenu("Dynamic range scanning"); }

// ---- Workspace window ----
void BlackbodyFile(int, int, void*, int) { NotAvailableMenu("A new blackbody file"); }
// Neither new-file item creates a workspace file.
void NewFile(int, int, void*, int) { NotAvailableMenu("A new flat file"); }
void LoadCIEIlluminant(int, int, void*, int) { NotAvailableMenu("Loading a CIE table"); }
void LoadNvisClass(int, int, void*, int) { NotAvailableMenu("Loading an NVIS class curve"); }
void Workspace_PrintReport(int, int, void*, int) { NotAvailableMenu("The workspace report"); }
void WorkspacePrintAnalysis(int, int, void*, int) { NotAvailableMenu("Printing the analysis"); }
// The two print-spectral items show identical messages.
void WorkspacePrintSpectral(int, int, void*, int) { NotAvailableMenu("Printing the spectral data"); }
void WorkspacePrintSpectral2(int, int, void*, int) { NotAvailableMenu("Printing the spectral data"); }
void WorkspaceShowCIE(int, int, void*, int) { NotAvailableMenu("The workspace's CIE diagram"); }
void HeaderInfo(int, int, void*, int) { NotAvailableMenu("The header information"); }
// No analysis is run on any workspace file.
void NVISanalysis(int, int, void*, int) { NotAvailableMenu("The NVIS analysis of a workspace file"); }
void PropertiesMnu(int, int, void*, int) { NotAvailableMenu("The file properties"); }
void AppendFiles(int, int, void*, int) { NotAvailableMenu("Appending files"); }
void ExtendWLRange(int, int, void*, int) { NotAvailableMenu("Extending the wavelength range"); }
// No file is read or changed by the file-operation items in this run.
void InterpolateFunction(int, int, void*, int) { NotAvailableMenu("Interpolating a file"); }
void IntegrateFunction(int, int, void*, int) { NotAvailableMenu("Integrating a file"); }
void MultiFileOperations(int, int, void*, int) { NotAvailableMenu("Multi file operations"); }
// The filter items leave every spectrum as it is.
void BoxcarFunction(int, int, void*, int) { NotAvailableMenu("The boxcar filter"); }
void MedianFunction(int, int, void*, int) { NotAvailableMenu("The median filter"); }
void NoiseFilter(int, int, void*, int) { NotAvailableMenu("The noise filter"); }
void BandLimitedNoiseFilter(int, int, void*, int) { NotAvailableMenu("The band limited noise filter"); }
void OscillationFilterCmd(int, int, void*, int) { NotAvailableMenu("The oscillation filter"); }
void Workspace_ViewSNFilter(int, int, void*, int) { NotAvailableMenu("The spectral noise filter"); }
// Both threshold items show their own text and set no limit.
void ThresholdLowerLimit(int, int, void*, int) { NotAvailableMenu("The lower threshold"); }
void ThresholdUpperLimit(int, int, void*, int) { NotAvailableMenu("The upper threshold"); }
void TwoFile(int, int, void*, int) { NotAvailableMenu("Two file operations"); }
void WorkspaceStrayLight(int, int, void*, int) { NotAvailableMenu("The workspace's stray light correction"); }
// None of the sending items opens a connection or writes data; each only shows its message.
void Workspace_SendDataToExcel(int, int, void*, int) { NotAvailableMenu("Sending workspace data to Excel"); }
void Workspace_ExcelPrintPlot(int, int, void*, int) { NotAvailableMenu("Sending the workspace plot to Excel"); }
void Workspace_ExcelPrintAnalysis(int, int, void*, int) { NotAvailableMenu("Sending the analysis to Excel"); }
void Workspace_ExcelPrintAllAnalyses(int, int, void*, int) { NotAvailableMenu("Sending all analyses to Excel"); }
// MathPerform and ApplySpectralBand are control callbacks inside the workspace section, so unlike
// the menu lines around them they show the popup only on a commit.
int MathPerform(int, int, int event, void*, int, int) { return NotAvailableControl(event, "The constant operation"); }
int ApplySpectralBand(int, int, int event, void*, int, int) {
    return NotAvailableControl(event, "Applying the spectral band limit");
}

// ---- Stray-light tool: the matrix steps and the line interpolation ----
void GenerateCMatrix(int, int, void*, int) { NotAvailableMenu("The C matrix generation"); }
void MatrixSmooth(int, int, void*, int) { NotAvailableMenu("Smoothing a D matrix"); }
void MatrixFillInBlankCols(int, int, void*, int) { NotAvailableMenu("Filling in blank D-matrix columns"); }
void SmoothAverageAdjacentCols(int, int, void*, int) { NotAvailableMenu("Averaging adjacent D-matrix columns"); }
void MatrixView(int, int, void*, int) { NotAvailableMenu("The matrix view"); }
// The conversion items neither read nor write a matrix file.
void ConvertFileBinaryToCSV(int, int, void*, int) { NotAvailableMenu("Converting a binary C matrix to text"); }
void ConvertFileCSVToBinary(int, int, void*, int) { NotAvailableMenu("Converting a text C matrix to binary"); }
// Its name keeps "Tovalen" as the callback is named in the panel file.
void ConvertTovalenMatrixToBinary(int, int, void*, int) {
    NotAvailableMenu("Converting a Tovalen C matrix to binary");
}
// The menu item and the three interpolation buttons after it all use the same phrase style; the
// buttons answer only a commit.
void StrayLight_ViewInterpolate(int, int, void*, int) { NotAvailableMenu("The line interpolation"); }
int StrayLight_InterpolationPerform(int, int, int event, void*, int, int) {
    return NotAvailableControl(event, "The line interpolation");
}
int StrayLight_InterpolationResetDefaults(int, int, int event, void*, int, int) {
    return NotAvailableControl(event, "Resetting the interpolation defaults");
}
// The close button returns 0 after the popup and leaves the interpolation panel open.
int StrayLight_CloseInterpolation(int, int, int event, void*, int, int) {
    return NotAvailableControl(event, "Closing the interpolation panel");
}
