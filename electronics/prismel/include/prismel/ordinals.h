#pragma once
// The library's ordinal contract. Linux has no export ordinals, so the library
// exports, by name, a table from each ordinal to a plain function that runs the
// member behind it:
//   constructors      C*   entry(C* storage, args...)   (construct in place, return storage)
//   destructors       void entry(C* object)            (destroy in place, storage stays the caller's)
//   members           R    entry(C* object, args...)
//   static members and plain functions: their own signature.
// Callers cast the entry back to exactly that type before calling it.
#include "prismel/prismel_api.h"

PRISMEL_BEGIN_C

typedef void (*PrismelEntry)(void);

typedef struct PrismelOrdinal {
    int ordinal;
    const char* name;  // "Class::Member" or the plain function's name
    PrismelEntry entry;
} PrismelOrdinal;

// The entry of an ordinal, or null when the library has none under that number.
PRISMEL_API const PrismelOrdinal* PrismelFindOrdinal(int ordinal);
// All entries in ascending ordinal order; *count receives their number.
PRISMEL_API const PrismelOrdinal* PrismelOrdinalTable(int* count);

PRISMEL_END_C
