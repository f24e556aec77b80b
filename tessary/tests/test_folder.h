/*
 * Makes a unique folder under /tmp with mkdtemp and, while the object lives, makes it the working
 * folder and STATION_HOME; the destructor restores both and deletes the folder. ReadFile and
 * WriteFile move whole files as raw bytes.
 */
#pragma once
// A fresh temporary folder per test, which is also the station root and the
// working folder while the test runs.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

class TestFolder {
 public:
  TestFolder() {
    char pattern[] = "/tmp/tessary_test_XXXXXX";
    path_ = mkdtemp(pattern);
    old_ = std::filesystem::current_path();
    std::filesystem::current_path(path_);
    const char *home = std::getenv("STATION_HOME");
    if (home) oldHome_ = home, hadHome_ = true;
    setenv("STATION_HOME", path_.c_str(), 1);
  }
  ~TestFolder() {
    // The working folder is restored before the removal, and the error_code stops a failed removal
    // from throwing out of the destructor.
    std::filesystem::current_path(old_);
    if (hadHome_)
      setenv("STATION_HOME", oldHome_.c_str(), 1);
    else
      unsetenv("STATION_HOME");
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::string &path() const { return path_; }
  std::string Program() const { return path_ + "/tessary"; }

 private:
  std::string path_, oldHome_;
  std::filesystem::path old_;
  bool hadHome_ = false;
};

inline std::string ReadFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void WriteFile(const std::string &path, const std::string &bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}
