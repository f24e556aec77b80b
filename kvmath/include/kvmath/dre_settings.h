#pragma once
// Settings text of dynamic-range extension: one text of key=value items that the
// measurement program stores and the sensor interface and the filters query.
#include "kvmath/kvmath_api.h"

KVMATH_BEGIN_C

// mode 0: store `text` as the settings text (its first 1023 characters); 0.0.
// mode 1: answer the query "KEY=default" (or "KEY"; a leading number n asks for
// the n-th item) as a real; the default when the key is absent.
// A text holding "version?" answers 1.0 in any mode and stores nothing; any other
// mode answers 0.0. The third argument is not read (the sensor interface passes 0).
#ifdef __cplusplus
KVMATH_API double DREcontrol(int mode, const char* text, int reserved = 0);
#else
KVMATH_API double DREcontrol(int mode, const char* text, int reserved);
#endif

KVMATH_END_C
