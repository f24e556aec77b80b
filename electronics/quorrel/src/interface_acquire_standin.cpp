// Stands in for the acquisition over the interface table until that routine
// is built: acquiring is not available yet. This file goes when the routine
// comes; a library linked with both fails on the second definition.
#include "error_codes.h"
#include "interface_table.h"

using namespace quorrel;

bool CInterfaceTable::Acquire(int id, int, bool, int, int, int* scanCount, int* lostCount) {
    if (scanCount) *scanCount = 0;
    if (lostCount) *lostCount = 0;
    SetPending({id, kLevelIgnored, kCodeNotAvailable, kInfoNotSupported});
    return false;
}
