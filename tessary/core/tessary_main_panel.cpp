#include "tessary_main_panel.h"

#include "goniometer/tessary_goniometer.h"
#include "platform/ui/ui.h"
#include "tessary_goniometer.h"
#include "tessary_panels.h"
#include "tessary_userinterface.h"

namespace {

const int kAxisBox[4] = {PANEL_GONIOMETERAXIS0, PANEL_GONIOMETERAXIS1, PANEL_GONIOMETERAXIS2, PANEL_GONIOMETERAXIS3};
const int kHomeButton[4] = {PANEL_HOME0, PANEL_HOME1, PANEL_HOME2, PANEL_HOME3};
const int kZeroButton[4] = {PANEL_ZEROINDEXER0, PANEL_ZEROINDEXER1, PANEL_ZEROINDEXER2, PANEL_ZEROINDEXER3};

// An angle box that takes input commits every edit: the axis moves.
void setAxisBoxUsable(int panel, int control, bool usable) {
    ui::SetCtrlAttribute(panel, control, ui::Attr::Dimmed, usable ? 0 : 1);
    ui::SetCtrlAttribute(panel, control, ui::Attr::CtrlMode, usable ? ui::kHot : ui::kIndicator);
}

void refreshGoniometer(int panel, int full) {
    const bool onLine = IndexerOnLineStatus() != 0;
    ui::SetCtrlAttribute(panel, PANEL_GONIOMETERONLINE, ui::Attr::LabelText,
                         onLine ? "Disconnect Goniometer" : "Connect Goniometer");
    for (int axis = 0; axis < 4; ++axis) {
        setAxisBoxUsable(panel, kAxisBox[axis], onLine);
        ui::SetCtrlAttribute(panel, kHomeButton[axis], ui::Attr::Dimmed, onLine ? 0 : 1);
        ui::SetCtrlAttribute(panel, kZeroButton[axis], ui::Attr::Dimmed, onLine ? 0 : 1);
    }
    if (onLine) {
        ui::ProcessDrawEvents();
        ui::ProcessSystemEvents();
    }
    if (!full) return;
    // A disabled axis stays dimmed; an enabled one keeps the on-line state
    // (the OAP's reset button always does).
    for (int axis = 0; axis < 4; ++axis) {
        const bool usable = onLine && GoniometerMotorDisabled(axis) == 0;
        setAxisBoxUsable(panel, kAxisBox[axis], usable);
        ui::SetCtrlAttribute(panel, kHomeButton[axis], ui::Attr::Dimmed, usable ? 0 : 1);
        if (axis > 0) ui::SetCtrlAttribute(panel, kZeroButton[axis], ui::Attr::Dimmed, usable ? 0 : 1);
    }
}

}  // namespace

void RefreshMainPanel(int full) {
    const int panel = GetPanelHandle(TessaryPanel::Main);
    if (panel < 1) return;
    refreshGoniometer(panel, full);
    ui::ProcessDrawEvents();
}
