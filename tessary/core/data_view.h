#pragma once
// The spectral data viewer: a spectrum as a two-column table of wavelength and
// value in a window of its own, whose cells the operator can overwrite by
// blocks, and whose rows can be inserted and deleted. Edits stay in the table.
#include <cstddef>

#define DATAVIEW_TITLE_CHARS 100

// One record per viewer window, owned by the caller. The arrays are allocated
// with malloc by whoever fills the record and freed by DataViewClose.
struct DataView {
    int panel;  // 0 while not loaded
    int table;  // the table in use, set when it is filled
    char title[DATAVIEW_TITLE_CHARS];
    int count;
    float* wavelengths;  // nm
    float* values;
};
static_assert(offsetof(DataView, table) == 4);
static_assert(offsetof(DataView, title) == 8);
static_assert(offsetof(DataView, count) == 108);

// Zeroes the record and forgets the current view.
void DataViewInitialize(DataView* view);
// Loads the window when the record has none, fills the table, shows the window
// and makes the record the current view. 1, or the load's negative code.
int DataViewerShow(DataView* view);
// Refills the table from the arrays; a record of 2 points or fewer is left alone.
void DataViewUpdate(DataView* view);
// Frees the arrays, discards the window and forgets the current view.
void DataViewClose(DataView* view);
void DataViewClear(int panel, int table, int alsoColumns);
// On the first row of the table's selection; the run-time's status, negative
// without a selection.
int DataViewerRowDelete(DataView* view);
int DataViewerRowInsert(DataView* view);
// Asks for a value and writes it into every cell of the selection.
void DataViewerChangeBlock(DataView* view);
// The record whose window was shown last, or null.
DataView* DataViewCurrent();
// A table callback that no control is bound to; 0.
int DataViewerList(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);

// Lays a two-column table out in column pairs of a destination table for
// printing, from source row first + 1; the index after the last row copied.
int DataViewerPrepPrint(int srcPanel, int srcTable, int dstPanel, int dstTable, int first, int rowsPerColumn,
                        int columnPairs);
// 45 rows a column and three column pairs a page, both rounded up.
void DataViewerComputePrintFormat(int count, int* columns, int* pages);
