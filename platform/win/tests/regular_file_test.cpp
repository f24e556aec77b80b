/*
 * Checks win::OpenRegularFile, which opens a path with an fopen-style mode only when the path,
 * after links are followed, is a regular file. Each test works in a fresh temporary folder that
 * TearDown removes, closing any socket it made. A FIFO, a folder, a bound Unix socket and a link
 * to the FIFO are refused in every read, write and append mode with errno EINVAL and are left as
 * they were. Plain files and links to them open, append, truncate and get created as std::fopen
 * would, while an invalid mode or a null path gives nullptr.
 */
#include "platform/win/regular_file.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

class RegularFile : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/win_regular_XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        if (socket_ >= 0) ::close(socket_);
        std::error_code ec;
        // The error_code overload keeps a failed removal from throwing out of TearDown.
        fs::remove_all(dir_, ec);
    }
    std::string At(const char* name) const { return (dir_ / name).string(); }
    static std::string Contents(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // A listening socket bound to a name in the folder.
    void MakeSocket(const std::string& path) {
        socket_ = ::socket(AF_UNIX, SOCK_STREAM, 0);
        ASSERT_GE(socket_, 0);
        // Zero-filled so the copied path ends in a NUL; the size check leaves at least one zero
        // byte after it.
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        ASSERT_LT(path.size(), sizeof address.sun_path);
        path.copy(address.sun_path, path.size());
        ASSERT_EQ(::bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ASSERT_EQ(::listen(socket_, 1), 0);
    }

    fs::path dir_;
    int socket_ = -1;
};

// A FIFO without a writer would block std::fopen(.., "r") for ever, and one
// without a reader a non-blocking write open; neither is opened in any mode.
TEST_F(RegularFile, OnlyRegularFilesOpenInEveryMode) {
    ASSERT_EQ(::mkfifo(At("fifo").c_str(), 0600), 0);
    fs::create_directory(At("folder"));
    MakeSocket(At("socket"));
    std::ofstream(At("plain")) << "kept";
    // The link is made after the FIFO, so it resolves and is refused for what it points to.
    fs::create_symlink(At("fifo"), At("link to fifo"));
    for (const char* name : {"fifo", "folder", "socket", "link to fifo"}) {
        for (const char* mode : {"r", "rb", "r+", "w", "wb", "w+", "a", "ab", "a+"}) {
            // Cleared first so that EINVAL can only come from this call.
            errno = 0;
            std::FILE* f = win::OpenRegularFile(At(name).c_str(), mode);
            EXPECT_EQ(f, nullptr) << name << " " << mode;
            EXPECT_EQ(errno, EINVAL) << name << " " << mode;
            // Closed only if something opened, so a failed expectation does not leak the stream.
            if (f) std::fclose(f);
        }
    }
    struct stat st{};
    ASSERT_EQ(::stat(At("fifo").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "the FIFO is left as it was";
    EXPECT_EQ(Contents(At("plain")), "kept");
}

TEST_F(RegularFile, RegularFilesOpenAsStdioWouldOpenThem) {
    std::ofstream(At("plain")) << "old text";
    fs::create_symlink("plain", At("link"));

    std::FILE* f = win::OpenRegularFile(At("link").c_str(), "rb");
    ASSERT_NE(f, nullptr) << "a link to a regular file";
    char text[16] = {};
    // Reading through the link yields the 8 bytes of "old text".
    EXPECT_EQ(std::fread(text, 1, sizeof text, f), 8u);
    std::fclose(f);

    f = win::OpenRegularFile(At("plain").c_str(), "ab");
    ASSERT_NE(f, nullptr);
    std::fputs(" more", f);
    EXPECT_EQ(std::fclose(f), 0);
    EXPECT_EQ(Contents(At("plain")), "old text more");

    f = win::OpenRegularFile(At("link").c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("new", f);
    EXPECT_EQ(std::fclose(f), 0);
    // "w" empties the target and writes through the link, and the link itself stays a link.
    EXPECT_EQ(Contents(At("plain")), "new") << "emptied, then written through the link";
    EXPECT_TRUE(fs::is_symlink(At("link")));

    errno = 0;
    EXPECT_EQ(win::OpenRegularFile(At("missing").c_str(), "r"), nullptr);
    EXPECT_EQ(errno, ENOENT);
    f = win::OpenRegularFile(At("created").c_str(), "a+");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    EXPECT_TRUE(fs::is_regular_file(At("created")));
    // "x" is not a valid mode, so nothing opens even though the file exists.
    EXPECT_EQ(win::OpenRegularFile(At("plain").c_str(), "x"), nullptr);
    EXPECT_EQ(win::OpenRegularFile(nullptr, "r"), nullptr);
}

}  // namespace
