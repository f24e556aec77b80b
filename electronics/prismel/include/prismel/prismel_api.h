#pragma once
// Export macros of libPrismel.so. Classes and plain functions carry PRISMEL_API;
// everything else in the library stays hidden.

#define PRISMEL_API __attribute__((visibility("default")))

#ifdef __cplusplus
#define PRISMEL_BEGIN_C extern "C" {
#define PRISMEL_END_C }
#else
#define PRISMEL_BEGIN_C
#define PRISMEL_END_C
#endif
