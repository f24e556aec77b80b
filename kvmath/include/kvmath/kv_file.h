#pragma once
// The class form of the version-2.0 reader and writer, without limits on the
// number of points or information lines.
#include "kvmath/kvmath_api.h"

#ifdef __cplusplus
#include <cstdint>
#include <string>
#include <vector>

namespace kvmath {
struct KvFileAccess;
}

class KVMATH_API CKvFile {
public:
    CKvFile();
    CKvFile(const CKvFile& other);
    CKvFile& operator=(const CKvFile& other);
    ~CKvFile();

    void Init();
    // 1; -1 path under 3 characters; -2 cannot open; -3 no first line; -4 no tag;
    // -5 version below 2; -6 header; -7 unit; -8 information count missing or
    // negative; -9 information line missing; -10 start; -11 count; -12 end;
    // -13 fewer than 2 points; -14 a data line missing.
    int Load(const char* path);
    // 1; -1 path under 3 characters; -2 no wavelengths, or fewer values than
    // wavelengths; -7 the file cannot be created.
    int Save(const char* path, const std::string& header, const std::string& unitName,
             const std::vector<double>& wavelengths, const std::vector<double>& values,
             const std::vector<std::string>& infoLines);

    std::string GetUnitName() const { return unitName; }
    std::string GetHeader() const { return header; }
    std::string GetTimeStamp() const { return timeStamp; }
    uint32_t GetDataLength() const { return dataLength; }
    uint32_t GetAdditionalInfoCount() const { return additionalInfoCount; }
    uint32_t GetAverages() const { return averages; }
    double GetIntegrationTime_ms() const { return integrationTime_ms; }
    std::vector<double> GetWavelength() const { return wavelength; }
    std::vector<double> GetSpectral() const { return spectral; }
    size_t GetWavelengthLength() const { return wavelength.size(); }
    // Information line `index`, or null past the last.
    const char* GetAdditionLineInfo(unsigned index) const;

private:
    friend struct kvmath::KvFileAccess;
    // The text before the key, less the one character before it.
    std::string ParseInfoLine(const std::string& line, const std::string& key) const;

    std::string fileName;
    std::string unitName;
    std::string header;
    uint32_t dataLength = 0;
    std::vector<double> wavelength;
    std::vector<double> spectral;
    uint32_t additionalInfoCount = 0;
    std::vector<std::string> additionalInfo;
    std::string timeStamp;
    uint32_t averages = 0;
    double integrationTime_ms = 0.0;
};
#endif
