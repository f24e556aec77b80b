#pragma once

// Marks what the platform_ui shared library exports: everything else in it is
// hidden, and its state exists once per process.
#define STATION_UI_API __attribute__((visibility("default")))
