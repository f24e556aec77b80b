#pragma once
// View > Data of a workspace window: the current file as a table of
// wavelengths and values in a panel of its own, whose selected cells the
// operator overwrites with one number and whose rows he inserts and deletes;
// Done takes the value column back into the file the view was opened on.
// Every view keeps its own copies and the file it shows; several may be open.

// Loads a new data panel, fills it from the current file and shows it.
void ViewData(int menuBar, int menuItem, void* callbackData, int panel);
// Fills the newest data panel: fewer than 3 points leave its table empty.
void DataUpdate(const float* wavelengths, const float* values, int n);
// Deletes every row of a data panel's table.
void DataClearTable(int panel);
// Takes column 2 of the panel's table, from row 1, into the values of the
// file the view shows, from element 0 (at most 4096): 1. Wavelengths, count,
// header and saved stay; nothing is written when that file has left its window.
int DataViewRetrieveChanges(int panel);

// The table's callback: the popup of cell commands on a commit or a right
// click over a selection; 0, -1 the selection could not be read, -2 none.
int WorkspaceDataList(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
// The popup's items.
void DataChangeCellValues(int menuBar, int menuItem, void* callbackData, int panel);
void DataDeleteRow(int menuBar, int menuItem, void* callbackData, int panel);
void DataInsertRow(int menuBar, int menuItem, void* callbackData, int panel);
// Done and Cancel of the panel they are pressed on.
int DataViewDone(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int DataViewCancelChange(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);

// The data panels open now, oldest first.
int WorkspaceDataViewCount();
int WorkspaceDataViewPanel(int index);
