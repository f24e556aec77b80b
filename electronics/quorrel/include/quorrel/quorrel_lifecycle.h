#pragma once
// Bringing an interface into use and out of it again, and the library's error
// information. Results 0 success, -1 failure.
#include <stdint.h>

#include "quorrel/quorrel_api.h"
#include "quorrel/quorrel_types.h"

QUORREL_BEGIN_C

// flags: bit 0 no box on failure, bit 1 keep the device when its open fails,
// bit 3 refused. type: 4 PCI, 6, 9 and 12 USB, 7 Ethernet box, 10 simulator,
// 11 PCI Express.
QUORREL_API int32_t Quorrel_OpenOperationElectronicsDevice(int32_t flags, int32_t type, int32_t interfaceId);
// address and modeValue reach the device's open (for the box: its network
// address and the value of its mode command).
QUORREL_API int32_t Quorrel_OpenOperationElectronicsDeviceEx(int32_t flags, int32_t type, int32_t interfaceId,
                                                             int32_t address, int32_t modeValue);
QUORREL_API int32_t Quorrel_InitializeOperationElectronics(int32_t flags, int32_t interfaceId);
QUORREL_API int32_t Quorrel_DeInitializeOperationElectronics(int32_t interfaceId);
QUORREL_API int32_t Quorrel_CloseOperationElectronics(int32_t interfaceId);
// mode 0 boxes off, 1 or -1 on, -2 answers the switch.
QUORREL_API int32_t Quorrel_ErrorMessages(int32_t mode);
QUORREL_API int32_t Quorrel_GetErrorCode(QuorrelErrorRecord* out);
// The device's own error record of an open interface.
QUORREL_API int32_t Quorrel_GetErrorCodeOE(QuorrelErrorRecord* out, int32_t interfaceId);
// The text of a code with its info, cut to size - 1 characters.
QUORREL_API int32_t Quorrel_GetErrorString(int32_t code, int32_t info, char* buffer, int32_t size);

QUORREL_END_C
