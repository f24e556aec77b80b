// The interface table's part in the raw-data records: mappings and the
// question of device time stamps.
#include "error_codes.h"
#include "interface_table.h"
#include "spectra_device.h"

bool CInterfaceTable::RemoveMappings(int id, QuorrelRawData* record) {
    if (id != 0) {
        auto slot = LockSlot(id);
        if (CheckOpen(id, false)) devices[id]->RemoveMapping(0, record);
        return true;
    }
    for (int g = 1; g < kSlotCount; ++g) {
        auto slot = LockSlot(g);
        if (devices[g]) devices[g]->RemoveMapping(0, record);
    }
    return true;
}

bool CInterfaceTable::HasDeviceTimeStamps(int id, bool* passed) {
    auto slot = LockSlot(id);
    *passed = CheckInitialized(id) && devices[id]->IsConnected();
    return *passed && devices[id]->HasDeviceTimeStamps();
}
