/*
 * Keeps the application's settings in the registry under a root key of the current user, with one
 * subkey per section: a global block of unit settings and four lists that map channel keys to file
 * names. CAppParam opens the root key and finds the data path on construction, then caches each
 * section in memory. One event per section, armed with a registry change notification, tells
 * Refresh whether that cache must be read again before a Get or Set uses it. CChannelFileList
 * holds each list as parallel key and file arrays. The Set methods update the cache, write the
 * changed values and then re-arm the notification, and AppParamOrdinals exports every member
 * through the ordinal table.
 */
#include "prismel/app_param.h"

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ordinal_thunks.h"
#include "platform/win/app_data.h"
#include "platform/win/events.h"
#include "prismel/library.h"

// Fixes the block's size at 120 bytes and the offsets of three fields, so any change to
// AppGlobalSettings that moves them stops the build; four 32-bit addresses fit between offsets 12
// and 28.
static_assert(sizeof(AppGlobalSettings) == 120);
static_assert(offsetof(AppGlobalSettings, flagA) == 8 && offsetof(AppGlobalSettings, ethAddresses) == 12 &&
              offsetof(AppGlobalSettings, oeValues) == 28);

namespace {

using namespace win;

// Opened or created under the current user as key 0; the section keys 1 to 5 are opened beneath
// it.
const char* const kRootKey = "SOFTWARE\\Norvik\\Application";
// Subkey names by section number; entry 0 stands for the root key itself and has no name here.
const char* const kSectionNames[6] = {nullptr,     "Global Settings",     "Calibration",
                                      "Reference", "RefPanelCalibration", "GenericCorrection"};
// Event slot of each section (the events are kept in their own order).
const int kEventSlot[6] = {-1, 0, 2, 1, 3, 4};

// A "Count" beyond this is taken as a damaged section rather than a list to allocate.
constexpr int kMaxListEntries = 1 << 20;

// *out changes only on success, so callers keep their default when the value is missing.
LONG readDword(HKEY key, const char* name, uint32_t* out) {
    uint32_t v = 0;
    DWORD size = sizeof v;
    const LONG rc = RegQueryValueEx(key, name, nullptr, reinterpret_cast<uint8_t*>(&v), &size);
    if (rc == ERROR_SUCCESS) *out = v;
    return rc;
}

LONG writeDword(HKEY key, const char* name, uint32_t v) {
    return RegSetValueEx(key, name, REG_DWORD, reinterpret_cast<const uint8_t*>(&v), sizeof v);
}

// Reads a string in two queries: the first only learns its byte size, the second fills a buffer of
// that size plus five zero bytes, so the text ends in a NUL even when the stored value carries
// none; *out changes only on success.
LONG readString(HKEY key, const char* name, std::string* out) {
    DWORD size = 0;
    LONG rc = RegQueryValueEx(key, name, nullptr, nullptr, &size);
    if (rc != ERROR_SUCCESS) return rc;
    std::string buf(static_cast<size_t>(size) + 5, '\0');
    DWORD room = size;
    rc = RegQueryValueEx(key, name, nullptr, reinterpret_cast<uint8_t*>(buf.data()), &room);
    if (rc != ERROR_SUCCESS) return rc;
    // Drops the stored terminator and the padding; any text after an embedded NUL is dropped too.
    buf.resize(std::strlen(buf.c_str()));
    *out = buf;
    return ERROR_SUCCESS;
}

// The byte count includes the terminating NUL, so it is stored with the text.
LONG writeString(HKEY key, const char* name, const char* text) {
    return RegSetValueEx(key, name, REG_SZ, reinterpret_cast<const uint8_t*>(text),
                         static_cast<DWORD>(std::strlen(text) + 1));
}

// A malloc-owned copy, released with std::free like every string this file holds; null when out of
// memory.
char* copyString(const std::string& s) { return ::strdup(s.c_str()); }

// Uses the low byte of each argument: pairKey(1, 2, 3, 4) gives 0x03040102, the first pair in the
// low 16 bits, the second in the high 16.
uint32_t pairKey(int unit1, int channel1, int unit2, int channel2) {
    return (static_cast<uint32_t>(unit2 & 0xFF) << 24) | (static_cast<uint32_t>(channel2 & 0xFF) << 16) |
           (static_cast<uint32_t>(unit1 & 0xFF) << 8) | static_cast<uint32_t>(channel1 & 0xFF);
}

// Unit in bits 8-15, channel in bits 0-7: channelKey(1, 3) is 0x0103.
uint32_t channelKey(int unit, int channel) {
    return (static_cast<uint32_t>(unit & 0xFF) << 8) | static_cast<uint32_t>(channel & 0xFF);
}

// Adds the low four bits of index at bits 16-19: indexedKey(2, 1, 3) is 0x00020103, and an index
// of 18 wraps to 2.
uint32_t indexedKey(int index, int unit, int channel) {
    return (static_cast<uint32_t>(index & 0xF) << 16) | channelKey(unit, channel);
}

// Calibration keys need both 16-bit halves non-zero, so 0x00000102 is refused there; the other
// sections only refuse 0.
bool validKey(int section, uint32_t key) {
    if (section == 2) return (key & 0xFFFFu) != 0 && (key >> 16) != 0;
    return key != 0;
}

}  // namespace

// ---- CChannelFileList ----

CChannelFileList::~CChannelFileList() { releaseAll(); }

// Frees the file strings up to the capacity, not just the count; unused slots are null from
// calloc, and freeing null does nothing. Leaves an empty list with no storage.
void CChannelFileList::releaseAll() {
    if (files)
        for (int i = 0; i < capacity; ++i) std::free(files[i]);
    std::free(files);
    std::free(keys);
    files = nullptr;
    keys = nullptr;
    capacity = 0;
    count = 0;
}

// Empties the list and makes room for at least n entries, never fewer than 15. Storage that
// already holds n is cleared in place and keeps its capacity; otherwise both arrays are
// reallocated zeroed. A failed allocation leaves no storage and capacity 0.
bool CChannelFileList::Reserve(int n) {
    if (n < 15) n = 15;
    if (n <= capacity && keys && files) {
        for (int i = 0; i < capacity; ++i) {
            keys[i] = 0;
            std::free(files[i]);
            files[i] = nullptr;
        }
        count = 0;
        return true;
    }
    releaseAll();
    keys = static_cast<uint32_t*>(std::calloc(static_cast<size_t>(n), sizeof(uint32_t)));
    files = static_cast<char**>(std::calloc(static_cast<size_t>(n), sizeof(char*)));
    if (!keys || !files) {
        releaseAll();
        return false;
    }
    capacity = n;
    return true;
}

// Linear search over the used entries; the first match wins, -1 when absent.
int CChannelFileList::Find(uint32_t key) const {
    for (int i = 0; i < count; ++i)
        if (keys[i] == key) return i;
    return -1;
}

// Stores a private copy of file; -1 when the list is full, the file is null or the copy fails,
// else the new entry's index.
int CChannelFileList::Append(uint32_t key, const char* file) {
    if (count >= capacity || !file) return -1;
    char* copy = ::strdup(file);
    if (!copy) return -1;
    keys[count] = key;
    files[count] = copy;
    return count++;
}

// kAppended, kReplaced or kUnchanged with the entry's index in *index, or 0 for a null file, a
// full list or a failed copy. A replacement copies before freeing the old string, so a failed copy
// leaves the entry as it was.
int CChannelFileList::Set(uint32_t key, const char* file, int* index) {
    if (!file) return 0;
    const int found = Find(key);
    if (found < 0) {
        const int added = Append(key, file);
        if (added < 0) return 0;
        if (index) *index = added;
        return kAppended;
    }
    if (index) *index = found;
    if (std::strcmp(files[found], file) == 0) return kUnchanged;
    char* copy = ::strdup(file);
    if (!copy) return 0;
    std::free(files[found]);
    files[found] = copy;
    return kReplaced;
}

// Out-of-range indexes, including the -1 of a failed Find, give null. The string stays owned by
// the list and goes stale when the entry is replaced or the list reserved again.
const char* CChannelFileList::FileAt(int index) const {
    return index >= 0 && index < count ? files[index] : nullptr;
}

// ---- CAppParam ----

CAppParam::CAppParam() : lastError(0), dataPath(nullptr), keys{}, events{}, settings{} {
    // Without the root key or the data path the events are never created, and IsValid then reports
    // false.
    if (!OpenKey(0, true)) return;
    if (!LoadDataPath()) return;
    // Created signalled: the first access of each section loads it.
    for (auto& e : events) e = CreateEvent(false, true);
}

// Section keys are closed before the root key they were opened under.
CAppParam::~CAppParam() {
    std::free(dataPath);
    for (int k = 1; k <= 5; ++k)
        if (keys[k]) RegCloseKey(keys[k]);
    if (keys[0]) RegCloseKey(keys[0]);
    for (auto& e : events)
        if (e) CloseHandle(e);
}

// Needs the root key, the data path and all five events; section keys open on demand and are not
// required.
bool CAppParam::IsValid() {
    if (!keys[0] || !dataPath) return false;
    for (auto e : events)
        if (!e) return false;
    return true;
}

const char* CAppParam::GetDataPath() { return dataPath; }

// Key 0 opens under the current user, sections 1 to 5 under the root key, which must already be
// open. Creation is tried only when the key is missing and create is set. An open slot is refused
// with kErrorState, so reopening never overwrites a live handle.
bool CAppParam::OpenKey(int number, bool create) {
    if (number < 0 || number > 5) {
        lastError = kErrorOpenKey;
        return false;
    }
    if (keys[number]) {
        lastError = kErrorState;
        return false;
    }
    HKEY parent = number == 0 ? HKEY_CURRENT_USER : keys[0];
    const char* name = number == 0 ? kRootKey : kSectionNames[number];
    if (!parent) {
        lastError = kErrorOpenKey;
        return false;
    }
    HKEY key = nullptr;
    LONG rc = RegOpenKeyEx(parent, name, 0, KEY_ALL_ACCESS, &key);
    if (rc == ERROR_FILE_NOT_FOUND && create)
        rc = RegCreateKeyEx(parent, name, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, &key, nullptr);
    if (rc != ERROR_SUCCESS) {
        lastError = kErrorOpenKey;
        return false;
    }
    keys[number] = key;
    lastError = 0;
    return true;
}

bool CAppParam::CloseKey(int number) {
    if (number < 0 || number > 5 || !keys[number]) {
        lastError = kErrorState;
        return false;
    }
    // The slot is cleared even when closing fails, so the key can be opened again.
    const LONG rc = RegCloseKey(keys[number]);
    keys[number] = nullptr;
    if (rc != ERROR_SUCCESS) {
        lastError = kErrorCloseKey;
        return false;
    }
    lastError = 0;
    return true;
}

bool CAppParam::LoadDataPath() {
    // Set up front so every early return leaves kErrorState; only success clears it.
    lastError = kErrorState;
    if (!keys[0]) return false;
    std::string path;
    const LONG rc = readString(keys[0], "DataPath", &path);
    // A missing value makes a default path, which is also written back as DataPath.
    if (rc == ERROR_FILE_NOT_FOUND) {
        if (!CreateDefaultDataPath()) return false;
        path = dataPath;
    } else if (rc != ERROR_SUCCESS) {
        return false;
    }
    // Paths stored by the Windows programs use "\".
    for (char& c : path)
        if (c == '\\') c = '/';
    // An empty path fails; a trailing "/" is added so names can be appended directly: C:\Data
    // becomes C:/Data/.
    if (path.empty()) return false;
    if (path.back() != '/') path += '/';
    char* copy = copyString(path);
    if (!copy) return false;
    std::free(dataPath);
    dataPath = copy;
    // The directory tree must exist for the load to succeed; on failure dataPath is already
    // replaced.
    if (!CreateDirectoryTree(dataPath)) return false;
    lastError = 0;
    return true;
}

// Tries the local application data folder, then the roaming one, appends the application's
// subfolder and stores the result both as dataPath and as the DataPath value. When neither folder
// is found dataPath becomes null.
bool CAppParam::CreateDefaultDataPath() {
    std::string folder;
    if (!GetAppDataFolder(AppDataFolder::Local, true, &folder) &&
        !GetAppDataFolder(AppDataFolder::Roaming, true, &folder)) {
        std::free(dataPath);
        dataPath = nullptr;
        return false;
    }
    folder += "/Norvik/Application";
    char* copy = copyString(folder);
    if (!copy) return false;
    std::free(dataPath);
    dataPath = copy;
    if (!keys[0] || writeString(keys[0], "DataPath", dataPath) != ERROR_SUCCESS) {
        lastError = kErrorState;
        return false;
    }
    return true;
}

// Null for sections outside 1 to 5, which Refresh takes as failure.
HANDLE CAppParam::eventOf(int section) const { return section >= 1 && section <= 5 ? events[kEventSlot[section]] : nullptr; }

// Sections 2 to 4 have their own lists; any other number, 5 included, gets the generic correction
// list.
CChannelFileList& CAppParam::listOf(int section) {
    switch (section) {
        case 2:
            return calibration;
        case 3:
            return reference;
        case 4:
            return refPanelCalibration;
        default:
            return genericCorrection;
    }
}

bool CAppParam::loadSection(int section) {
    switch (section) {
        case 1:
            return LoadGlobalSettings();
        case 2:
            return LoadCalibrationFiles();
        case 3:
            return LoadReferenceFiles();
        case 4:
            return LoadRefPanelCalibrationFiles();
        case 5:
            return LoadGenericCorrectionFiles();
        default:
            return false;
    }
}

// A zero wait on the section's event either finds no change pending (true at once) or takes the
// pending signal. Then, with reload set, the section is read again; in either case the key is
// opened if needed and the change notification armed again on the event. Calling with reload clear
// only re-arms, which the Set methods use after updating the cache themselves.
bool CAppParam::Refresh(int section, bool reload) {
    HANDLE event = eventOf(section);
    if (!event) return false;
    const uint32_t w = WaitForSingleObject(event, 0);
    if (w == WAIT_TIMEOUT) return true;
    if (w != WAIT_OBJECT_0) return false;
    if (reload && !loadSection(section)) {
        // Leave the change pending, so that the next access reads again instead
        // of taking the failed load for a current cache.
        SetEvent(event);
        return false;
    }
    if (!keys[section] && !OpenKey(section, true)) {
        SetEvent(event);
        return false;
    }
    bool result = RegNotifyChangeKeyValue(keys[section], false, REG_NOTIFY_CHANGE_LAST_SET, event, true) ==
                  ERROR_SUCCESS;
    // When the event is signalled right after arming, that signal is taken and the notification
    // armed a second time; a failed first arming then returns false.
    if (WaitForSingleObject(event, 0) != WAIT_OBJECT_0) return result;
    if (!result) return false;
    return RegNotifyChangeKeyValue(keys[section], false, REG_NOTIFY_CHANGE_LAST_SET, event, true) == ERROR_SUCCESS;
}

bool CAppParam::LoadGlobalSettings() {
    if (!keys[1] && !OpenKey(1, true)) return false;
    HKEY key = keys[1];
    // Rebuilds the cached block from zero: missing values leave their fields 0, while any other
    // read error fails and keeps only the fields read so far.
    settings = AppGlobalSettings{};
    uint32_t v = 0;
    LONG rc = readDword(key, "OEType", &v);
    // The type is in bits 0-15 and the flags in bits 16 and 17: 0x30005 gives type 5 with both
    // flags set.
    if (rc == ERROR_SUCCESS) {
        settings.oeType = v & 0xFFFF;
        settings.flagA = (v >> 16) & 1;
        settings.flagB = (v >> 17) & 1;
    } else if (rc != ERROR_FILE_NOT_FOUND) {
        return false;
    }
    rc = readDword(key, "OECount", &v);
    if (rc == ERROR_SUCCESS) {
        // More units than the block holds cannot be cached or written back whole.
        if (static_cast<int32_t>(v) < 0 || static_cast<int32_t>(v) > AppGlobalSettings::kMaxUnits) {
            // The whole block is reset so that no partial settings stay cached.
            settings = AppGlobalSettings{};
            return false;
        }
        settings.oeCount = static_cast<int32_t>(v);
    } else if (rc != ERROR_FILE_NOT_FOUND) {
        return false;
    }
    // Reads OE1 to OEn into oeValues[0] onwards; the first missing one ends the loop and leaves
    // later values 0, while other errors fail.
    for (int i = 1; i <= settings.oeCount; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "OE%d", i);
        rc = readDword(key, name, &v);
        if (rc == ERROR_FILE_NOT_FOUND) break;
        if (rc != ERROR_SUCCESS) return false;
        settings.oeValues[i - 1] = v;
    }
    uint32_t words[12] = {};
    DWORD size = sizeof words;
    // A binary list in a 48-byte buffer: a word with the address count, then the addresses.
    rc = RegQueryValueEx(key, "OEEthIPAddr", nullptr, reinterpret_cast<uint8_t*>(words), &size);
    if (rc == ERROR_SUCCESS) {
        const uint32_t n = size >= 4 ? words[0] : 0;
        // A count above 4 is ignored whole; otherwise only addresses lying wholly in the returned
        // bytes are taken, so with 12 bytes and a count of 4 just two are copied.
        if (n <= 4) {
            for (uint32_t i = 0; i < n && 4 + 4 * (i + 1) <= size; ++i) settings.ethAddresses[i] = words[1 + i];
        }
    } else if (rc != ERROR_FILE_NOT_FOUND) {
        return false;
    }
    return true;
}

// Writes the given block, or the cache when block is null, leaving the cache and event untouched.
// A zero type or count is not written, so those stored values stay; an out-of-range count is
// refused before any write.
bool CAppParam::WriteGlobalSettings(const AppGlobalSettings* block) {
    const AppGlobalSettings& b = block ? *block : settings;
    if (b.oeCount < 0 || b.oeCount > AppGlobalSettings::kMaxUnits) return false;
    if (!keys[1] && !OpenKey(1, true)) return false;
    HKEY key = keys[1];
    if (b.oeType != 0) {
        const uint32_t v = b.oeType | (b.flagA ? 0x10000u : 0u) | (b.flagB ? 0x20000u : 0u);
        if (writeDword(key, "OEType", v) != ERROR_SUCCESS) return false;
    }
    if (b.oeCount != 0) {
        if (writeDword(key, "OECount", static_cast<uint32_t>(b.oeCount)) != ERROR_SUCCESS) return false;
        for (int i = 1; i <= b.oeCount; ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "OE%d", i);
            if (writeDword(key, name, b.oeValues[i - 1]) != ERROR_SUCCESS) return false;
        }
    }
    uint32_t words[5] = {};
    // Zero addresses are dropped and the rest packed behind a count: {0, A, 0, B} becomes {2, A,
    // B}, 12 bytes; nothing is written when all four are 0.
    for (uint32_t a : b.ethAddresses)
        if (a != 0) words[1 + words[0]++] = a;
    if (words[0] != 0) {
        if (RegSetValueEx(key, "OEEthIPAddr", REG_BINARY, reinterpret_cast<const uint8_t*>(words),
                          4 + 4 * words[0]) != ERROR_SUCCESS)
            return false;
    }
    return true;
}

bool CAppParam::GetGlobalSettings(AppGlobalSettings* out) {
    if (!out || !Refresh(1, true)) return false;
    *out = settings;
    return true;
}

bool CAppParam::GetOEType(int* out) {
    if (!out || !Refresh(1, true)) return false;
    *out = static_cast<int>(settings.oeType);
    return true;
}

// Also false when the refresh fails or which is neither 0 nor 1, so false alone does not prove the
// flag clear.
bool CAppParam::GetOEFlag(int which) {
    if (!Refresh(1, true)) return false;
    if (which == 0) return settings.flagA != 0;
    if (which == 1) return settings.flagB != 0;
    return false;
}

// Merges rather than replaces: a non-zero type brings its type and flag B (flag A stays as
// cached), a non-zero count its values, and a non-zero first address all four addresses; the
// merged cache is then written whole.
bool CAppParam::SetGlobalSettings(const AppGlobalSettings* block) {
    if (!block || !Refresh(1, true)) return false;
    if (block->oeCount < 0 || block->oeCount > AppGlobalSettings::kMaxUnits) return false;
    if (block->oeType != 0) {
        settings.oeType = block->oeType & 0xFFFF;
        settings.flagB = block->flagB;
    }
    if (block->oeCount != 0) {
        settings.oeCount = block->oeCount;
        std::memcpy(settings.oeValues, block->oeValues, sizeof(uint32_t) * static_cast<size_t>(block->oeCount));
    }
    if (block->ethAddresses[0] != 0) std::memcpy(settings.ethAddresses, block->ethAddresses, sizeof settings.ethAddresses);
    const bool written = WriteGlobalSettings(&settings);
    // Refresh runs even after a failed write; without reload it takes any pending change signal,
    // such as one raised by this write, and re-arms, so the cache just set is not read back.
    return Refresh(1, false) && written;
}

// Leaves flag B as cached.
bool CAppParam::SetOEType(int type) { return SetOEType(type, 0, 0); }

bool CAppParam::SetOEType(int type, int which, int value) {
    if (which != 0 && which != 1) return false;
    if (!Refresh(1, true)) return false;
    settings.oeType = static_cast<uint32_t>(type) & 0xFFFF;
    // The stored flag B is written back as cached (or as given), never dropped.
    if (which == 1) settings.flagB = value ? 1 : 0;
    // Carries only the type and flags; count and addresses stay zero, so WriteGlobalSettings skips
    // them.
    AppGlobalSettings block{};
    block.oeType = settings.oeType;
    block.flagA = settings.flagA;
    block.flagB = settings.flagB;
    const bool written = WriteGlobalSettings(&block);
    return Refresh(1, false) && written;
}

// Reads Count (missing means 0), then ChannelN and FileN for N from 1 to Count. A missing ChannelN
// fails the load, while a missing FileN only skips that entry; Reserve empties the list first and
// keeps any larger capacity.
bool CAppParam::loadList(int section) {
    if (!keys[section] && !OpenKey(section, true)) return false;
    HKEY key = keys[section];
    CChannelFileList& list = listOf(section);
    uint32_t count = 0;
    const LONG rc = readDword(key, "Count", &count);
    if (rc != ERROR_SUCCESS && rc != ERROR_FILE_NOT_FOUND) return false;
    // A count with the top bit set or above 2^20 is refused before anything is allocated.
    if (static_cast<int32_t>(count) < 0 || count > kMaxListEntries) return false;
    if (!list.Reserve(static_cast<int>(count))) return false;
    for (int i = 1; i <= static_cast<int>(count); ++i) {
        char name[24];
        uint32_t channel = 0;
        std::snprintf(name, sizeof name, "Channel%d", i);
        if (readDword(key, name, &channel) != ERROR_SUCCESS) return false;
        std::snprintf(name, sizeof name, "File%d", i);
        std::string file;
        if (readString(key, name, &file) != ERROR_SUCCESS) continue;
        if (list.Append(channel, file.c_str()) < 0) return false;
    }
    return true;
}

bool CAppParam::LoadCalibrationFiles() { return loadList(2); }
bool CAppParam::LoadReferenceFiles() { return loadList(3); }
bool CAppParam::LoadRefPanelCalibrationFiles() { return loadList(4); }
bool CAppParam::LoadGenericCorrectionFiles() { return loadList(5); }

// Null for an invalid key, a failed refresh or a key not in the list; the returned string belongs
// to the list.
const char* CAppParam::getFile(int section, uint32_t key) {
    if (!validKey(section, key) || !Refresh(section, true)) return nullptr;
    CChannelFileList& list = listOf(section);
    return list.FileAt(list.Find(key));
}

const char* CAppParam::GetCalibrationFile(uint32_t key) { return getFile(2, key); }
const char* CAppParam::GetCalibrationFile(int u1, int c1, int u2, int c2) { return getFile(2, pairKey(u1, c1, u2, c2)); }
const char* CAppParam::GetReferenceFile(uint32_t key) { return getFile(3, key); }
const char* CAppParam::GetReferenceFile(int unit, int channel) { return getFile(3, channelKey(unit, channel)); }
const char* CAppParam::GetReferenceFile(int index, int unit, int channel) {
    return getFile(3, indexedKey(index, unit, channel));
}
const char* CAppParam::GetRefPanelCalibrationFile(uint32_t key) { return getFile(4, key); }
const char* CAppParam::GetRefPanelCalibrationFile(int unit, int channel) {
    return getFile(4, channelKey(unit, channel));
}
const char* CAppParam::GetGenericCorrectionFile(uint32_t key) { return getFile(5, key); }
const char* CAppParam::GetGenericCorrectionFile(int unit, int channel) {
    return getFile(5, channelKey(unit, channel));
}

// Writes only when an entry was added or its file changed. A full list is reserved at twice its
// count and reloaded: with 15 of 15 entries, Reserve(30) reallocates and the reload's Reserve(15)
// then clears in place, keeping room for 30.
bool CAppParam::setFile(int section, uint32_t key, const char* file) {
    if (!validKey(section, key) || !file || !Refresh(section, true)) return false;
    CChannelFileList& list = listOf(section);
    int index = -1;
    int status = list.Set(key, file, &index);
    if (status == 0) {
        // Full list: make room for twice the entries and read the section again.
        if (!list.Reserve(2 * list.Count()) || !loadSection(section)) return false;
        status = list.Set(key, file, &index);
        if (status == 0) return false;
    }
    // An unchanged entry needs neither a write nor a re-arm.
    if (status == CChannelFileList::kUnchanged) return true;
    const bool written = writeEntry(section, status == CChannelFileList::kAppended, index, key, file);
    return Refresh(section, false) && written;
}

bool CAppParam::SetCalibrationFile(uint32_t key, const char* file) { return setFile(2, key, file); }
bool CAppParam::SetCalibrationFile(int u1, int c1, int u2, int c2, const char* file) {
    return setFile(2, pairKey(u1, c1, u2, c2), file);
}
bool CAppParam::SetReferenceFile(uint32_t key, const char* file) { return setFile(3, key, file); }
bool CAppParam::SetReferenceFile(int unit, int channel, const char* file) {
    return setFile(3, channelKey(unit, channel), file);
}
bool CAppParam::SetReferenceFile(int index, int unit, int channel, const char* file) {
    return setFile(3, indexedKey(index, unit, channel), file);
}
// The indexed key with bit 20 set, so it is stored as an entry of its own.
bool CAppParam::SetMarkedReferenceFile(int index, int unit, int channel, const char* file) {
    return setFile(3, indexedKey(index, unit, channel) | (1u << 20), file);
}
bool CAppParam::SetRefPanelCalibrationFile(uint32_t key, const char* file) { return setFile(4, key, file); }
bool CAppParam::SetRefPanelCalibrationFile(int unit, int channel, const char* file) {
    return setFile(4, channelKey(unit, channel), file);
}
bool CAppParam::SetGenericCorrectionFile(uint32_t key, const char* file) { return setFile(5, key, file); }
bool CAppParam::SetGenericCorrectionFile(int unit, int channel, const char* file) {
    return setFile(5, channelKey(unit, channel), file);
}

// index is the zero-based list index. A new entry writes ChannelN, then FileN unless that failed,
// then Count from the list; an existing one writes FileN only. Count is written even after a
// failed entry write, and any failed write makes the result false.
bool CAppParam::writeEntry(int section, bool isNew, int index, uint32_t key, const char* file) {
    if (index < 0 || !file) return false;
    if (!keys[section] && !OpenKey(section, true)) return false;
    HKEY k = keys[section];
    // The entry number is the full list index + 1, so entries past 256 keep
    // their own values instead of overwriting the first ones.
    const int number = index + 1;
    char name[24];
    bool ok = true;
    if (isNew) {
        std::snprintf(name, sizeof name, "Channel%d", number);
        ok = writeDword(k, name, key) == ERROR_SUCCESS;
    }
    if (ok || !isNew) {
        std::snprintf(name, sizeof name, "File%d", number);
        ok = writeString(k, name, file) == ERROR_SUCCESS && ok;
    }
    if (isNew) ok = writeDword(k, "Count", static_cast<uint32_t>(listOf(section).Count())) == ERROR_SUCCESS && ok;
    return ok;
}

// Write the registry only, leaving the cache and the change event as they are.
bool CAppParam::WriteCalibrationEntry(bool isNew, int index, uint32_t key, const char* file) {
    return writeEntry(2, isNew, index, key, file);
}
bool CAppParam::WriteReferenceEntry(bool isNew, int index, uint32_t key, const char* file) {
    return writeEntry(3, isNew, index, key, file);
}
bool CAppParam::WriteRefPanelCalibrationEntry(bool isNew, int index, uint32_t key, const char* file) {
    return writeEntry(4, isNew, index, key, file);
}
bool CAppParam::WriteGenericCorrectionEntry(bool isNew, int index, uint32_t key, const char* file) {
    return writeEntry(5, isNew, index, key, file);
}

namespace prismel {

// Maps each exported CAppParam member to its ordinal. Overloads are picked by casting to the exact
// member-pointer type, so each entry calls the intended one; ordinals 313 and 314 both reach
// LoadGlobalSettings.
OrdinalSpan AppParamOrdinals() {
    using P = CAppParam;
    using CalByKey = const char* (P::*)(uint32_t);
    using ByUnit = const char* (P::*)(int, int);
    using SetByKey = bool (P::*)(uint32_t, const char*);
    using SetByUnit = bool (P::*)(int, int, const char*);
    // Static, so the table returned below stays valid for the life of the program.
    static const PrismelOrdinal entries[] = {
        PRISMEL_PLAIN(51, "CAppParam::CAppParam", Construct<P>),
        PRISMEL_PLAIN(84, "CAppParam::~CAppParam", Destroy<P>),
        PRISMEL_MEMBER(283, "CAppParam::IsValid", &P::IsValid),
        PRISMEL_MEMBER(209, "CAppParam::GetDataPath", &P::GetDataPath),
        PRISMEL_MEMBER(297, "CAppParam::OpenKey", &P::OpenKey),
        PRISMEL_MEMBER(169, "CAppParam::CloseKey", &P::CloseKey),
        PRISMEL_MEMBER(312, "CAppParam::LoadDataPath", &P::LoadDataPath),
        PRISMEL_MEMBER(367, "CAppParam::CreateDefaultDataPath", &P::CreateDefaultDataPath),
        PRISMEL_MEMBER(373, "CAppParam::Refresh", &P::Refresh),
        PRISMEL_MEMBER(313, "CAppParam::LoadGlobalSettings", &P::LoadGlobalSettings),
        PRISMEL_MEMBER(314, "CAppParam::LoadGlobalSettings", &P::LoadGlobalSettings),
        PRISMEL_MEMBER(375, "CAppParam::WriteGlobalSettings", &P::WriteGlobalSettings),
        PRISMEL_MEMBER(223, "CAppParam::GetGlobalSettings", &P::GetGlobalSettings),
        PRISMEL_MEMBER(224, "CAppParam::GetOEType", &P::GetOEType),
        PRISMEL_MEMBER(280, "CAppParam::GetOEFlag", &P::GetOEFlag),
        PRISMEL_MEMBER(346, "CAppParam::SetGlobalSettings", &P::SetGlobalSettings),
        PRISMEL_MEMBER(347, "CAppParam::SetOEType(int)", static_cast<bool (P::*)(int)>(&P::SetOEType)),
        PRISMEL_MEMBER(348, "CAppParam::SetOEType(int, int, int)",
                       static_cast<bool (P::*)(int, int, int)>(&P::SetOEType)),
        PRISMEL_MEMBER(310, "CAppParam::LoadCalibrationFiles", &P::LoadCalibrationFiles),
        PRISMEL_MEMBER(316, "CAppParam::LoadReferenceFiles", &P::LoadReferenceFiles),
        PRISMEL_MEMBER(750, "CAppParam::LoadRefPanelCalibrationFiles", &P::LoadRefPanelCalibrationFiles),
        PRISMEL_MEMBER(749, "CAppParam::LoadGenericCorrectionFiles", &P::LoadGenericCorrectionFiles),
        PRISMEL_MEMBER(198, "CAppParam::GetCalibrationFile(key)", static_cast<CalByKey>(&P::GetCalibrationFile)),
        PRISMEL_MEMBER(197, "CAppParam::GetCalibrationFile(u1, c1, u2, c2)",
                       static_cast<const char* (P::*)(int, int, int, int)>(&P::GetCalibrationFile)),
        PRISMEL_MEMBER(245, "CAppParam::GetReferenceFile(key)", static_cast<CalByKey>(&P::GetReferenceFile)),
        PRISMEL_MEMBER(244, "CAppParam::GetReferenceFile(unit, channel)", static_cast<ByUnit>(&P::GetReferenceFile)),
        PRISMEL_MEMBER(931, "CAppParam::GetReferenceFile(index, unit, channel)",
                       static_cast<const char* (P::*)(int, int, int)>(&P::GetReferenceFile)),
        PRISMEL_MEMBER(746, "CAppParam::GetRefPanelCalibrationFile(key)",
                       static_cast<CalByKey>(&P::GetRefPanelCalibrationFile)),
        PRISMEL_MEMBER(745, "CAppParam::GetRefPanelCalibrationFile(unit, channel)",
                       static_cast<ByUnit>(&P::GetRefPanelCalibrationFile)),
        PRISMEL_MEMBER(744, "CAppParam::GetGenericCorrectionFile(key)",
                       static_cast<CalByKey>(&P::GetGenericCorrectionFile)),
        PRISMEL_MEMBER(743, "CAppParam::GetGenericCorrectionFile(unit, channel)",
                       static_cast<ByUnit>(&P::GetGenericCorrectionFile)),
        PRISMEL_MEMBER(331, "CAppParam::SetCalibrationFile(key)", static_cast<SetByKey>(&P::SetCalibrationFile)),
        PRISMEL_MEMBER(330, "CAppParam::SetCalibrationFile(u1, c1, u2, c2)",
                       static_cast<bool (P::*)(int, int, int, int, const char*)>(&P::SetCalibrationFile)),
        PRISMEL_MEMBER(357, "CAppParam::SetReferenceFile(key)", static_cast<SetByKey>(&P::SetReferenceFile)),
        PRISMEL_MEMBER(356, "CAppParam::SetReferenceFile(unit, channel)", static_cast<SetByUnit>(&P::SetReferenceFile)),
        PRISMEL_MEMBER(934, "CAppParam::SetReferenceFile(index, unit, channel)",
                       static_cast<bool (P::*)(int, int, int, const char*)>(&P::SetReferenceFile)),
        PRISMEL_MEMBER(950, "CAppParam::SetMarkedReferenceFile", &P::SetMarkedReferenceFile),
        PRISMEL_MEMBER(756, "CAppParam::SetRefPanelCalibrationFile(key)",
                       static_cast<SetByKey>(&P::SetRefPanelCalibrationFile)),
        PRISMEL_MEMBER(755, "CAppParam::SetRefPanelCalibrationFile(unit, channel)",
                       static_cast<SetByUnit>(&P::SetRefPanelCalibrationFile)),
        PRISMEL_MEMBER(752, "CAppParam::SetGenericCorrectionFile(key)",
                       static_cast<SetByKey>(&P::SetGenericCorrectionFile)),
        PRISMEL_MEMBER(751, "CAppParam::SetGenericCorrectionFile(unit, channel)",
                       static_cast<SetByUnit>(&P::SetGenericCorrectionFile)),
        PRISMEL_MEMBER(374, "CAppParam::WriteCalibrationEntry", &P::WriteCalibrationEntry),
        PRISMEL_MEMBER(376, "CAppParam::WriteReferenceEntry", &P::WriteReferenceEntry),
        PRISMEL_MEMBER(758, "CAppParam::WriteRefPanelCalibrationEntry", &P::WriteRefPanelCalibrationEntry),
        PRISMEL_MEMBER(757, "CAppParam::WriteGenericCorrectionEntry", &P::WriteGenericCorrectionEntry),
    };
    return entries;
}

}  // namespace prismel
