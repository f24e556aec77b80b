#pragma once
// The insertion boards: PCI (interface type 4) and PCI Express (type 11).
#include "kmdrv_device.h"

class CPCIDevice : public CKMDrvDevice {};

class CPCIEDevice : public CPCIDevice {};
