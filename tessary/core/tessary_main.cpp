#include "tessary_main.h"

#include "platform/ui/ui.h"
#include "tessary_panels.h"
#include "tessary_userinterface.h"

namespace {

int g_GoniometerManualMode = 0;

// Visible only without manual mode.
const int kGoniometerButtons[] = {PANEL_HOME0,        PANEL_HOME1,        PANEL_HOME2,        PANEL_HOME3,
                                  PANEL_ZEROINDEXER0, PANEL_ZEROINDEXER1, PANEL_ZEROINDEXER2, PANEL_ZEROINDEXER3,
                                  PANEL_GONIOMETERONLINE, PANEL_TEXTMSG_2};

}  // namespace

int GoniometerManualMode() { return g_GoniometerManualMode; }

void CheckGUIManualMode() {
    ui::GetCtrlVal(GetPanelHandle(TessaryPanel::Setup), SETUPPANEL_GONIOMETERMANMODE, &g_GoniometerManualMode);
    const int main = GetPanelHandle(TessaryPanel::Main);
    for (const int control : kGoniometerButtons)
        ui::SetCtrlAttribute(main, control, ui::Attr::Visible, g_GoniometerManualMode == 0 ? 1 : 0);
    ui::SetCtrlAttribute(main, PANEL_TEXTMSG_3, ui::Attr::Visible, g_GoniometerManualMode == 1 ? 1 : 0);
}

int GonioMeterManMode(int, int, int event, void*, int, int) {
    if (event == ui::event::Commit) CheckGUIManualMode();
    return 0;
}
