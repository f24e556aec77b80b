#pragma once

// Marks what the platform_report shared library exports: everything else in
// it is hidden, and its state exists once per process.
#define STATION_REPORT_API __attribute__((visibility("default")))
