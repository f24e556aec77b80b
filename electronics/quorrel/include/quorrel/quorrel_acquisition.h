#pragma once
// Acquisitions into the mapped raw-data records, the shutters, the digital
// lines, the multiplexer channel, which interfaces take part in acquisitions
// over all interfaces, the warning checks and the exposure search.
//
// The acquisition exports return 0, -1 for a failure and -2 when the level
// recorded is a warning (50 or above: the spectrum may hold invalid pixel data
// or a scan was lost; what was acquired is in the records). interfaceId 0
// acquires on every active interface, a negative id on every open one; a
// failure then records the id of the interface that failed or warned.
// Other results are 0 or -1 unless an export says otherwise.
#include <stdint.h>

#include "quorrel/quorrel_api.h"

QUORREL_BEGIN_C

// Spectra, with the shutters opened before and back at rest afterwards.
QUORREL_API int32_t Quorrel_GetSpectra(int32_t interfaceId);
// useShutter 0 leaves every shutter where it is.
QUORREL_API int32_t Quorrel_GetSpectraEx(int32_t useShutter, int32_t interfaceId);
// Dark current; the shutters stay where they are.
QUORREL_API int32_t Quorrel_GetDarkCurrent(int32_t interfaceId);
// Dark current behind the closed shutters, settling delayMs after each move
// (-1: each device's own shutter delay).
QUORREL_API int32_t Quorrel_GetDarkCurrentWithShutter(int32_t delayMs, int32_t interfaceId);
// position 1 open, 0 closed; explicitPosition 0: the rest position. A shutter
// used only for dark acquisitions is only ever closed. reserved is not read.
// interfaceId 0: every open interface.
QUORREL_API int32_t Quorrel_SetShutterPosition(int32_t position, int32_t explicitPosition, int32_t reserved,
                                               int32_t interfaceId);

// Any non-zero level switches the output on.
QUORREL_API int32_t Quorrel_IOSetDigOutput1(int32_t level, int32_t interfaceId);
QUORREL_API int32_t Quorrel_IOSetDigOutput2(int32_t level, int32_t interfaceId);
QUORREL_API int32_t Quorrel_IOSetDigOutput3(int32_t level, int32_t interfaceId);
// 16-bit levels of the outputs the 16-bit mask selects.
QUORREL_API int32_t Quorrel_IOSetDigOutputs(int32_t levels, int32_t mask, int32_t interfaceId);
// 1 or 0; the variable is written only on success.
QUORREL_API int32_t Quorrel_IOGetDigInput1(int32_t* level, int32_t interfaceId);
QUORREL_API int32_t Quorrel_IOGetDigInput2(int32_t* level, int32_t interfaceId);
QUORREL_API int32_t Quorrel_IOGetDigInput3(int32_t* level, int32_t interfaceId);
// The 16-bit levels of the inputs the 16-bit select word names, zero-extended.
QUORREL_API int32_t Quorrel_IOGetDigInputs(int32_t* levels, int32_t select, int32_t interfaceId);

QUORREL_API int32_t Quorrel_ParaSetMUXMode(int32_t mode, int32_t channelsUsed, int32_t interfaceId);
QUORREL_API int32_t Quorrel_ParaSetMUXActiveChannel(int32_t channel, int32_t interfaceId);
// Whether an acquisition with interface id 0 includes the interface.
QUORREL_API int32_t Quorrel_SetInterfaceActive(int32_t interfaceId);
QUORREL_API int32_t Quorrel_SetInterfaceInActive(int32_t interfaceId);

// mask 1 ADC range, 2 spectra buffer, 4 FIFO overflow, combined, on one
// interface or with 0 on every initialised one; 0 switches every check off.
// showBoxes switches the warning boxes on or off when the call succeeds (with
// mask 0 whatever happened). mask -3 returns the checks supported, -2 those
// enabled (one interface only).
QUORREL_API int32_t Quorrel_WarningMessagesEx(int32_t mask, int32_t showBoxes, int32_t interfaceId);
// The exposure search between low and high ms: the longest integration time
// (or flash count) without an ADC overflow into timeOut (flashOut). Result 0
// when it found the limit, -3 or -5 when it ended without one, -1 on failure.
QUORREL_API int32_t Quorrel_DetermineMaxIntensity(int32_t low, int32_t high, int32_t* timeOut, int32_t* flashOut,
                                                  int32_t interfaceId);

QUORREL_END_C
