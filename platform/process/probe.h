#pragma once
// A project library in miniature: the same source is built as
// libstation_probe_a.so (namespace probe_a) and libstation_probe_b.so
// (probe_b). Each function reaches one kind of process-wide platform state
// from inside its library, as KvMath, Prismel and the drivers do.
#include <cstdint>
#include <string>

#define STATION_PROBE_API __attribute__((visibility("default")))

#define STATION_PROBE_DECLARE(ns)                                                        \
    namespace ns {                                                                       \
    /* The library's name, to tell the two apart. */                                     \
    STATION_PROBE_API const char* Name();                                                \
    /* A message box raised in the library (caption: Name()); the answer. */             \
    STATION_PROBE_API int RaiseBox(const char* text, unsigned type);                     \
    /* The process's generator, seeded and drawn from inside the library. */             \
    STATION_PROBE_API void Seed(uint32_t seed);                                          \
    STATION_PROBE_API int NextRand();                                                    \
    /* Handles: an event made, signalled and waited on in the library. */                \
    STATION_PROBE_API void* NewEvent();                                                  \
    STATION_PROBE_API bool Signal(void* event);                                          \
    STATION_PROBE_API uint32_t Wait(void* event, uint32_t milliseconds);                 \
    /* The registry: a change notification armed in the library on a key */              \
    /* it keeps open (*key, for CloseKey), and a value set from it. */                   \
    STATION_PROBE_API void* WatchKey(const char* path, void** key);                      \
    STATION_PROBE_API void CloseKey(void* key);                                          \
    STATION_PROBE_API bool CloseEvent(void* event);                                      \
    STATION_PROBE_API long SetDword(const char* path, const char* name, uint32_t value); \
    /* Ports of the RS-232 library style, opened and asked about by number. */           \
    STATION_PROBE_API int OpenPort(int port, const char* device);                        \
    STATION_PROBE_API int InQueueLength(int port);                                       \
    STATION_PROBE_API int ClosePort(int port);                                           \
    /* The user-interface model: its panel folder and its last error. */                 \
    STATION_PROBE_API void SetPanelFolder(const char* folder);                           \
    STATION_PROBE_API std::string PanelFolder();                                         \
    STATION_PROBE_API int LoadPanel(const char* file);                                   \
    STATION_PROBE_API std::string LastUiError();                                         \
    }

STATION_PROBE_DECLARE(probe_a)
STATION_PROBE_DECLARE(probe_b)
