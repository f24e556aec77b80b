// Operations of the USB interfaces whose bodies come with later work.
#include "usb_device.h"

bool CUSBDevice::OpenDevicePath(const char*) { return NotAvailable(); }
bool CUSBDevice::TakeOverDevice(CKMDrvDevice*) { return NotAvailable(); }
bool CUSBDevice::CloseDeviceHandle() { return NotAvailable(); }
