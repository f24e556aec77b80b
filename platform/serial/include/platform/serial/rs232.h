#pragma once
// The GUI run-time's RS-232 library style over the serial core: ports are
// addressed by number (1..255), opened with their configuration, and read with
// the port's time-out (10 s unless set). Results: a byte count or 0 for success,
// a negative Rs232Error on failure; the last error is kept per thread.
#include "platform/serial/export.h"

namespace rs232 {

enum Rs232Error {
    kRs232Ok = 0,
    kRs232BadPortNumber = -1,
    kRs232PortNotOpen = -2,
    kRs232CannotOpen = -3,
    kRs232PortInUse = -4,
    kRs232BadParameter = -5,
    kRs232Timeout = -6,
    kRs232WriteFailed = -7,
    kRs232ReadFailed = -8,
    kRs232LineGone = -9,
    kRs232NotSerialDevice = -10,
};

// Parity 0 none, 1 odd, 2 even, 3 mark, 4 space; data bits 5..8; stop bits 1 or 2.
// An empty device name opens the device that the port number maps to; a name
// "COM<N>" the one that port N maps to; any other name is a device path. Queue
// sizes are kept for the caller (the system's queues have fixed sizes). An open
// port is closed and opened again.
STATION_SERIAL_API int OpenComConfig(int port, const char* deviceName, long baud, int parity, int dataBits,
                                     int stopBits, int inputQueueSize, int outputQueueSize);
STATION_SERIAL_API int CloseCom(int port);
// Bytes written (fewer when the time-out ran out), or an error.
STATION_SERIAL_API int ComWrt(int port, const char* buffer, int count);
// Reads count bytes, or fewer when the time-out runs out (last error kRs232Timeout).
STATION_SERIAL_API int ComRd(int port, char* buffer, int count);
// Reads until the terminator byte or count bytes. The terminator is stored in
// the buffer after the bytes before it but not counted in the result; count
// includes its room.
STATION_SERIAL_API int ComRdTerm(int port, char* buffer, int count, int terminator);
STATION_SERIAL_API int GetInQLen(int port);
STATION_SERIAL_API int GetOutQLen(int port);
STATION_SERIAL_API int FlushInQ(int port);
STATION_SERIAL_API int FlushOutQ(int port);
// Seconds of the process's clock (platform/win's time source) that reads and
// writes may take; 0 returns at once with what is there.
STATION_SERIAL_API int SetComTime(int port, double seconds);
// 1: RTS/CTS hardware handshake on, 0 off.
STATION_SERIAL_API int SetCTSMode(int port, int mode);
// 1: XON/XOFF in both directions on, 0 off.
STATION_SERIAL_API int SetXMode(int port, int mode);

STATION_SERIAL_API int ReturnRS232Err();
STATION_SERIAL_API const char* GetRS232ErrorString(int error);

}  // namespace rs232
