/*
 * Stores registry keys as folders under the roaming app-data folder's "winreg/HKEY_CURRENT_USER"
 * or "winreg/HKEY_LOCAL_MACHINE", and keeps each key's values in a ".values" text file. A handle
 * is a heap RegistryKey holding its folder path, and baseDir also accepts the two predefined
 * roots. Writers take an exclusive flock on the key's ".lock" file, then read, change and rewrite
 * the whole value file through a temporary file and a rename. Change requests share one
 * process-wide inotify instance, which pump drains, and each matching request has its event set
 * once and is then dropped.
 */
#include "platform/win/registry.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "platform/win/app_data.h"
#include "platform/win/events.h"

namespace win {

struct RegistryKey {
    // Path segments keep the case of the folders found on disk, not the case the caller asked for.
    std::string dir;  // folder of the key, no trailing "/"
};

namespace {

constexpr const char* kValuesFile = ".values";
constexpr const char* kLockFile = ".lock";

// Type and raw bytes of one value, exactly as given to RegSetValueEx.
struct Value {
    DWORD type = REG_NONE;
    std::vector<uint8_t> data;
};

std::string lower(const std::string& s) {
    std::string r = s;
    for (char& c : r)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return r;
}

// Fails only when the app-data folder cannot be found. The returned folder may not exist yet.
bool rootDir(const char* root, std::string* out) {
    std::string config;
    if (!GetAppDataFolder(AppDataFolder::Roaming, false, &config)) return false;
    *out = config + "/winreg/" + root;
    return true;
}

bool isDir(const std::string& path) {
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Splits a key path at "\" or "/"; names starting with "." would reach the
// store's own files or leave the folder, so they are refused.
bool splitKeyPath(const char* subKey, std::vector<std::string>* parts) {
    // A null subKey yields no parts, so the base key itself is meant. Repeated or trailing
    // separators add no empty parts: "a\\b/" gives "a" and "b".
    if (!subKey) return true;
    std::string part;
    for (const char* p = subKey;; ++p) {
        if (*p == '\\' || *p == '/' || *p == '\0') {
            if (!part.empty()) {
                if (part[0] == '.') return false;
                parts->push_back(part);
                part.clear();
            }
            if (*p == '\0') break;
        } else {
            part += *p;
        }
    }
    return true;
}

// The child folder whose name matches without regard to case; empty when none.
std::string findChild(const std::string& dir, const std::string& name) {
    // Tries the exact name first, which costs a single stat. Otherwise it scans the folder,
    // skipping dotted entries, and takes the first case-insensitive match in readdir order.
    std::string exact = dir + "/" + name;
    if (isDir(exact)) return exact;
    DIR* d = ::opendir(dir.c_str());
    if (!d) return {};
    const std::string wanted = lower(name);
    std::string found;
    while (dirent* e = ::readdir(d)) {
        if (e->d_name[0] == '.') continue;
        if (lower(e->d_name) == wanted && isDir(dir + "/" + e->d_name)) {
            found = dir + "/" + e->d_name;
            break;
        }
    }
    ::closedir(d);
    return found;
}

// Predefined roots map to their fixed folders and need no closing. Any other non-null handle is
// taken to be a RegistryKey.
LONG baseDir(HKEY key, std::string* out) {
    if (key == HKEY_CURRENT_USER || key == HKEY_LOCAL_MACHINE) {
        if (!rootDir(key == HKEY_CURRENT_USER ? "HKEY_CURRENT_USER" : "HKEY_LOCAL_MACHINE", out))
            return ERROR_FILE_NOT_FOUND;
        return ERROR_SUCCESS;
    }
    if (!key) return ERROR_INVALID_HANDLE;
    *out = key->dir;
    return ERROR_SUCCESS;
}

// Creates missing parents first, then the folder itself with mode 0700. It returns 0 or the errno
// of the failing mkdir, and a folder that appears meanwhile (EEXIST) counts as success.
int makeDirs(const std::string& path) {
    if (isDir(path)) return 0;
    const size_t slash = path.rfind('/');
    if (slash != std::string::npos && slash > 0) {
        int rc = makeDirs(path.substr(0, slash));
        if (rc != 0) return rc;
    }
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return errno;
    return 0;
}

char hexDigit(unsigned v) { return "0123456789abcdef"[v & 15]; }

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Space, control bytes, bytes above 0x7E, '%' and ':' become %XX with lowercase hex. ':' must be
// escaped because it separates the fields of a line. For example, "a b:c" becomes "a%20b%3ac".
std::string escapeName(const std::string& name) {
    std::string r;
    for (unsigned char c : name) {
        if (c <= 0x20 || c >= 0x7F || c == '%' || c == ':') {
            r += '%';
            r += hexDigit(c >> 4);
            r += hexDigit(c);
        } else {
            r += static_cast<char>(c);
        }
    }
    return r;
}

// Each '%' must be followed by two hex digits, and any other byte is copied as is. "a%2" fails,
// while "a%41" gives "aA".
bool unescapeName(const std::string& text, std::string* out) {
    out->clear();
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            *out += text[i];
            continue;
        }
        if (i + 2 >= text.size()) return false;
        const int hi = hexValue(text[i + 1]), lo = hexValue(text[i + 2]);
        if (hi < 0 || lo < 0) return false;
        *out += static_cast<char>(hi * 16 + lo);
        i += 2;
    }
    return true;
}

}  // namespace

namespace {

using NamedValues = std::map<std::string, std::pair<std::string, Value>>;  // lower name -> (name, value)

// One value per line: "<type>:<name with %XX escapes>:<data in hex>". Lines that
// do not parse are skipped, so a damaged file loses only its damaged values.
void parseValues(const std::string& text, NamedValues* out) {
    // For example, "4:Count:2a000000" gives type 4, name "Count" and bytes 2a 00 00 00. The name
    // sits between the first and the last ':', which works because escaped names and hex data
    // never contain ':'. A later line with the same lowercase name replaces an earlier one.
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(pos, end - pos);
        pos = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const size_t first = line.find(':');
        const size_t last = line.rfind(':');
        if (first == std::string::npos || first == last) continue;
        const std::string typeText = line.substr(0, first);
        if (typeText.empty() || typeText.size() > 10) continue;
        unsigned long type = 0;
        bool ok = true;
        for (char c : typeText) {
            if (c < '0' || c > '9') {
                ok = false;
                break;
            }
            type = type * 10 + static_cast<unsigned long>(c - '0');
        }
        if (!ok || type > 0xFFFFFFFFul) continue;
        std::string name;
        if (!unescapeName(line.substr(first + 1, last - first - 1), &name)) continue;
        const std::string hex = line.substr(last + 1);
        // An odd number of hex digits cannot form whole bytes, so the line is skipped.
        if (hex.size() % 2 != 0) continue;
        Value v;
        v.type = static_cast<DWORD>(type);
        v.data.reserve(hex.size() / 2);
        for (size_t i = 0; i < hex.size(); i += 2) {
            const int hi = hexValue(hex[i]), lo = hexValue(hex[i + 1]);
            if (hi < 0 || lo < 0) {
                ok = false;
                break;
            }
            v.data.push_back(static_cast<uint8_t>(hi * 16 + lo));
        }
        if (!ok) continue;
        (*out)[lower(name)] = {name, std::move(v)};
    }
}

// A missing file means a key with no values and counts as success. Any other open error, or a read
// error, fails with the map left empty.
bool readValues(const std::string& dir, NamedValues* out) {
    out->clear();
    FILE* f = std::fopen((dir + "/" + kValuesFile).c_str(), "rb");
    if (!f) return errno == ENOENT;
    std::string text;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
    const bool ok = !std::ferror(f);
    std::fclose(f);
    if (ok) parseValues(text, out);
    return ok;
}

// Lines come out in map order, which is by lowercase name. The text goes to a temporary file named
// after this process id and then replaces ".values" by rename. A reader therefore sees either the
// old file or the new one, and the temporary file is removed on any failure.
bool writeValues(const std::string& dir, const NamedValues& values) {
    std::string text;
    for (const auto& [key, named] : values) {
        text += std::to_string(named.second.type);
        text += ':';
        text += escapeName(named.first);
        text += ':';
        for (uint8_t b : named.second.data) {
            text += hexDigit(b >> 4);
            text += hexDigit(b);
        }
        text += '\n';
    }
    const std::string tmp = dir + "/" + kValuesFile + ".tmp." + std::to_string(::getpid());
    FILE* f = std::fopen(tmp.c_str(), "wb");
    if (!f) return false;
    const bool written = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    const bool closed = std::fclose(f) == 0;
    if (!written || !closed || std::rename(tmp.c_str(), (dir + "/" + kValuesFile).c_str()) != 0) {
        std::remove(tmp.c_str());
        return false;
    }
    return true;
}

// Holds the key's lock file, so that read-modify-write of the values is whole
// against other processes.
class KeyLock {
public:
    // flock with LOCK_EX blocks until no other holder remains. The lock is released when the
    // descriptor is closed in the destructor.
    explicit KeyLock(const std::string& dir) {
        fd_ = ::open((dir + "/" + kLockFile).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd_ >= 0) ::flock(fd_, LOCK_EX);
    }
    ~KeyLock() {
        if (fd_ >= 0) ::close(fd_);
    }
    // True when the lock file could be opened.
    bool held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

// ---- change notification ----

struct Watch {
    // Handle the request was made on. RegCloseKey uses it to wake and drop the key's pending
    // requests.
    HKEY key;
    std::string dir;
    bool subtree;
    // Mask of REG_NOTIFY_CHANGE_* kinds. fire needs a nonzero AND with the event's kind.
    DWORD filter;
    // Set once when a matching change is seen; the Watch is then removed.
    HANDLE event;
};

struct Notifier {
    // Guards every other field. pump, RegCloseKey and RegNotifyChangeKeyValue all lock it.
    std::mutex mutex;
    pid_t owner = 0;  // process that created fd
    int fd = -1;
    // Nonzero once pump is registered as a wait hook. It is never cleared, so the hook is added
    // once per process image.
    int hookId = 0;
    // Only events whose descriptor is listed here are handled. IN_IGNORED removes an entry.
    std::map<int, std::string> dirs;  // watch descriptor -> folder
    std::vector<Watch> watches;
};

Notifier& notifier() {
    static Notifier n;
    return n;
}

// True only for a strict descendant: "/a/b/c" is under "/a/b", but "/a/bc" and "/a/b" itself are
// not.
bool under(const std::string& dir, const std::string& top) {
    return dir.size() > top.size() && dir.compare(0, top.size(), top) == 0 && dir[top.size()] == '/';
}

// A subtree request also matches changes in any folder below its own. Each match is signaled and
// erased, so a request fires at most once.
void fire(Notifier& n, const std::string& dir, DWORD kind) {
    for (auto it = n.watches.begin(); it != n.watches.end();) {
        const bool match = (it->dir == dir || (it->subtree && under(dir, it->dir))) && (it->filter & kind);
        if (match) {
            SetEvent(it->event);
            it = n.watches.erase(it);
        } else {
            ++it;
        }
    }
}

// A forked child shares the parent's inotify instance: it must not read the
// parent's events, so it drops the inherited state and starts its own.
void forgetParent(Notifier& n) {
    // When this process created the descriptor, or none exists, nothing is dropped.
    if (n.fd < 0 || n.owner == ::getpid()) return;
    ::close(n.fd);
    n.fd = -1;
    n.dirs.clear();
    n.watches.clear();
}

// Reads what the kernel has queued; never blocks. Caller holds the mutex.
void drain(Notifier& n) {
    forgetParent(n);
    if (n.fd < 0) return;
    // Aligned so that event headers can be read in place.
    alignas(inotify_event) char buf[8192];
    for (;;) {
        // The descriptor is non-blocking, so the loop ends when the queue is empty and read
        // returns -1.
        const ssize_t len = ::read(n.fd, buf, sizeof buf);
        if (len <= 0) return;
        for (ssize_t off = 0; off < len;) {
            const auto* ev = reinterpret_cast<const inotify_event*>(buf + off);
            // Each record is the fixed header plus ev->len bytes of name, so the next record
            // starts right after it.
            off += static_cast<ssize_t>(sizeof(inotify_event) + ev->len);
            auto d = n.dirs.find(ev->wd);
            if (d == n.dirs.end()) continue;
            if (ev->mask & IN_IGNORED) {
                n.dirs.erase(d);
                continue;
            }
            const char* name = ev->len ? ev->name : "";
            // Subfolder creation, deletion or renaming is a subkey change. The store's dotted
            // entries are ignored.
            if (ev->mask & IN_ISDIR) {
                if (name[0] != '.') fire(n, d->second, REG_NOTIFY_CHANGE_NAME);
            } else if (std::strcmp(name, kValuesFile) == 0) {
                fire(n, d->second, REG_NOTIFY_CHANGE_LAST_SET);
            }
        }
    }
}

// Entry point for the wait hook registered in RegNotifyChangeKeyValue. It takes the mutex and
// fires any requests whose changes have arrived.
void pump() {
    Notifier& n = notifier();
    std::lock_guard lock(n.mutex);
    drain(n);
}

// A subtree watch adds one inotify watch per existing subfolder, recursively. Failures below the
// top folder are ignored, and only the top folder's result is returned.
bool addWatch(Notifier& n, const std::string& dir, bool subtree) {
    const int wd = ::inotify_add_watch(n.fd, dir.c_str(),
                                       IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE | IN_CREATE |
                                           IN_ONLYDIR);
    if (wd < 0) return false;
    n.dirs[wd] = dir;
    if (subtree) {
        if (DIR* d = ::opendir(dir.c_str())) {
            while (dirent* e = ::readdir(d)) {
                if (e->d_name[0] == '.') continue;
                const std::string child = dir + "/" + e->d_name;
                if (isDir(child)) addWatch(n, child, true);
            }
            ::closedir(d);
        }
    }
    return true;
}

}  // namespace

// A null or empty subKey opens the base key again as a new handle. Each path part is looked up
// without regard to case. The handle must be released with RegCloseKey. The two unnamed DWORD
// parameters are ignored.
LONG RegOpenKeyEx(HKEY parent, const char* subKey, DWORD, DWORD, HKEY* result) {
    if (!result) return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    std::string dir;
    if (LONG rc = baseDir(parent, &dir); rc != ERROR_SUCCESS) return rc;
    std::vector<std::string> parts;
    if (!splitKeyPath(subKey, &parts)) return ERROR_INVALID_PARAMETER;
    // A root folder that was never created means that no key exists yet.
    if (!isDir(dir)) return ERROR_FILE_NOT_FOUND;
    for (const auto& part : parts) {
        dir = findChild(dir, part);
        if (dir.empty()) return ERROR_FILE_NOT_FOUND;
    }
    *result = new (std::nothrow) RegistryKey{dir};
    return *result ? ERROR_SUCCESS : ERROR_OUTOFMEMORY;
}

// Creates the root folder and any missing path parts, reusing existing parts whatever their case.
// disposition reports a new key if any part was created. EACCES maps to ERROR_ACCESS_DENIED, and
// every other mkdir error maps to ERROR_WRITE_FAULT.
LONG RegCreateKeyEx(HKEY parent, const char* subKey, DWORD, DWORD, HKEY* result, DWORD* disposition) {
    if (!result) return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    std::string dir;
    if (LONG rc = baseDir(parent, &dir); rc != ERROR_SUCCESS) return rc;
    std::vector<std::string> parts;
    if (!splitKeyPath(subKey, &parts)) return ERROR_INVALID_PARAMETER;
    if (int err = makeDirs(dir); err != 0) return err == EACCES ? ERROR_ACCESS_DENIED : ERROR_WRITE_FAULT;
    bool created = false;
    for (const auto& part : parts) {
        std::string next = findChild(dir, part);
        if (next.empty()) {
            next = dir + "/" + part;
            if (::mkdir(next.c_str(), 0700) != 0 && errno != EEXIST)
                return errno == EACCES ? ERROR_ACCESS_DENIED : ERROR_WRITE_FAULT;
            created = true;
        }
        dir = next;
    }
    if (disposition) *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    *result = new (std::nothrow) RegistryKey{dir};
    return *result ? ERROR_SUCCESS : ERROR_OUTOFMEMORY;
}

// Pending requests on this handle are signaled before it is freed, so waiters wake and no Watch
// keeps a freed key. Predefined roots are never freed.
LONG RegCloseKey(HKEY key) {
    if (key == HKEY_CURRENT_USER || key == HKEY_LOCAL_MACHINE) return ERROR_SUCCESS;
    if (!key) return ERROR_INVALID_HANDLE;
    {
        Notifier& n = notifier();
        std::lock_guard lock(n.mutex);
        for (auto it = n.watches.begin(); it != n.watches.end();) {
            if (it->key == key) {
                SetEvent(it->event);
                it = n.watches.erase(it);
            } else {
                ++it;
            }
        }
    }
    delete key;
    return ERROR_SUCCESS;
}

// A null name means the empty name. When data is null, only the type and the needed size are
// reported. When *size is too small, *size receives the needed byte count and ERROR_MORE_DATA is
// returned. Reads take no lock and rely on the value file being replaced whole.
LONG RegQueryValueEx(HKEY key, const char* name, DWORD* type, uint8_t* data, DWORD* size) {
    std::string dir;
    if (LONG rc = baseDir(key, &dir); rc != ERROR_SUCCESS) return rc;
    if (data && !size) return ERROR_INVALID_PARAMETER;
    NamedValues values;
    if (!readValues(dir, &values)) return ERROR_READ_FAULT;
    auto it = values.find(lower(name ? name : ""));
    if (it == values.end()) return ERROR_FILE_NOT_FOUND;
    const Value& v = it->second.second;
    if (type) *type = v.type;
    const DWORD needed = static_cast<DWORD>(v.data.size());
    if (!data) {
        if (size) *size = needed;
        return ERROR_SUCCESS;
    }
    if (*size < needed) {
        *size = needed;
        return ERROR_MORE_DATA;
    }
    if (needed) std::memcpy(data, v.data.data(), needed);
    *size = needed;
    return ERROR_SUCCESS;
}

// A new write keeps the name's case as given and replaces any value whose name differs only in
// case. Size 0 stores an empty value.
LONG RegSetValueEx(HKEY key, const char* name, DWORD type, const uint8_t* data, DWORD size) {
    std::string dir;
    if (LONG rc = baseDir(key, &dir); rc != ERROR_SUCCESS) return rc;
    if (!data && size) return ERROR_INVALID_PARAMETER;
    // REG_DWORD values must be exactly 4 bytes.
    if (type == REG_DWORD && size != 4) return ERROR_INVALID_PARAMETER;
    if (!isDir(dir)) return ERROR_FILE_NOT_FOUND;
    // The lock spans read, change and write, so concurrent setters in other processes do not lose
    // each other's values.
    KeyLock lock(dir);
    if (!lock.held()) return ERROR_ACCESS_DENIED;
    NamedValues values;
    if (!readValues(dir, &values)) return ERROR_READ_FAULT;
    const std::string n = name ? name : "";
    Value v;
    v.type = type;
    if (size) v.data.assign(data, data + size);
    values[lower(n)] = {n, std::move(v)};
    return writeValues(dir, values) ? ERROR_SUCCESS : ERROR_WRITE_FAULT;
}

LONG RegDeleteValue(HKEY key, const char* name) {
    std::string dir;
    if (LONG rc = baseDir(key, &dir); rc != ERROR_SUCCESS) return rc;
    if (!isDir(dir)) return ERROR_FILE_NOT_FOUND;
    KeyLock lock(dir);
    if (!lock.held()) return ERROR_ACCESS_DENIED;
    NamedValues values;
    if (!readValues(dir, &values)) return ERROR_READ_FAULT;
    // The name is matched without case, and deleting a missing value reports ERROR_FILE_NOT_FOUND.
    if (values.erase(lower(name ? name : "")) == 0) return ERROR_FILE_NOT_FOUND;
    return writeValues(dir, values) ? ERROR_SUCCESS : ERROR_WRITE_FAULT;
}

// Only asynchronous requests with an event are supported. Each call adds a one-shot Watch that is
// signaled on the first matching change, and the caller must call again to keep watching.
LONG RegNotifyChangeKeyValue(HKEY key, bool watchSubtree, DWORD filter, HANDLE event, bool asynchronous) {
    if (!asynchronous || !event) return ERROR_INVALID_PARAMETER;
    std::string dir;
    if (LONG rc = baseDir(key, &dir); rc != ERROR_SUCCESS) return rc;
    if (!isDir(dir)) return ERROR_FILE_NOT_FOUND;
    Notifier& n = notifier();
    std::lock_guard lock(n.mutex);
    forgetParent(n);
    if (n.fd < 0) {
        // The inotify instance is created on first use, or again after a fork, and owner records
        // which process it belongs to.
        n.fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (n.fd < 0) return ERROR_OUTOFMEMORY;
        n.owner = ::getpid();
        if (n.hookId == 0) n.hookId = AddWaitHook(pump);
    }
    // Changes queued before this call belong to earlier requests.
    drain(n);
    if (!addWatch(n, dir, watchSubtree)) return ERROR_ACCESS_DENIED;
    n.watches.push_back({key, dir, watchSubtree, filter, event});
    return ERROR_SUCCESS;
}

}  // namespace win
