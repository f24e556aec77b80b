/*
 * Makes spectral scanning and scan saving report as unavailable unless a scan function has been
 * installed for testing. SpectralScan forwards to that installed function if there is one;
 * otherwise it shows a not-available notice and returns -1. SavePexaDataToDisk returns 1 when
 * auto-save is off.
 */
#include "spectral_scan.h"

#include "not_available.h"
#include "platform/ui/ui.h"
#include "tessary_panels.h"
#include "tessary_userinterface.h"

namespace {
SpectralScanFunction g_ScanDouble = nullptr;
constexpr int kScanNotAvailable = -1;
}  // namespace

void SetSpectralScanForTesting(SpectralScanFunction scan) { g_ScanDouble = scan; }

int SpectralScan(int mode, int point, int, int logFilterInUse, int logFilterAlways, int, int, int, int, int, int,
                 int, int, int) {
    // Only mode, point and the two log-filter flags reach the installed function.
    if (g_ScanDouble) return g_ScanDouble(mode, point, logFilterInUse, logFilterAlways);
    NotAvailableMenu("A spectral scan");
    return kScanNotAvailable;
}

int SavePexaDataToDisk(const char*, int) {
    int save = 0;
    ui::GetCtrlVal(GetPanelHandle(TessaryPanel::Setup), SETUPPANEL_AUTOSAVESPECTRALSCAN, &save);
    // A 0 from the set-up panel's auto-save switch means nothing is saved, which counts as
    // success.
    if (save == 0) return 1;
    NotAvailableMenu("Saving a spectral scan");
    return kScanNotAvailable;
}
