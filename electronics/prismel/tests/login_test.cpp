/*
 * Tests CLogin, which loads a binary user list, checks a name and code against it and rewrites it
 * when a code changes, together with the hashing helpers from login_codes.h. ListBytes builds the
 * file image fed to it, all little-endian. It has a 64-byte header (magic, a kept 16-bit word, an
 * ignored 16-bit word, a record count, 52 reserved bytes) and 48-byte records: a 32-byte name, a
 * 12-byte code and a 32-bit level. Verify returns the user's level or a negative code: -1 nothing
 * loaded, -2 wrong code, -3 unknown name. Each test works in its own temporary folder.
 */
#include "prismel/login.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "login_codes.h"

namespace {

namespace fs = std::filesystem;

struct User {
    std::string name;
    std::string code;  // stored as text, as older lists hold it
    uint32_t level;
};

void put32(std::string& s, uint32_t v) {
    // Appends v little-endian, the byte order the list uses.
    for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>(v >> (8 * i)));
}

// A user list as the file holds it; `count` may differ from the records given.
std::string ListBytes(const std::vector<User>& users, uint32_t magic = CLogin::kMagic, long long count = -1) {
    std::string s;
    put32(s, magic);
    s += "\x34\x12";  // header word 0x1234
    s += "\xAA\xBB";  // second word, ignored
    // An explicit count is written instead of the number of records, to make headers that disagree
    // with their records.
    put32(s, count < 0 ? static_cast<uint32_t>(users.size()) : static_cast<uint32_t>(count));
    s += std::string(52, '\x5A');  // reserved, ignored
    for (const auto& u : users) {
        // Longer names and codes are cut to their field size and shorter ones padded with zeros,
        // so a 12-character code fills its field with no terminator.
        std::string name = u.name.substr(0, 32), code = u.code.substr(0, 12);
        name.resize(32, '\0');
        code.resize(12, '\0');
        s += name + code;
        put32(s, u.level);
    }
    return s;
}

class LoginTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The folder name holds the process id and the test name, so separate tests and parallel
        // runs do not share files.
        dir_ = fs::temp_directory_path() / ("login-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    std::string Write(const std::string& name, const std::string& bytes) {
        const auto p = dir_ / name;
        // The temporary ofstream is closed at the end of the statement, so the bytes are on disk
        // before the path is used.
        std::ofstream(p, std::ios::binary) << bytes;
        return p.string();
    }
    static std::string Read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    fs::path dir_;
};

const std::vector<User> kUsers = {
    {"operator", "1234", 1},
    {"admin", "ABCDEFGHIJKL", 9},  // 12 characters: no terminator in the field
    {"service", "s3rv", 0xFFFFFFFFu},
};

TEST_F(LoginTest, LoadFailuresLeaveTheObjectNotLoaded) {
    // 101 records is one over the limit of 100 that the end of this test accepts.
    const std::vector<User> hundredAndOne(101, User{"u", "c", 1});
    // The header claims 4 records, but only 3 follow.
    std::string shortRecords = ListBytes(kUsers, CLogin::kMagic, 4);
    struct Case {
        const char* name;
        std::string path;
    };
    const Case cases[] = {
        {"missing file", (dir_ / "none").string()},
        {"another magic", Write("magic", ListBytes(kUsers, 0x0495C5FF))},
        {"more than 100 records", Write("many", ListBytes(hundredAndOne))},
        // A count no list can hold is refused before anything is sized by it
        // (before, the copy was made first and the allocation threw).
        {"count of 0xFFFFFFFF", Write("huge", ListBytes(kUsers, CLogin::kMagic, 0xFFFFFFFFll))},
        {"count of 20000000", Write("large", ListBytes(kUsers, CLogin::kMagic, 20000000))},
        {"fewer records than counted", Write("short", shortRecords)},
        {"header cut short", Write("header", ListBytes(kUsers).substr(0, 40))},
        {"empty file", Write("empty", "")},
        {"path of 255 characters", "/" + std::string(254, 'p')},
    };
    for (const auto& c : cases) {
        CLogin login;
        // Each case first loads a good list, so the checks show that a failed load also drops the
        // list held before.
        ASSERT_TRUE(login.LoadFile(Write("good", ListBytes(kUsers)).c_str()));
        EXPECT_FALSE(login.LoadFile(c.path.c_str())) << c.name;
        EXPECT_FALSE(login.loaded) << c.name;
        EXPECT_EQ(login.Verify("operator", "1234"), -1) << c.name;
    }
    CLogin login;
    EXPECT_EQ(login.Verify("operator", "1234"), -1) << "never loaded";
    EXPECT_FALSE(login.LoadFile(nullptr));
    // Exactly 100 records is accepted.
    EXPECT_TRUE(login.LoadFile(Write("hundred", ListBytes(std::vector<User>(100, User{"u", "c", 1}))).c_str()));
    EXPECT_EQ(login.recordCount, 100u);
}

TEST_F(LoginTest, VerifyComparesWholeCodes) {
    CLogin login;
    ASSERT_TRUE(login.LoadFile(Write("users", ListBytes(kUsers)).c_str()));
    EXPECT_EQ(login.headerWord, 0x1234);
    struct Case {
        const char* name;
        const char* code;
        int64_t result;
    };
    // Codes compare whole: a prefix, an extension or an empty code is wrong (-2), and a name that
    // is only a prefix of a stored one is unknown (-3). A null code counts as wrong and a null
    // name as unknown.
    const Case cases[] = {
        {"operator", "1234", 1},
        {"operator", "12345", -2},
        {"operator", "123", -2},
        {"operator", "", -2},
        {"admin", "ABCDEFGHIJKL", 9},
        {"admin", "ABCDEFGHIJKLM", -2},  // longer than the field: not the same code
        {"admin", "ABCDEFGHIJK", -2},
        {"service", "s3rv", 4294967295LL},  // a large level is not a failure code
        {"nobody", "1234", -3},
        {"operato", "1234", -3},
        {"operator", nullptr, -2},
        {nullptr, "1234", -3},
    };
    for (const auto& c : cases)
        EXPECT_EQ(login.Verify(c.name, c.code), c.result) << (c.name ? c.name : "null") << " " << (c.code ? c.code : "null");
}

TEST_F(LoginTest, ChangeCodeRewritesTheListHashedAndWhole) {
    const std::string path = Write("users", ListBytes(kUsers));
    ::chmod(path.c_str(), 0640);
    CLogin login;
    ASSERT_TRUE(login.LoadFile(path.c_str()));
    // The new code has 12 characters, the most its field holds.
    ASSERT_TRUE(login.ChangeCode("operator", "1234", "newcode12345"));
    EXPECT_EQ(login.Verify("operator", "newcode12345"), 1);
    EXPECT_EQ(login.Verify("operator", "1234"), -2);

    const std::string bytes = Read(path);
    // The rewrite keeps three 48-byte records after the 64-byte header.
    ASSERT_EQ(bytes.size(), 64u + 3 * 48);
    EXPECT_EQ(bytes.substr(4, 2), "\x34\x12") << "header word kept";
    EXPECT_EQ(bytes.substr(6, 2), std::string(2, '\0')) << "second word written as 0";
    EXPECT_EQ(bytes.substr(12, 52), std::string(52, '\0')) << "reserved block written as zeros";
    // ChangeCode rewrites every record in hashed form, so no code, old or new, appears as text in
    // the file.
    for (const char* secret : {"newcode12345", "1234", "ABCDEFGHIJKL", "s3rv"})
        EXPECT_EQ(bytes.find(secret), std::string::npos) << secret << " must not stand in the file";
    // Byte 32 of a record, the first of its code field, is 1 for a hashed code.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(bytes[64 + i * 48 + 32], '\x01') << "record " << i << " is hashed";
    // The rewrite keeps the file's permission bits and leaves only the list in its folder.
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u) << "the list keeps its permissions";
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1) << "no temporary file left";

    // A fresh load of the rewritten list: the other users keep their codes.
    CLogin again;
    ASSERT_TRUE(again.LoadFile(path.c_str()));
    EXPECT_EQ(again.Verify("operator", "newcode12345"), 1);
    EXPECT_EQ(again.Verify("admin", "ABCDEFGHIJKL"), 9);
    EXPECT_EQ(again.Verify("admin", "ABCDEFGHIJKLM"), -2);
    EXPECT_EQ(again.Verify("service", "s3rv"), 4294967295LL);
    // A hashed code changes again like any other.
    ASSERT_TRUE(again.ChangeCode("admin", "ABCDEFGHIJKL", ""));
    EXPECT_EQ(again.Verify("admin", ""), 9);
    EXPECT_EQ(again.Verify("admin", "ABCDEFGHIJKL"), -2);
}

TEST_F(LoginTest, ChangeCodeChecksAndChangesTheSameRecord) {
    // Two records share the name sam, and Verify and ChangeCode both use the first one.
    const std::string path = Write("twins", ListBytes({{"sam", "first", 1}, {"sam", "second", 2}}));
    CLogin login;
    ASSERT_TRUE(login.LoadFile(path.c_str()));
    EXPECT_EQ(login.Verify("sam", "first"), 1);
    EXPECT_EQ(login.Verify("sam", "second"), -2) << "the first record of a name is the one checked";
    // The second record's code does not unlock a change, since the check is against the first
    // record.
    EXPECT_FALSE(login.ChangeCode("sam", "second", "x"));
    ASSERT_TRUE(login.ChangeCode("sam", "first", "third"));
    EXPECT_EQ(login.Verify("sam", "third"), 1);
    EXPECT_EQ(login.records[1].level, 2u);
    // CodeMatches checks one record directly; the second record keeps its own code, whatever form
    // it is now stored in.
    EXPECT_TRUE(prismel::login::CodeMatches(login.records[1], "second")) << "the other record keeps its code";
    EXPECT_FALSE(prismel::login::CodeMatches(login.records[1], "third"));
}

TEST_F(LoginTest, RefusedChangesLeaveListAndFileAsTheyWere) {
    const std::string original = ListBytes(kUsers);
    const std::string path = Write("users", original);
    CLogin login;
    // Without a loaded list, ChangeCode refuses.
    EXPECT_FALSE(login.ChangeCode("operator", "1234", "x")) << "not loaded";
    ASSERT_TRUE(login.LoadFile(path.c_str()));
    // thirteen-char has 13 characters, one more than the field holds.
    EXPECT_FALSE(login.ChangeCode("operator", "1234", "thirteen-char")) << "does not fit the field";
    EXPECT_FALSE(login.ChangeCode("operator", "9999", "x"));
    EXPECT_FALSE(login.ChangeCode("nobody", "1234", "x"));
    EXPECT_FALSE(login.ChangeCode("operator", "1234", nullptr));
    // Refused changes write nothing, so the file is byte for byte as written.
    EXPECT_EQ(Read(path), original);

    // The list cannot be written (its folder is gone): false, and the old code still holds.
    fs::remove_all(dir_);
    // When the rewrite fails, the record in memory keeps the old code too, so memory and file stay
    // in step.
    EXPECT_FALSE(login.ChangeCode("operator", "1234", "5678"));
    EXPECT_EQ(login.Verify("operator", "1234"), 1);
    EXPECT_EQ(login.Verify("operator", "5678"), -2);
}

TEST(LoginCodes, HashedFieldsAreSaltedAndCompareWhole) {
    // The records are zero-initialized, so both hashes start from empty fields.
    CLogin::Record a{}, b{};
    ASSERT_TRUE(prismel::login::StoreHashedCode(&a, "same"));
    ASSERT_TRUE(prismel::login::StoreHashedCode(&b, "same"));
    EXPECT_TRUE(prismel::login::IsHashed(a));
    // The same code stored twice gives different bytes, yet both match it. A change of case, a
    // trailing space or a null code does not match.
    EXPECT_NE(std::memcmp(a.code, b.code, sizeof a.code), 0) << "each code gets its own salt";
    EXPECT_TRUE(prismel::login::CodeMatches(a, "same"));
    EXPECT_TRUE(prismel::login::CodeMatches(b, "same"));
    EXPECT_FALSE(prismel::login::CodeMatches(a, "Same"));
    EXPECT_FALSE(prismel::login::CodeMatches(a, "same "));
    EXPECT_FALSE(prismel::login::CodeMatches(a, nullptr));
}

}  // namespace
