#pragma once
// The measurement collection as the spectroradiometer's front-end reaches it.

// Shared with the collection button: set while a collection runs, and the
// request that it stop at its next check.
extern int g_CollectionRunning;
extern int g_CollectionStop;

void MeasurementCollectionClearVariables(void);
// Runs a collection inside the calling callback; 1 when it ran to its end or
// was stopped.
int MeasurementCollectionPerform(void);
