#pragma once
// A small list of users, each with a name, an access code and a level, kept in
// a binary user list file: loaded, asked whether a name and code are valid, and
// rewritten when a user changes the code.
//
// Codes that are set or changed are stored as a salted hash inside the 12-byte
// code field: the byte 0x01 (which no typed code begins with), a 4-byte random
// salt and the first 7 bytes of PBKDF2-HMAC-SHA-256 of the code. Codes of older
// lists stored as text are still recognised; every list this class writes
// holds hashes only.
#include <cstdint>

#include "prismel/prismel_api.h"

class PRISMEL_API CLogin {
public:
    struct Record {
        char name[32];  // NUL-terminated or filling the field
        char code[12];  // text, NUL-padded (12 characters fill it), or a hash
        uint32_t level;
    };
    static_assert(sizeof(Record) == 48, "record as the file holds it");

    static constexpr uint32_t kMagic = 0x0495C5FE;
    static constexpr uint32_t kMaxRecords = 100;
    static constexpr int kMaxPath = 254;
    static constexpr int kMaxCode = 12;

    CLogin();
    virtual ~CLogin();

    // False for a missing, foreign, short or oversized (over 100 records) list,
    // and for a path of more than 254 characters; the object is then not loaded.
    bool LoadFile(const char* path);
    // The user's level (0 .. 4294967295), or -1 not loaded, -2 wrong code, -3
    // name not in the list. The first record of the name is the one checked.
    int64_t Verify(const char* name, const char* code);
    // Checks the old code on the first record of the name and gives that record
    // the new one (at most 12 characters), then replaces the file as a whole
    // (written beside it, then renamed over it). False when the check fails, the
    // new code does not fit or the file cannot be written; the list is then unchanged.
    bool ChangeCode(const char* name, const char* oldCode, const char* newCode);

    bool loaded;
    char path[255];
    uint16_t headerWord;
    Record records[kMaxRecords];
    uint32_t recordCount;
};
