#pragma once
// Export macro of libTessaryGoniometer.so: the flat functions carry it, with C
// linkage; everything else in the library stays hidden.
#define GONIOMETER_API __attribute__((visibility("default")))

#ifdef __cplusplus
#define GONIOMETER_BEGIN_C extern "C" {
#define GONIOMETER_END_C }
#else
#define GONIOMETER_BEGIN_C
#define GONIOMETER_END_C
#endif
