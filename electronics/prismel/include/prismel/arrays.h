#pragma once
// Owned heap arrays of doubles and of 32-bit integers. The buffer always holds
// exactly `count` zero-initialised elements; `data` is null exactly when `count` is 0.
#include <cstdint>

#include "prismel/prismel_api.h"

class PRISMEL_API CDoubleArray {
public:
    CDoubleArray();
    explicit CDoubleArray(int count);
    // Copies own their elements: a copy duplicates the buffer (an allocation
    // failure leaves the copy empty).
    CDoubleArray(const CDoubleArray& other);
    CDoubleArray& operator=(const CDoubleArray& other);
    ~CDoubleArray();

    // Element index, or the one out-of-range element that all arrays of the class
    // share (initially -1.0) for an index outside the array; writing through it
    // changes what every later out-of-range access of any array sees.
    double& operator[](int index);
    // A resize never keeps the contents: a new count gives an all-zero array; the
    // same count keeps the values unless zero is set. False for count < 1 (array
    // unchanged) or when the allocation fails (array empty).
    bool SetSize(int count, bool zero);
    // False when there is no buffer.
    bool Free();
    void Zero();
    int GetCount();

    double* data;
    int32_t count;
};

class PRISMEL_API CIntArray {
public:
    CIntArray();
    explicit CIntArray(int count);
    CIntArray(const CIntArray& other);
    CIntArray& operator=(const CIntArray& other);
    ~CIntArray();

    // As CDoubleArray; the shared out-of-range element starts at -1.
    int32_t& operator[](int index);
    bool SetSize(int count, bool zero);
    bool Free();
    void Zero();
    int GetCount();

    int32_t* data;
    int32_t count;
};
