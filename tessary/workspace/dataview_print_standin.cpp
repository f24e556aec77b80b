// Options > Print of the workspace's data view: the printed table comes with
// the report generator.
#include "not_available.h"

void DataViewPrint(int, int, void*, int) { NotAvailableMenu("Printing the data table"); }
