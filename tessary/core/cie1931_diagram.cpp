/*
 * Runs the CIE 1931 diagram panel. It loads, shows and hides the panel and remembers where it was,
 * draws a background picture, axis labels, points, text and lines on its canvas, and converts
 * between chromaticity coordinates and canvas pixels. The state lives in file-level statics: the
 * panel handle, the bitmap, the last sample, the last dominant-wavelength result and the blackbody
 * tables. Plotting a sample clears the canvas, stores the sample and runs the illuminant
 * selection, which computes the dominant wavelength and draws the sample, the white, a grey line
 * to the locus and the wavelength text. BlackbodyLocusInitialize must run before the blackbody
 * tables are drawn or read.
 */
#include "cie1931_diagram.h"

#include "analysis_settings.h"
#include "cie1931diagram.h"
#include "spectral_data_files.h"
#include "tessary_panels.h"

#include "kvmath/cct.h"
#include "kvmath/chromaticity.h"

#include "platform/ui/controls.h"
#include "platform/ui/ui.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr const char* kPanelFile = "CIE1931Diagram.uir";
constexpr const char* kLabelFont = "NIAppMetaFont";
constexpr int kBlack = 0x000000;
constexpr int kGrey = 0x808080;
constexpr int kLabelPenWidth = 5;
// The label of a point sits to its left from this x (or u') on, else to its right.
constexpr float kLabelSideLimit = 0.1f;

// Axis value labels: x 0.0 to 0.8 below the canvas, y 0.1 to 0.8 beside it.
constexpr int kXAxisLabels = 9;
constexpr int kYAxisLabels = 8;
// There are seventeen label controls: ids 0 to 8 are the x labels and ids 9 to 16 the y labels.
constexpr int kAxisLabels = kXAxisLabels + kYAxisLabels;
constexpr int kAxisLabelPoints = 10;
constexpr int kXAxisLabelShift = 8;  // pixels left of the value's column
constexpr int kYAxisLabelShift = 9;  // pixels above the value's row

// Zero means no diagram is loaded, and diagramLoaded tests for a value above zero.
int s_diagramPanel = 0;
int s_inputPanel = 0;
int s_background = 0;
int s_shown = 0;
// These stay -1 until a place is recorded, and CIEDiagramDisplayAgain does nothing while top or
// left is negative.
int s_top = -1, s_left = -1, s_height = -1, s_width = -1;
// The last point given to CIEDiagramPlotCIEPoint; each illuminant selection computes the dominant
// wavelength for it.
float s_sample[3] = {};
// An offset from kDomWLFirstItem; any value outside 0 to 6 is used as 0.
int s_defaultCode = 0;
// Filled by DominantWavelengthCalculate and copied out whole by DominantWavelengthGetResults.
DominantWavelengthResult s_result{};

// The labels belong to the panel they were made on; a panel loaded again gets its own.
struct AxisLabels {
    int panel = 0;
    std::array<int, kAxisLabels> ids{};
};
AxisLabels s_axis;

// Holds one temperature grid with three coordinate pairs for it; kind 0, 1 and 2 in the getter
// select x/y, u/v and u'/v'.
struct BlackbodyTables {
    float kelvin[kBlackbodyTemperatures];
    float x[kBlackbodyTemperatures], y[kBlackbodyTemperatures];
    float u[kBlackbodyTemperatures], v[kBlackbodyTemperatures];
    float uPrime[kBlackbodyTemperatures], vPrime[kBlackbodyTemperatures];
};
BlackbodyTables s_blackbody{};
BlackbodyTempCalc s_blackbodyCalc{};

// Read once, on first use, by spectralLocus.
struct SpectralLocus {
    bool read = false;
    float x[CIE1931_CHART_POINTS];
    float y[CIE1931_CHART_POINTS];
    // CIE1931DiagramAddBorder takes range.start as the wavelength of point 0.
    typ_wlinfo range;
};
SpectralLocus s_locus{};

// White points of the selector, items 11 to 16 (z stored as 0).
struct WhitePoint {
    int item;
    float x, y;
};
constexpr WhitePoint kWhitePoints[] = {
    {11, 0.0f, 0.0f},       // No Illuminant: refused by the calculation
    {12, 0.4476f, 0.4074f}, // A
    {13, 0.3484f, 0.3516f}, // B
    {14, 0.3101f, 0.3161f}, // C
    {15, 0.3127f, 0.3290f}, // D65
    {16, 0.3333f, 0.3333f}, // E
};

bool diagramLoaded() { return s_diagramPanel > 0; }

// This is true only when both the width and the height were read.
bool canvasSize(int panel, int canvas, int* width, int* height) {
    return ui::GetCtrlAttribute(panel, canvas, ui::Attr::Width, width) >= 0 &&
           ui::GetCtrlAttribute(panel, canvas, ui::Attr::Height, height) >= 0;
}

// A coordinate on an axis of maximum `axisMax` to the pixel of a canvas dimension.
int toPixel(float c, double axisMax, int pixels) { return static_cast<int>(c / axisMax * pixels); }

// Rows grow downward, so the vertical coordinate is flipped. With an axis maximum of 0.8 and a 400
// by 400 canvas, (0.4, 0.2) goes to pixel (200, 400 - 100 = 300), and toPixel truncates the
// result. If the size cannot be read, the outputs are left as they were.
void toGraph(int panel, int canvas, double axisMax, float a, float b, int* px, int* py) {
    int width = 0, height = 0;
    if (!canvasSize(panel, canvas, &width, &height)) return;
    if (px) *px = toPixel(a, axisMax, width);
    if (py) *py = height - toPixel(b, axisMax, height);
}

// This always uses the size of the diagram canvas, even for u'v'. The guard against a size below 1
// keeps the division away from zero, and on failure the outputs are left untouched.
void fromGraph(double axisMax, int px, int py, float* a, float* b) {
    int width = 0, height = 0;
    if (!diagramLoaded() || !canvasSize(s_diagramPanel, CIEPANEL_CIE1931DIAGRAM, &width, &height) || width < 1 ||
        height < 1)
        return;
    if (a) *a = static_cast<float>(axisMax * px / width);
    if (b) *b = static_cast<float>(axisMax * (height - py) / height);
}

void setPen(int panel, int canvas, int width, int color) {
    ui::SetCtrlAttribute(panel, canvas, ui::Attr::PenWidth, width);
    ui::SetCtrlAttribute(panel, canvas, ui::Attr::PenColor, color);
    ui::SetCtrlAttribute(panel, canvas, ui::Attr::PenFillColor, ui::kTransparent);
}

// A point is skipped on panel 0 or when a coordinate is above kDiagramPlotLimit. The pen width is
// restored after the dot, but not after the label.
void plotPoint(int panel, int canvas, double axisMax, float a, float b, int size, const char* label) {
    if (panel == 0 || a > kDiagramPlotLimit || b > kDiagramPlotLimit) return;
    int px = 0, py = 0;
    toGraph(panel, canvas, axisMax, a, b, &px, &py);
    int previousWidth = 1;
    ui::GetCtrlAttribute(panel, canvas, ui::Attr::PenWidth, &previousWidth);
    setPen(panel, canvas, size, kBlack);
    ui::CanvasDrawPoint(panel, canvas, px, py);
    ui::SetCtrlAttribute(panel, canvas, ui::Attr::PenWidth, previousWidth);
    if (!label || !*label) return;
    setPen(panel, canvas, kLabelPenWidth, kBlack);
    // Labels of points to the right end at the point, so they stay on the chart.
    const int align = a > kLabelSideLimit ? ui::kAlignCentreRight : ui::kAlignBottomLeft;
    ui::CanvasDrawText(panel, canvas, label, kLabelFont, 0, px, py, align);
}

const SpectralLocus& spectralLocus() {
    if (!s_locus.read) {
        GetCIEUCSChartData(0, s_locus.x, s_locus.y, &s_locus.range);
        s_locus.read = true;
    }
    return s_locus;
}

// Nothing is recorded unless top and left are read; a size that fails to read is stored as 0,
// which CIEDiagramDisplayAgain skips.
void recordPanelPlace(int panel) {
    int top = 0, left = 0, height = 0, width = 0;
    if (ui::GetPanelAttribute(panel, ui::Attr::Top, &top) < 0 || ui::GetPanelAttribute(panel, ui::Attr::Left, &left) < 0)
        return;
    ui::GetPanelAttribute(panel, ui::Attr::Height, &height);
    ui::GetPanelAttribute(panel, ui::Attr::Width, &width);
    s_top = top, s_left = left, s_height = height, s_width = width;
}

// ".." fills the click-position field until the next click.
void resetClickPosition() { ui::SetCtrlVal(s_diagramPanel, CIEPANEL_CIEXYMOUSECLICKPOS, ".."); }

void drawImmediately() {
    ui::SetCtrlAttribute(s_diagramPanel, CIEPANEL_CIE1931DIAGRAM, ui::Attr::DrawPolicy, ui::kDrawImmediate);
}

// The custom white of the dominant wavelength, from the analysis settings;
// false while their panel is not loaded.
bool analysisCustomWhite(float white[2]) {
    AnalysisSelection selection{};
    if (AnalysisSetup_GetPanelSettings(&selection) < 0) return false;
    white[0] = selection.customWhiteX;
    white[1] = selection.customWhiteY;
    return true;
}

// This saves the place of the diagram panel, not of the panel that was passed, and clearing
// s_shown turns CIEDiagramDisplayAgain off.
void hideDiagram(int panel) {
    if (diagramLoaded()) {
        int top = 0, left = 0;
        if (ui::GetPanelAttribute(s_diagramPanel, ui::Attr::Top, &top) >= 0 &&
            ui::GetPanelAttribute(s_diagramPanel, ui::Attr::Left, &left) >= 0)
            s_top = top, s_left = left;
    }
    ui::HidePanel(panel);
    s_shown = 0;
}

}  // namespace

// ---- panel life and display ----------------------------------------------------

void CIEDiagramShow(int parent, int top, int left) {
    // An already loaded panel is only shown again, and top and left are ignored.
    if (diagramLoaded()) {
        ui::DisplayPanel(s_diagramPanel);
        return;
    }
    // This is set before the load, so it stays 1 even when the load fails.
    s_shown = 1;
    const int panel = ui::LoadPanel(parent, kPanelFile, CIEPANEL);
    if (panel < 0) {
        s_diagramPanel = 0;
        ui::MessagePopup("Panel Load Error", "Error occurred attempting to load CIE Diagram panel??");
        return;
    }
    s_diagramPanel = panel;
    // The previous bitmap is discarded before loading, so a reload leaves no bitmap behind.
    if (s_background > 0) ui::DiscardBitmap(s_background);
    s_background = 0;
    // If the file fails to load, the handle stays 0 and CIEPlotClear draws no picture.
    if (ui::GetBitmapFromFile(kCIEBackgroundPicture, &s_background) < 0) s_background = 0;
    // Draws the picture and places the axis labels, the click position and the draw policy.
    CIEPlotClear();
    CIEDiagramPanelPosition(top, left);
}

void CIEDiagramPanelPosition(int, int) {
    // The panel opens where its file places it.
    ui::DisplayPanel(s_diagramPanel);
}

// This restores the recorded place and size only while the panel counts as shown.
void CIEDiagramDisplayAgain() {
    if (!s_shown || !diagramLoaded() || s_top < 0 || s_left < 0) return;
    ui::SetPanelAttribute(s_diagramPanel, ui::Attr::Top, s_top);
    ui::SetPanelAttribute(s_diagramPanel, ui::Attr::Left, s_left);
    if (s_height > 0) ui::SetPanelAttribute(s_diagramPanel, ui::Attr::Height, s_height);
    if (s_width > 0) ui::SetPanelAttribute(s_diagramPanel, ui::Attr::Width, s_width);
    ui::DisplayPanel(s_diagramPanel);
}

// Unlike hideDiagram, this records no place and leaves s_shown set.
void CIEDiagramHide() {
    if (diagramLoaded()) ui::HidePanel(s_diagramPanel);
}

void CIEDiagramClose() {
    if (diagramLoaded()) ui::DiscardPanel(s_diagramPanel);
    s_diagramPanel = 0;
    if (s_background > 0) ui::DiscardBitmap(s_background);
    s_background = 0;
    // Resetting the label record makes DrawCIEXYAxis create new label controls on the next loaded
    // panel.
    s_axis = AxisLabels{};
}

int GetCIEDiagramHandle() { return diagramLoaded() ? s_diagramPanel : 0; }

// The place is recorded whenever focus changes and when the panel closes.
int CIEPanel(int panel, int event, void*, int, int) {
    if (event == ui::event::GotFocus || event == ui::event::LostFocus || event == ui::event::Close)
        recordPanelPlace(panel);
    return 0;
}

int CIDDiagramCloseX(int panel, int, int event, void*, int, int) {
    if (event == ui::event::Commit) hideDiagram(panel);
    return 0;
}

int CIEDiagramDone(int panel, int, int event, void*, int, int) {
    if (event == ui::event::Commit) hideDiagram(panel);
    return 0;
}

void FileExit(int, int, void*, int) { CIEDiagramHide(); }

void FilePrint(int, int, void*, int) {
    if (!diagramLoaded()) return;
    const int result = ui::PrintPanel(s_diagramPanel, nullptr, 1);
    if (result < 0) ui::MessagePopup("Print Error", "Error occurred attempting to print?");
}

void ClearPlot(int, int, void*, int) { CIEPlotClear(); }

void SavePlotToFile(int, int, void*, int) {
    if (!diagramLoaded()) return;
    char path[SPECTRAL_FILE_PATH_CHARS] = "";
    if (SaveFileSelect("", "CIEdiagram.bmp", "*.bmp", "Save CIE Diagram", path) != 1) return;
    // The picture is of the diagram, without its close button.
    ui::SetCtrlAttribute(s_diagramPanel, CIEPANEL_CLOSEX, ui::Attr::Visible, 0);
    int bitmap = 0;
    const int got = ui::GetPanelDisplayBitmap(s_diagramPanel, &bitmap);
    // Visibility is restored before the capture result is checked, so the button comes back even
    // when the capture fails.
    ui::SetCtrlAttribute(s_diagramPanel, CIEPANEL_CLOSEX, ui::Attr::Visible, 1);
    if (got < 0) {
        ui::MessagePopup("Error Retrieving Plot", "Error occurred attempting to get plot?");
        return;
    }
    if (ui::SaveBitmapToFile(bitmap, path, ui::kBmp) < 0)
        ui::MessagePopup("Error Saving File", "Error occurred attempting to save file?");
    // The bitmap is discarded whether or not the save succeeded.
    ui::DiscardBitmap(bitmap);
}

// ---- plotting on the diagram ----------------------------------------------------

void CIEDiagramPlotCIEPoint(float x, float y, int size, const char* label) {
    // The clear runs first, so only the new point and its dominant-wavelength drawing remain.
    if (!diagramLoaded()) return;
    CIEPlotClear();
    s_sample[0] = x, s_sample[1] = y, s_sample[2] = 0.0f;
    CIEDiagramPlotPoint(s_diagramPanel, CIEPANEL_CIE1931DIAGRAM, x, y, size, label);
    const int code = s_defaultCode >= 0 && s_defaultCode <= 6 ? s_defaultCode : 0;
    DomWLIlluminantSelect(ui::GetPanelMenuBar(s_diagramPanel), kDomWLFirstItem + code, nullptr, s_diagramPanel);
}

void CIEDiagramSetDefaultDominantWL(int code) { s_defaultCode = code; }

// The canvas is redrawn in this order: clear, picture, axis labels, then the click field reset,
// with drawing made immediate at the end.
void CIEPlotClear() {
    if (!diagramLoaded()) return;
    const int canvas = CIEPANEL_CIE1931DIAGRAM;
    ui::CanvasClear(s_diagramPanel, canvas);
    int width = 0, height = 0;
    if (s_background > 0 && canvasSize(s_diagramPanel, canvas, &width, &height))
        ui::CanvasDrawBitmap(s_diagramPanel, canvas, s_background, ui::Rect{0, 0, height, width});
    DrawCIEXYAxis();
    resetClickPosition();
    drawImmediately();
}

// All items are unchecked first, so after a failed calculation no item is checked. The custom item
// gets a white only while the analysis panel is loaded; otherwise it passes null and the
// calculation returns -2. Nothing is drawn unless the result is 1.
void DomWLIlluminantSelect(int, int menuItem, void*, int) {
    if (!diagramLoaded()) return;
    const int bar = ui::GetPanelMenuBar(s_diagramPanel);
    for (int item = kDomWLFirstItem; item <= kDomWLCustomItem; ++item)
        ui::SetMenuBarAttribute(bar, item, ui::Attr::Checked, 0);
    float white[2] = {};
    const bool haveCustom = menuItem == kDomWLCustomItem && analysisCustomWhite(white);
    if (DominantWavelengthCalculate(menuItem, haveCustom ? white : nullptr, s_sample) != 1) return;
    ui::SetMenuBarAttribute(bar, menuItem, ui::Attr::Checked, 1);

    DominantWavelengthResult r{};
    DominantWavelengthGetResults(&r);
    const int panel = s_diagramPanel, canvas = CIEPANEL_CIE1931DIAGRAM;
    char text[64];
    std::snprintf(text, sizeof text, "%0.4f, %0.4f", r.sample[0], r.sample[1]);
    CIEDiagramPlotPoint(panel, canvas, r.sample[0], r.sample[1], 4, text);
    std::snprintf(text, sizeof text, "%0.4f, %0.4f", r.white[0], r.white[1]);
    CIEDiagramPlotPoint(panel, canvas, r.white[0], r.white[1], 4, text);

    int wx = 0, wy = 0, lx = 0, ly = 0;
    CIEToGraphCoordinates(panel, canvas, r.white[0], r.white[1], &wx, &wy);
    CIEToGraphCoordinates(panel, canvas, r.locus[0], r.locus[1], &lx, &ly);
    setPen(panel, canvas, 1, kGrey);
    ui::CanvasDrawLine(panel, canvas, wx, wy, lx, ly);

    std::snprintf(text, sizeof text, "Dominant WL %.1f", r.wavelength);
    // The wavelength text is placed at fixed diagram coordinates (0.6, 0.85), converted like any
    // point.
    CIEDiagramPutText(0.6f, 0.85f, text);
}

// On a left click or on focus, the click is converted to x,y, shown in the position field and
// written at that spot on the canvas.
int CIE1931Diagram(int, int, int event, void*, int eventData1, int eventData2) {
    if (event != ui::event::LeftClick && event != ui::event::GotFocus) return 0;
    if (!diagramLoaded()) return 0;
    float x = 0.0f, y = 0.0f;
    // Mouse events give the row first, then the column.
    GraphCoordinatesToCIE(eventData2, eventData1, &x, &y);
    char text[64];
    std::snprintf(text, sizeof text, "%.3f, %.3f", x, y);
    ui::SetCtrlVal(s_diagramPanel, CIEPANEL_CIEXYMOUSECLICKPOS, text);
    CIEDiagramPutText(x, y, text);
    return 0;
}

void BlackbodySelectTemperature(int, int, void*, int) {
    std::string answer;
    if (ui::PromptPopup("Blackbody Temperature", "Enter the Blackbody Temperature in Kelvin", &answer, 10) < 0) return;
    // A reply shorter than two characters is ignored, so a one-digit temperature is never used.
    if (answer.size() < 2) return;
    const float kelvin = std::strtof(answer.c_str(), nullptr);
    // A temperature whose colour cannot be computed has no point to draw.
    if (BlackbodySetTempForCalc(kelvin) != 1) return;
    // The point is drawn unlabelled at size 5, and plotPoint skips it when no diagram is loaded.
    CIEDiagramPlotPoint(s_diagramPanel, CIEPANEL_CIE1931DIAGRAM, s_blackbodyCalc.xyz[0], s_blackbodyCalc.xyz[1], 5, "");
}

void IlluminantInput(int, int, void*, int) {
    // The input panel is loaded once and reused until CIEinputUpdate discards it and clears the
    // handle.
    if (s_inputPanel <= 0) {
        s_inputPanel = ui::LoadPanel(g_PanelParent, kPanelFile, CIE1931PNL);
        if (s_inputPanel < 0) {
            s_inputPanel = 0;
            return;
        }
    }
    ui::DisplayPanel(s_inputPanel);
}

int CIEinputUpdate(int panel, int, int event, void*, int, int) {
    if (event != ui::event::Commit) return 0;
    float x = 0.0f, y = 0.0f;
    ui::GetCtrlVal(panel, CIE1931PNL_DWLCUSTILLUM_X, &x);
    ui::GetCtrlVal(panel, CIE1931PNL_DWLCUSTILLUM_Y, &y);
    // Plotting clears the diagram and reruns the dominant wavelength for the typed point before
    // the input panel is discarded.
    CIEDiagramPlotCIEPoint(x, y, 5, "");
    ui::DiscardPanel(panel);
    if (panel == s_inputPanel) s_inputPanel = 0;
    return 0;
}

// ---- helpers for any canvas -------------------------------------------------------

void CIEDiagramPlotPoint(int panel, int canvas, float x, float y, int size, const char* label) {
    plotPoint(panel, canvas, kCIEDiagramMax, x, y, size, label);
}

void UCSDiagramPlotPoint(int panel, int canvas, float u, float v, int size, const char* label) {
    plotPoint(panel, canvas, kUCSDiagramMax, u, v, size, label);
}

void CIEToGraphCoordinates(int panel, int canvas, float x, float y, int* px, int* py) {
    toGraph(panel, canvas, kCIEDiagramMax, x, y, px, py);
}

void UCSToGraphCoordinates(int panel, int canvas, float u, float v, int* px, int* py) {
    toGraph(panel, canvas, kUCSDiagramMax, u, v, px, py);
}

void GraphCoordinatesToCIE(int px, int py, float* x, float* y) { fromGraph(kCIEDiagramMax, px, py, x, y); }

void GraphCoordinatesToUCS(int px, int py, float* u, float* v) { fromGraph(kUCSDiagramMax, px, py, u, v); }

// The text is drawn with whatever pen width is current, centred just above its point.
void CIEDiagramPutText(float x, float y, const char* text) {
    if (!diagramLoaded() || !text) return;
    const int canvas = CIEPANEL_CIE1931DIAGRAM;
    int px = 0, py = 0;
    CIEToGraphCoordinates(s_diagramPanel, canvas, x, y, &px, &py);
    ui::SetCtrlAttribute(s_diagramPanel, canvas, ui::Attr::PenColor, kBlack);
    ui::SetCtrlAttribute(s_diagramPanel, canvas, ui::Attr::PenFillColor, ui::kTransparent);
    ui::CanvasDrawText(s_diagramPanel, canvas, text, kLabelFont, 0, px, py, ui::kAlignBottomCentre);
}

void DrawCIEXYAxis() {
    if (!diagramLoaded()) return;
    const int panel = s_diagramPanel, canvas = CIEPANEL_CIE1931DIAGRAM;
    int left = 0, top = 0, width = 0, height = 0;
    ui::GetCtrlAttribute(panel, canvas, ui::Attr::Left, &left);
    ui::GetCtrlAttribute(panel, canvas, ui::Attr::Top, &top);
    if (!canvasSize(panel, canvas, &width, &height)) return;

    // Label controls are created once for each panel at the canvas corner, and every call moves
    // them, so they follow a resized canvas. Values come from 0.1 times i for ids 0 to 8 (0.0 to
    // 0.8) and 0.1 times (i - 8) for ids 9 to 16, so id 9 shows 0.1.
    if (s_axis.panel != panel) {
        s_axis.panel = panel;
        for (int i = 0; i < kAxisLabels; ++i) {
            const int id = ui::NewCtrl(panel, ui::Kind::TextMsg, "", top, left);
            s_axis.ids[i] = id;
            const float value = 0.1f * static_cast<float>(i < kXAxisLabels ? i : i - kXAxisLabels + 1);
            char text[16];
            std::snprintf(text, sizeof text, "%.1f", value);
            ui::SetCtrlVal(panel, id, text);
            ui::SetCtrlAttribute(panel, id, ui::Attr::TextPointSize, kAxisLabelPoints);
        }
    }
    // Each x label sits below the canvas, at its value's column less kXAxisLabelShift pixels.
    for (int i = 0; i < kXAxisLabels; ++i) {
        const int column = toPixel(0.1f * static_cast<float>(i), kCIEDiagramMax, width);
        ui::SetCtrlAttribute(panel, s_axis.ids[i], ui::Attr::Left, left + column - kXAxisLabelShift);
        ui::SetCtrlAttribute(panel, s_axis.ids[i], ui::Attr::Top, top + height);
    }
    // Each y label sits right of the canvas, at the row of 0.1 times (i + 1) less kYAxisLabelShift
    // pixels.
    for (int i = 0; i < kYAxisLabels; ++i) {
        const int id = s_axis.ids[kXAxisLabels + i];
        const int row = height - toPixel(0.1f * static_cast<float>(i + 1), kCIEDiagramMax, height);
        ui::SetCtrlAttribute(panel, id, ui::Attr::Left, left + width);
        ui::SetCtrlAttribute(panel, id, ui::Attr::Top, top + row - kYAxisLabelShift);
    }
}

// This gives pixels per unit with fixed spans of 0.8 across and 1.0 up, not kCIEDiagramMax: a
// width of 400 gives 500. The outputs are untouched when no diagram is loaded.
void ScaleFactor(float* sx, float* sy) {
    int width = 0, height = 0;
    if (!diagramLoaded() || !canvasSize(s_diagramPanel, CIEPANEL_CIE1931DIAGRAM, &width, &height)) return;
    if (sx) *sx = static_cast<float>(width / 0.8);
    if (sy) *sy = static_cast<float>(height / 1.0);
}

// Mode 1 converts each locus point to u'v' and uses the UCS axis, and any other mode uses x,y. The
// ends are joined first, then neighbouring points are joined.
void CIE1931DiagramAddBorder(int panel, int canvas, int mode) {
    const SpectralLocus& locus = spectralLocus();
    const int last = CIE1931_CHART_POINTS - 1;
    auto pixel = [&](int i, int* px, int* py) {
        if (mode == 1) {
            const float xy[2] = {locus.x[i], locus.y[i]};
            float uv[2] = {};
            CIE1931xyToUCS1976uv(xy, uv);
            UCSToGraphCoordinates(panel, canvas, uv[0], uv[1], px, py);
        } else {
            CIEToGraphCoordinates(panel, canvas, locus.x[i], locus.y[i], px, py);
        }
    };
    setPen(panel, canvas, 1, kBlack);
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    // The purple line joins the ends of the locus.
    pixel(0, &x1, &y1);
    pixel(last, &x2, &y2);
    ui::CanvasDrawLine(panel, canvas, x1, y1, x2, y2);
    for (int i = 0; i < last; ++i) {
        pixel(i, &x1, &y1);
        pixel(i + 1, &x2, &y2);
        ui::CanvasDrawLine(panel, canvas, x1, y1, x2, y2);
    }
    // Only mode 0 gets wavelength labels. Point i is taken as range.start + i nm, and it is
    // labelled at 380, at 700, and every 10 nm from 480 to 600 except 530.
    if (mode != 0) return;
    const int first = static_cast<int>(locus.range.start);
    for (int i = 0; i <= last; ++i) {
        const int nm = first + i;
        const bool labelled = nm == 380 || nm == 700 || (nm >= 480 && nm <= 600 && nm % 10 == 0 && nm != 530);
        if (!labelled) continue;
        char text[16];
        std::snprintf(text, sizeof text, "%d", nm);
        CIEDiagramPlotPoint(panel, canvas, locus.x[i], locus.y[i], 2, text);
    }
}

// This only makes sure the spectral locus is read.
void DrawCIEBackground() { spectralLocus(); }

// ---- dominant wavelength and blackbody ------------------------------------------

bool DominantWavelengthWhitePoint(int menuItem, float* x, float* y) {
    for (const WhitePoint& w : kWhitePoints) {
        if (w.item != menuItem) continue;
        if (x) *x = w.x;
        if (y) *y = w.y;
        return true;
    }
    return false;
}

int DominantWavelengthCalculate(int menuItem, const float* customWhite, const float sample[3]) {
    // The result is reset each call, so a failed calculation leaves no earlier values. Without a
    // sample, the sample stays (0, 0).
    s_result = DominantWavelengthResult{};
    if (sample) s_result.sample[0] = sample[0], s_result.sample[1] = sample[1];
    if (menuItem == kDomWLCustomItem) {
        // The custom item without a white returns -2 without calling DominantWavelength.
        if (!customWhite) return -2;
        s_result.white[0] = customWhite[0], s_result.white[1] = customWhite[1];
    } else {
        // An item outside the table gets the white (0, 0), which the calculation refuses.
        DominantWavelengthWhitePoint(menuItem, &s_result.white[0], &s_result.white[1]);
    }
    float sampleXy[2] = {s_result.sample[0], s_result.sample[1]};
    float whiteXy[2] = {s_result.white[0], s_result.white[1]};
    const int r = DominantWavelength(sampleXy, whiteXy, s_result.locus, &s_result.wavelength);
    s_result.locus[2] = 0.0f;
    return r;
}

// The whole result struct is copied byte for byte, so out must point to a
// DominantWavelengthResult.
void DominantWavelengthGetResults(void* out) {
    if (out) std::memcpy(out, &s_result, sizeof s_result);
}

int BlackbodyLocusInitialize() {
    BlackbodyTables& t = s_blackbody;
    // The temperatures step by 125 K from 500 K, so index 1 is 625 K.
    for (int i = 0; i < kBlackbodyTemperatures; ++i) t.kelvin[i] = 500.0f + 125.0f * static_cast<float>(i);
    BlackBodyLocus(0, t.kelvin, kBlackbodyTemperatures, t.x, t.y);
    BlackBodyLocus(1, t.kelvin, kBlackbodyTemperatures, t.u, t.v);
    BlackBodyLocus(2, t.kelvin, kBlackbodyTemperatures, t.uPrime, t.vPrime);
    return 1;
}

int BlackbodyLocusGetNumberTemperatures() { return kBlackbodyTemperatures; }

// An index or kind out of range leaves every output untouched.
void BlackbodyLocusGetXYFromArray(int index, int kind, float* temperature, float* a, float* b) {
    if (index < 0 || index >= kBlackbodyTemperatures || kind < 0 || kind > 2) return;
    const BlackbodyTables& t = s_blackbody;
    const float* first[] = {t.x, t.u, t.uPrime};
    const float* second[] = {t.y, t.v, t.vPrime};
    if (temperature) *temperature = t.kelvin[index];
    if (a) *a = first[kind][index];
    if (b) *b = second[kind][index];
}

// The locus is drawn as grey segments between neighbouring table temperatures on the x,y canvas,
// using the values from BlackbodyLocusInitialize.
void DrawBlackbodyLocus() {
    if (!diagramLoaded()) return;
    const int panel = s_diagramPanel, canvas = CIEPANEL_CIE1931DIAGRAM;
    setPen(panel, canvas, 1, kGrey);
    for (int i = 0; i + 1 < kBlackbodyTemperatures; ++i) {
        int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        CIEToGraphCoordinates(panel, canvas, s_blackbody.x[i], s_blackbody.y[i], &x1, &y1);
        CIEToGraphCoordinates(panel, canvas, s_blackbody.x[i + 1], s_blackbody.y[i + 1], &x2, &y2);
        ui::CanvasDrawLine(panel, canvas, x1, y1, x2, y2);
    }
}

// The previous values are cleared first, and the caller plots the point only when the result is 1.
int BlackbodySetTempForCalc(float kelvin) {
    s_blackbodyCalc = BlackbodyTempCalc{};
    s_blackbodyCalc.kelvin = kelvin;
    return BlackBodyToCIEUCS(kelvin, s_blackbodyCalc.XYZ, s_blackbodyCalc.xyz, s_blackbodyCalc.uv,
                             s_blackbodyCalc.uvPrime);
}

// The whole BlackbodyTempCalc is copied byte for byte, so out must point to one.
void BlackbodyGetTempCals(void* out) {
    if (out) std::memcpy(out, &s_blackbodyCalc, sizeof s_blackbodyCalc);
}
