#pragma once
// Loads every panel the system settings file and the calibrations reach into
// its handle, in the order start-up loads them. False when one does not load.
#include "detrix_detector_interface.h"
#include "platform/ui/ui.h"
#include "spexar_pexa.h"
#include "tessary_calibration.h"
#include "tessary_panels.h"
#include "tessary_userinterface.h"

inline bool LoadSettingsPanels() {
    const auto load = [](TessaryPanel p, const char* file, int resource) {
        const int handle = ui::LoadPanel(0, file, resource);
        SetPanelHandle(p, handle > 0 ? handle : 0);
        return handle > 0;
    };
    constexpr const char* kMain = "Tessary UserInterface.uir";
    constexpr const char* kDetector = "Detrix Detector Interface.uir";
    if (!load(TessaryPanel::Main, kMain, PANEL) || !load(TessaryPanel::Setup, kMain, SETUPPANEL) ||
        !load(TessaryPanel::Cal, kMain, CALPANEL))
        return false;
    CalPanelInitialize();
    if (!load(TessaryPanel::Gonio, kMain, GONIOPANEL) || !load(TessaryPanel::Detector, kDetector, DetrixPNL) ||
        !load(TessaryPanel::ColorCorrection, kDetector, COLORPNL))
        return false;
    Spexar_LoadPanels();
    return GetPanelHandle(TessaryPanel::DefectivePixel) > 0;
}
