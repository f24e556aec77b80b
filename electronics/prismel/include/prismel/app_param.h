#pragma once
// Application parameters shared by the electronics' programs, kept in the
// current user's registry under "SOFTWARE\Norvik\Application" and cached here.
// Each section is re-read lazily on the first access after any process changed it.
#include <cstdint>

#include "platform/win/handle.h"
#include "platform/win/registry.h"
#include "prismel/prismel_api.h"

// The "Global Settings" section.
struct AppGlobalSettings {
    uint32_t oeType;  // operation-electronics type, 16 bits used
    int32_t oeCount;  // number of units, at most kMaxUnits
    uint8_t flagA;    // bit 16 of the stored "OEType"
    uint8_t flagB;    // bit 17 of the stored "OEType"
    uint32_t ethAddresses[4];  // IPv4 addresses of interface boxes, 0 = empty slot
    uint32_t oeValues[23];     // unit values, first unit first

    static constexpr int kMaxUnits = 23;
};

// Channel key -> file name list of one section (internal to the library).
class CChannelFileList {
public:
    CChannelFileList() = default;
    ~CChannelFileList();
    CChannelFileList(const CChannelFileList&) = delete;
    CChannelFileList& operator=(const CChannelFileList&) = delete;

    static constexpr int kAppended = 0x1000;
    static constexpr int kReplaced = 0x2000;
    static constexpr int kUnchanged = 0x4000;

    bool Reserve(int n);
    int Find(uint32_t key) const;
    int Append(uint32_t key, const char* file);  // index, or -1
    // kAppended, kReplaced or kUnchanged with the entry's index in *index; 0 on failure.
    int Set(uint32_t key, const char* file, int* index);
    const char* FileAt(int index) const;
    int Count() const { return count; }

private:
    void releaseAll();

    int capacity = 0;
    int count = 0;
    uint32_t* keys = nullptr;
    char** files = nullptr;
};

class PRISMEL_API CAppParam {
public:
    CAppParam();
    virtual ~CAppParam();
    CAppParam(const CAppParam&) = delete;
    CAppParam& operator=(const CAppParam&) = delete;

    // lastError values
    static constexpr int kErrorState = 1;       // key already open / not open, data path not established
    static constexpr int kErrorOpenKey = 10;    // opening or creating a key failed
    static constexpr int kErrorCloseKey = 11;

    bool IsValid();
    // The data directory, ending in "/", or null.
    const char* GetDataPath();
    // 0 is the root key, 1-5 the sections "Global Settings", "Calibration",
    // "Reference", "RefPanelCalibration", "GenericCorrection".
    bool OpenKey(int number, bool create);
    bool CloseKey(int number);
    bool LoadDataPath();
    bool CreateDefaultDataPath();
    // The change gate every getter and setter passes: re-reads the section (with
    // reload) when a change was notified, and arms the next notification.
    bool Refresh(int section, bool reload);

    bool LoadGlobalSettings();
    bool WriteGlobalSettings(const AppGlobalSettings* block);
    bool GetGlobalSettings(AppGlobalSettings* out);
    bool GetOEType(int* out);
    bool GetOEFlag(int which);
    bool SetGlobalSettings(const AppGlobalSettings* block);
    bool SetOEType(int type);
    bool SetOEType(int type, int which, int value);

    bool LoadCalibrationFiles();
    bool LoadReferenceFiles();
    bool LoadRefPanelCalibrationFiles();
    bool LoadGenericCorrectionFiles();

    // File names point into the cache, valid until the section is next re-read or changed.
    const char* GetCalibrationFile(uint32_t pairKey);
    const char* GetCalibrationFile(int unit1, int channel1, int unit2, int channel2);
    const char* GetReferenceFile(uint32_t key);
    const char* GetReferenceFile(int unit, int channel);
    const char* GetReferenceFile(int index, int unit, int channel);
    const char* GetRefPanelCalibrationFile(uint32_t key);
    const char* GetRefPanelCalibrationFile(int unit, int channel);
    const char* GetGenericCorrectionFile(uint32_t key);
    const char* GetGenericCorrectionFile(int unit, int channel);

    bool SetCalibrationFile(uint32_t pairKey, const char* file);
    bool SetCalibrationFile(int unit1, int channel1, int unit2, int channel2, const char* file);
    bool SetReferenceFile(uint32_t key, const char* file);
    bool SetReferenceFile(int unit, int channel, const char* file);
    bool SetReferenceFile(int index, int unit, int channel, const char* file);
    bool SetMarkedReferenceFile(int index, int unit, int channel, const char* file);
    bool SetRefPanelCalibrationFile(uint32_t key, const char* file);
    bool SetRefPanelCalibrationFile(int unit, int channel, const char* file);
    bool SetGenericCorrectionFile(uint32_t key, const char* file);
    bool SetGenericCorrectionFile(int unit, int channel, const char* file);

    bool WriteCalibrationEntry(bool isNew, int index, uint32_t key, const char* file);
    bool WriteReferenceEntry(bool isNew, int index, uint32_t key, const char* file);
    bool WriteRefPanelCalibrationEntry(bool isNew, int index, uint32_t key, const char* file);
    bool WriteGenericCorrectionEntry(bool isNew, int index, uint32_t key, const char* file);

    int GetLastError() const { return lastError; }

private:
    bool loadSection(int section);
    bool loadList(int section);
    CChannelFileList& listOf(int section);
    win::HANDLE eventOf(int section) const;
    const char* getFile(int section, uint32_t key);
    bool setFile(int section, uint32_t key, const char* file);
    bool writeEntry(int section, bool isNew, int index, uint32_t key, const char* file);

    int lastError;
    char* dataPath;
    win::HKEY keys[6];
    win::HANDLE events[5];  // Global Settings, Reference, Calibration, RefPanelCalibration, GenericCorrection
    CChannelFileList reference;
    CChannelFileList calibration;
    CChannelFileList refPanelCalibration;
    CChannelFileList genericCorrection;
    AppGlobalSettings settings;
};
