#pragma once
// Coefficient blocks of key=value text files, and tab-separated numeric tables
// written and read back column by column.
#include <cstdio>

#include "prismel/prismel_api.h"

class PRISMEL_API CCoefficientFile {
public:
    CCoefficientFile();
    ~CCoefficientFile();
    CCoefficientFile(const CCoefficientFile&) = delete;
    CCoefficientFile& operator=(const CCoefficientFile&) = delete;

    // Closes an open file first; true when a file is open afterwards.
    bool Open(const char* path);
    FILE* GetFile();
    // Key index 0-3: "A0", "C0", "A0'", "C0'". The line "<key>=<value>" holds value 0,
    // each of the next count - 1 lines one more value after its first "=".
    bool ReadBlock(int keyIndex, int count, double* values);
    bool ReadA(double* a0, double* a1, double* a2);
    bool ReadAPrime(double* a0, double* a1, double* a2);
    bool ReadC4(double* c0, double* c1, double* c2, double* c3);
    bool ReadCPrime4(double* c0, double* c1, double* c2, double* c3);
    bool ReadC5(double* c0, double* c1, double* c2, double* c3, double* c4);
    bool ReadCPrime5(double* c0, double* c1, double* c2, double* c3, double* c4);

    FILE* file;
};

class PRISMEL_API CAsciiExport {
public:
    static constexpr int kMaxColumns = 32;

    CAsciiExport();
    ~CAsciiExport();
    CAsciiExport(const CAsciiExport&) = delete;
    CAsciiExport& operator=(const CAsciiExport&) = delete;

    // -1 not chosen, 0 the tab-separated table; false once a positive format is set.
    bool SetFormat(int format);
    bool SetTitle(const char* title);
    bool SetColumnName(unsigned index, const char* name);  // false above index 31
    // "#ASCII", date, time and zone; the title; the column names ("N/A" when unset).
    bool WriteHeader(FILE* file);
    // rowCount lines of columnCount values in "%G", tab-separated.
    bool WriteRows(FILE* file, double** columns);
    bool Write(FILE* file, double** columns);
    // Creates the file and writes rows x columns values, one double* per column
    // after the counts; at most 32 columns.
    static bool WriteFile(CAsciiExport* exporter, const char* path, int rows, int columns, ...);

    int format;
    int rowCount;
    int columnCount;
    char* title;
    char* columnNames[kMaxColumns];
};

class PRISMEL_API CAsciiImport {
public:
    CAsciiImport();
    ~CAsciiImport();
    CAsciiImport(const CAsciiImport&) = default;
    CAsciiImport& operator=(const CAsciiImport&) = default;

    // False when a format above 0 is already set.
    bool SetFormat(int format);
    // Reads rows x columns values into one double* per column after the counts.
    // The file is opened for update ("r+"), as the table files are kept writable.
    bool ReadFile(const char* path, int rows, int columns, ...);
    bool ReadTable(FILE* file, double** columns);
    // Skips the "#" lines and the column-name line after them.
    static bool SkipHeader(FILE* file);
    // Values read in single precision; rows the file lacks stay as they were.
    bool ReadRows(FILE* file, double** columns);

    int format;
    int rowCount;
    int columnCount;
};
