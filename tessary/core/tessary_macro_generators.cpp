#include "tessary_macro_generators.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "angle_systems.h"
#include "goniometer/tessary_goniometer.h"
#include "goniometer_ui.h"
#include "platform/ui/ui.h"
#include "platform/win/locale.h"
#include "tessary_macro.h"
#include "tessary_panels.h"
#include "tessary_userinterface.h"

namespace {

constexpr const char kPanelFile[] = "Tessary UserInterface.uir";
constexpr int kWhite = 0xFFFFFF;
constexpr int kYellow = 0xFFFF00;
// A step below this is no step (compared in single precision, as the box holds it).
constexpr float kSmallestStep = 0.0001f;

// ---- vectors: the panel persists between uses, and so do its lists -------------------
int g_VectorPanel = 0;
char g_VectorLines[4][kVectorLineChars + 1];
int g_VectorCounts[4];
float g_VectorValues[4][kVectorMaxValues];

const int kVectorBoxes[4] = {PNLLINMATX_VECTOR0, PNLLINMATX_VECTOR1, PNLLINMATX_VECTOR2, PNLLINMATX_VECTOR3};
const int kVectorCountTexts[4] = {PNLLINMATX_LINELENGTH0, PNLLINMATX_LINELENGTH1, PNLLINMATX_LINELENGTH2,
                                  PNLLINMATX_LINELENGTH3};

// ---- linear inputs: the panel is loaded anew for each use ----------------------------------
int g_LinearPanel = 0;

const int kStartBoxes[4] = {PNLLINVECT_LINVECT0_START, PNLLINVECT_LINVECT1_START, PNLLINVECT_LINVECT2_START,
                            PNLLINVECT_LINVECT3_START};
const int kEndBoxes[4] = {PNLLINVECT_LINVECT0_END, PNLLINVECT_LINVECT1_END, PNLLINVECT_LINVECT2_END,
                          PNLLINVECT_LINVECT3_END};
const int kStepBoxes[4] = {PNLLINVECT_LINVECT0_STEP, PNLLINVECT_LINVECT1_STEP, PNLLINVECT_LINVECT2_STEP,
                           PNLLINVECT_LINVECT3_STEP};

bool validLine(int line) { return line >= 0 && line < 4; }

void paint(int panel, int control, int colour) { ui::SetCtrlAttribute(panel, control, ui::Attr::TextBgColor, colour); }

MacroRecord& generatorRecord() { return *MacroGeneratorRecord(); }

// Every combination of one value per angle (value(k, i) is value i of angle
// k's n[k]), the first angle varying slowest, into the generators' record:
// its count and the four angles of each point, never beyond a record.
template <typename Value>
void fillGrid(const int n[4], Value value) {
    MacroRecord& rec = generatorRecord();
    rec.count = 0;
    for (int a = 0; a < n[0]; ++a)
        for (int b = 0; b < n[1]; ++b)
            for (int c = 0; c < n[2]; ++c)
                for (int d = 0; d < n[3]; ++d) {
                    if (rec.count >= kMacroMaxPoints) return;
                    MacroPoint& p = rec.points[rec.count++];
                    p.alpha = value(0, a), p.beta1 = value(1, b), p.beta2 = value(2, c), p.epsilon = value(3, d);
                }
}

int refreshVectorsOnCommit(int event) {
    if (event == ui::event::Commit) UpdateMatrixVectorPanel();
    return 0;
}

// The product and the button follow each committed box.
int checkLinearOnCommit(int event) {
    float start[4], end[4], step[4];
    if (event == ui::event::Commit) GetLinearMatrixData(start, end, step);
    return 0;
}

void closeLinearPanel() {
    if (g_LinearPanel > 0) ui::DiscardPanel(g_LinearPanel);
    g_LinearPanel = 0;
}

}  // namespace

int MacroVectorPanel() { return g_VectorPanel; }
int MacroLinearPanel() { return g_LinearPanel; }

// ---- vectors ---------------------------------------------------------------------------------

void MenuCreateMatrixFromVector(int, int, void*, int) {
    if (g_VectorPanel <= 0) {
        const int panel = ui::LoadPanel(g_PanelParent, kPanelFile, PNLLINMATX);
        if (panel < 0) return;
        g_VectorPanel = panel;
    }
    InitVectorVariables();
    UpdateMatrixVectorPanel();
    ui::DisplayPanel(g_VectorPanel);
}

void InitVectorVariables() {
    for (int& count : g_VectorCounts) count = 0;
}

int VectorCount(int line) { return validLine(line) ? g_VectorCounts[line] : 0; }

float VectorValue(int line, int k) {
    return validLine(line) && k >= 0 && k < g_VectorCounts[line] ? g_VectorValues[line][k] : 0.0f;
}

int ParseMatrixLine(int line) {
    if (!validLine(line)) return -1;
    const char* text = g_VectorLines[line];
    const size_t length = strnlen(text, sizeof g_VectorLines[line]);
    int& count = g_VectorCounts[line];
    count = 0;
    win::NumericLocaleGuard numbers;
    // A value ends at a comma, a line feed or the last character; the text
    // after a trailing comma is no value.
    size_t start = 0;
    for (size_t p = 0; p < length; ++p) {
        const char c = text[p];
        if (c != ',' && c != '\n' && p + 1 != length) continue;
        if (count == kVectorMaxValues) return -1;
        // As far as it reads as a number; an empty item is 0; nan and inf are no angle.
        const float value = std::strtof(text + start, nullptr);
        if (!std::isfinite(value)) {
            count = 0;
            return -2;
        }
        g_VectorValues[line][count++] = value;
        if (c == ',') start = p + 1;
    }
    return 1;
}

int MacroLineGet(int line, int control) {
    if (!validLine(line)) return -1;
    const int panel = g_VectorPanel;
    int lines = 0;
    if (ui::GetNumTextBoxLines(panel, control, &lines) < 0 || lines <= 0) {
        paint(panel, control, kYellow);
        return -1;
    }
    std::string text;
    ui::GetTextBoxLine(panel, control, 0, &text);
    // A list longer than its buffer is refused whole rather than cut.
    if (text.size() > kVectorLineChars) {
        g_VectorCounts[line] = 0;
        paint(panel, control, kYellow);
        return -2;
    }
    std::memcpy(g_VectorLines[line], text.c_str(), text.size() + 1);
    if (ParseMatrixLine(line) != 1) {
        paint(panel, control, kYellow);
        return -2;
    }
    if (g_VectorCounts[line] > kVectorMaxValues) {
        paint(panel, control, kYellow);
        return -3;
    }
    paint(panel, control, kWhite);
    return 1;
}

void UpdateMatrixVectorPanel() {
    const int panel = g_VectorPanel;
    if (panel <= 0) return;
    UpdateGeometryLabels(panel, kVectorBoxes[0], kVectorBoxes[1], kVectorBoxes[2], kVectorBoxes[3]);
    int product = 1;  // at most 50^4
    for (int k = 0; k < 4; ++k) {
        MacroLineGet(k, kVectorBoxes[k]);
        product *= g_VectorCounts[k];
    }
    ui::SetCtrlVal(panel, PNLLINMATX_PROPOSEDMACROLENGTH, product);
    ui::SetCtrlVal(panel, PNLLINMATX_MAXALLOWEDMACROLENGTH, kMacroMaxPoints);
    for (int k = 0; k < 4; ++k) ui::SetCtrlVal(panel, kVectorCountTexts[k], std::to_string(g_VectorCounts[k]).c_str());
    const bool usable = product > 0 && product <= kMacroMaxPoints;
    ui::SetCtrlAttribute(panel, PNLLINMATX_CREATE, ui::Attr::Dimmed, usable ? 0 : 1);
}

int MacroMatrixFromVector() {
    InitVectorVariables();
    bool valid = true;
    for (int k = 0; k < 4; ++k)
        if (MacroLineGet(k, kVectorBoxes[k]) != 1) valid = false;
    if (!valid) return 0;
    fillGrid(g_VectorCounts, [](int k, int i) { return g_VectorValues[k][i]; });
    return 1;
}

int bValidEntriesInVectorLines() { return 1; }

int Vector0Change(int, int, int event, void*, int, int) { return refreshVectorsOnCommit(event); }
int Vector1Change(int, int, int event, void*, int, int) { return refreshVectorsOnCommit(event); }
int Vector2Change(int, int, int event, void*, int, int) { return refreshVectorsOnCommit(event); }
int Vector3Change(int, int, int event, void*, int, int) { return refreshVectorsOnCommit(event); }

int CreateMatrixFromVector(int, int, int event, void*, int, int) {
    if (event != ui::event::Commit) return 0;
    if (MacroMatrixFromVector() == 1) {
        MacroTableLoad(&generatorRecord());
        ui::HidePanel(g_VectorPanel);
    }
    return 0;
}

int CreateMatrixFromVectorCancel(int, int, int event, void*, int, int) {
    if (event == ui::event::Commit) ui::HidePanel(g_VectorPanel);
    return 0;
}

// No panel binds it.
int CreateMacroMatrixFromLinearVector(int, int, int event, void*, int, int) {
    if (event == ui::event::Commit) MacroMatrixFromVector();
    return 0;
}

// ---- linear inputs ------------------------------------------------------------------------------

void CreateMatrixFromLinearInput(int, int, void*, int) {
    // A panel still open from an earlier choice goes: its buttons would act on this one.
    closeLinearPanel();
    const int panel = ui::LoadPanel(g_PanelParent, kPanelFile, PNLLINVECT);
    if (panel < 0) return;
    g_LinearPanel = panel;
    InitLinearVariables();
    UpdateLinearVectorPanel();
    float start[4], end[4], step[4];
    GetLinearMatrixData(start, end, step);
    ui::DisplayPanel(g_LinearPanel);
}

void InitLinearVariables() {
    float low = 0, high = 0;
    IndexerGetOAPMinMaxAngle(&low, &high);
    ui::SetCtrlVal(g_LinearPanel, kStartBoxes[0], static_cast<double>(low));
    ui::SetCtrlVal(g_LinearPanel, kEndBoxes[0], static_cast<double>(high));
}

void UpdateLinearVectorPanel() {
    UpdateGeometryLabels(g_LinearPanel, kStartBoxes[0], kStartBoxes[1], kStartBoxes[2], kStartBoxes[3]);
}

int LinearSeriesCount(float start, float end, float step) {
    // The end counts when the series reaches it within a relative 1e-5, for
    // negative ends as for positive ones.
    const double reach = static_cast<double>(end) + 1e-5 * std::fabs(static_cast<double>(end));
    const double steps = std::trunc((reach - static_cast<double>(start)) / static_cast<double>(step));
    // Not a usable series: more values than any macro holds.
    if (!(steps >= 0) || steps >= static_cast<double>(INT_MAX)) return INT_MAX;
    return static_cast<int>(steps) + 1;
}

int GetLinearMatrixData(float start[4], float end[4], float step[4]) {
    const int panel = g_LinearPanel;
    ui::SetCtrlAttribute(panel, PNLLINVECT_CREATELINEARMATRIX, ui::Attr::Dimmed, 1);
    ui::SetCtrlVal(panel, PNLLINVECT_PROPOSEDMACROLENGTH, 0.0);
    ui::SetCtrlVal(panel, PNLLINVECT_MAXALLOWEDMACROLENGTH, kMacroMaxPoints);
    for (int k = 0; k < 4; ++k) {
        start[k] = end[k] = step[k] = 0;
        ui::GetCtrlVal(panel, kStartBoxes[k], &start[k]);
        ui::GetCtrlVal(panel, kEndBoxes[k], &end[k]);
        ui::GetCtrlVal(panel, kStepBoxes[k], &step[k]);
    }
    double product = 1;
    for (int k = 0; k < 4; ++k) {
        if (!std::isfinite(start[k]) || !std::isfinite(end[k]) || start[k] > end[k]) return -1;
        if (!(step[k] >= kSmallestStep)) return -2;
        product *= LinearSeriesCount(start[k], end[k], step[k]);
    }
    ui::SetCtrlVal(panel, PNLLINVECT_PROPOSEDMACROLENGTH, product);
    if (product <= kMacroMaxPoints) ui::SetCtrlAttribute(panel, PNLLINVECT_CREATELINEARMATRIX, ui::Attr::Dimmed, 0);
    return 1;
}

int GenerateLinearMatrix() {
    float start[4], end[4], step[4];
    if (GetLinearMatrixData(start, end, step) != 1) return -1;
    int n[4];
    for (int k = 0; k < 4; ++k) n[k] = LinearSeriesCount(start[k], end[k], step[k]);
    // Value i of a series is start + i x step: as many values as the panel
    // proposed, the last one at the end, without a running sum's drift.
    const auto value = [&](int k, int i) {
        return static_cast<float>(static_cast<double>(start[k]) + i * static_cast<double>(step[k]));
    };
    fillGrid(n, value);
    return 1;
}

int LinVectorStart(int, int, int event, void*, int, int) { return checkLinearOnCommit(event); }
int LinVectorEnd(int, int, int event, void*, int, int) { return checkLinearOnCommit(event); }
int LinVectorStep(int, int, int event, void*, int, int) { return checkLinearOnCommit(event); }

int CreateLinearMatrix(int, int, int event, void*, int, int) {
    if (event != ui::event::Commit) return 0;
    WaitCursor wait;
    if (GenerateLinearMatrix() == 1) {
        MacroTableLoad(&generatorRecord());
        closeLinearPanel();
    }
    return 0;
}

int CreateLinearCancel(int, int, int event, void*, int, int) {
    if (event == ui::event::Commit) closeLinearPanel();
    return 0;
}
