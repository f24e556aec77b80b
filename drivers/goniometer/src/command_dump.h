#pragma once
// The command dump "TessaryDump.txt" in the station's temp folder: one line per
// command written to either controller and per indexer reply while the dump
// flag is on. Errors are ignored: the dump never fails a command.
namespace goniometer {

int DumpFlag();
void SetDumpFlag(int on);
// Empties the file (when the flag is on).
void DumpTruncate();
// Appends the text without its trailing CR and LF, ending the line CR LF (when the flag is on).
void DumpLine(const char* text);

}  // namespace goniometer
