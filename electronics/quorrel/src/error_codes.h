#pragma once
// Error levels, codes and infos: one number space, one text each.
#include <cstdint>

namespace quorrel {

// Levels: below 50 an error, 50 and above a warning.
constexpr int32_t kLevelHardware = 1;        // "HARDWARE ERROR FROM DRIVER"
constexpr int32_t kLevelMemory = 2;          // "MEMORY ERROR"
constexpr int32_t kLevelDevice = 3;          // "DEVICE ERROR": a system call failed
constexpr int32_t kLevelNotDone = 4;         // "FUNCTION CALL NOT CORRECTLY DONE"
constexpr int32_t kLevelIgnored = 5;         // "FUNCTION CALL IGNORED": refused, nothing changed
constexpr int32_t kLevelDefaultValue = 6;    // "FUNCTION CALL EXECUTED WITH DEFAULT VALUE"
constexpr int32_t kLevelLimitedValue = 7;    // "FUNCTION CALL EXECUTED WITH LIMITED VALUE"
constexpr int32_t kLevelInvalidPixels = 50;  // "WARNING: DACQ CONTAINS INVALID PIXEL DATA"
constexpr int32_t kLevelDataLost = 51;       // "WARNING: SPECTRAL DATA LOST"

constexpr int32_t kCodeFirmwareNotSupported = 156;  // "DRVERROR FIRMWARE DONT SUPPORT FUNCTION"
constexpr int32_t kCodeI2CTransmission = 164;     // "ERR I2C CONTROLLER TRANSMISSION"
constexpr int32_t kCodeI2CNoAcknowledge = 165;    // "ERR I2C CONTROLLER NO_ACKNOW"
constexpr int32_t kCodeAdcOverflow = 199;         // "ADC OVERFLOW"
constexpr int32_t kCodeMemory = 201;              // "NOT ABLE TO ALLOC MEMORY"
constexpr int32_t kCodeFreeFailed = 202;          // "NOT ABLE TO FREE MEMORY"
constexpr int32_t kCodeRealloc = 205;             // "NOT ABLE TO REALLOC MEMORY"
constexpr int32_t kCodeNoDevice = 301;            // the device asked for is not there
constexpr int32_t kCodeCloseFailed = 302;         // "NOT ABLE TO CLOSE DEVICE"
constexpr int32_t kCodeDeviceIo = 303;            // "DEVICE IO NOT SUCCESSFUL"
constexpr int32_t kCodeRegistry = 305;            // "NOT ABLE TO OPEN REGISTRY"
constexpr int32_t kCodeI2CProtected = 306;        // "I2C PROTECTED AREA"
constexpr int32_t kCodeI2CWriteData = 307;        // "I2C ERROR WRITE DATA"
constexpr int32_t kCodeAcqThread = 309;           // "ACQ THREAD ERROR"
constexpr int32_t kCodeNotSupported = 310;        // "FIRMWARE OR DRIVER DOES NOT SUPPORT FUNCTION"
constexpr int32_t kCodeSensorFile = 311;          // "LOADING CONFIGURATION FILE FAILED"
constexpr int32_t kCodeNoneActivated = 314;       // "NONE OF DEVICES ARE ACTIVATED FOR DATA ACQ"
constexpr int32_t kCodeNoRecord = 501;            // "NO MEMORY ALLOCATED"
constexpr int32_t kCodeAlreadyOpen = 503;         // "DEVICE ALREADY OPEN"
constexpr int32_t kCodeNotOpen = 504;             // "DEVICE NOT OPEN"
constexpr int32_t kCodeInvalidParameter = 505;    // "INVALID PARAMETER VALUE"
constexpr int32_t kCodeNotAvailable = 506;        // "FUNCTION NOT AVAILABLE"
constexpr int32_t kCodeNotInitialized = 507;      // "DEVICE NOT INITIALIZED"
constexpr int32_t kCodeAborted = 508;             // "FUNCTION ABORTED"
constexpr int32_t kCodeLinearizationLoad = 509;   // linearization table not loaded
constexpr int32_t kCodeLinearizationApply = 510;  // linearization not applied
constexpr int32_t kCodeDeviceNotAvailable = 511;  // "DEVICE NOT AVAILABLE"
constexpr int32_t kCodeMuxCommunication = 512;    // "MUX Quelto COMMUNICATION ERROR"
constexpr int32_t kCodeImageNotSupported = 843;    // "EEPROM IMAGE NOT SUPPORTED"
constexpr int32_t kCodeImageVersion = 513;        // EEPROM image version not recognised
constexpr int32_t kCodeDZAConfig = 514;           // "DZA CONFIG ERR"
constexpr int32_t kCodeLibraryNotInitialized = 517;  // "LIBRARY NOT INITIALIZED"

constexpr int32_t kInfoInvalidSensorType = 801;          // "INVALID SENSORTYPE"
constexpr int32_t kInfoInvalidSensorLength = 802;        // invalid sensor length
constexpr int32_t kInfoInvalidFrontEndType = 803;        // "INVALID FEE TYPE"
constexpr int32_t kInfoInvalidInterfaceType = 804;       // "INVALID INTERFACE TYPE"
constexpr int32_t kInfoNotForWorkMode = 805;
constexpr int32_t kInfoInvalidChannel = 806;             // "INVALID CHANNEL IDENTITY"
constexpr int32_t kInfoInvalidUse = 808;                 // "INVALID USE OF FUNCTION"
constexpr int32_t kInfoNoMultiplexer = 812;              // "NO MUX AVAILABLE"
constexpr int32_t kInfoAcquisitionTimeAdapted = 816;     // "INTTIME FOR ACQ ADAPTED"
constexpr int32_t kInfoDeletingTimeAdapted = 817;        // "INTTIME FOR DEL ADAPTED"
constexpr int32_t kInfoInvalidInterfaceId = 818;         // "INVALID INTERFACE ID"
constexpr int32_t kInfoNotSupported = 819;               // "FUNCTION NOT SUPPORTED"
constexpr int32_t kInfoInvalidConfiguration = 825;       // invalid configuration
constexpr int32_t kInfoInvalidEepromValue = 826;         // "INVALID EEPROM VALUE"
constexpr int32_t kInfoMuxChannelOutOfRange = 827;
constexpr int32_t kInfoInterfaceEeprom = 828;            // reading the interface EEPROM
constexpr int32_t kInfoFrontEndEeprom = 829;             // "READING EEPROM FRONTEND"
constexpr int32_t kInfoMultiplexerEeprom = 830;          // "READING EEPROM MUX"
constexpr int32_t kInfoInvalidIndex = 831;               // "INVALID INDEX"
constexpr int32_t kInfoInvalidSensorRows = 833;          // invalid sensor rows
constexpr int32_t kInfoThreadNotCreated = 835;           // "NOT ABLE TO CREATE THREAD"
constexpr int32_t kInfoArrivalFailed = 838;              // "DEVICE ARRIVAL FAILED"
constexpr int32_t kInfoNotifyNotAvailable = 839;         // "DEVICE NOTIFY NOT AVAILABLE"
constexpr int32_t kInfoTooManySubscriptions = 840;       // "TOO MANY NOTIFY SUBSCRIPTIONS"
constexpr int32_t kInfoInvalidFlags = 841;               // "INVALID FLAGS"
constexpr int32_t kInfoInvalidHandles = 842;             // "INVALID HANDLES"
constexpr int32_t kInfoUnknownVersion = 846;             // "UNKNOWN IMAGE VERSION"
constexpr int32_t kInfoInvalidParameterSize = 847;       // "INVALID PARAMETER SIZE"
constexpr int32_t kInfoMuxTimeout = 861;                 // "MUX FS TIMEOUT COMMAND"
constexpr int32_t kInfoLinearizationFileMissing = 851;   // "FILE COULD NOT BE FOUND"
constexpr int32_t kInfoLinearizationFileUnreadable = 852;
constexpr int32_t kInfoLinearizationFileInvalid = 853;
constexpr int32_t kInfoLinearizationFileTooShort = 854;
constexpr int32_t kInfoLinearizationPixelCount = 855;
constexpr int32_t kInfoNoMappedRecord = 856;
// A system error code travels as info this value plus the code.
constexpr int32_t kInfoSystemError = 0x1000000;

}  // namespace quorrel
