// The I2C byte transfers, the EEPROM image and customer-data exports and the
// configuration exports. The transfer exports test their interface id before
// anything else, then their arguments in a fixed order; the range checks
// compare as unsigned numbers, so negative values fail them.
#include <cstdint>
#include <cstring>
#include <optional>

#include "eeprom_image.h"
#include "error_codes.h"
#include "export_frame.h"
#include "interface_ops.h"
#include "last_error.h"
#include "quorrel/quorrel_configuration.h"
#include "quorrel/quorrel_i2c.h"

using namespace quorrel;

namespace {

// The code and info of a refused argument; the level is always 5.
struct Refusal {
    // Copied into the failure record as code and info when a check refuses an argument.
    int32_t code, info;
};
using Checked = std::optional<Refusal>;
// An empty optional means every check passed; runTransfer treats any filled one as a refusal.
constexpr Checked kPassed{};
constexpr Refusal kOutOfRange{kCodeInvalidParameter, 0};
constexpr Refusal kProtected{kCodeI2CProtected, 0};

// Highest address the write transfers and the guarded image exports accept.
constexpr uint32_t kMaxAddress = 240;
// Highest address for the N reads and for programming, in both families.
constexpr uint32_t kMaxReadAddress = 255;
// Largest count of bytes one transfer may carry.
constexpr uint32_t kMaxBytes = 8;
// Customer data begins at this EEPROM offset; the caller's offsets count from here.
constexpr int kCustomerDataStart = 192;
// Offset plus count may not pass this: offset 60 with count 8 gives 68 and is refused with
// kInfoInvalidUse.
constexpr uint32_t kCustomerDataBytes = 64;

// The cast makes a negative value huge, so -1 becomes 4294967295 and fails every limit.
bool atMost(int32_t value, uint32_t max) { return static_cast<uint32_t>(value) <= max; }
bool inRange(int32_t value, uint32_t min, uint32_t max) {
    return static_cast<uint32_t>(value) >= min && static_cast<uint32_t>(value) <= max;
}
// Ids run from 1 to kSlotCount - 1; unlike the acquisition exports, 0 is refused here, not taken
// as every interface.
bool validInterfaceId(int32_t id) { return id >= 1 && id < CInterfaceTable::kSlotCount; }

// When the export's name goes to the interface: first of all, or once the checks passed.
enum class Name { First, AfterChecks };

// Steps in order: the library refusal, the name under Name::First, the id check, the argument
// checks, the name under Name::AfterChecks, then the transfer. With AfterChecks a refused call
// never reaches SetExportName.
template <typename Checks, typename Transfer>
int32_t runTransfer(const char* name, int32_t id, Name when, Checks&& checks, Transfer&& transfer) {
    if (LibraryRefused()) return kResultFailed;
    if (when == Name::First) InterfaceTable().SetExportName(id, name);
    if (!validInterfaceId(id))
        return FailExport(name, id, kLevelIgnored, kCodeInvalidParameter, kInfoInvalidInterfaceId);
    // Any refusal is recorded at kLevelIgnored with the Refusal's code and info.
    if (const Checked refusal = checks()) return FailExport(name, id, kLevelIgnored, refusal->code, refusal->info);
    if (when == Name::AfterChecks) InterfaceTable().SetExportName(id, name);
    // A failed transfer records the pending error under the id given, without acceptsAll.
    return transfer() ? kResultOk : FailFromPending({name, id});
}

// The argument checks of the byte transfers: the address limit, an offset (or
// none), the count range, and the protected area for the family without _X.
struct Limits {
    uint32_t maxAddress;
    bool hasOffset;
    // Smallest count allowed: 1 for the writes and N reads, 0 for the one-byte read.
    uint32_t minCount;
    // Whether IsI2CAddressOpen must allow the address.
    bool guarded;
};

// The checks run in a fixed order and the first that fails decides the refusal, so a protected
// address with a bad count reports the count.
Checked checkTransfer(const Limits& limits, int32_t address, int32_t offset, int32_t count, bool bufferGiven) {
    if (!atMost(address, limits.maxAddress)) return kOutOfRange;
    if (limits.hasOffset && offset < 0) return kOutOfRange;
    if (!inRange(count, limits.minCount, kMaxBytes)) return kOutOfRange;
    // Summed in 64 bits so offset 2147483647 plus count 8 cannot wrap; the sum may equal
    // kImageBytes but not pass it.
    if (limits.hasOffset && int64_t{offset} + count > kImageBytes) return kOutOfRange;
    // The protected area is tested only after all range checks passed.
    if (limits.guarded && !IsI2CAddressOpen(address)) return kProtected;
    // Nothing is transferred for a count of 0, so no buffer is needed then.
    if (!bufferGiven && count > 0) return kOutOfRange;
    return kPassed;
}

// Presets for the four transfer shapes; guarded() turns on the protected-area check for the family
// without _X.
constexpr Limits kWriteOne{kMaxAddress, false, 1, false};
constexpr Limits kReadOne{kMaxAddress, false, 0, false};
constexpr Limits kWriteMany{kMaxAddress, true, 1, false};
constexpr Limits kAnyAddressMany{kMaxReadAddress, true, 1, false};

// Works on a copy, so the presets themselves stay unguarded.
constexpr Limits guarded(Limits limits) {
    limits.guarded = true;
    return limits;
}

const uint8_t* bytes(const void* data) { return static_cast<const uint8_t*>(data); }
uint8_t* bytes(void* data) { return static_cast<uint8_t*>(data); }

// A failed one-byte read leaves 0xFF in the caller's count bytes.
bool readBytesOrFill(int32_t id, int32_t address, int32_t count, void* buffer) {
    if (core::I2CReadInMode(id, address, kI2CReadByte, 0, count, bytes(buffer))) return true;
    // The count > 0 test means a count of 0 with a null buffer never writes through the pointer.
    if (count > 0) std::memset(buffer, 0xFF, static_cast<size_t>(count));
    return false;
}

// One-byte writes pass offset 0, which checkTransfer ignores since the preset has no offset.
int32_t writeOne(const char* name, const Limits& limits, int32_t address, const void* data, int32_t count, int32_t id) {
    return runTransfer(
        name, id, Name::First, [&] { return checkTransfer(limits, address, 0, count, data != nullptr); },
        [&] { return core::I2CWriteInMode(id, address, kI2CWriteByte, 0, count, bytes(data)); });
}

int32_t readOne(const char* name, const Limits& limits, int32_t address, void* buffer, int32_t count, int32_t id) {
    return runTransfer(
        name, id, Name::First, [&] { return checkTransfer(limits, address, 0, count, buffer != nullptr); },
        [&] { return readBytesOrFill(id, address, count, buffer); });
}

// Only writeMany lets the caller choose when the name is set, and the I2C mode, shared by the N
// writes and programming.
int32_t writeMany(const char* name, const Limits& limits, Name when, int mode, int32_t address, const void* data,
                  int32_t offset, int32_t count, int32_t id) {
    return runTransfer(
        name, id, when, [&] { return checkTransfer(limits, address, offset, count, data != nullptr); },
        [&] { return core::I2CWriteInMode(id, address, mode, offset, count, bytes(data)); });
}

int32_t readMany(const char* name, const Limits& limits, int32_t address, void* buffer, int32_t offset, int32_t count,
                 int32_t id) {
    return runTransfer(
        name, id, Name::First, [&] { return checkTransfer(limits, address, offset, count, buffer != nullptr); },
        [&] { return core::I2CReadInMode(id, address, kI2CReadBytes, offset, count, bytes(buffer)); });
}

// Unlike checkTransfer, a buffer is required even for a count of 0, and the count may be 0 to 8.
Checked checkCustomerData(int32_t kind, const void* buffer, int32_t offset, int32_t count) {
    if (kind != 1 && kind != 2) return kOutOfRange;
    if (!buffer) return kOutOfRange;
    if (offset < 0) return kOutOfRange;
    if (!atMost(count, kMaxBytes)) return kOutOfRange;
    // Exceeding the 64-byte area gets its own info, unlike the other refusals here.
    if (int64_t{offset} + count > kCustomerDataBytes) return Refusal{kCodeInvalidParameter, kInfoInvalidUse};
    return kPassed;
}

// Kind 1 goes to the interface EEPROM, kind 2 to the front-end one; checkCustomerData refuses
// every other kind first.
int customerDataEeprom(int32_t kind) { return kind == 1 ? kInterfaceEepromAddress : kFrontEndEepromAddress; }

// The image exports: the family without _X limits and guards the address.
Checked checkImage(bool guardedFamily, int32_t address, const void* image) {
    // The family with _X accepts any address and skips the protected area, checking only the image
    // pointer.
    if (guardedFamily && !atMost(address, kMaxAddress)) return kOutOfRange;
    if (guardedFamily && !IsI2CAddressOpen(address)) return kProtected;
    if (!image) return kOutOfRange;
    return kPassed;
}

int32_t readImage(const char* name, bool guardedFamily, int32_t address, void* image, int32_t id) {
    // The image always moves whole: kImageBytes from offset 0, with the EEPROM modes rather than
    // the byte modes.
    return runTransfer(
        name, id, Name::AfterChecks, [&] { return checkImage(guardedFamily, address, image); },
        [&] { return core::I2CReadInMode(id, address, kEepromReadMode, 0, kImageBytes, bytes(image)); });
}

int32_t writeImage(const char* name, bool guardedFamily, int32_t address, const void* image, int32_t id) {
    return runTransfer(
        name, id, Name::AfterChecks, [&] { return checkImage(guardedFamily, address, image); },
        [&] { return core::I2CWriteInMode(id, address, kEepromWriteMode, 0, kImageBytes, bytes(image)); });
}

constexpr int32_t kWholeRecord = 3;
// The top bit of the flags word marks a failed configuration read.
constexpr uint32_t kConfigurationFailed = 0x80000000u;

// Only the first entry of sensorCode and of pixelCount goes into the summary.
QuorrelConfigurationSummary summaryOf(const QuorrelConfiguration& c) {
    return {c.interfaceType, c.mark,          c.frontEndType, c.multiplexerType,
            c.channelCount,  c.sensorCode[0], c.pixelCount[0]};
}

// Reads the configuration and its flags, answers kind 3 with the whole record,
// and otherwise hands the record to copyOut and returns the flags word. Kinds 1
// and 2 show the hardware configuration dialog first; whatever it records is undone.
template <typename CopyOut>
int32_t actualConfiguration(const char* name, int32_t kind, void* out, int32_t id, CopyOut&& copyOut) {
    if (LibraryRefused()) return kResultFailed;
    QuorrelConfiguration record{};
    int flags = 0;
    // The name is set before the null check, so even a refused call names the interface.
    InterfaceTable().SetExportName(id, name);
    if (!out) return FailExport(name, id, kLevelIgnored, kCodeInvalidParameter, 0);
    // Failures leave the record as far as it was read and the flags 0; neither is reported.
    core::ReadConfiguration(id, &record);
    if (!core::GetConfigurationFlags(id, &flags)) flags = 0;
    // Kind 3 returns before the flags are tested, so a failed read still answers 0 with whatever
    // record was read.
    if (kind == kWholeRecord) {
        std::memcpy(out, &record, sizeof record);
        return kResultOk;
    }
    const QuorrelErrorRecord saved = CopyLastError();
    // Any kind other than 1, 2 or 3 skips the dialog but still goes through the flag test.
    if (kind == 1 || kind == 2) ShowHardwareDialog();
    RestoreLastError(saved);
    // The flag test follows the restore, so a failed read is recorded afterwards and is not undone
    // with the dialog's errors.
    if (static_cast<uint32_t>(flags) & kConfigurationFailed) return FailFromPending({name, id});
    copyOut(record);
    // The result is the flags word itself, never negative here since a set top bit returned above.
    return flags;
}

}  // namespace

extern "C" {

// The _X family has no protected-area check; one-byte writes need 1 to 8 bytes at address 240 or
// below.
int32_t Quorrel_I2C_Write_1_X(int32_t address, const void* data, int32_t count, int32_t interfaceId) {
    return writeOne(__func__, kWriteOne, address, data, count, interfaceId);
}

// The one-byte read accepts a count of 0, and with it a null buffer.
int32_t Quorrel_I2C_Read_1_X(int32_t address, void* buffer, int32_t count, int32_t interfaceId) {
    return readOne(__func__, kReadOne, address, buffer, count, interfaceId);
}

int32_t Quorrel_I2C_Write_N_X(int32_t address, const void* data, int32_t offset, int32_t count, int32_t interfaceId) {
    return writeMany(__func__, kWriteMany, Name::First, kI2CWriteBytes, address, data, offset, count, interfaceId);
}

int32_t Quorrel_I2C_Read_N_X(int32_t address, void* buffer, int32_t offset, int32_t count, int32_t interfaceId) {
    // N reads of the _X family accept addresses up to 255, not 240.
    return readMany(__func__, kAnyAddressMany, address, buffer, offset, count, interfaceId);
}

int32_t Quorrel_I2C_Programming_X(int32_t address, const void* data, int32_t offset, int32_t count,
                                  int32_t interfaceId) {
    return writeMany(__func__, kAnyAddressMany, Name::First, kI2CProgram, address, data, offset, count, interfaceId);
}

int32_t Quorrel_I2C_Write_1(int32_t address, const void* data, int32_t count, int32_t interfaceId) {
    return writeOne(__func__, guarded(kWriteOne), address, data, count, interfaceId);
}

// The protected area first, then the count; there is no address range of its own.
int32_t Quorrel_I2C_Read_1(int32_t address, void* buffer, int32_t count, int32_t interfaceId) {
    // Unlike checkTransfer there is no address limit besides the protected area, and a count of 0
    // passes.
    return runTransfer(
        __func__, interfaceId, Name::First,
        [&]() -> Checked {
            if (!IsI2CAddressOpen(address)) return kProtected;
            if (!atMost(count, kMaxBytes)) return kOutOfRange;
            if (!buffer && count > 0) return kOutOfRange;
            return kPassed;
        },
        [&] { return readBytesOrFill(interfaceId, address, count, buffer); });
}

int32_t Quorrel_I2C_Write_N(int32_t address, const void* data, int32_t offset, int32_t count, int32_t interfaceId) {
    // Same limits as Quorrel_I2C_Write_N_X plus the protected-area check.
    return writeMany(__func__, guarded(kWriteMany), Name::First, kI2CWriteBytes, address, data, offset, count,
                     interfaceId);
}

int32_t Quorrel_I2C_Read_N(int32_t address, void* buffer, int32_t offset, int32_t count, int32_t interfaceId) {
    return readMany(__func__, guarded(kAnyAddressMany), address, buffer, offset, count, interfaceId);
}

int32_t Quorrel_I2C_Programming(int32_t address, const void* data, int32_t offset, int32_t count, int32_t interfaceId) {
    // The only guarded transfer that names the interface after the checks, so a refused
    // programming call never reaches SetExportName.
    return writeMany(__func__, guarded(kAnyAddressMany), Name::AfterChecks, kI2CProgram, address, data, offset, count,
                     interfaceId);
}

int32_t Quorrel_I2C_Read_EEPROM_CustData(int32_t kind, int32_t, void* buffer, int32_t offset, int32_t count,
                                         int32_t interfaceId) {
    return runTransfer(
        __func__, interfaceId, Name::AfterChecks, [&] { return checkCustomerData(kind, buffer, offset, count); },
        [&] {
            // The caller's offset is shifted into the customer area: offset 10 reads EEPROM byte
            // 202.
            return core::I2CReadInMode(interfaceId, customerDataEeprom(kind), kI2CReadBytes,
                                       offset + kCustomerDataStart, count, bytes(buffer));
        });
}

int32_t Quorrel_I2C_Write_EEPROM_CustData(int32_t kind, int32_t, const void* data, int32_t offset, int32_t count,
                                          int32_t interfaceId) {
    return runTransfer(
        __func__, interfaceId, Name::AfterChecks, [&] { return checkCustomerData(kind, data, offset, count); },
        [&] {
            return core::I2CWriteInMode(interfaceId, customerDataEeprom(kind), kI2CWriteBytes,
                                        offset + kCustomerDataStart, count, bytes(data));
        });
}

int32_t Quorrel_I2C_Read_EEPROM_X(int32_t address, void* image, int32_t interfaceId) {
    return readImage(__func__, false, address, image, interfaceId);
}

int32_t Quorrel_I2C_Write_EEPROM_X(int32_t address, const void* image, int32_t interfaceId) {
    return writeImage(__func__, false, address, image, interfaceId);
}

int32_t Quorrel_I2C_Read_EEPROM(int32_t address, void* image, int32_t interfaceId) {
    return readImage(__func__, true, address, image, interfaceId);
}

int32_t Quorrel_I2C_Write_EEPROM(int32_t address, const void* image, int32_t interfaceId) {
    return writeImage(__func__, true, address, image, interfaceId);
}

int32_t Quorrel_GetActualConfiguration(int32_t kind, void* out, int32_t interfaceId) {
    // Only the summary reaches out; kind 3 answers with the whole record before this runs.
    return actualConfiguration(__func__, kind, out, interfaceId, [out](const QuorrelConfiguration& record) {
        const QuorrelConfigurationSummary summary = summaryOf(record);
        std::memcpy(out, &summary, sizeof summary);
    });
}

int32_t Quorrel_GetActualConfigurationEx(int32_t kind, void* out, int32_t interfaceId) {
    return actualConfiguration(__func__, kind, out, interfaceId, [out](const QuorrelConfiguration& record) {
        // Copies the leading sizeof(QuorrelActualConfiguration) bytes of the record into out.
        std::memcpy(out, &record, sizeof(QuorrelActualConfiguration));
    });
}

}  // extern "C"
