/*
 * Builds the hardware dialog's tree and detail texts from what each interface in use reports: its
 * configuration, flags, board images and hardware info. Build clears the items and calls
 * BuildInterface for every id that passes CheckId. That method appends interface, front end,
 * multiplexer, channel and module items, each after its parent, and then selects its interface
 * item. Select decodes an item's data into id, kind and index, reads that interface again and
 * fills fields_ through lines_ and sensor_. Both run under a numeric-locale guard with error boxes
 * off during the reads.
 */
#include "hardware_dialog_model.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "error_box.h"
#include "interface_ops.h"
#include "interface_table.h"
#include "platform/win/locale.h"
#include "prismel/hardware_text.h"
#include "quorrel/quorrel_configuration.h"

namespace quorrel {
namespace {

// format cuts its output to 254 characters; vsnprintf stops at the buffer size and always writes
// the terminator, so the returned string is bounded.
constexpr int kTextBuffer = 255;
constexpr uint16_t kUnreadImage = 0xFFFE;  // checkedLength of an image that could not be read
constexpr int kBoxInterface = 7;
constexpr int kUsbInterface = 6;
constexpr int kAreaSensorTechnology = 3;
constexpr int kLaserModule = 16;
constexpr int kModuleTypes = 17;
constexpr int kModuleTextLength = 50;
constexpr int kStatusSecuLockout = 0x400;
constexpr char kNotAvailable[] = "NOT AVAILABLE";

// The attribute lets the compiler check each call's arguments against its printf pattern.
std::string format(const char* pattern, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char* pattern, ...) {
    char text[kTextBuffer];
    va_list args;
    va_start(args, pattern);
    std::vsnprintf(text, sizeof text, pattern, args);
    va_end(args);
    return text;
}

// The text lookups may return null; this turns that into an empty string so appending never sees
// null.
std::string orEmpty(const char* text) { return text ? text : ""; }

// Low byte first: the bytes 0x34 then 0x12 give 0x1234. The caller keeps offset + 1 inside the
// image.
uint16_t word(const uint8_t* image, size_t offset) {
    return static_cast<uint16_t>(image[offset] | image[offset + 1] << 8);
}

// memcpy avoids an unaligned or type-punned read; the bytes are taken in the host's order.
float real(const uint8_t* image, size_t offset) {
    float value;
    std::memcpy(&value, image + offset, sizeof value);
    return value;
}

// The board images are little-endian, as the electronics write them.
uint16_t checkedLength(const uint8_t* image) { return word(image, 0); }

// Bit 0 is the lowest: flags 5 has bits 0 and 2 set. The shift is unsigned, so a negative flags
// value brings in no sign bits.
bool flag(int flags, int bit) { return (static_cast<uint32_t>(flags) >> bit & 1u) != 0; }

// What the dialog reads of an interface, with freshly cleared buffers.
struct Readings {
    QuorrelHWConfigurationEx2 hw{};
    QuorrelConfiguration configuration{};
    uint16_t info[kHardwareInfoWords] = {};
    int flags = 0;
    // The images start as all 0xFF bytes, so any byte a read does not write keeps that value.
    uint8_t images[3][kImageBytes];

    explicit Readings(int id) {
        hw.size = sizeof hw;
        std::memset(images, 0xFF, sizeof images);
        // A failure leaves the pending error set and the rest is read all the same.
        core::ReadConfiguration(id, &configuration);
        core::GetConfigurationFlags(id, &flags);
        // Kinds 1 to 3 land in images[0] to images[2], which is the order the three accessors
        // below expect.
        for (int kind = 1; kind <= 3; ++kind) core::GetConfigurationImage(id, kind, false, images[kind - 1]);
        core::GetHardwareInfo(id, info);
    }
    const uint8_t* interfaceImage() const { return images[0]; }
    const uint8_t* frontEndImage() const { return images[1]; }
    const uint8_t* multiplexerImage() const { return images[2]; }
};

// The error boxes stay off for as long as the object lives.
class BoxesOff {
public:
    // The earlier setting is kept and put back by the destructor, so nested guards and early
    // returns leave the switch as they found it.
    BoxesOff() : saved_(ErrorBoxesOn()) { SetErrorBoxesOn(kBoxesOff); }
    ~BoxesOff() { SetErrorBoxesOn(saved_); }
    BoxesOff(const BoxesOff&) = delete;
    BoxesOff& operator=(const BoxesOff&) = delete;

private:
    int32_t saved_;
};

bool oneOf(int value, std::initializer_list<int> values) {
    return std::find(values.begin(), values.end(), value) != values.end();
}

// The four lines every board image starts with; the interface's second line says more.
void boardLines(const uint8_t* image, std::string* lines, bool withPld) {
    // The low 12 bits hold the assembly and the top 4 the image version: 0x2005 gives "Assembly:
    // 5, Image Version: 2".
    const uint16_t formatWord = word(image, 8);
    lines[0] = format("Assembly: %u, Image Version: %u", formatWord & 0x0FFFu, formatWord >> 12u);
    // Tenths: a stored 23 shows as "Version: 2.3".
    lines[1] = format("Version: %.1f", word(image, 10) / 10.0);
    lines[2] = format("Serial Number: %u", unsigned{word(image, 12)});
    if (withPld) lines[3] = format("PLD Version (E): %.2f", word(image, 14) / 100.0);
}

// The model comes from the high nibble of a port byte; any value outside 1 to 5 shows "?".
std::string serialAssembly(int model) {
    switch (model) {
        case 1: return "Assembly: 1x3";
        case 2: return "Assembly: 1x4";
        case 3: return "Assembly: 1x6";
        case 4: return "Assembly: 1x9";
        case 5: return "Assembly: 2x2";
        default: return "Assembly: ?";
    }
}

}  // namespace

// The size is set once here; Select passes sensor_ to the sensor read each time without setting it
// again.
HardwareDialogModel::HardwareDialogModel() { sensor_.size = sizeof sensor_; }

// The text is cut to kMaxItemText. Items are only appended, so a parent's index, as returned here,
// always comes before its children; the dialog view relies on that.
int HardwareDialogModel::Add(int parent, const std::string& text, int image, int32_t data) {
    DialogTreeItem item;
    item.parent = parent;
    item.text = text.substr(0, kMaxItemText);
    item.image = image;
    item.data = data;
    items_.push_back(std::move(item));
    return static_cast<int>(items_.size()) - 1;
}

// If no id passes CheckId, no items are added and selected_ stays -1. Otherwise every
// BuildInterface selects its own item, so the last interface built ends up selected.
void HardwareDialogModel::Build() {
    win::NumericLocaleGuard numbers;
    BoxesOff boxes;
    items_.clear();
    selected_ = -1;
    CInterfaceTable& table = InterfaceTable();
    for (int id = 1; id < CInterfaceTable::kSlotCount; ++id)
        if (table.CheckId(id)) BuildInterface(id);
}

void HardwareDialogModel::BuildInterface(int id) {
    const Readings r(id);
    QuorrelHWConfigurationEx2 hw{};
    hw.size = sizeof hw;
    Quorrel_HWConfig_ParaGetHWConfigurationEx2(0, &hw, id);
    CHardwareText texts;

    // An id whose predecessor is not in use gets a marked number: id 3 without id 2 shows ">>>
    // 3.<<< ". With flag bit 0 set it also gets the warning image.
    const bool predecessorInUse = id >= 2 && InterfaceTable().CheckId(id - 1);
    std::string text = id >= 2 && !predecessorInUse ? format(">>>%2d.<<< ", id) : format("%2d. ", id);
    text += orEmpty(texts.GetInterfaceText(hw.interfaceType));
    if (hw.interfaceType == kUsbInterface) {
        // The low nibble of info[4] is the version, and zero counts as V1: 0x23 gives "V3".
        const uint16_t model = r.info[4];
        text += format("V%u", model != 0 ? model & 15u : 1u);
    }
    if (core::IsScanBufferActive(id)) text += " (DP: real time data processing)";
    int image;
    // An interface with flag bit 0 clear shows the error image if its image was not read, and
    // otherwise the unknown image.
    if (flag(r.flags, 0)) image = id == 1 || predecessorInUse ? kImageInOrder : kImageWarning;
    else image = checkedLength(r.interfaceImage()) == kUnreadImage ? kImageError : kImageUnknown;
    const int interfaceItem = Add(-1, text, image, ItemData(id, kItemInterface, 0));

    // With flag bit 2 set, front end types 3, 6, 9, 10 and 11 show as in order and any other type
    // as an error.
    if (flag(r.flags, 2)) image = oneOf(hw.frontEndType, {3, 6, 9, 10, 11}) ? kImageInOrder : kImageError;
    else image = checkedLength(r.frontEndImage()) == kUnreadImage ? kImageError : kImageUnknown;
    const int frontEndItem =
        Add(interfaceItem, orEmpty(texts.GetFrontEndText(hw.frontEndType)), image, ItemData(id, kItemFrontEnd, 0));
    items_[interfaceItem].expanded = true;

    const bool multiplexerUnread = checkedLength(r.multiplexerImage()) == kUnreadImage;
    int multiplexerItem = -1;
    // A multiplexer item is added when the type is positive or when its image was not read; in the
    // second case it shows the error image.
    if (hw.multiplexerType > 0 || multiplexerUnread) {
        const int type = hw.multiplexerType;
        if (!flag(r.flags, 3)) image = multiplexerUnread ? kImageError : kImageUnknown;
        else image = oneOf(type, {1, 2, 3, 8}) || type > 10 ? kImageError : kImageInOrder;
        multiplexerItem =
            Add(frontEndItem, orEmpty(texts.GetMultiplexerText(type)), image, ItemData(id, kItemMultiplexer, 0));
        items_[frontEndItem].expanded = true;
    }

    // Channels hang under the multiplexer only when its type is at least 1; otherwise they go
    // under the front end.
    const bool underMultiplexer = hw.multiplexerType >= 1 && multiplexerItem >= 0;
    // The count is clamped to 0..16, so j - 1 indexes channels 0 to 15 at most.
    const int channels = std::clamp<int>(hw.channelCount, 0, 16);
    for (int j = 1; j <= channels; ++j) {
        QuorrelSensorParamsEx2 params{};
        params.size = sizeof params;
        // If the sensor read fails (a nonzero return), the type comes from the hardware
        // configuration's channel entry instead.
        const int sensorType = Quorrel_HWConfig_GetSensorParamsEx2(0, &params, j, id) == 0
                                   ? params.sensorType
                                   : hw.channels[j - 1].sensorType;
        std::string channelText = underMultiplexer ? format("%2d. ", j) : std::string();
        channelText += orEmpty(texts.GetSensorTypeText(sensorType));
        // Each channel has its own bit counted from QUORREL_CONFIG_SAME_AS_CHANNEL0: channel 2
        // uses that bit plus 1.
        if (flag(r.flags, 5)) image = flag(r.flags, QUORREL_CONFIG_SAME_AS_CHANNEL0 + j - 1) ? kImageInOrder : kImageWarning;
        else image = kImageUnknown;
        Add(underMultiplexer ? multiplexerItem : frontEndItem, channelText, image, ItemData(id, kItemChannel, j));
        items_[frontEndItem].expanded = true;
        if (hw.multiplexerType > 0 && multiplexerItem >= 0) items_[multiplexerItem].expanded = true;
    }

    // The count is asked again after each module, as modules may come and go.
    for (int k = 1; k <= core::LS_GetCount(id); ++k) {
        std::string moduleText = format("%2d. ", k);
        if (core::LS_CheckIndex(id, k)) moduleText += orEmpty(core::LS_GetTypeText(id, k));
        // Modules use the front-end kind with an index k of 1 or more. Select sends such items to
        // FillLightSource, while index 0 stays the front end's own board text.
        Add(interfaceItem, moduleText, kImageInOrder, ItemData(id, kItemFrontEnd, k));
    }

    selected_ = interfaceItem;
    Select(items_[interfaceItem].data);
}

// The id is the low nibble, the kind the next nibble and the index the bits from 8 up: 0x213 gives
// id 3, kind 1, index 2. If several items share the data, the last one is selected.
void HardwareDialogModel::Select(int32_t itemData) {
    win::NumericLocaleGuard numbers;
    const int kind = itemData >> 4 & 15;
    const int id = itemData & 15;
    const int index = itemData >> 8;
    for (size_t i = 0; i < items_.size(); ++i)
        if (items_[i].data == itemData) selected_ = static_cast<int>(i);

    const Readings r(id);
    // Items with index 0 read channel 1.
    currentChannel_ = std::max(index, 1);
    {
        BoxesOff boxes;
        // A return of 0 means the read succeeded; error boxes stay off only for this call.
        sensorRead_ = Quorrel_HWConfig_GetSensorParamsEx2(0, &sensor_, currentChannel_, id) == 0;
    }
    // Only nonempty lines reach fields_.lines, in order, so gaps left by the cases below
    // disappear.
    for (std::string& line : lines_) line.clear();
    fields_ = DialogFields{};

    fields_.channel = format("%ld", static_cast<long>(currentChannel_));
    if (!sensorRead_) {
        fields_.sensorType = fields_.sensorSize = kNotAvailable;
        for (std::string& c : fields_.coefficients) c = kNotAvailable;
    } else {
        fields_.sensorType = orEmpty(CHardwareText::SensorTypeName(sensor_.sensorType));
        const std::string size = orEmpty(CHardwareText::SensorSizeName(sensor_.sensorLength));
        // One row shows the size alone; 64 rows show "64 x " followed by the size.
        fields_.sensorSize = sensor_.sensorRows < 2 ? size
                                                    : format("%ld x %s", static_cast<long>(sensor_.sensorRows), size.c_str());
        // %#.10G keeps the decimal point and ten significant digits.
        for (int i = 0; i < 5; ++i) fields_.coefficients[i] = format("%#.10G", sensor_.wavelengthCoefficients.c[i]);
    }

    if (kind == kItemInterface && flag(r.flags, 0)) {
        const uint8_t* image = r.interfaceImage();
        boardLines(image, lines_, false);
        // The interface's second line is replaced to add the firmware version from info[3] in
        // hundredths.
        lines_[1] = format("Version: %.1f, \xB5" "C Firmware Version: %.2f", word(image, 10) / 10.0, r.info[3] / 100.0);
        // A nonzero info[1] gives the PLD version; zero falls back to word 14 of the image.
        lines_[3] = r.info[1] != 0 ? format("PLD Version: %.2f", r.info[1] / 100.0)
                                   : format("PLD Version (E): %.2f", word(image, 14) / 100.0);
        lines_[4] = format("FIFO Size: %u", unsigned{word(image, 16)});
        // The float at offset 20 is in Hz and is shown in MHz.
        lines_[5] = format("Integrationtime base: %.2f MHz", real(image, 20) / 1000000.0);
    } else if (kind == kItemFrontEnd && index == 0 && flag(r.flags, 2)) {
        const uint8_t* image = r.frontEndImage();
        boardLines(image, lines_, true);
        // The extra lines apply only when the image's word 6 is 9, 10 or 11.
        if (oneOf(word(image, 6), {9, 10, 11})) {
            if (core::HasRevisionPixels(id))
                lines_[4] = core::GetRevisionPixelText(id) + (core::IsRevisionPixelEnabled(id) ? "enabled" : "disabled");
            const uint16_t kHz = word(image, 44);
            std::string& clock = lines_[4].empty() ? lines_[4] : lines_[5];
            // 2500 kHz shows as "2.50 MHz"; 800 shows as "800 kHz".
            clock = kHz >= 1000 ? format("DZA Master Clock: %.2f MHz", kHz / 1000.0)
                                : format("DZA Master Clock: %d kHz", int{kHz});
        }
    } else if (kind == kItemFrontEnd) {
        FillLightSource(id, currentChannel_);
    } else if (kind == kItemMultiplexer && flag(r.flags, 3)) {
        if (oneOf(r.configuration.multiplexerType, {7, 9, 10})) {
            // Byte 19 of the interface image holds the COM port in its low nibble and the assembly
            // model in its high nibble: 0x23 gives COM3 and "Assembly: 1x4".
            const uint8_t portAndModel = r.interfaceImage()[19];
            lines_[0] = format("Port: COM%u", portAndModel & 0x0Fu);
            lines_[1] = serialAssembly(portAndModel >> 4);
            lines_[2] = "Baudrate: 115200 baud";
            lines_[3] = "No parity, 8 data bits, 1 stop bit, No handshake";
        } else {
            boardLines(r.multiplexerImage(), lines_, true);
        }
    } else if (kind == kItemChannel) {
        // These lines apply only to area sensors.
        if (Quorrel_HWConfig_GetSensorTechnology(id, sensor_.sensorType) == kAreaSensorTechnology) {
            lines_[0] = format("Physical Sensor Rows: %d", int{sensor_.sensorWord4});
            core::CoolingControllerState controller;
            // The version is split into nibbles: 0x12 shows as "1.2".
            if (core::ReadCoolingController(id, &controller) && controller.present && controller.version != 0)
                lines_[1] = format("PLD Version: %u.%u", controller.version >> 4u, controller.version & 15u);
        }
    }
    for (const std::string& line : lines_)
        if (!line.empty()) fields_.lines.push_back(line);

    if (r.configuration.interfaceType == kBoxInterface) {
        fields_.versionLabel = "Communication module version";
        const uint32_t version = static_cast<uint32_t>(InterfaceTable().LinqoVersion());
        fields_.versionValue = format("%u.%u.%u.%u", version >> 24, version >> 16 & 0xFF, version >> 8 & 0xFF, version & 0xFF);
    } else {
        fields_.versionLabel = "Driver version";
        // Thousandths: info[0] of 1234 shows as "1.234", and 1005 as "1.005".
        fields_.versionValue = format("%u.%03u", r.info[0] / 1000u, r.info[0] % 1000u);
    }
    fields_.libraryVersion = format("%d.%d.%d.%d", QUORREL_VERSION_MAJOR, QUORREL_VERSION_MINOR, QUORREL_VERSION_PATCH,
                                    QUORREL_VERSION_TWEAK);
}

// module is currentChannel_, the item's index or 1. If the module info cannot be read, or its type
// is kModuleTypes or more, only the lamp line is filled.
void HardwareDialogModel::FillLightSource(int id, int module) {
    if (core::LS_CheckIndex(id, module)) lines_[0] = format("Type: %s", orEmpty(core::LS_GetLampText(id, module)).c_str());
    uint8_t type = 0, variant = 0, model = 0;
    if (!core::LS_GetModuleInfo(id, module, &type, &variant, &model) || type >= kModuleTypes) return;
    int a = 0, b = 0;
    switch (type) {
        case 0:
        case 2:
        case 3:
        case 4:
            lines_[1] = format("Assembly: %s", orEmpty(core::LS_GetModelVariantText(id, module)).c_str());
            // Each reading fills its line only when the read succeeds.
            if (core::LS_GetActualTemperature(id, module, &a)) lines_[2] = format("Temperature: %ld \xB0" "C", long{a});
            if (core::LS_GetTemperatureAlarm(id, module, &a, &b)) {
                lines_[3] = format("T os: %ld \xB0" "C", long{a});
                lines_[4] = format("T hyst: %ld \xB0" "C", long{b});
            }
            return;
        case 1:
            if (core::LS_GetRemoteStatus(id, module, &a))
                lines_[1] = a == 1 ? "Parameterize: remote" : "Parameterize: manually";
            if (core::LS_ReadFlashRate(id, module, &a)) lines_[2] = format("Flash rate: %u ms", static_cast<unsigned>(a));
            return;
        case kLaserModule: {
            lines_[1] = format("Assembly: %s", orEmpty(core::LS_GetModelVariantText(id, module)).c_str());
            char firmware[kModuleTextLength + 1] = {}, build[kModuleTextLength + 1] = {};
            // Both strings must be read. The buffers are zero-filled one byte past the length
            // passed in, so they end in a zero if the reads write no more than that length.
            if (core::LS_GetSTRProperty(id, module, 0, kModuleTextLength, firmware) &&
                core::LS_GetSTRProperty(id, module, 1, kModuleTextLength, build))
                lines_[2] = format("Firmware: V%s, %s", firmware, build);
            int serial = 0;
            double wavelength = 0;
            if (core::LS_GetLNGProperty(id, module, 256, &serial) &&
                core::LS_GetDBLProperty(id, module, 0x10000, &wavelength))
                lines_[3] = format("Serial number: %ld, Center wave length: %.3f nm", long{serial}, wavelength);
            int status = 0;
            if (!core::LS_GetStatus(id, module, &status)) {
                lines_[4] = ">>> Unable to retrieve status! <<<";
                return;
            }
            // Hours that cannot be read show as 0.
            int seconds = 0, warningSeconds = 0, interlock = 0;
            core::LS_GetLNGProperty(id, module, 257, &seconds);
            core::LS_GetLNGProperty(id, module, 258, &warningSeconds);
            // 7200 seconds of use with 3600 as the warning level show "2.0 h, Warning level: 1 h:
            // EXCEEDED".
            lines_[4] = format("Operation hours: %.1f h, Warning level: %d h: %s", static_cast<float>(seconds) / 3600,
                               warningSeconds / 3600, seconds > warningSeconds ? "EXCEEDED" : "OK");
            // An interrupted interlock is shown in preference to the lockout status bit.
            if (core::LS_GetLNGProperty(id, module, 260, &interlock) && interlock >= 1)
                lines_[5] = format(">>> Interlock %ld interrupted <<<", long{interlock});
            else if (status & kStatusSecuLockout)
                lines_[5] = ">>> SecuLockout engaged, interlock release required <<<";
            return;
        }
        default: return;
    }
}

}  // namespace quorrel
