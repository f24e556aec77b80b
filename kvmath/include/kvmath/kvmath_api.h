#pragma once
// Export macro of libKvMath.so. Everything else in the library is hidden.
#define KVMATH_API __attribute__((visibility("default")))

#ifdef __cplusplus
#define KVMATH_BEGIN_C extern "C" {
#define KVMATH_END_C }
#else
#define KVMATH_BEGIN_C
#define KVMATH_END_C
#endif
