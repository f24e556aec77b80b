/*
 * Loads a user list of fixed layout: a 64-byte header, then records whose stored form is a 32-byte
 * name, a 12-byte code and a little-endian 32-bit level. The code checks access codes against the
 * list and rewrites the list when a code changes. A code field holds either plain text or, after a
 * leading 0x01 marker, a 4-byte random salt and a PBKDF2-HMAC-SHA256 hash. LoadFile must succeed
 * before Verify or ChangeCode. ChangeCode verifies the old code, hashes the new code and every
 * remaining text code, and replaces the file through a temporary file and rename.
 */
#include "prismel/login.h"

#include "ordinal_thunks.h"

#include <fcntl.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "login_codes.h"

namespace {

constexpr size_t kHeaderSize = 64;
constexpr unsigned char kHashMarker = 0x01;
constexpr size_t kSaltSize = 4;
// The hash fills what remains of the code field after the marker byte and the salt.
constexpr size_t kHashSize = CLogin::kMaxCode - 1 - kSaltSize;
// Work factor of the code hash: a few milliseconds per check.
constexpr int kHashIterations = 20000;

uint32_t le32(const unsigned char* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void put32(unsigned char* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

// Loops over partial reads and EINTR; end of file before size bytes counts as failure, so a
// truncated list is reported instead of being half-read.
bool readAll(int fd, void* buffer, size_t size) {
    auto* p = static_cast<unsigned char*>(buffer);
    while (size > 0) {
        const ssize_t n = ::read(fd, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool writeAll(int fd, const void* buffer, size_t size) {
    const auto* p = static_cast<const unsigned char*>(buffer);
    while (size > 0) {
        const ssize_t n = ::write(fd, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Works like strlen but stops at the field size, since a code that fills its field has no
// terminator.
size_t fieldLength(const char* field, size_t size) {
    size_t n = 0;
    while (n < size && field[n] != '\0') ++n;
    return n;
}

// Derives kHashSize bytes from the code's characters and the record's salt; the same code and salt
// always give the same bytes, which is how CodeMatches checks a code.
bool hashCode(const char* code, const unsigned char* salt, unsigned char* out) {
    return PKCS5_PBKDF2_HMAC(code, static_cast<int>(std::strlen(code)), salt, kSaltSize, kHashIterations,
                             EVP_sha256(), kHashSize, out) == 1;
}

// A record's code is either the hashed form or text of up to 12 characters.
bool isHashed(const CLogin::Record& r) { return static_cast<unsigned char>(r.code[0]) == kHashMarker; }

}  // namespace

namespace prismel::login {

// Builds the whole field in a local buffer (marker, fresh salt, hash) and copies it into the
// record only when both steps succeed, so a failure leaves the old code in place; the local buffer
// is then wiped.
bool StoreHashedCode(CLogin::Record* record, const char* code) {
    unsigned char field[CLogin::kMaxCode];
    field[0] = kHashMarker;
    if (RAND_bytes(field + 1, kSaltSize) != 1) return false;
    if (!hashCode(code, field + 1, field + 1 + kSaltSize)) return false;
    std::memcpy(record->code, field, sizeof field);
    OPENSSL_cleanse(field, sizeof field);
    return true;
}

// Codes longer than kMaxCode are refused before any hashing. Both comparisons take the same time
// wherever the bytes differ. Example: a text field "abc" against "abcd" has lengths 3 and 4, so it
// does not match even though the prefix agrees.
bool CodeMatches(const CLogin::Record& record, const char* code) {
    if (!code) return false;
    const size_t given = std::strlen(code);
    if (given > static_cast<size_t>(CLogin::kMaxCode)) return false;
    if (isHashed(record)) {
        unsigned char hash[kHashSize];
        const auto* field = reinterpret_cast<const unsigned char*>(record.code);
        if (!hashCode(code, field + 1, hash)) return false;
        return CRYPTO_memcmp(hash, field + 1 + kSaltSize, kHashSize) == 0;
    }
    // Text codes match as a whole: same length, same characters.
    return fieldLength(record.code, sizeof record.code) == given &&
           CRYPTO_memcmp(record.code, code, given) == 0;
}

bool IsHashed(const CLogin::Record& record) { return isHashed(record); }

}  // namespace prismel::login

CLogin::CLogin() : loaded(false), path{}, headerWord(0), records{}, recordCount(0) {}

CLogin::~CLogin() = default;

// The lock is exclusive and non-blocking, so a list another process holds fails at once instead of
// waiting. The header holds the magic at offset 0, a 16-bit word at 4 kept as headerWord, and the
// record count at 8. On failure the previous records stay, but loaded is false, so Verify refuses
// until a later load succeeds.
bool CLogin::LoadFile(const char* file) {
    loaded = false;
    if (!file || std::strlen(file) > static_cast<size_t>(kMaxPath)) return false;
    const int fd = ::open(file, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    // The list is read without sharing, as it is written.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    unsigned char header[kHeaderSize];
    bool ok = readAll(fd, header, sizeof header) && le32(header) == kMagic;
    const uint32_t count = ok ? le32(header + 8) : 0;
    // The count is bounded before the vector is sized, so a corrupt count cannot cause a huge
    // allocation.
    ok = ok && count <= kMaxRecords;
    // Read into a copy, so that a short file leaves the object as it was; the
    // copy is sized only once the count is known to be within the list's limit.
    std::vector<Record> read(ok ? count : 0);
    for (uint32_t i = 0; ok && i < count; ++i) {
        unsigned char raw[sizeof(Record)];
        ok = readAll(fd, raw, sizeof raw);
        if (!ok) break;
        std::memcpy(read[i].name, raw, 32);
        std::memcpy(read[i].code, raw + 32, 12);
        read[i].level = le32(raw + 44);
    }
    ::close(fd);
    if (!ok) return false;
    headerWord = static_cast<uint16_t>(header[4] | header[5] << 8);
    recordCount = count;
    std::memset(records, 0, sizeof records);
    for (uint32_t i = 0; i < count; ++i) records[i] = read[i];
    std::memset(path, 0, sizeof path);
    // Zeroing path first leaves the bytes after the copied name as terminators.
    std::memcpy(path, file, std::strlen(file));
    loaded = true;
    return true;
}

namespace {

// The first record whose name equals the given one within the 32-character field.
int findRecord(const CLogin& login, const char* name) {
    // When names repeat, the first record wins; comparing at most the field's 32 bytes lets a name
    // that fills the field without a terminator still match.
    if (!name) return -1;
    for (uint32_t i = 0; i < login.recordCount; ++i)
        if (std::strncmp(login.records[i].name, name, sizeof login.records[i].name) == 0) return static_cast<int>(i);
    return -1;
}

}  // namespace

// Returns -1 when no list is loaded, -3 for an unknown name, -2 for a wrong code, and otherwise
// the record's level, which is never negative.
int64_t CLogin::Verify(const char* name, const char* code) {
    if (!loaded) return -1;
    const int i = findRecord(*this, name);
    if (i < 0) return -3;
    if (!prismel::login::CodeMatches(records[i], code)) return -2;
    return static_cast<int64_t>(records[i].level);
}

// The old code is checked through Verify and the new list is built in a copy. The object's records
// change only after the file has been replaced, so a failure at any step leaves both file and
// object as they were.
bool CLogin::ChangeCode(const char* name, const char* oldCode, const char* newCode) {
    if (Verify(name, oldCode) < 0) return false;
    if (!newCode || std::strlen(newCode) > static_cast<size_t>(kMaxCode) || recordCount == 0) return false;
    const int target = findRecord(*this, name);
    if (target < 0) return false;

    // The new list: the changed record, and every code still held as text
    // converted to its hash, so that the file keeps no code in the clear.
    std::vector<Record> next(records, records + recordCount);
    for (uint32_t i = 0; i < recordCount; ++i) {
        if (static_cast<int>(i) == target || prismel::login::IsHashed(next[i])) continue;
        // text has one byte more than the field, so a code that fills the field still ends in a
        // terminator.
        char text[kMaxCode + 1] = {};
        std::memcpy(text, next[i].code, fieldLength(next[i].code, sizeof next[i].code));
        const bool hashed = prismel::login::StoreHashedCode(&next[i], text);
        OPENSSL_cleanse(text, sizeof text);
        if (!hashed) return false;
    }
    if (!prismel::login::StoreHashedCode(&next[target], newCode)) return false;

    std::vector<unsigned char> bytes(kHeaderSize + recordCount * sizeof(Record), 0);
    put32(bytes.data(), kMagic);
    bytes[4] = static_cast<unsigned char>(headerWord);
    bytes[5] = static_cast<unsigned char>(headerWord >> 8);
    put32(bytes.data() + 8, recordCount);
    for (uint32_t i = 0; i < recordCount; ++i) {
        unsigned char* raw = bytes.data() + kHeaderSize + i * sizeof(Record);
        std::memcpy(raw, next[i].name, 32);
        std::memcpy(raw + 32, next[i].code, 12);
        put32(raw + 44, next[i].level);
    }

    // Written beside the list and renamed over it: a failure at any point leaves
    // the old list whole.
    std::string tmp = std::string(path) + ".XXXXXX";
    // mkstemp fills in the X's and creates the file; fchmod then gives it the old list's
    // permission bits, or 0600 when those cannot be read.
    const int fd = ::mkstemp(tmp.data());
    if (fd < 0) return false;
    struct stat st {};
    const mode_t mode = ::stat(path, &st) == 0 ? (st.st_mode & 07777) : 0600;
    bool ok = ::fchmod(fd, mode) == 0 && writeAll(fd, bytes.data(), bytes.size()) && ::fsync(fd) == 0;
    // close runs even after a failed write, and a failed close also fails the change.
    ok = (::close(fd) == 0) && ok;
    ok = ok && ::rename(tmp.c_str(), path) == 0;
    if (!ok) {
        ::unlink(tmp.c_str());
        return false;
    }
    for (uint32_t i = 0; i < recordCount; ++i) records[i] = next[i];
    return true;
}

namespace prismel {

OrdinalSpan LoginOrdinals() {
    static const PrismelOrdinal entries[] = {
        PRISMEL_PLAIN(617, "CLogin::CLogin", (Construct<CLogin>)),
        PRISMEL_PLAIN(618, "CLogin::~CLogin", Destroy<CLogin>),
        PRISMEL_MEMBER(623, "CLogin::LoadFile", &CLogin::LoadFile),
        PRISMEL_MEMBER(622, "CLogin::Verify", &CLogin::Verify),
        PRISMEL_MEMBER(621, "CLogin::ChangeCode", &CLogin::ChangeCode),
    };
    return entries;
}

}  // namespace prismel
