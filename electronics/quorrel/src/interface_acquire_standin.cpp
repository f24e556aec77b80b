// Stands in for the acquisition over the interface table until that routine
// is part of the library: acquiring is then not available. The routine's own
// definition takes the place of this weak one when both are linked.
#include "error_codes.h"
#include "interface_table.h"

using namespace quorrel;

__attribute__((weak)) bool CInterfaceTable::Acquire(int id, int, bool, int, int, int* scanCount, int* lostCount) {
    if (scanCount) *scanCount = 0;
    if (lostCount) *lostCount = 0;
    SetPending({id, kLevelIgnored, kCodeNotAvailable, kInfoNotSupported});
    return false;
}
