#pragma once
// Views of the measurement record g_Measurement: the background table of its
// macro (the main panel's Review button), the listing of its stored spectrum
// block, and the conversion of a measurement summary file into an IES data
// set for the IES export panel. The panels' callbacks are declared with the
// panel file's constants in tessary_userinterface.h.

// One row per point of the measurement's macro: alpha, beta1, beta2, epsilon
// (labelled for the angle system) and "Bkgnd", single-precision numeric cells.
// Nothing for a macro without points; "Table Error" when the rows cannot be
// added.
void BackgroundSubtractDisplayData(int panel, int table);

// Menu callback: the data panel loaded (once) and shown; "Panel Load Error"
// when it cannot be loaded.
void LISTDATA(int menuBar, int menuItem, void* callbackData, int panel);
// The data panel's table from the record's spectrum block: wavelengths and
// values of its first count points (at most the block's 4096). Nothing for a
// count below 2 or while the panel is not loaded.
void UpdateDataList();
// Every row of the panel's DATAPANEL_DATA table deleted.
void ClearTable(int panel);

// Menu callback: a summary file chosen in the data folder, read, converted
// and handed to the IES export panel. "File Load Error" when it cannot be
// read, "IES Conversion Error" with the reason when it cannot be converted.
void ConvertTessaryToIesFormat(int menuBar, int menuItem, void* callbackData, int panel);
