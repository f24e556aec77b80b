/*
 * Gives each test its own empty folder under the system temp directory, made in SetUp and removed
 * with everything in it by TearDown, so files written through write() last for one test only;
 * read() returns a file's bytes as stored, and zeroed() hands out a heap object with every byte,
 * padding included, set to zero.
 */
#pragma once
// A scratch folder per test and small helpers to write and read raw bytes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

class ScratchFiles : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // Suite name, test name and process id together keep different tests, or the same test run
        // in parallel processes, from sharing a folder.
        dir_ = std::filesystem::temp_directory_path() /
               (std::string("kvmath_") + info->test_suite_name() + "_" + info->name() + "_" +
                std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    std::string path(const std::string& name) const { return (dir_ / name).string(); }
    std::string write(const std::string& name, const std::string& bytes) const {
        const std::string p = path(name);
        // The unnamed stream is destroyed at the end of this statement, so the bytes are flushed
        // and the file closed before the path is returned.
        std::ofstream(p, std::ios::binary) << bytes;
        return p;
    }
    static std::string read(const std::string& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

private:
    std::filesystem::path dir_;
};

template <class T>
std::unique_ptr<T> zeroed() {
    auto p = std::make_unique<T>();
    std::memset(p.get(), 0, sizeof(T));
    return p;
}
