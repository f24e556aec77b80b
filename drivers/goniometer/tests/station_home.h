#pragma once
// A station root of the test's own ($STATION_HOME), removed afterwards, and
// the command dump in its temp folder.
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace goniometer::testing {

class StationHome {
public:
    StationHome() {
        char tmpl[] = "/tmp/goniometer_home_XXXXXX";
        if (::mkdtemp(tmpl)) root_ = tmpl;
        ::setenv("STATION_HOME", root_.c_str(), 1);
    }
    ~StationHome() {
        ::unsetenv("STATION_HOME");
        std::filesystem::remove_all(root_);
    }
    const std::string& Root() const { return root_; }
    std::string DumpPath() const { return root_ + "/temp/TessaryDump.txt"; }
    std::string Dump() const {
        std::ifstream in(DumpPath(), std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

private:
    std::string root_;
};

}  // namespace goniometer::testing
