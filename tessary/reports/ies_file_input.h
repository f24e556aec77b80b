#pragma once
// The IES export panel's entry points, as the conversion of a measurement
// summary hands it an IES data set. The panel has not joined the program yet:
// initialising it tells the operator so, and with no panel record allocated
// the data set is not taken over and nothing is displayed.
#include "kvmath/ies_file.h"

// Loads the export panel under the parent the first time: "Not Available" in
// this build, once per call.
void IESFile_InitializePanel(int parentPanel);
// Copies the record, the candela array's address included, into the panel's
// own record; nothing while that record is not allocated or data is null.
void IESFile_SetIESdata(const IesFileData* data);
// Shows the panel, with its Save button when showSaveButton is non-zero.
void IESFile_Display(int showSaveButton);
// 1 when the panel's record is allocated, so that a record handed over with
// IESFile_SetIESdata now holds the caller's candela array; 0 otherwise.
int IESFile_RecordAllocated();
