/*
 * Checks the front-end panels that the StationPanels fixture loads: their titles, list items,
 * default control values and the control ids that stored states rely on. Title and Items read
 * attributes through the ui layer, and Items pairs each list label with its value in index order.
 * Other tests show that some commands raise a single "Not Available" popup while panel events and
 * timer ticks raise none. They also cover how ColorCorrectionGetValue maps colour numbers to names
 * and limits their values, and how wavelength coefficients pass through the calibration table.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "detrix_detector.h"
#include "platform/ui/controls.h"
#include "station_panels.h"

namespace {

using TP = TessaryPanel;

class FrontEndPanels : public StationPanels {
  protected:
    static std::string Title(TP p) {
        // Starts empty and is filled by the ui call, so comparisons see the panel's title text
        // only.
        std::string t;
        ui::GetPanelAttribute(H(p), ui::Attr::Title, &t);
        return t;
    }
    // Reads the item count first, then the label and value at each index from 0 to n-1, so the
    // result keeps the control's order; DetrixPNL_UNIT, for example, gives {RI,0},{RA,1},{RL,2}.
    static std::vector<std::pair<std::string, int>> Items(TP p, int control) {
        std::vector<std::pair<std::string, int>> out;
        int n = 0;
        ui::GetNumListItems(H(p), control, &n);
        for (int i = 0; i < n; ++i) {
            std::string label;
            int value = 0;
            ui::GetLabelFromIndex(H(p), control, i, &label);
            ui::GetValueFromIndex(H(p), control, i, &value);
            out.emplace_back(label, value);
        }
        return out;
    }
};

TEST_F(FrontEndPanels, SpectroradiometerPanelsAndTheirPages) {
    EXPECT_EQ(Title(TP::Spectro), "Pexa Interface");
    EXPECT_EQ(Title(TP::SpectroSettings), "Pexa Settings");
    EXPECT_EQ(Title(TP::SpectroHardware), "Pexa Detector Information");
    EXPECT_EQ(Title(TP::DefectivePixel), "Defective Pixel Panel");
    EXPECT_EQ(Title(TP::Collection), "Measurement Collection");
    // The pages in tab order, not in the order of their constants.
    EXPECT_EQ(Title(TP::SpectroAcqPage), "Configuration");
    EXPECT_EQ(Title(TP::SpectroConfigPage), "Calibration");
    EXPECT_EQ(Title(TP::SpectroFilterPage), "Filters");
    // Both test controls on the main panel start at 0, while the last defective-pixel control
    // starts at -1.
    EXPECT_EQ(Int(TP::Spectro, NorvikPANEL_WLCALTEST), 0);
    EXPECT_EQ(Int(TP::Spectro, NorvikPANEL_FLATSCANTEST), 0);
    EXPECT_EQ(Int(TP::DefectivePixel, DEFPIXPNL_PIXEL_20), -1);
    // Ids that the rest of the program and stored states know them by.
    EXPECT_EQ(NorvikPANEL_LASTINTTIMESAVED, 9);
    EXPECT_EQ(NorvikPANEL_CLOSEX, 44);
    EXPECT_EQ(NorvikSETPN_NorvikSETTAB, 12);
    EXPECT_EQ(NorvikSETCALI_WLCALTABLE, 15);
    EXPECT_EQ(NorvikSETFILT_SNFILTEREFFECT, 57);
    // PIXEL_1 at 2 and PIXEL_20 at 21 mean the twenty pixel ids run consecutively, so a pixel's id
    // is 1 plus its number.
    EXPECT_EQ(DEFPIXPNL_PIXEL_1, 2);
    EXPECT_EQ(DEFPIXPNL_PIXEL_20, 21);

    // Loaded once.
    const int spectro = H(TP::Spectro);
    // A second call must keep the already-loaded handle, not load the panel again.
    Spexar_LoadPanels();
    EXPECT_EQ(H(TP::Spectro), spectro);
}

TEST_F(FrontEndPanels, DetectorHeadPanel) {
    EXPECT_EQ(Title(TP::Detector), "Detrix Detector Interface");
    EXPECT_EQ(Title(TP::ColorCorrection), "Color Correction Values");
    using Items = std::vector<std::pair<std::string, int>>;
    // "None" carries -1 ahead of the values 0 to 2, so a list value here is not the item's index.
    EXPECT_EQ(FrontEndPanels::Items(TP::Detector, DetrixPNL_CALIBRATION),
              (Items{{"None", -1}, {"Headlamp", 0}, {"Procedure A", 1}, {"Procedure B", 2}}));
    EXPECT_EQ(FrontEndPanels::Items(TP::Detector, DetrixPNL_UNIT), (Items{{"RI", 0}, {"RA", 1}, {"RL", 2}}));
    EXPECT_EQ(FrontEndPanels::Items(TP::Detector, DetrixPNL_SHUTTERPOSITION),
              (Items{{"Closed", 0}, {"Open/Close", 1}, {"Keep Open", 2}, {"Do Nothing", 3}}));
    EXPECT_EQ(Int(TP::Detector, DetrixPNL_COMPORT), 1);
    EXPECT_EQ(Int(TP::Detector, DetrixPNL_RANGE), 3);
    EXPECT_EQ(Float(TP::Detector, DetrixPNL_SAMPLEAREA), 1.0f);
    EXPECT_EQ(DetrixPNL_OPENCLOSECOMM, 2);
    EXPECT_EQ(DetrixPNL_ADCCORRECTEDDATA, 23);
    EXPECT_EQ(DetrixPNL_CALLBACKTIMER, 31);
    // The starting zeros cannot match the expected 2.0 and 1, so an attribute that is not read
    // fails the check.
    double interval = 0;
    int enabled = 0;
    ui::GetCtrlAttribute(H(TP::Detector), DetrixPNL_CALLBACKTIMER, ui::Attr::Interval, &interval);
    ui::GetCtrlAttribute(H(TP::Detector), DetrixPNL_CALLBACKTIMER, ui::Attr::Enabled, &enabled);
    EXPECT_EQ(interval, 2.0);
    EXPECT_EQ(enabled, 1);
    // Walks every colour control from WHITE to RED by consecutive id; on failure, the id is
    // streamed into the message.
    for (int c = COLORPNL_COLORCORR_WHITE; c <= COLORPNL_COLORCORR_RED; ++c)
        EXPECT_EQ(Float(TP::ColorCorrection, c), 1.0f) << c;
}

// Commands of modules still to come tell the operator and change nothing;
// panel events and timer ticks stay quiet.
TEST_F(FrontEndPanels, NotAvailableStandIn) {
    Expect();
    // A commit on the data-collection control must add exactly one popup.
    ui::SendCtrlEvent(H(TP::Collection), PNLMSRCOLL_DATACOLLECT, ui::event::Commit, 0, 0);
    ASSERT_EQ(ui::PopupLog().size(), 1u);
    EXPECT_EQ(ui::PopupLog()[0].title, "Not Available");
    EXPECT_EQ(ui::PopupLog()[0].text, "The measurement collection is not part of this build yet.");
    // Returns 0 and adds no popup, since the log holds only 2 entries after the one further
    // command below.
    EXPECT_EQ(ui::SendCtrlEvent(H(TP::Detector), DetrixPNL_OPENCLOSECOMM, ui::event::ValueChanged, 0, 0), 0);

    Expect();
    ui::ChooseMenuItem(ui::GetPanelMenuBar(H(TP::Spectro)), MENUNorvik_CALIBRATION_WAVECAL);
    ASSERT_EQ(ui::PopupLog().size(), 2u);
    EXPECT_EQ(ui::PopupLog()[1].text, "The wavelength calibration is not part of this build yet.");

    // The tick, the focus event and the Set add nothing: only the commit below brings the log to
    // 3, and that commit leaves the device id at 3.
    ui::TickTimer(H(TP::Detector), DetrixPNL_CALLBACKTIMER);
    ui::SendPanelEvent(H(TP::Spectro), ui::event::GotFocus, 0, 0);
    Set(TP::SpectroAcqPage, NorvikSETCONF_DEVICE_ID, 3);
    Expect();
    ui::SendCtrlEvent(H(TP::SpectroAcqPage), NorvikSETCONF_DEVICE_ID, ui::event::Commit, 0, 0);
    EXPECT_EQ(ui::PopupLog().size(), 3u);
    EXPECT_EQ(Int(TP::SpectroAcqPage, NorvikSETCONF_DEVICE_ID), 3);
}

TEST_F(FrontEndPanels, ColorCorrectionValues) {
    // Colour n sits at control WHITE + n - 1 and is set to 0.5 + 0.1·n, so Green (3) gets 0.8.
    // That same value is read back through a null name further down.
    const struct {
        int color;
        const char* name;
    } named[] = {{1, "White"}, {2, "Blue"}, {3, "Green"}, {4, "Yellow"}, {5, "Orange"}, {6, "Brown"}, {7, "Red"}};
    for (const auto& c : named) {
        Set(TP::ColorCorrection, COLORPNL_COLORCORR_WHITE + c.color - 1, 0.5 + 0.1 * c.color);
        // Prefilled so that the check shows whether the function wrote a name.
        char name[16] = "unchanged";
        EXPECT_FLOAT_EQ(ColorCorrectionGetValue(c.color, name), static_cast<float>(0.5 + 0.1 * c.color));
        EXPECT_STREQ(name, c.name);
    }
    char name[16] = "unchanged";
    // Colour 0 gives 1.0 and the name "None"; numbers outside 0 to 7 give 1.0 and leave the buffer
    // untouched.
    EXPECT_EQ(ColorCorrectionGetValue(0, name), 1.0f);
    EXPECT_STREQ(name, "None");
    for (int outside : {8, 100, -1, -1000}) {
        std::strcpy(name, "unchanged");
        EXPECT_EQ(ColorCorrectionGetValue(outside, name), 1.0f) << outside;
        EXPECT_STREQ(name, "unchanged");
    }
    EXPECT_EQ(ColorCorrectionGetValue(3, nullptr), 0.8f);

    // A control holding more than the range still gives the limits.
    ui::SetCtrlAttribute(H(TP::ColorCorrection), COLORPNL_COLORCORR_RED, ui::Attr::MaxValue, 5.0);
    ui::SetCtrlAttribute(H(TP::ColorCorrection), COLORPNL_COLORCORR_RED, ui::Attr::MinValue, 0.0);
    Set(TP::ColorCorrection, COLORPNL_COLORCORR_RED, 2.0);
    EXPECT_EQ(ColorCorrectionGetValue(7, name), 1.5f);
    Set(TP::ColorCorrection, COLORPNL_COLORCORR_RED, 0.25);
    EXPECT_EQ(ColorCorrectionGetValue(7, name), 0.5f);
}

TEST_F(FrontEndPanels, WavelengthTable) {
    const int page = H(TP::SpectroConfigPage);
    // Filled with 9s to see which entries get written; with an empty table the count is 0 and c
    // keeps its 9s.
    double c[5] = {9, 9, 9, 9, 9};
    int count = -1;
    Norvik_GetWavelengthCalibrationTable(c, &count, 1);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(c[0], 9);

    const double poly[5] = {380, 0.5, 0, 0, 0};
    // Five coefficients written to the page come back in order with a count of 5.
    Norvik_UpdateWavelengthCalibrationTable(page, poly, 5);
    Norvik_GetWavelengthCalibrationTable(c, &count, 1);
    EXPECT_EQ(count, 5);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(c[i], poly[i]);

    // Fewer rows: the rows that are not there leave their coefficients.
    const double two[2] = {400, 0.25};
    Norvik_UpdateWavelengthCalibrationTable(page, two, 2);
    double d[5] = {7, 7, 7, 7, 7};
    Norvik_GetWavelengthCalibrationTable(d, &count, 0);
    EXPECT_EQ(count, 5);
    EXPECT_EQ(d[0], 400);
    EXPECT_EQ(d[1], 0.25);
    EXPECT_EQ(d[2], 7);
    // Whatever number of rows is written, the table keeps a single column.
    int columns = 0;
    ui::GetNumTableColumns(page, NorvikSETCALI_WLCALTABLE, &columns);
    EXPECT_EQ(columns, 1);

    // The count is forced to 5 first, so the test shows that initialisation clears it to 0 and
    // zeroes the first coefficient.
    g_WavelengthPolyCount = 5;
    Norvik_WavelengthCalibrationInitialize();
    EXPECT_EQ(g_WavelengthPolyCount, 0);
    EXPECT_EQ(g_WavelengthPoly[0], 0.0);
}

}  // namespace
