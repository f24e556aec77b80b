// Operations of the kernel-driver devices whose bodies come with later work.
#include "kmdrv_device.h"

bool CKMDrvDevice::IoControl(int) { return NotAvailable(); }
bool CKMDrvDevice::FinishOverlappedRead(int) { return NotAvailable(); }
void CKMDrvDevice::SetDefaultParameters() { NotAvailable(); }
