// Stand-ins of the measurement collection until it joins the program: a
// collection says it is not available and fails.
#include "reports/measurement_collection.h"

#include "not_available.h"

int g_CollectionRunning = 0;
int g_CollectionStop = 0;

void MeasurementCollectionClearVariables(void) {}

int MeasurementCollectionPerform(void) {
    NotAvailableMenu("The measurement collection");
    return -1;
}
