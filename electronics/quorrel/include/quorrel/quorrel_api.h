#pragma once
// Export macros of libQuorrel.so. The flat exports carry QUORREL_API with C
// linkage; everything else in the library stays hidden.

#define QUORREL_API __attribute__((visibility("default")))

#ifdef __cplusplus
#define QUORREL_BEGIN_C extern "C" {
#define QUORREL_END_C }
#else
#define QUORREL_BEGIN_C
#define QUORREL_END_C
#endif
