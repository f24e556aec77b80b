// Stand-ins of the report generator until it joins the program: it keeps
// nothing, and asking for a report says it is not available.
#include "reports/report_generator.h"

#include "not_available.h"

void ReportGeneratorSetSpectralPlotHandles(int, int, int, int) {}
void ReportGeneratorSetSource(int) {}
int ReportGeneratorSetInput(const char*, float, float, const float*, const float*, int, const ScanAnalysis*, int,
                            const int[3], int, int) {
    return 1;
}
void ReportGeneratorCollectUserInput(int, int) { NotAvailableMenu("The printed report"); }
void MakeCameraCheckBoxVisable(int) {}
