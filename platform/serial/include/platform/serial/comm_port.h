#pragma once
// The steps every instrument driver takes with a COM port in the Windows
// communications style: the port's name, the opening sequence (exclusive
// open, time-outs, state) and a command written onto a clean line.
#include <functional>
#include <string>

#include "platform/serial/comm.h"
#include "platform/serial/export.h"

namespace serial {

// "COM<n>", or "\\.\COM<n>" above 9 (the form Windows needs past COM9).
STATION_SERIAL_API std::string ComPortName(int port);

// The step at which an opening failed.
enum class ComOpenStep { Done, Open, Timeouts, GetState, SetState };

struct ComOpenResult {
    win::HANDLE handle = win::INVALID_HANDLE_VALUE;  // open only when step is Done
    ComOpenStep step = ComOpenStep::Open;
    win::DWORD error = 0;  // the system error of the failed step
};

// Opens port n for reading and writing, exclusively, as an existing device; sets
// the time-outs; reads the state, lets `configure` change it, sets it. A failed
// step closes the port again.
STATION_SERIAL_API ComOpenResult OpenComPort(int port, const win::COMMTIMEOUTS& timeouts,
                                             const std::function<void(win::DCB&)>& configure);

// Purges both queues (what is left of an earlier reply goes), clears the error
// state and writes the whole command. False with the system error in
// GetLastError.
STATION_SERIAL_API bool WriteCommand(win::HANDLE port, const char* command, win::DWORD* written);

}  // namespace serial
