#pragma once
// How the user list stores and checks access codes.
#include "prismel/login.h"

namespace prismel::login {

// Puts the salted hash of the code into the record's code field.
bool StoreHashedCode(CLogin::Record* record, const char* code);
// Whole-code comparison against a hashed or a text field.
bool CodeMatches(const CLogin::Record& record, const char* code);
bool IsHashed(const CLogin::Record& record);

}  // namespace prismel::login
