#pragma once
// A serial port with raw reads and writes, or, to replay recorded data, a file
// opened for reading. Reads return at once with whatever has arrived.
#include "prismel/prismel_api.h"

class PRISMEL_API CSerialPort {
public:
    CSerialPort();
    ~CSerialPort();

    // Opens "COM<port>" exclusively and sets its line: parity 0 none, 1 odd,
    // 2 even, 3 mark, 4 space; byte size 5..8; stop bits 0 one, 1 one and a
    // half, 2 two. 1 on success; 0 with the error flag set on failure (unless
    // quiet, a failure to read or write the port's settings is announced).
    int Open(int port, int baudRate, int parity, int byteSize, int stopBits, bool quiet);
    // Opens an existing file read-only and exclusively; Read then reads from it.
    // The handle, or the invalid handle (also for a name of 256 characters or more).
    void* OpenFile(const char* fileName);
    // Non-zero when a handle was closed; pauses so that the port can be opened
    // again at once.
    int Close();
    // One read of at most `bytes`; bytes read, 0 without an open handle. A read
    // that fails (the line hung up) also sets the error flag.
    int Read(void* buffer, int bytes);
    // Bytes written, 0 when the write fails.
    int Write(const void* buffer, int bytes);
    int GetErrorFlag();

    int errorFlag;
    void* handle;  // the port or file, the invalid handle (-1) when none
    char name[256];
    int baudRate;
    int portNumber;
};
