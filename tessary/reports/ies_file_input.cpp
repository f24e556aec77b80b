#include "reports/ies_file_input.h"

#include "not_available.h"

void IESFile_InitializePanel(int) { NotAvailableMenu("The IES export"); }

// No panel record exists, so there is nothing to copy into.
void IESFile_SetIESdata(const IesFileData*) {}

void IESFile_Display(int) {}

int IESFile_RecordAllocated() { return 0; }
