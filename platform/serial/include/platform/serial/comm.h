#pragma once
// The Windows communications style over the serial core: COM ports (and plain
// files) are opened with CreateFileA, configured with a DCB and COMMTIMEOUTS,
// and read and written with ReadFile and WriteFile. A name "COM<N>" or
// "\\.\COM<N>" opens the device that port N maps to (serial/port_map.h).
#include "platform/serial/export.h"
#include "platform/win/file_access.h"
#include "platform/win/handle.h"

namespace win {

constexpr DWORD MAXDWORD = 0xFFFFFFFFu;

// Opens a COM port or a file. Share mode 0 opens exclusively. Overlapped I/O is
// not offered. INVALID_HANDLE_VALUE on failure (GetLastError: ERROR_FILE_NOT_FOUND
// for a missing device, ERROR_ACCESS_DENIED for a port in use).
STATION_SERIAL_API HANDLE CreateFileA(const char* name, DWORD access, DWORD shareMode, void* security,
                                      DWORD creation, DWORD flags, HANDLE templateFile);
STATION_SERIAL_API BOOL ReadFile(HANDLE handle, void* buffer, DWORD toRead, DWORD* read, void* overlapped);
STATION_SERIAL_API BOOL WriteFile(HANDLE handle, const void* buffer, DWORD toWrite, DWORD* written, void* overlapped);

constexpr unsigned char NOPARITY = 0;
constexpr unsigned char ODDPARITY = 1;
constexpr unsigned char EVENPARITY = 2;
constexpr unsigned char MARKPARITY = 3;
constexpr unsigned char SPACEPARITY = 4;
constexpr unsigned char ONESTOPBIT = 0;
constexpr unsigned char ONE5STOPBITS = 1;
constexpr unsigned char TWOSTOPBITS = 2;
constexpr DWORD DTR_CONTROL_DISABLE = 0;
constexpr DWORD DTR_CONTROL_ENABLE = 1;
constexpr DWORD DTR_CONTROL_HANDSHAKE = 2;
constexpr DWORD RTS_CONTROL_DISABLE = 0;
constexpr DWORD RTS_CONTROL_ENABLE = 1;
constexpr DWORD RTS_CONTROL_HANDSHAKE = 2;
constexpr DWORD RTS_CONTROL_TOGGLE = 3;

// Device-control block: line framing, flow control and handshake lines.
struct DCB {
    DWORD DCBlength;
    DWORD BaudRate;
    DWORD fBinary : 1;
    DWORD fParity : 1;
    DWORD fOutxCtsFlow : 1;
    DWORD fOutxDsrFlow : 1;
    DWORD fDtrControl : 2;
    DWORD fDsrSensitivity : 1;
    DWORD fTXContinueOnXoff : 1;
    DWORD fOutX : 1;
    DWORD fInX : 1;
    DWORD fErrorChar : 1;
    DWORD fNull : 1;
    DWORD fRtsControl : 2;
    DWORD fAbortOnError : 1;
    DWORD fDummy2 : 17;
    uint16_t wReserved;
    uint16_t XonLim;
    uint16_t XoffLim;
    unsigned char ByteSize;
    unsigned char Parity;
    unsigned char StopBits;
    char XonChar;
    char XoffChar;
    char ErrorChar;
    char EofChar;
    char EvtChar;
    uint16_t wReserved1;
};
static_assert(sizeof(DCB) == 28, "device-control block as the callers lay it out");

// Read and write time-outs in milliseconds. Read interval MAXDWORD with both read
// totals 0: a read returns at once with what has arrived. Read interval and
// multiplier MAXDWORD with a constant between: the read waits up to the constant
// for the first byte and returns as soon as one is there. All read fields 0: a
// read waits until the count is reached.
struct COMMTIMEOUTS {
    DWORD ReadIntervalTimeout;
    DWORD ReadTotalTimeoutMultiplier;
    DWORD ReadTotalTimeoutConstant;
    DWORD WriteTotalTimeoutMultiplier;
    DWORD WriteTotalTimeoutConstant;
};

struct COMSTAT {
    DWORD fCtsHold : 1;
    DWORD fDsrHold : 1;
    DWORD fRlsdHold : 1;
    DWORD fXoffHold : 1;
    DWORD fXoffSent : 1;
    DWORD fEof : 1;
    DWORD fTxim : 1;
    DWORD fReserved : 25;
    DWORD cbInQue;
    DWORD cbOutQue;
};

constexpr DWORD PURGE_TXABORT = 0x1;
constexpr DWORD PURGE_RXABORT = 0x2;
constexpr DWORD PURGE_TXCLEAR = 0x4;
constexpr DWORD PURGE_RXCLEAR = 0x8;

constexpr DWORD SETXOFF = 1;
constexpr DWORD SETXON = 2;
constexpr DWORD SETRTS = 3;
constexpr DWORD CLRRTS = 4;
constexpr DWORD SETDTR = 5;
constexpr DWORD CLRDTR = 6;
constexpr DWORD SETBREAK = 8;
constexpr DWORD CLRBREAK = 9;

constexpr DWORD EV_RXCHAR = 0x1;
constexpr DWORD EV_RXFLAG = 0x2;
constexpr DWORD EV_TXEMPTY = 0x4;

STATION_SERIAL_API BOOL GetCommState(HANDLE port, DCB* dcb);
STATION_SERIAL_API BOOL SetCommState(HANDLE port, const DCB* dcb);
STATION_SERIAL_API BOOL GetCommTimeouts(HANDLE port, COMMTIMEOUTS* timeouts);
STATION_SERIAL_API BOOL SetCommTimeouts(HANDLE port, const COMMTIMEOUTS* timeouts);
// Sets the sizes of the driver's queues (kept; the system's queues are fixed).
STATION_SERIAL_API BOOL SetupComm(HANDLE port, DWORD inQueue, DWORD outQueue);
STATION_SERIAL_API BOOL PurgeComm(HANDLE port, DWORD flags);
// Line errors since the last call (none are seen on Linux: 0) and queue counts.
STATION_SERIAL_API BOOL ClearCommError(HANDLE port, DWORD* errors, COMSTAT* status);
STATION_SERIAL_API BOOL EscapeCommFunction(HANDLE port, DWORD function);
STATION_SERIAL_API BOOL SetCommMask(HANDLE port, DWORD mask);
STATION_SERIAL_API BOOL GetCommMask(HANDLE port, DWORD* mask);

}  // namespace win
