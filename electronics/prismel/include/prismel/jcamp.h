#pragma once
// JCAMP-DX 4.24 files holding one equidistant spectrum in the (X++(Y..Y)) form:
// the shared label and name tables, the data set record, the writer and the reader.
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <map>
#include <string>

#include "prismel/library.h"
#include "prismel/prismel_api.h"

PRISMEL_BEGIN_C
// Name and version word (one byte per part, most significant first) that the
// writer puts behind the version in the JCAMP-DX record.
PRISMEL_API extern char JCAMPFilterName[128];
PRISMEL_API extern uint32_t JCAMPFilterVersion;
PRISMEL_END_C

// Label indices used by the code; the full table has 68 entries.
enum JCAMPLabel {
    kLabelTitle = 0,
    kLabelJcampDx = 1,
    kLabelDataType = 2,
    kLabelBlocks = 3,
    kLabelBlockId = 4,
    kLabelEnd = 5,
    kLabelXUnits = 6,
    kLabelYUnits = 7,
    kLabelXFactor = 8,
    kLabelYFactor = 9,
    kLabelFirstX = 10,
    kLabelLastX = 11,
    kLabelFirstY = 12,
    kLabelNPoints = 13,
    kLabelMinX = 14,
    kLabelMaxX = 15,
    kLabelMinY = 16,
    kLabelMaxY = 17,
    kLabelResolution = 18,
    kLabelDeltaX = 19,
    kLabelXYData = 20,
    kLabelXYPoints = 21,
    kLabelPeakTable = 22,
    kLabelPeakAssignments = 23,
    kLabelComment = 24,
    kLabelClass = 25,
    kLabelOrigin = 26,
    kLabelOwner = 27,
    kLabelDate = 28,
    kLabelTime = 29,
    kLabelMp = 39,
    kLabelMw = 43,
    kLabelDataProcessing = 52,
    kLabelXLabel = 53,
    kLabelYLabel = 54,
    kLabelRaData = 67,
    kLabelCount = 68,
};

// Error codes of the family (lastError).
enum JCAMPError {
    kJcampOpenFailed = 1,
    kJcampCloseFailed = 2,
    kJcampAlreadyOpen = 3,
    kJcampNotOpen = 4,
    kJcampBadArgument = 10,
    kJcampInvalidSet = 11,
    kJcampXNotFinite = 20,
    kJcampNoFiniteY = 21,
    kJcampNoTitle = 30,
    kJcampBadVersion = 31,
    kJcampXYPoints = 32,
    kJcampLink = 33,
    kJcampMissingLabel = 34,
    kJcampNoXYData = 35,
    kJcampNoEnd = 36,
    kJcampNotALabel = 37,
    kJcampBadDataForm = 38,
    kJcampUnsupportedLabel = 39,
    kJcampLineTooLong = 40,
    kJcampXCheck = 50,
    kJcampYCheck = 51,
    kJcampPointCount = 52,
    kJcampBeyondNPoints = 53,
    kJcampFirstYIsDif = 54,
    kJcampXWithoutData = 55,
    kJcampBadNumber = 56,
    kJcampBadCharacter = 57,
    kJcampInternal = 0x8000,
    kJcampFormat = 0x8001,
    kJcampNoMemory = 0x8002,
    kJcampMissingValue = 0x8003,
    kJcampBadPattern = 0x8004,
    kJcampDataWrite = 0x8100,
};

// One spectrum and its header. External mode: texts and arrays are the caller's.
// Owning mode: texts live in the pool and the arrays on the heap.
class PRISMEL_API CJCAMPDataSet {
public:
    static constexpr uint32_t kInitialized = 0x1;
    static constexpr uint32_t kExternal = 0x2;
    static constexpr uint32_t kOwning = 0x4;

    CJCAMPDataSet();
    explicit CJCAMPDataSet(bool owning);
    // Copies of an owning set get their own pool and arrays; copies of an
    // external set point to the same caller-owned data.
    CJCAMPDataSet(const CJCAMPDataSet& source);
    ~CJCAMPDataSet();
    CJCAMPDataSet& operator=(const CJCAMPDataSet& source);

    bool Init(bool owning, bool force);
    bool Reset();
    bool FreeData();
    bool IsInitialized() const { return (flags & kInitialized) != 0; }
    bool GetClass(char* coblentz, char* iupac) const;
    bool SetClass(int coblentz, int iupacLetter);

    uint32_t size;
    uint32_t flags;
    CTextPool* pool;
    uint32_t version;
    char* title;
    int64_t time;
    int32_t dataType;
    char* origin;
    char* owner;
    uint16_t spectrumClass;
    char* blockId;
    int32_t xUnits;
    int32_t yUnits;
    int32_t pointCount;
    double* x;
    double* y;
    double firstX, lastX, minX, maxX, minY, maxY, xFactor, yFactor, firstY, deltaX;
    char* sourceReference;
    char* crossReference;
    char* sampleDescription;
    char* names;
    char* casName;
    char* molForm;
    char* casRegistryNo;
    char* wiswesser;
    char* beilsteinLawsonNo;
    double meltingPoint, boilingPoint, refractiveIndex, density, molecularWeight;
    char* concentrations;
    char* spectrometer;
    char* instrumentalParameters;
    char* samplingProcedure;
    char* state;
    char* pathLength;
    char* pressure;
    char* temperature;
    char* dataProcessing;
    char* resolution;
    char* xLabel;
    char* yLabel;
    char* comment;
    char* privateLabels;

    // The text field that holds a label's value, or null for labels without one.
    char** TextField(int label);

private:
    void CopyFrom(const CJCAMPDataSet& source);
};

// Base of the writer and the reader: the open file, the last error and the data set in use.
class PRISMEL_API CJCAMPCommon {
public:
    CJCAMPCommon();
    // A copy does not take the source's open file.
    CJCAMPCommon(const CJCAMPCommon& source);
    virtual ~CJCAMPCommon();
    CJCAMPCommon& operator=(const CJCAMPCommon& source);

    bool Open(const char* path, bool forReading);
    bool Close();
    int GetLastError() const { return lastError; }
    char* GetText(int offset);
    int AddText(const char* text);
    int MatchPatterns(const char* const* patterns, const char* text, bool ignoreCase);
    bool ParsePattern(const char* const* patterns, const char* text, int* index);
    bool ParseDataType(const char* text, int* index);
    bool ParseXUnits(const char* text, int* index);
    bool ParseYUnits(const char* text, int* index);
    bool ParseDataForm(const char* text, int* index);

    // Out-of-range indices give null.
    static const char* GetLabelName(int index);
    static const char* GetNormalizedLabel(int index);
    static bool BuildLabelTable();
    static void FreeLabelTable();
    static void ReleaseSharedTables();
    static bool NormalizeLabel(const char* name, char* out);
    static bool NormalizeLabelInPlace(char* name);
    static const char* GetDataTypeName(int index);
    static const char* GetXUnitName(int index);
    static const char* GetYUnitName(int index);
    static const char* GetDataFormName(int index);
    static const char* GetCopyrightFormat(int index);
    static const char* GetVersionText();
    static double GetMissingValue();
    static char EncodeDigit(int form, int digit, bool positive);
    static bool ValidateDataSet(const CJCAMPDataSet* set, bool owningCheck, bool ownerRequired);

    static constexpr uint32_t kVersionWord = 0x04020400;

    FILE* file;
    int lastError;
    CJCAMPDataSet* dataSet;

protected:
    // Position of a name in a table, matched case-insensitively as a whole, or -1.
    static int FindName(const char* const* names, int count, const char* text);
    bool ParseIndexed(const char* const* names, int count, const char* const* patterns, const char* text,
                      int* index);
};

// Data forms the writer takes.
enum JCAMPForm { kFormAffn = 0, kFormSqz = 1, kFormDif = 3, kFormDup = 5, kFormDifDup = 6, kFormPac = 7 };

// Write flags.
enum JCAMPWriteFlags {
    kWriteIntegerX = 0x01,
    kWriteIncreasing = 0x02,
    kWriteDecreasing = 0x04,
    kWriteCopyright = 0x08,
    kWritePublicDomain = 0x10,
    kWrite27Bit = 0x20,
};

class PRISMEL_API CJCAMPExport : public CJCAMPCommon {
public:
    static constexpr int kMissing = INT32_MIN;

    CJCAMPExport();
    CJCAMPExport(const CJCAMPExport& source);
    ~CJCAMPExport() override;
    CJCAMPExport& operator=(const CJCAMPExport& source);

    bool OpenForWriting(const char* path) { return Open(path, false); }
    bool Write(CJCAMPDataSet* set, int form, int maxValuesPerLine, int flags);
    static bool IsSupportedForm(int form);
    bool WriteLabel(int label, const char* value);
    bool WritePrivateLabel(const char* name, const char* value);
    bool WriteLine(const char* text);
    bool WriteWrapped(const char* text);
    bool WriteHeader(int flags);
    bool ComputeStatistics(int flags);
    bool ScaleY();
    bool WriteOptionalLabels(int flags);
    bool WritePrivateLabels(int flags);
    bool WriteNumericLabels(int flags);
    bool WriteXYData(int flags);
    char* FormatReal(const double* value, char* buffer, int size, bool shortForm);
    bool FormatX(int index, int step, bool integerX, char* buffer, int size);
    bool FormatValue(int value, char* buffer, int form);
    static double ComputeFactor(double a, double b, int divisor, bool powerOfTen);
    // Line fillers; line is the text built so far, index and remaining advance.
    bool AppendValues(std::string& line, int step, int& remaining, int& index);
    bool AppendFirstValue(std::string& line, int step, int& remaining, int& index);
    bool AppendDifferences(std::string& line, int step, int& remaining, int& index);

    int form;
    int maxValuesPerLine;
    int* scaledY;
    int firstIndex;
    int lastIndex;
    int scaledCount;  // entries of scaledY

private:
    bool WriteTextLabel(int label, const char* value);
    bool WriteNumberLabel(int label, double value, bool exact);
    bool AppendAbsolute(std::string& line, int step, int& remaining, int& index);

    int previous_ = 0;        // last value written in DIFDUP
    bool lastWasDif_ = false;  // the line's last token was a difference (or its repeat)
    bool integerX_ = false;    // the line starts are integers in units of XFACTOR
};

class PRISMEL_API CJCAMPImport : public CJCAMPCommon {
public:
    // Line kinds and label flags of ClassifyLine and ParseLabel.
    static constexpr int kLineLabel = 0x01;
    static constexpr int kStandardLabel = 0x02;
    static constexpr int kPrivateLabel = 0x04;
    static constexpr int kDotLabel = 0x08;
    static constexpr int kUnknownLabel = 0x10;
    static constexpr int kLineDollar = 0x20;
    static constexpr int kLineEmpty = 0x40;
    static constexpr int kEndLabel = 0x80;
    static constexpr int kXYDataLabel = 0x100;
    static constexpr int kXYPointsLabel = 0x200;
    // Most points a file may announce; more are refused before anything is allocated.
    static constexpr int kMaxPoints = 1 << 24;

    CJCAMPImport();
    CJCAMPImport(const CJCAMPImport& source);
    ~CJCAMPImport() override;
    CJCAMPImport& operator=(const CJCAMPImport& source);

    bool OpenForReading(const char* path);
    bool Close();
    bool Read(CJCAMPDataSet* set, int flags);
    char* ReadLine();
    static bool ClassifyLine(const char* line, int* flags);
    bool ParseLabel(char* line, int* flags);
    bool StripComment(char* text);
    bool StoreLabel(int label, const char* privateName, const char* text);
    bool FindLabel(const char* normalizedName, int* index);
    bool ReadHeader();
    bool MarkDataStart();
    bool CheckFirstLabel();
    bool EvaluateLabels();
    bool CheckVersion(const char* text);
    bool ParseIndexLabel(int label, char* text);
    bool StoreNumber(int label, const char* text);
    bool StoreMolecularNumber(int label, const char* text);
    bool StoreText(int label, const char* text);
    bool ParseClass(char* text);
    bool ParseDateTime(int label, const char* text, struct tm* time);
    void ResolveTextOffsets();
    bool ReadXYData();
    char* ReadDataLine();
    bool ReadASDFValue(char** cursor, double* value, int* count, bool allowDup);
    void PushBackLine() { readNext = false; }
    static void ClearLabelMap();
    static bool BuildLabelMap();

    int32_t dataOffset;
    std::map<int, int> labels;
    CTextPool labelText;
    std::string privateText;
    bool readNext;
    char* currentLine;
    char lineBuffer[200];

private:
    void CopyFrom(const CJCAMPImport& source);
    std::map<int, int> textOffsets_;  // label -> offset in the set's pool, until resolved
};
