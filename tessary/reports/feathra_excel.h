#pragma once
// Showing a data file in the spreadsheet program: the desktop's default
// application for the file opens it.
#include <string>
#include <vector>

// Starts the desktop's opener with the path as its one argument (no shell):
// 1 started; -1 with the popup "Spreadsheet Not Available" naming the file
// when the opener is missing or does not start.
int ExcelOpenShowData(const char* path);

// What starts the opener: 0 started, negative otherwise (__LaunchExecutable
// unless a test puts a recorder in its place; null restores it).
using ExcelLauncher = int (*)(const char* program, const std::vector<std::string>& arguments);
void ExcelSetLauncher(ExcelLauncher launcher);
// The opener's fixed absolute path.
const char* ExcelOpenerPath();
