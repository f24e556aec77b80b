#pragma once
// Files of the workspace's disk: the three Open commands, the drop's loading
// and the three Save As commands, all on the current window's current file.
#include "kvmath/spectral_records.h"

// Integration-time compensation applied, background subtracted: read back
// from a file's information lines before it is saved again, so the new file
// keeps them.
extern int WorkspaceSupplementalFlags[2];

// Both flags 0, then per information line (case ignored): a line with
// "[integration time compensation]" sets the first to whether it contains
// "true", else one with "[background subtract]" the second. Nothing without
// flags; both stay 0 without a record.
void parseDataSupplemental(const SpectralFile* spec, int flags[2]);
// Reads one file into the current window's current record, which the caller
// has just reserved, and analyses it: the reader's status, 1 read.
int WorkspaceFileLoad(const char* path);
// Loads the pending drop's paths into the current window: 1, or -1 when the
// window filled up.
int WorkspaceLoadDragDropFiles();

// Menu callbacks of the window's File menu.
void WorkspaceFileOpen(int menuBar, int menuItem, void* callbackData, int panel);
void WorkspaceFileOpenSimpleSpectral(int menuBar, int menuItem, void* callbackData, int panel);
void WorkspaceFileOpenFeathra(int menuBar, int menuItem, void* callbackData, int panel);
void FileSave(int menuBar, int menuItem, void* callbackData, int panel);
void FileSaveSimpleSpectral(int menuBar, int menuItem, void* callbackData, int panel);
void FileSaveFeathra2X(int menuBar, int menuItem, void* callbackData, int panel);
