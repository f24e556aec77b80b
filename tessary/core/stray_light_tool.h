#pragma once
// The stray-light tool's own correction matrix, read from a C-matrix file.

// 1 while the tool holds a complete matrix loaded by StrayLightInitialize.
extern int g_StrayLightToolLoaded;

// The tool's matrix is 1024 x 1024 values.
inline constexpr int kStrayLightToolMatrixValues = 1024 * 1024;

// Drops the matrix held, then reads a binary C-matrix file of exactly
// kStrayLightToolMatrixValues values. 1 loaded; -1 no path or one shorter
// than 3 characters; -2 the file does not hold that many values (or cannot
// be read): nothing is loaded.
int StrayLightInitialize(const char* path);
