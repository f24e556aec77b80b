#pragma once

// Marks what the platform_kdriver shared library exports: everything else in it
// is hidden, and its state (I/O thread, connections, registrations) exists once
// per process.
#define STATION_KDRIVER_API __attribute__((visibility("default")))
