// The electronics' configuration: the three boards' EEPROM images, the record
// built from them, its take-over, and the operations that patch the images.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "configuration_index.h"
#include "error_codes.h"
#include "norvik_device.h"
#include "sensor_table.h"
#include "serial_mux.h"

using namespace quorrel;

namespace {

// The number of per-channel slots in the configuration's arrays. describedChannels clamps every
// channel count to it.
constexpr int kChannels = 16;
// Goes into configuration.mark once the interface image has been accepted.
constexpr int32_t kInterfaceReadMark = -100;
// The largest 12-bit value: it marks a free revision slot and bounds the pixels a slot may take.
constexpr uint16_t kFreeSlot = 4095;
// A multiplexer-board block whose sensor code reads this is not counted as a used channel.
constexpr uint16_t kNoCode = 0xFFFF;
// Info of a front end whose clock needs a pixel clock that its image does not give.
constexpr int32_t kInfoNoPixelClock = 20;
// Info of a multiplexer type ApplyConfiguration does not know.
constexpr int32_t kInfoInvalidMultiplexerType = 3;
// Interface type 4 allows rows above 1 from this hardware word on.
constexpr uint16_t kFirstMultiRowHardware = 1020;

// A row word of 0 or of 0xFFFF reads as one row, so 0 gives 1 and 2 stays 2.
int32_t blockRows(const uint8_t* block) {
    const uint16_t rows = ReadWord(block, kBlockRows);
    return rows == 0 || rows == 0xFFFF ? 1 : rows;
}

// Copies the four words of one sensor block into a channel's slots. Rows go through blockRows, so
// a blank row word becomes 1.
void takeBlock(QuorrelConfiguration& c, int channel, const uint8_t* block) {
    c.sensorCode[channel] = ReadWord(block, kBlockSensorCode);
    c.pixelCount[channel] = ReadWord(block, kBlockPixelCount);
    c.rows[channel] = blockRows(block);
    c.sensorWord4[channel] = ReadWord(block, kBlockWord4);
}

// All four words must match. Channel 0 always matches itself, so its flag bit is set whenever at
// least one channel is described.
bool sameAsChannel0(const QuorrelConfiguration& c, int i) {
    return c.sensorCode[i] == c.sensorCode[0] && c.pixelCount[i] == c.pixelCount[0] && c.rows[i] == c.rows[0] &&
           c.sensorWord4[i] == c.sensorWord4[0];
}

// Channels a record describes, bounded by its arrays.
int describedChannels(int32_t channelCount) { return std::clamp<int32_t>(channelCount, 0, kChannels); }

// A board type counts as a multiplexer board when MultiplexerBoardChannels gives it a channel
// count other than 0.
bool isMultiplexerBoard(int type) { return MultiplexerBoardChannels(type) != 0; }

// Sensor codes that count as one sensor type on a multiplexer board.
int sensorGroup(int code) {
    // Codes 11 and 12 fall into one group, and 0, 1, 2 and 16 into group 0. Any other code stands
    // alone, so channels with codes 11 and 12 pass ApplyConfiguration's group check together.
    if (code == 12) return 11;
    return code == 0 || code == 1 || code == 2 || code == 16 ? 0 : code;
}

struct RevisionSlots {
    uint16_t pixel[kSensorRevisionPixelCount];
};

// Five 12-bit slots across two 32-bit words: slot 0 is bits 4-15 of A and slot 1 is bits 16-27.
// Slot 2 takes its low four bits from bits 28-31 of A and its high eight from bits 0-7 of B. Slots
// 3 and 4 are bits 8-19 and 20-31 of B. For example, slot 2 = 0x123 puts 3 in A's top nibble and
// 0x12 in B's low byte.
RevisionSlots unpackRevisionRecord(const uint8_t* image) {
    const uint32_t a = ReadLong(image, kRevisionDataOffset);
    const uint32_t b = ReadLong(image, kRevisionWordBOffset);
    return {{static_cast<uint16_t>(a >> 4 & 0xFFF), static_cast<uint16_t>(a >> 16 & 0xFFF),
             static_cast<uint16_t>((a >> 28) | (b & 0xFF) << 4), static_cast<uint16_t>(b >> 8 & 0xFFF),
             static_cast<uint16_t>(b >> 20 & 0xFFF)}};
}

// Keeps bits 0-3 of word A (the enable bit and three reserved bits).
void packRevisionRecord(uint8_t* image, const RevisionSlots& s) {
    const uint32_t keep = ReadLong(image, kRevisionDataOffset) & 0xF;
    // Slot 2 is split here, only its low nibble going into A, mirroring unpackRevisionRecord.
    const uint32_t a = keep | uint32_t{s.pixel[0]} << 4 | uint32_t{s.pixel[1]} << 16 | uint32_t(s.pixel[2] & 0xF) << 28;
    const uint32_t b = uint32_t(s.pixel[2] >> 4 & 0xFF) | uint32_t{s.pixel[3]} << 8 | uint32_t{s.pixel[4]} << 20;
    WriteLong(image, kRevisionDataOffset, a);
    WriteLong(image, kRevisionWordBOffset, b);
    // The CRC is stored after both words are written, so it is taken over the new contents.
    StoreRevisionRecordCrc(image);
}

// Filling with 0xFF leaves a version byte of 0xFF, which HWConfig_SetRevisionPixel treats as no
// record.
void deleteRevisionRecord(uint8_t* image) { std::memset(image + kRevisionRecordOffset, 0xFF, kRevisionRecordSize); }

}  // namespace

// Reads the image from the board unless fromStored is set, then requires the kind word, the
// verification and the normalisation to pass. On a failed read, an info that the I2C layer already
// put in the error record wins over the caller's info.
bool CNorvikDevice::LoadImage(int address, uint16_t kind, int32_t info, bool fromStored, uint8_t* image) {
    if (!fromStored && !I2C_Read(address, kEepromReadMode, 0, kImageSize, image))
        return SetError(kLevelNotDone, kCodeDeviceIo, errorRecord_.info ? errorRecord_.info : info);
    QuorrelEEPROMImage accessor(image);
    if (ReadWord(image, kKindOffset) != kind || !accessor.VerifyImage() || !accessor.NormaliseImage(false))
        return SetError(kLevelNotDone, kCodeDeviceIo, info);
    return true;
}

void CNorvikDevice::FillChannelsFrom(const uint8_t* block, int first, int end) {
    // The same block fills channels first to end - 1.
    for (int i = first; i < end; ++i) takeBlock(configuration, i, block);
}

// The driver is created once from the interface image's serial type byte. Its pause callback waits
// through PauseUnlessQuit. Model, delay and reply mode are applied again on each build, with the
// model taken from the high nibble of the port/model byte and a com mode of 0 meaning no wait for
// replies.
bool CNorvikDevice::TakeSerialMultiplexer() {
    const uint8_t type = interfaceImage[kSerialMuxTypeOffset];
    if (!muxControl.driver) {
        muxControl.driver = CreateSerialMuxDriver(type, [this](uint32_t ms) { PauseUnlessQuit(ms); });
        if (!muxControl.driver) return SetError(kLevelIgnored, kCodeNotSupported, kInfoNoMultiplexer);
    }
    muxControl.driver->SetModel(interfaceImage[kSerialMuxPortModelOffset] >> 4);
    muxControl.driver->SetDelay(serialMuxDelay);
    muxControl.driver->SetWaitForReply(serialMuxComMode != 0);
    return true;
}

bool CNorvikDevice::TakeSensorDescription() {
    // The slots are reset before the file is read, so only pixels from the file remain.
    std::fill(std::begin(revisionPixels), std::end(revisionPixels), 0xFFFF);
    int32_t size = 0, rows = 0, word4 = 0;
    uint16_t technology = 0;
    double parameters[kSensorParameterCount] = {};
    bool reversed = false;
    const int result = ReadSensorDescriptionFile(sensorDescriptionFile, &size, &rows, &word4, &technology, parameters,
                                                 revisionPixels, &reversed);
    if (result != 0) {
        sensorDescriptionLoaded = 0;
        revisionFromFile = 0;
        // The file reader's result becomes the error's info.
        return SetError(kLevelNotDone, kCodeSensorFile, result);
    }
    sensorDescriptionLoaded = 1;
    for (uint16_t pixel : revisionPixels) {
        // Any pixel below 4095 from the file makes the file the revision source and enables
        // revision.
        if (pixel < kFreeSlot) {
            revisionFromFile = 1;
            revisionFromEeprom = 0;
            revisionEnabled = 1;
        }
    }
    // The file's sizes overwrite every described channel; the sensor codes stay as the images gave
    // them.
    for (int i = 0; i < describedChannels(configuration.channelCount); ++i) {
        configuration.pixelCount[i] = size;
        configuration.rows[i] = rows;
        configuration.sensorWord4[i] = word4;
    }
    std::copy(std::begin(parameters), std::end(parameters), sensorParameters);
    sensorTechnology = technology;
    sensorReversed = reversed;
    return true;
}

bool CNorvikDevice::ReadConfiguration(QuorrelConfiguration* out, bool rebuild, bool fromStoredImages) {
    // A valid configuration is returned from the cache unless a rebuild is asked for.
    if (configurationValid && !rebuild) {
        if (out) *out = configuration;
        return true;
    }
    // Invalid before any step, so a build that fails midway leaves the configuration invalid and
    // the fields it did not reach at 0xFF.
    configurationValid = 0;
    std::memset(&configuration, 0xFF, sizeof configuration);
    configurationFlags = 0;

    // Boards are taken in the order interface, front end, multiplexer. Each flag is set only once
    // its image is accepted, so the flags show how far a failed build got.
    if (!LoadImage(kInterfaceEepromAddress, kInterfaceImage, kInfoInterfaceEeprom, fromStoredImages, interfaceImage))
        return false;
    configurationFlags |= QUORREL_CONFIG_INTERFACE_READ;
    configuration.mark = kInterfaceReadMark;
    configuration.interfaceType = ReadWord(interfaceImage, kTypeOffset);

    if (!LoadImage(kFrontEndEepromAddress, kFrontEndImage, kInfoFrontEndEeprom, fromStoredImages, frontEndImage))
        return false;
    configurationFlags |= QUORREL_CONFIG_FRONT_END_READ;
    configuration.frontEndType = ReadWord(frontEndImage, kTypeOffset);

    // The device reflects the images read last: what an earlier build took
    // from a revision record or a sensor description goes.
    revisionFromFile = revisionFromEeprom = revisionEnabled = 0;
    sensorDescriptionLoaded = 0;
    std::fill(std::begin(revisionPixels), std::end(revisionPixels), 0xFFFF);
    // A revision record is taken only when its version byte matches; its enable bit is bit 0 of
    // word A.
    if (frontEndImage[kRevisionRecordOffset] == kRevisionRecordVersion) {
        revisionFromEeprom = 1;
        revisionEnabled = ReadLong(frontEndImage, kRevisionDataOffset) & 1;
        const RevisionSlots slots = unpackRevisionRecord(frontEndImage);
        std::copy(std::begin(slots.pixel), std::end(slots.pixel), revisionPixels);
    }

    configuration.multiplexerType = 0;
    // A multiplexer board found on the bus takes precedence over a serial multiplexer named in the
    // interface image.
    if (I2C_Probe(kMultiplexerEepromAddress)) {
        if (!fromStoredImages && !I2C_Read(kMultiplexerEepromAddress, kEepromReadMode, 0, kImageSize, multiplexerImage))
            return false;
        // The image was read just above, so LoadImage only checks it. A build from stored images
        // skips the read altogether.
        if (!LoadImage(kMultiplexerEepromAddress, kMultiplexerImage, kInfoMultiplexerEeprom, true, multiplexerImage))
            return false;
        configurationFlags |= QUORREL_CONFIG_MULTIPLEXER;
        configuration.multiplexerType = ReadWord(multiplexerImage, kTypeOffset);
    } else {
        // Without a board, the image is blanked so that readers of multiplexerImage see erased
        // bytes instead of an earlier board's.
        std::memset(multiplexerImage, 0xFF, sizeof multiplexerImage);
        const uint8_t serial = interfaceImage[kSerialMuxTypeOffset];
        if (serial == kSerialMuxQuelto || serial == kSerialMuxFO) {
            if (!TakeSerialMultiplexer()) return false;
            configurationFlags |= QUORREL_CONFIG_MULTIPLEXER;
            configuration.multiplexerType = serial;
        }
    }

    const uint8_t* frontEndBlock = frontEndImage + kFrontEndBlockOffset;
    const int multiplexer = configuration.multiplexerType;
    configurationFlags |= QUORREL_CONFIG_CHANNELS_FILLED;
    if (isMultiplexerBoard(multiplexer)) {
        int used = 0;
        for (int i = 0; i < MultiplexerBoardChannels(multiplexer); ++i) {
            const uint8_t* block = multiplexerImage + kMultiplexerBlockOffset + kSensorBlockSize * i;
            takeBlock(configuration, i, block);
            if (ReadWord(block, kBlockSensorCode) != kNoCode) ++used;
        }
        // Channels come from the board's blocks, counting those with a sensor code. Type 6 always
        // reports 2 channels, whatever the count.
        configuration.channelCount = multiplexer == 6 ? 2 : used;
    } else if (multiplexer == kSerialMuxQuelto || multiplexer == kSerialMuxFO) {
        // The count follows the driver's model, for example 9 for model 4 of the channel-command
        // multiplexer. A model it does not know gives 0 and fills no channel.
        configuration.channelCount = muxControl.driver->GetChannelCount();
        FillChannelsFrom(frontEndBlock, 0, describedChannels(configuration.channelCount));
    } else {
        // Without a multiplexer there is one channel, taken from the front end's block.
        configuration.channelCount = 1;
        FillChannelsFrom(frontEndBlock, 0, 1);
    }

    // Channel 0's code selects a sensor description file; a failure there leaves the configuration
    // invalid.
    if (configuration.sensorCode[0] == kSensorFromFile && !TakeSensorDescription()) return false;

    for (int i = 0; i < describedChannels(configuration.channelCount); ++i)
        if (sameAsChannel0(configuration, i)) configurationFlags |= 1 << (QUORREL_CONFIG_SAME_AS_CHANNEL0 + i);

    configurationValid = 1;
    if (out) *out = configuration;
    return true;
}

// Checks a requested configuration against the stored images, the sensor table and the
// configuration index, then prepares the multiplexer. The configuration, frontEndType and
// multiplexerType are assigned only after every check has passed.
bool CNorvikDevice::ApplyConfiguration(const QuorrelConfiguration* config) {
    if (!config) return SetError(kLevelIgnored, kCodeInvalidParameter, 0);
    pixelClock = 0;

    // Stays 0 for front ends 3 and 6 and goes into the configuration key.
    int clockCode = 0;
    switch (config->frontEndType) {
        case 3:
            baseClock = 24000000;
            clockDivider = 128;
            break;
        case 6:
            baseClock = 24000000;
            clockDivider = 32;
            break;
        case 9:
        case 10:
        case 11: {
            const uint16_t kHz = ReadWord(frontEndImage, kPixelClockOffset);
            if (kHz == 0) return SetError(kLevelIgnored, kCodeInvalidParameter, kInfoNoPixelClock);
            // For example, 2000 kHz gives a pixel clock of 2,000,000 and a divider of 16, so the
            // fallback at the end is skipped.
            pixelClock = kHz * 1000u;
            baseClock = 32000000;
            clockDivider = 32000 / kHz;
            clockCode = PixelClockCode(kHz);
            break;
        }
        default: return SetError(kLevelIgnored, kCodeInvalidParameter, kInfoInvalidConfiguration);
    }

    int multiplexer = config->multiplexerType;
    int model = 0;
    switch (multiplexer) {
        case 0:
        case 4:
        case 5:
        case 6:
        case 9: break;
        case kSerialMuxQuelto:
        case kSerialMuxFO: model = interfaceImage[kSerialMuxPortModelOffset] >> 4; break;
        // -1 keeps the device's current multiplexer type.
        case -1: multiplexer = multiplexerType; break;
        default: return SetError(kLevelIgnored, kCodeInvalidParameter, kInfoInvalidMultiplexerType);
    }

    // Where the images describe a channel: the multiplexer board's blocks,
    // else the front end's block for every channel; null when neither was read.
    const bool board = (configurationFlags & QUORREL_CONFIG_MULTIPLEXER) &&
                       ReadWord(multiplexerImage, kKindOffset) == kMultiplexerImage;
    // Board blocks past kMultiplexerBlockCount give null. Without a board every channel maps to
    // the front end's block, so -1 and -2 then read the same block.
    auto imageBlock = [&](int channel) -> const uint8_t* {
        if (board)
            return channel < kMultiplexerBlockCount
                       ? multiplexerImage + kMultiplexerBlockOffset + kSensorBlockSize * channel
                       : nullptr;
        return (configurationFlags & QUORREL_CONFIG_FRONT_END_READ) ? frontEndImage + kFrontEndBlockOffset : nullptr;
    };

    QuorrelConfiguration applied = *config;
    applied.multiplexerType = multiplexer;
    const int code0 = config->sensorCode[0];
    // A code of 0 or more is looked up in the table and its 12-bit word1 code goes to all 16
    // channels. -1 copies channel 0's image code to every channel, and -2 gives each channel its
    // own block's code.
    if (code0 >= 0) {
        const SensorTableEntry* entry = FindSensorEntry(code0);
        if (!entry) return SetError(kLevelIgnored, kCodeInvalidParameter, kInfoInvalidSensorType);
        std::fill(std::begin(applied.sensorCode), std::end(applied.sensorCode), entry->word1 & 0xFFF);
    } else if (code0 == -1 || code0 == -2) {
        if (!imageBlock(0)) return SetError(kLevelIgnored, kCodeInvalidParameter, kInfoInvalidSensorType);
        for (int i = 0; i < kChannels; ++i)
            if (const uint8_t* block = imageBlock(code0 == -2 ? i : 0))
                applied.sensorCode[i] = ReadWord(block, kBlockSensorCode);
    } else {
        return SetError(kLevelIgnored, kCodeInvalidParameter, kInfoInvalidSensorType);
    }
    // Looked up again, so codes taken from the images are checked against the table too.
    const SensorTableEntry* entry = FindSensorEntry(applied.sensorCode[0]);
    if (!entry) return SetError(kLevelIgnored, kCodeInvalidParameter, kInfoInvalidSensorType);
    const int sensor = entry->word1 & 0xFFF;

    const int pixels0 = config->pixelCount[0];
    if (pixels0 >= 0) {
        // Length and rows are checked only for table sensors without the any-pixel-count flag. A
        // sensor from a description file takes any length.
        if (sensor != kSensorFromFile && !(entry->word2 & kAnyPixelCount)) {
            if (!IsPixelCountAllowed(*entry, pixels0))
                return SetError(kLevelIgnored, kCodeInvalidParameter, kInfoInvalidSensorLength);
            if (config->rows[0] != 1) return SetError(kLevelIgnored, kCodeInvalidParameter, kInfoInvalidSensorRows);
        }
        std::fill(std::begin(applied.pixelCount), std::end(applied.pixelCount), pixels0);
        std::fill(std::begin(applied.rows), std::end(applied.rows), config->rows[0]);
        std::fill(std::begin(applied.sensorWord4), std::end(applied.sensorWord4), config->sensorWord4[0]);
    } else if (pixels0 == -1 || pixels0 == -2) {
        for (int i = 0; i < kChannels; ++i) {
            const uint8_t* block = imageBlock(pixels0 == -2 ? i : 0);
            // With no image at all, only the rows become 1, and the pixel counts keep the caller's
            // values. A channel with a null block keeps all of the caller's values.
            if (!imageBlock(0)) {
                applied.rows[i] = 1;
            } else if (block) {
                applied.pixelCount[i] = ReadWord(block, kBlockPixelCount);
                applied.rows[i] = blockRows(block);
                applied.sensorWord4[i] = ReadWord(block, kBlockWord4);
            }
        }
    } else {
        return SetError(kLevelIgnored, kCodeInvalidParameter, kInfoInvalidSensorLength);
    }

    // The key of interface type, clock code, front end, multiplexer and sensor must be in the
    // index; a sensor from a file is exempt.
    if (sensor != kSensorFromFile &&
        FindConfiguration(MakeConfigurationKey(config->interfaceType, clockCode, config->frontEndType, multiplexer,
                                               sensor)) < 0)
        return SetError(kLevelIgnored, kCodeInvalidParameter, kInfoInvalidConfiguration);
    if (isMultiplexerBoard(multiplexer)) {
        // On a multiplexer board, every described channel must be in channel 0's sensor group.
        for (int i = 1; i < describedChannels(config->channelCount); ++i)
            if (sensorGroup(applied.sensorCode[i]) != sensorGroup(applied.sensorCode[0]))
                return SetError(kLevelIgnored, kCodeInvalidParameter, kInfoInvalidConfiguration);
    }

    // All 16 row entries are checked. Rows above 1 need interface 6 or 7, or interface 4 with a
    // first hardware word of at least 1020.
    if (std::any_of(std::begin(applied.rows), std::end(applied.rows), [](int32_t r) { return r > 1; })) {
        const int type = config->interfaceType;
        uint16_t hardware[5] = {};
        const bool allowed =
            type == 6 || type == 7 || (type == 4 && GetHardwareInfo(hardware) && hardware[0] >= kFirstMultiRowHardware);
        if (!allowed) return SetError(kLevelIgnored, kCodeNotSupported, kInfoInvalidSensorRows);
    }

    if (!muxControl.Configure(multiplexer, model)) return SetError(kLevelNotDone, kCodeInvalidParameter, kInfoNoMultiplexer);
    if (CMUX_FS* driver = muxControl.driver) {
        if (multiplexer == 6 || multiplexer == 7 || multiplexer == 9 || multiplexer == 10) {
            // Multiplexer types 6, 7, 9 and 10 open the port given in the low nibble of the
            // port/model byte. A failure closes it again and reports the system error plus
            // kInfoSystemError; other types close the port.
            const int result = driver->Open(interfaceImage[kSerialMuxPortModelOffset] & 0x0F, interfaceId);
            if (result != 0) {
                driver->Close();
                return SetError(kLevelIgnored, kCodeMuxCommunication, result + kInfoSystemError);
            }
        } else {
            driver->Close();
        }
    }

    // Front ends 3 and 6 get their clock here, for example 24,000,000 / 128 = 187,500 for type 3.
    if (pixelClock == 0) pixelClock = baseClock / static_cast<uint32_t>(clockDivider);
    frontEndType = config->frontEndType;
    multiplexerType = multiplexer;
    configuration = applied;
    configurationApplied = 1;
    return true;
}

bool CNorvikDevice::GetConfigurationFlags(int* out) {
    if (!out) return SetError(kLevelIgnored, kCodeInvalidParameter, 0);
    *out = configurationValid ? configurationFlags : 0;
    return configurationValid != 0;
}

bool CNorvikDevice::GetConfigurationImage(int kind, bool reread, uint8_t* out) {
    // Clearing validity makes the read below rebuild from the boards.
    if (reread) configurationValid = 0;
    if ((!configurationValid || !out) && !ReadConfiguration(nullptr, false, false)) return false;
    const uint8_t* image;
    switch (kind) {
        case kInterfaceImage: image = interfaceImage; break;
        case kFrontEndImage: image = frontEndImage; break;
        case kMultiplexerImage: image = multiplexerImage; break;
        default: return SetError(kLevelIgnored, kCodeInvalidParameter, 0);
    }
    if (out) std::memcpy(out, image, kImageSize);
    return true;
}

// Patches the device's copy of the front-end or multiplexer image from its first byte and rebuilds
// from the stored images without touching the boards.
bool CNorvikDevice::HWConfig_ChangeSensorParamsTemp(int address, int length, const uint8_t* data) {
    if (!data || length < 0 || length > static_cast<int>(kImageSize))
        return SetError(kLevelIgnored, kCodeInvalidParameter, 0);
    uint8_t* image;
    switch (address) {
        case kFrontEndEepromAddress: image = frontEndImage; break;
        case kMultiplexerEepromAddress: image = multiplexerImage; break;
        default: return SetError(kLevelIgnored, kCodeInvalidParameter, 0);
    }
    std::memcpy(image, data, static_cast<size_t>(length));
    return ReadConfiguration(&configuration, true, true);
}

bool CNorvikDevice::GetSerialNumber(int board, int* out) {
    if (!IsOpen()) return SetError(kLevelIgnored, kCodeNotOpen, 0);
    if (!out) return SetError(kLevelIgnored, kCodeInvalidParameter, 0);
    const uint8_t* image;
    switch (board) {
        case 1: image = interfaceImage; break;
        case 2: image = frontEndImage; break;
        case 3:
            // A multiplexer configured with kind 0 has no serial number to give.
            if (muxControl.configured && muxControl.kind == 0)
                return SetError(kLevelIgnored, kCodeNotAvailable, kInfoNoMultiplexer);
            image = multiplexerImage;
            break;
        default: return SetError(kLevelIgnored, kCodeInvalidParameter, 0);
    }
    *out = ReadWord(image, kSerialNumberOffset);
    return true;
}

bool CNorvikDevice::HWConfig_ChangeMUXParams(int type, int comPort, int model) {
    if (type == kSerialMuxQuelto || type == kSerialMuxFO) {
        // Port and model must each fit a nibble of one byte.
        if (comPort < 0 || comPort > 15 || model < 1 || model > 6)
            return SetError(kLevelIgnored, kCodeInvalidParameter, 0);
    } else if (type != 0) {
        return SetError(kLevelIgnored, kCodeInvalidParameter, 0);
    }
    // The image is read fresh from the board, so only the two multiplexer bytes change from what
    // the board holds.
    if (!I2C_Read(kInterfaceEepromAddress, kEepromReadMode, 0, kImageSize, interfaceImage)) return false;
    QuorrelEEPROMImage accessor(interfaceImage);
    if (ReadWord(interfaceImage, kKindOffset) != kInterfaceImage || !accessor.VerifyImage() ||
        !accessor.NormaliseImage(true))
        return SetError(kLevelIgnored, kCodeDeviceIo, kInfoInterfaceEeprom);
    interfaceImage[kSerialMuxTypeOffset] = type == 0 ? 0xFF : static_cast<uint8_t>(type);
    // Type 0 erases both bytes to 0xFF. Otherwise the model goes in the high nibble, so model 2 on
    // port 5 gives 0x25.
    interfaceImage[kSerialMuxPortModelOffset] = type == 0 ? 0xFF : static_cast<uint8_t>(model << 4 | comPort);
    // The checksum is recomputed before the write, after both bytes have changed.
    if (!accessor.ComputeChecksum(true)) return SetError(kLevelIgnored, kCodeDeviceIo, kInfoInterfaceEeprom);
    return I2C_Write(kInterfaceEepromAddress, kEepromWriteMode, 0, kImageSize, interfaceImage);
}

bool CNorvikDevice::HWConfig_GetMUXParams(int* type, int* comPort, int* model) {
    // Reads the board rather than the cached copy, overwriting the device's interface image.
    if (!I2C_Read(kInterfaceEepromAddress, kEepromReadMode, 0, kImageSize, interfaceImage)) return false;
    QuorrelEEPROMImage accessor(interfaceImage);
    if (ReadWord(interfaceImage, kKindOffset) != kInterfaceImage || !accessor.VerifyImage() ||
        !accessor.NormaliseImage(true))
        return SetError(kLevelIgnored, kCodeDeviceIo, kInfoInterfaceEeprom);
    const uint8_t serial = interfaceImage[kSerialMuxTypeOffset];
    if (serial != kSerialMuxQuelto && serial != kSerialMuxFO)
        return SetError(kLevelIgnored, kCodeNoDevice, kInfoNoMultiplexer);
    const uint8_t portModel = interfaceImage[kSerialMuxPortModelOffset];
    if (type) *type = serial;
    if (comPort) *comPort = portModel & 0x0F;
    if (model) *model = portModel >> 4;
    return true;
}

bool CNorvikDevice::CheckRevisionFrontEnd() {
    if (configuration.frontEndType != kRevisionFrontEndType)
        return SetError(kLevelIgnored, kCodeNotAvailable, kInfoInvalidFrontEndType);
    return true;
}

bool CNorvikDevice::WriteRevisionRecord() {
    // The board's current image is read and only the revision record from the device's copy is
    // spliced in, so no other byte of the device's copy reaches the board.
    uint8_t fresh[kImageSize];
    if (!I2C_Read(kFrontEndEepromAddress, kEepromReadMode, 0, kImageSize, fresh)) return false;
    std::memcpy(fresh + kRevisionRecordOffset, frontEndImage + kRevisionRecordOffset, kRevisionRecordSize);
    return I2C_Write(kFrontEndEepromAddress, kEepromWriteMode, 0, kImageSize, fresh);
}

// Operation 0 deletes the record, 1 adds a pixel and 2 removes one. revisionPixels and
// revisionEnabled are not changed here; they follow the image at the next ReadConfiguration.
bool CNorvikDevice::HWConfig_SetRevisionPixel(int operation, int pixel) {
    if (!CheckRevisionFrontEnd()) return false;
    if (operation < 0 || operation > 2) return SetError(kLevelIgnored, kCodeInvalidParameter, kInfoInvalidFlags);
    const uint8_t version = frontEndImage[kRevisionRecordOffset];
    if (version != kRevisionRecordVersion && version != 0xFF)
        return SetError(kLevelIgnored, kCodeImageVersion, kInfoFrontEndEeprom);
    const bool hasRecord = version == kRevisionRecordVersion;
    RevisionSlots slots{{kFreeSlot, kFreeSlot, kFreeSlot, kFreeSlot, kFreeSlot}};
    if (hasRecord) slots = unpackRevisionRecord(frontEndImage);
    uint16_t* const begin = std::begin(slots.pixel);
    uint16_t* const end = std::end(slots.pixel);

    if (operation == 1) {
        // A slot holds 12 bits and 4095 marks it free.
        if (pixel < 0 || pixel >= transferPixels || pixel >= kFreeSlot)
            return SetError(kLevelIgnored, kCodeInvalidParameter, 0);
        // A new record starts with word A = 1, so revision is enabled, and the pixel goes in slot
        // 0.
        if (!hasRecord) {
            frontEndImage[kRevisionRecordOffset] = kRevisionRecordVersion;
            frontEndImage[kRevisionLengthOffset] = kRevisionDataLength;
            WriteLong(frontEndImage, kRevisionDataOffset, 1);
            slots.pixel[0] = static_cast<uint16_t>(pixel);
        } else {
            uint16_t* free = std::find(begin, end, kFreeSlot);
            // Refused when every slot is taken or the pixel already sits before the first free
            // slot. Copies of it after the new slot are freed.
            if (free == end || std::find(begin, free, pixel) != free)
                return SetError(kLevelIgnored, kCodeNotAvailable, kInfoInvalidUse);
            *free = static_cast<uint16_t>(pixel);
            std::replace(free + 1, end, static_cast<uint16_t>(pixel), kFreeSlot);
        }
    } else if (operation == 2) {
        if (!hasRecord) return SetError(kLevelIgnored, kCodeInvalidParameter, kInfoInvalidUse);
        if (pixel < 0 || std::find(begin, end, pixel) == end)
            return SetError(kLevelIgnored, kCodeNotAvailable, kInfoInvalidUse);
        std::replace(begin, end, static_cast<uint16_t>(pixel), kFreeSlot);
    }

    // Removing the last pixel leaves all five slots free, so the record is erased rather than
    // stored empty.
    if (operation == 0 || std::count(begin, end, kFreeSlot) == kSensorRevisionPixelCount)
        deleteRevisionRecord(frontEndImage);
    else
        packRevisionRecord(frontEndImage, slots);
    return WriteRevisionRecord();
}

bool CNorvikDevice::HWConfig_EnableRevisionPixel(int flags, bool on) {
    if (!CheckRevisionFrontEnd()) return false;
    if (flags != 0) return SetError(kLevelIgnored, kCodeInvalidParameter, kInfoInvalidFlags);
    if (frontEndImage[kRevisionRecordOffset] != kRevisionRecordVersion)
        return SetError(kLevelIgnored, kCodeImageVersion, kInfoFrontEndEeprom);
    const uint32_t a = ReadLong(frontEndImage, kRevisionDataOffset);
    // An enable bit that already matches returns without writing the board.
    if ((a & 1) == static_cast<uint32_t>(on)) return true;
    WriteLong(frontEndImage, kRevisionDataOffset, a ^ 1);
    StoreRevisionRecordCrc(frontEndImage);
    return WriteRevisionRecord();
}

bool CNorvikDevice::HasRevisionPixels(int source) {
    // 1 asks about the file, 2 the EEPROM, 3 both; any other value is true for either source.
    switch (source) {
        case 1: return revisionFromFile;
        case 2: return revisionFromEeprom;
        case 3: return revisionFromFile && revisionFromEeprom;
        default: return revisionFromFile || revisionFromEeprom;
    }
}

bool CNorvikDevice::IsRevisionPixelEnabled() { return revisionEnabled; }

std::string* CNorvikDevice::GetRevisionPixelText(std::string* out) {
    if (!out) return out;
    *out = "Revision pixel(s): ";
    bool any = false;
    for (uint16_t pixel : revisionPixels) {
        // Free slots are skipped. Pixels 12 and 40 give "Revision pixel(s): 12, 40, ".
        if (pixel >= kFreeSlot) continue;
        char text[16];
        std::snprintf(text, sizeof text, "%d, ", pixel);
        *out += text;
        any = true;
    }
    if (!any) *out += "none ,";
    return out;
}
