#include "nvis/nvis_analysis.h"

#include "tessary_common.h"

void NVIS_InitializePanel(int) {
    DebugLog_Add("NVIS Analysis", __LINE__, "NVIS_InitializePanel: the NVIS window is not part of this build");
}

// The measurement window is not part of this build: no switch is on.
int NVIS_WattsSwitchOn() { return 0; }
