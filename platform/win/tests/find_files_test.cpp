/*
 * Tests file finding: WildcardMatch ignores case, with * matching any run including an empty one
 * and ? exactly one character. FindFiles lists matching files and folders in sorted order and
 * empties its output when nothing matches. PatternFolder keeps the folder part of a pattern with
 * separators made forward slashes.
 */
#include "platform/win/find_files.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

TEST(WinFindFiles, WildcardMatchIgnoresCase) {
    struct Case {
        const char* pattern;
        const char* name;
        bool match;
    } cases[] = {
        {"*.csv", "a.csv", true},   {"*.csv", "A.CSV", true},  {"*.csv", "a.csv.bak", false},
        {"*.csv", ".csv", true},    {"*", "anything", true},   {"DRE?.csv", "dre1.csv", true},
        {"DRE?.csv", "DRE12.csv", false}, {"*a*b", "xaxxb", true}, {"*a*b", "xaxxbc", false},
        {"", "", true},             {"abc", "ab", false},
    };
    for (const auto& c : cases) EXPECT_EQ(win::WildcardMatch(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
}

TEST(WinFindFiles, ListsMatchingEntriesSortedWithFolders) {
    // The process id keeps concurrent runs from sharing a folder.
    const fs::path dir = fs::temp_directory_path() / ("win_find_" + std::to_string(::getpid()));
    // A folder whose name matches the pattern is also listed.
    fs::create_directories(dir / "sub.csv");
    for (const char* name : {"b.csv", "A.CSV", "c.txt"}) std::ofstream(dir / name) << "x";

    std::vector<win::FoundFile> found;
    // A backslash separator before the pattern is accepted.
    ASSERT_TRUE(win::FindFiles(dir.string() + "\\*.csv", found));
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(found[0].name, "A.CSV");
    EXPECT_EQ(found[1].name, "b.csv");
    EXPECT_EQ(found[2].name, "sub.csv");
    EXPECT_FALSE(found[0].isDirectory);
    EXPECT_TRUE(found[2].isDirectory);

    // With no match the call returns false and the output list is left empty.
    EXPECT_FALSE(win::FindFiles(dir.string() + "/*.dat", found));
    EXPECT_TRUE(found.empty());
    EXPECT_FALSE(win::FindFiles((dir / "missing").string() + "/*", found));
    fs::remove_all(dir);
}

TEST(WinFindFiles, PatternFolderNormalisesSeparators) {
    // Everything up to the last separator is kept, with backslashes turned into slashes; a pattern
    // with no folder gives "".
    EXPECT_EQ(win::PatternFolder("a\\b/c*.csv"), "a/b/");
    EXPECT_EQ(win::PatternFolder("*.csv"), "");
}
