#pragma once
// The current window's graph and the analysis of its current file.

// Redraws the current window's graph with the dominant-wavelength illuminant
// and white given; the fourth value is always 0. In this build it clears the
// graph's traces and annotations, so no stale trace stays, and rebuilds the
// analysis tree of the current file.
void WorkspaceUpdateGraph(int dwlIlluminant, float whiteX, float whiteY, float reserved);
