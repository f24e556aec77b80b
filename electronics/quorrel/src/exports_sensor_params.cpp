// The sensor-parameter and hardware-configuration exports. A sensor's
// parameters live in a 24-byte block (four words, then c0-c3 as float32) of the
// front-end image or of the multiplexer image, with c4 as float32 in a field
// of its own; format-0 images have no c4 fields.
#include <cstdint>
#include <cstring>
#include <optional>

#include "configuration_index.h"
#include "eeprom_image.h"
#include "error_codes.h"
#include "export_frame.h"
#include "interface_ops.h"
#include "quorrel/quorrel_configuration.h"
#include "quorrel/quorrel_sensor_params.h"
#include "sensor_table.h"

using namespace quorrel;

namespace {

// Readout class for which a sensor's fourth word must be 64 instead of 1, as required by
// changeSensorParams when the image format checks it.
constexpr int32_t kTechnologyWideWord4 = 3;
// A requested sensor type of 12 is written to the image as code 11, and tableEntry finds no table
// entry for code 12.
constexpr uint16_t kSensorStoredAs11 = 12;
// The c4 fields of the multiplexer image sit 4 bytes apart, counted from this offset by sensor
// number: sensor 1 at 208, sensor 2 at 212.
constexpr size_t kMultiplexerC4Base = 204;
// Front-end type whose stored-copy writes also rewrite the pixel clock word of the image.
constexpr uint16_t kPixelClockFrontEnd = 11;

// The cast keeps only the low 16 bits of the type, so 65547 is looked up as 11.
const SensorTableEntry* tableEntry(int32_t type) {
    // The table is searched for the code as given: 12 has no entry of its own here.
    const uint16_t code = static_cast<uint16_t>(type);
    return code == kSensorStoredAs11 ? nullptr : FindSensorEntry(code);
}

// Where one sensor's parameters are: the image, its EEPROM, the block, the c4
// field, and the info of the image's failures.
struct SensorPlace {
    // Image kind passed to GetConfigurationImage and RereadConfigurationImage.
    int kind;
    // EEPROM address used by the I2C write and by ChangeSensorParamsTemp.
    int address;
    // Byte offset of the sensor's block within the whole image.
    size_t block;
    // Byte offset of c4 within the whole image, not within the block.
    size_t c4;
    // Info value that failures on this image report.
    int32_t info;
};

// The front end holds one sensor, so its place uses fixed offsets and no sensor number.
constexpr SensorPlace frontEndPlace() {
    return {kFrontEndImage, kFrontEndEepromAddress, kFrontEndBlockOffset, kFrontEndC4Offset, kInfoFrontEndEeprom};
}
// Callers pass sensor ≥ 1, because sensor 0 would give a negative block offset. With 24-byte
// blocks, sensor 1's block starts at 16 and sensor 2's at 40.
constexpr SensorPlace multiplexerPlace(int sensor) {
    return {kMultiplexerImage, kMultiplexerEepromAddress, static_cast<size_t>(kSensorBlockSize * sensor - 8),
            kMultiplexerC4Base + 4 * static_cast<size_t>(sensor), kInfoMultiplexerEeprom};
}

// The bits that ReadLong returns are copied unchanged into a float, so the stored value is the
// float's bit pattern, not an integer converted to float.
float readFloat(const uint8_t* image, size_t offset) {
    const uint32_t bits = ReadLong(image, offset);
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}
// The double is narrowed to float before its bits are stored, so 300.1 is kept as the nearest
// float value.
void writeFloat(uint8_t* image, size_t offset, double value) {
    const float narrowed = static_cast<float>(value);
    uint32_t bits;
    std::memcpy(&bits, &narrowed, sizeof bits);
    WriteLong(image, offset, bits);
}

// The four 16-bit words fill the first 8 bytes of the block. c0–c3 follow at block offsets 8, 12,
// 16 and 20, and c4 is read from its own image-wide offset.
void readSensor(const uint8_t* image, const SensorPlace& place, QuorrelSensorParamsEx2& p) {
    const uint8_t* block = image + place.block;
    p.sensorType = ReadWord(block, kBlockSensorCode);
    p.sensorLength = ReadWord(block, kBlockPixelCount);
    p.sensorRows = ReadWord(block, kBlockRows);
    p.sensorWord4 = ReadWord(block, kBlockWord4);
    for (int i = 0; i < 4; ++i) p.wavelengthCoefficients.c[i] = readFloat(block, 8 + 4 * i);
    // place.c4 is relative to the image start, so it is read from image and not from block.
    p.wavelengthCoefficients.c[4] = readFloat(image, place.c4);
}

void writeSensor(uint8_t* image, const SensorPlace& place, uint16_t type, const QuorrelSensorParamsEx2& p) {
    uint8_t* block = image + place.block;
    WriteWord(block, kBlockSensorCode, type);
    WriteWord(block, kBlockPixelCount, p.sensorLength);
    WriteWord(block, kBlockRows, p.sensorRows);
    WriteWord(block, kBlockWord4, p.sensorWord4);
    for (int i = 0; i < 4; ++i) writeFloat(block, 8 + 4 * i, p.wavelengthCoefficients.c[i]);
    writeFloat(image, place.c4, p.wavelengthCoefficients.c[4]);
}

// These are the values GetSensorParamsEx2 hands back when the configuration flags are zero: type
// 0, 256 pixels, one row, fourth word 1, and coefficients 300 and 3 with the rest zero.
void fillDefaults(QuorrelSensorParamsEx2& p) {
    p.sensorType = 0;
    p.sensorLength = 256;
    p.sensorRows = 1;
    p.sensorWord4 = 1;
    p.wavelengthCoefficients = {{300.0, 3.0, 0.0, 0.0, 0.0}};
}

// The argument checks of the sensor-parameter records; the code and info of a refusal.
std::optional<int32_t> refusedParams(int32_t flags, const QuorrelSensorParamsEx2* params) {
    // An engaged optional holding 0 means a refusal with info 0; only std::nullopt means the
    // arguments were accepted.
    if (!params) return 0;
    // Size is checked before flags and reserved, so a wrong size reports the size info even when
    // the flags are also wrong.
    if (params->size != sizeof(QuorrelSensorParamsEx2)) return kInfoInvalidParameterSize;
    if (flags != 0 || params->reserved != 0) return 0;
    // No refusal: params is non-null, has the right size, and has zero flags and zero reserved.
    return std::nullopt;
}

// The flags are read only when the configuration read succeeds, and both reads must succeed for
// true.
bool readConfiguration(int32_t id, QuorrelConfiguration& configuration, int& flags) {
    return core::ReadConfiguration(id, &configuration) && core::GetConfigurationFlags(id, &flags);
}

// The format version is the top four bits of the format word: 0x1234 gives 1.
uint32_t formatVersion(const uint8_t* image) { return ReadWord(image, kFormatWordOffset) >> 12; }
void setFormatOne(uint8_t* image) {
    // The low 12 bits are kept and the top nibble is set to 1, so 0x0ABC becomes 0x1ABC.
    WriteWord(image, kFormatWordOffset, static_cast<uint16_t>((ReadWord(image, kFormatWordOffset) & 0x0FFF) | 0x1000));
}

// Sensors whose c4 field a format-0 multiplexer image gets, by the image's multiplexer type.
int c4FieldsOfType(int type) {
    // The count is an inclusive upper sensor number for the zeroing loop in changeSensorParams;
    // for example, type 4 clears the c4 fields of sensors 1 to 4.
    switch (type) {
        case 0:
            return 1;
        case 4:
            return 4;
        case 6:
            return 2;
        default:
            return kMultiplexerBlockCount;
    }
}

// Multiplexer types whose sensor parameters are read from the front end's block.
bool readsFrontEndBlock(int multiplexerType) {
    return multiplexerType == 7 || multiplexerType == 9 || multiplexerType == 10;
}

// Multiplexer type 6; c4FieldsOfType also gives this type two c4 fields.
constexpr int kTwoChannelBoard = 6;

// The two-channel board keeps blocks 1 and 2 equal: the block written is copied onto the other.
void mirrorTwoChannelBoard(uint8_t* image, int sensor) {
    // Sensor 1 is copied onto block 2; any other sensor number copies block 2 onto block 1. The c4
    // field lies outside the block, so it is moved on its own.
    const SensorPlace from = multiplexerPlace(sensor == 1 ? 1 : 2);
    const SensorPlace to = multiplexerPlace(sensor == 1 ? 2 : 1);
    std::memmove(image + to.block, image + from.block, kSensorBlockSize);
    std::memmove(image + to.c4, image + from.c4, 4);
}

// Board writes the EEPROM over I2C and rereads it; StoredCopy passes the image to
// ChangeSensorParamsTemp and leaves the EEPROM as it is.
enum class Target { Board, StoredCopy };

// Everything the two writers share: the checks, the image with the new block
// and its checksum; then the image goes to the board or to the device's copy.
int32_t changeSensorParams(const char* name, int32_t flags, QuorrelSensorParamsEx2* params, int32_t sensor, int32_t id,
                           Target target) {
    // When the library refuses, the call returns at once and records nothing.
    if (LibraryRefused()) return kResultFailed;
    // The interface id is checked before the record, so a bad id is reported first, with that id.
    if (id < 1 || id >= CInterfaceTable::kSlotCount)
        return FailExport(name, id, kLevelIgnored, kCodeInvalidParameter, kInfoInvalidInterfaceId);
    // Refusals of the record are reported with interface id 0.
    if (const auto info = refusedParams(flags, params))
        return FailExport(name, 0, kLevelIgnored, kCodeInvalidParameter, *info);
    // The mapped code is used from here on, both for the table lookup and for the written block.
    const uint16_t type = params->sensorType == kSensorStoredAs11 ? 11 : params->sensorType;
    const SensorTableEntry* entry = tableEntry(type);
    // With no table entry, or any other readout class, the fourth word must be 1.
    const uint16_t requiredWord4 = entry && ReadoutClass(*entry) == kTechnologyWideWord4 ? 64 : 1;

    // The export name is recorded only after the arguments have passed their checks.
    InterfaceTable().SetExportName(id, name);
    const ExportCall call{name, id};
    QuorrelConfiguration configuration{};
    int configurationFlags = 0;
    if (!readConfiguration(id, configuration, configurationFlags)) return FailFromPending(call);
    // Images cannot be changed unless the configuration shows the front end was read.
    if (!(configurationFlags & QUORREL_CONFIG_FRONT_END_READ))
        return FailExport(name, id, kLevelIgnored, kInfoInvalidFrontEndType, kInfoNotSupported);
    // This zeroes the caller's record, so the caller sees zeros even if a later step fails.
    if (type == kSensorFromFile) params->sensorLength = params->sensorRows = params->sensorWord4 = 0;

    const int multiplexer = configuration.multiplexerType;
    // Multiplexer types 0 or below, and type 7, keep their sensor in the front-end image.
    const bool onFrontEnd = multiplexer <= 0 || multiplexer == 7;
    // Only multiplexer writes need a sensor number, and it must be 1 to kMultiplexerBlockCount.
    if (!onFrontEnd && (sensor < 1 || sensor > kMultiplexerBlockCount))
        return FailExport(name, id, kLevelNotDone, kCodeI2CWriteData, kInfoMultiplexerEeprom);
    const SensorPlace place = onFrontEnd ? frontEndPlace() : multiplexerPlace(sensor);

    // The whole image is edited in memory; the checksum is then computed and the image written
    // back in one piece.
    uint8_t image[kImageBytes];
    if (!core::GetConfigurationImage(id, place.kind, false, image)) return FailFromPending(call);
    bool checkWord4 = true;
    // Format 0 is upgraded to 1 in the buffer. Format 1 is used as read. Format 2 skips the
    // fourth-word check. Any other format is refused before anything is written.
    switch (formatVersion(image)) {
        case 0:
            setFormatOne(image);
            // A format-0 image has no c4 fields, so the upgrade zeroes those this multiplexer type
            // gets. The type comes from the image's own type word, not from the configuration.
            if (!onFrontEnd)
                for (int k = 1; k <= c4FieldsOfType(ReadWord(image, kTypeOffset)); ++k)
                    std::memset(image + multiplexerPlace(k).c4, 0, 4);
            break;
        case 1:
            break;
        case 2:
            checkWord4 = false;
            break;
        default:
            return FailExport(name, id, kLevelIgnored, kCodeImageNotSupported, place.info);
    }
    // Sensors read from file carry zeroed words, so they are exempt from the fourth-word check.
    if (checkWord4 && type != kSensorFromFile && params->sensorWord4 != requiredWord4)
        return FailExport(name, id, kLevelIgnored, kCodeImageNotSupported, kCodeInvalidParameter);

    writeSensor(image, place, type, *params);
    // The mirror runs before the checksum, so the copied block is covered by it.
    if (!onFrontEnd && multiplexer == kTwoChannelBoard) mirrorTwoChannelBoard(image, sensor);
    // Types 23 and 24 get 8000 and every other type gets 2000. This applies only to stored-copy
    // writes on a front end whose image type word is 11.
    if (target == Target::StoredCopy && onFrontEnd && ReadWord(image, kTypeOffset) == kPixelClockFrontEnd)
        WriteWord(image, kPixelClockOffset, type == 23 || type == 24 ? 8000 : 2000);
    // The checksum is computed after every edit (format, c4 zeroing, mirror and clock word), so it
    // matches the bytes sent.
    if (!QuorrelEEPROMImage(image).ComputeChecksum(true))
        return FailExport(name, id, kLevelIgnored, kCodeDeviceIo, place.info);

    // A stored-copy write ends here: nothing goes over I2C and nothing is reread.
    if (target == Target::StoredCopy) {
        if (!core::ChangeSensorParamsTemp(id, place.address, image))
            return FailExport(name, id, kLevelNotDone, kCodeI2CWriteData, kInfoFrontEndEeprom);
        return kResultOk;
    }
    // The whole image, kImageBytes long, is written starting at offset 0.
    if (!core::I2CWriteInMode(id, place.address, kEepromWriteMode, 0, kImageBytes, image))
        return FailExport(name, id, kLevelNotDone, kCodeI2CWriteData, place.info);
    // The reread keeps the library's copy of the image in step with the EEPROM just written.
    if (!core::RereadConfigurationImage(id, place.kind))
        return FailExport(name, id, kLevelNotDone, kCodeI2CWriteData, kInfoFrontEndEeprom);
    return kResultOk;
}

// Sensor-type refusals are reported with interface id 0.
int32_t refuseSensorType(const char* name) {
    return FailExport(name, 0, kLevelIgnored, kCodeInvalidParameter, kInfoInvalidSensorType);
}

// Number of word2 bits, each marking one supported pixel count.
constexpr int kPixelCountBits = 16;

}  // namespace

extern "C" {

// The record is checked before the export name is recorded. interfaceId is not range-checked here;
// readConfiguration's failure reports any problem with it.
int32_t Quorrel_HWConfig_GetSensorParamsEx2(int32_t flags, QuorrelSensorParamsEx2* params, int32_t sensor,
                                            int32_t interfaceId) {
    if (LibraryRefused()) return kResultFailed;
    const char* name = __func__;
    if (const auto info = refusedParams(flags, params))
        return FailExport(name, interfaceId, kLevelIgnored, kCodeInvalidParameter, *info);
    InterfaceTable().SetExportName(interfaceId, name);
    const ExportCall call{name, interfaceId};
    QuorrelConfiguration configuration{};
    int configurationFlags = 0;
    if (!readConfiguration(interfaceId, configuration, configurationFlags)) return FailFromPending(call);
    // Flags of zero mean no usable configuration. The caller still gets default values, and the
    // call reports a default-value failure.
    if (configurationFlags == 0) {
        fillDefaults(*params);
        return FailExport(name, interfaceId, kLevelDefaultValue, kInfoInvalidEepromValue, 0);
    }
    SensorPlace place = frontEndPlace();
    // With a multiplexer, the sensor must be 1 to channelCount, and a refusal reports the sensor
    // number as its info.
    if (configuration.multiplexerType != 0) {
        if (sensor < 1 || sensor > configuration.channelCount)
            return FailExport(name, interfaceId, kLevelIgnored, kCodeInvalidParameter, sensor);
        // Types 7, 9 and 10 read the front end's block even with a multiplexer, so their sensor
        // number only passes the range check.
        if (!readsFrontEndBlock(configuration.multiplexerType)) place = multiplexerPlace(sensor);
    }
    uint8_t image[kImageBytes];
    if (!core::GetConfigurationImage(interfaceId, place.kind, false, image)) return FailFromPending(call);
    // The read copies the image's fields as they are, with no format or checksum check.
    readSensor(image, place, *params);
    return kResultOk;
}

int32_t Quorrel_HWConfig_ChangeSensorParamsEx2(int32_t flags, QuorrelSensorParamsEx2* params, int32_t sensor,
                                               int32_t interfaceId) {
    return changeSensorParams(__func__, flags, params, sensor, interfaceId, Target::Board);
}

int32_t Quorrel_HWConfig_ChangeSensorParamsTemp(int32_t flags, QuorrelSensorParamsEx2* params, int32_t sensor,
                                                int32_t interfaceId) {
    return changeSensorParams(__func__, flags, params, sensor, interfaceId, Target::StoredCopy);
}

// The record is checked in this order: null, then size, then flags and reserved. All three
// refusals report interface id 0.
int32_t Quorrel_HWConfig_ParaGetHWConfigurationEx2(int32_t flags, QuorrelHWConfigurationEx2* out, int32_t interfaceId) {
    if (LibraryRefused()) return kResultFailed;
    const char* name = __func__;
    if (!out) return FailExport(name, 0, kLevelIgnored, kCodeInvalidParameter, 0);
    if (out->size != sizeof(QuorrelHWConfigurationEx2))
        return FailExport(name, 0, kLevelIgnored, kCodeInvalidParameter, kInfoInvalidParameterSize);
    if (flags != 0 || out->reserved != 0) return FailExport(name, 0, kLevelIgnored, kCodeInvalidParameter, 0);
    InterfaceTable().SetExportName(interfaceId, name);
    QuorrelConfiguration c{};
    int configurationFlags = 0;
    if (!readConfiguration(interfaceId, c, configurationFlags)) return FailFromPending({name, interfaceId});
    // These casts keep the low 16 bits of each configuration value.
    out->interfaceType = static_cast<uint16_t>(c.interfaceType);
    out->frontEndType = static_cast<uint16_t>(c.frontEndType);
    out->multiplexerType = static_cast<uint16_t>(c.multiplexerType);
    out->channelCount = static_cast<int16_t>(c.channelCount);
    out->reserved = 0;
    // At most 16 channels are filled. A negative channelCount fills none, and entries past the
    // count are left as the caller had them.
    for (int i = 0; i < c.channelCount && i < 16; ++i)
        out->channels[i] = {static_cast<uint16_t>(c.sensorCode[i]), static_cast<uint16_t>(c.pixelCount[i]),
                            static_cast<uint16_t>(c.rows[i]), static_cast<uint16_t>(c.sensorWord4[i])};
    // A cooled front end delivers the rows its controller's binning produces.
    core::CoolingControllerState controller;
    // The rows are replaced only when the controller reads back, is present and has its values
    // set; each filled channel then gets the same binning value.
    if (core::ReadCoolingController(interfaceId, &controller) && controller.present && controller.valuesSet)
        for (int i = 0; i < c.channelCount && i < 16; ++i) out->channels[i].sensorRows = controller.binningValue;
    // Success returns the configuration flags, not kResultOk, so callers can test them.
    return configurationFlags;
}

// The core function does the work inside RunExport, which gets this export's name and interface
// id; the same holds for the next three exports.
int32_t Quorrel_HWConfig_ChangeMUXParams(int32_t multiplexerType, int32_t comPort, int32_t model, int32_t interfaceId) {
    return RunExport({__func__, interfaceId},
                     [&] { return core::ChangeMUXParams(interfaceId, multiplexerType, comPort, model); });
}

int32_t Quorrel_HWConfig_GetMUXParams(int32_t* multiplexerType, int32_t* comPort, int32_t* model, int32_t interfaceId) {
    return RunExport({__func__, interfaceId},
                     [&] { return core::GetMUXParams(interfaceId, multiplexerType, comPort, model); });
}

int32_t Quorrel_HWConfig_SetRevisionPixel(int32_t operation, int32_t pixel, int32_t interfaceId) {
    return RunExport({__func__, interfaceId}, [&] { return core::SetRevisionPixel(interfaceId, operation, pixel); });
}

int32_t Quorrel_HWConfig_EnableRevisionPixel(int32_t flags, int32_t on, int32_t interfaceId) {
    return RunExport({__func__, interfaceId}, [&] { return core::EnableRevisionPixel(interfaceId, flags, on != 0); });
}

// The low 5 bits of the first argument give the interface type, and its high 16 bits give the
// interface id.
int32_t Quorrel_HWConfig_IsConfigSupported(int32_t interfaceTypeAndId, int32_t frontEndType, int32_t multiplexerType,
                                           int32_t sensorType) {
    if (LibraryRefused()) return kResultFailed;
    int clockCode = 0;
    // Only front-end types 9 to 11 need the pixel clock; for other types the clock code stays 0.
    if (frontEndType >= 9 && frontEndType <= 11) {
        // The pixel clock of such a front end comes from the interface named in the high half.
        const int high = static_cast<int>(static_cast<uint32_t>(interfaceTypeAndId) >> 16);
        // A high half of 0 selects interface 0xFFFF. For example, 0x00030002 gives id 3 and
        // interface type 2.
        const int id = high == 0 ? 0xFFFF : high;
        InterfaceTable().SetExportName(id, __func__);
        uint8_t image[kImageBytes];
        if (!InterfaceTable().CheckInitialized(id) || !core::GetConfigurationImage(id, kFrontEndImage, false, image))
            return FailFromPending({__func__, id});
        clockCode = PixelClockCode(ReadWord(image, kPixelClockOffset));
    }
    // Only the low byte of sensorType is used, and sensors read from file count as supported for
    // any configuration.
    const int sensor = sensorType & 0xFF;
    if (sensor == kSensorFromFile) return 1;
    const uint32_t key =
        MakeConfigurationKey(interfaceTypeAndId & 0x1F, clockCode, frontEndType & 0x1F, multiplexerType & 0x1F, sensor);
    return FindConfiguration(key) >= 0 ? 1 : 0;
}

// An unknown sensor type is refused. A length outside 1..65535 gives 0, and otherwise the result
// is the word2 bit for that length.
int32_t Quorrel_HWConfig_IsSensorLengthSupported(int32_t sensorType, int32_t sensorLength) {
    if (LibraryRefused()) return kResultFailed;
    const SensorTableEntry* entry = tableEntry(sensorType);
    if (!entry) return refuseSensorType(__func__);
    if (sensorLength <= 0 || sensorLength > 0xFFFF) return 0;
    return (entry->word2 >> PixelCountBit(sensorLength)) & 1;
}

// interfaceId 0 skips the open check and answers from the table alone.
int32_t Quorrel_HWConfig_GetSensorTechnology(int32_t interfaceId, int32_t sensorType) {
    if (LibraryRefused()) return kResultFailed;
    if (interfaceId != 0) {
        InterfaceTable().SetExportName(interfaceId, __func__);
        if (!InterfaceTable().CheckOpen(interfaceId, false)) return FailFromPending({__func__, interfaceId});
        // Only a positive id with a from-file sensor asks the device; a negative id passes the
        // open check and then falls through to the table.
        if (sensorType == kSensorFromFile && interfaceId > 0) return core::GetSensorTechnology(interfaceId);
    }
    const SensorTableEntry* entry = tableEntry(sensorType);
    return entry ? ReadoutClass(*entry) : refuseSensorType(__func__);
}

// The total count is returned even beyond capacity, so callers can size their array. For example,
// word2 bits 0, 3 and 5 with capacity 2 write two lengths and return 3; a capacity of 0 or less
// writes nothing.
int32_t Quorrel_HWConfig_GetSupportedSensorLengths(int32_t sensorType, int32_t capacity, int32_t* lengths) {
    if (LibraryRefused()) return kResultFailed;
    if (!lengths) return FailExport(__func__, 0, kLevelIgnored, kCodeInvalidParameter, 0);
    const SensorTableEntry* entry = tableEntry(sensorType);
    if (!entry) return refuseSensorType(__func__);
    int32_t count = 0;
    for (int bit = 0; bit < kPixelCountBits; ++bit) {
        if (!((entry->word2 >> bit) & 1)) continue;
        if (count < capacity) lengths[count] = PixelCountOfBit(bit);
        ++count;
    }
    return count;
}

}  // extern "C"
