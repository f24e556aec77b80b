/*
 * Holds the error and warning box switches as atomics, a save stack for the error switch, and the
 * code that shows a box for the last-error record. ShowErrorBox copies the record under the error
 * lock and picks one of four forms by warning level and interface id. It formats the message under
 * that lock, then beeps and shows a task-modal Yes/No/Cancel box outside it, and answered()
 * updates the switches. SuppressErrorBoxes pushes the error switch and RestoreErrorBoxes pops it,
 * both under the stack's own lock.
 */
#include "error_box.h"

#include <atomic>
#include <cstdio>
#include <mutex>

#include "error_codes.h"
#include "error_texts.h"
#include "last_error.h"
#include "platform/win/message_box.h"

namespace quorrel {
namespace {

std::atomic<int32_t> errorBoxesOn{kBoxesOn};
std::atomic<int32_t> warningBoxesOn{kBoxesOn};

// The stack grows downwards: top 100 is empty, 0 full. Its own lock is taken
// innermost, for a few instructions at a time.
std::mutex savedErrorBoxesLock;
int32_t savedErrorBoxes[kSavedErrorBoxesDepth];
// The top is the index of the newest saved value: 100 means nothing is saved, and 0 means there is
// no room.
int savedErrorBoxesTop = kSavedErrorBoxesDepth;

constexpr size_t kBoxTextChars = 49;
constexpr size_t kBoxMessageChars = 299;
constexpr int32_t kFirstWarningLevel = 50;

// The four forms: [warning][with the interface id].
#define QUORREL_BOX_NAME "\tFunction Name: \t%s\n"
#define QUORREL_BOX_ID "\tInterface ID:\t%d\n"
#define QUORREL_BOX_CODES "\tError Level: \t%s\n\tError Code: \t%s\n\tError Info: \t%s\n\n\n"
#define QUORREL_BOX_ERRORS "\tDisplay error codes continuous ?"
#define QUORREL_BOX_WARNINGS "\tDisplay warning messages continuous ?"
// Indexed as [level >= 50][interfaceId != 0]; the forms with an id take it right after the name,
// so the two snprintf calls below pass their arguments in a different order.
const char* const kForms[2][2] = {
    {QUORREL_BOX_NAME QUORREL_BOX_CODES QUORREL_BOX_ERRORS,
     QUORREL_BOX_NAME QUORREL_BOX_ID QUORREL_BOX_CODES QUORREL_BOX_ERRORS},
    {QUORREL_BOX_NAME QUORREL_BOX_CODES QUORREL_BOX_WARNINGS,
     QUORREL_BOX_NAME QUORREL_BOX_ID QUORREL_BOX_CODES QUORREL_BOX_WARNINGS},
};

// A text cut to the 49 characters of a box slot.
struct BoxText {
    char text[kBoxTextChars + 1];
};

BoxText codeText(int32_t code) {
    BoxText out;
    GetErrorInfoText(code, 0, out.text, sizeof out.text);
    return out;
}

void answered(bool warning, int answer) {
    if (answer == win::IDNO) {
        if (warning) {
            warningBoxesOn.store(kBoxesOff);
            return;
        }
        errorBoxesOn.store(kBoxesOff);
        std::lock_guard<std::mutex> g(savedErrorBoxesLock);
        // Only the top saved entry is overwritten, so the matching RestoreErrorBoxes keeps error
        // boxes off; with nothing saved, only the switch changes. Any answer other than Yes, No or
        // Cancel changes nothing.
        if (savedErrorBoxesTop < kSavedErrorBoxesDepth) savedErrorBoxes[savedErrorBoxesTop] = kBoxesOff;
    } else if (answer == win::IDYES || answer == win::IDCANCEL) {
        (warning ? warningBoxesOn : errorBoxesOn).store(kBoxesOn);
    }
}

}  // namespace

int32_t ErrorBoxesOn() { return errorBoxesOn.load(); }
void SetErrorBoxesOn(int32_t value) { errorBoxesOn.store(value); }
int32_t WarningBoxesOn() { return warningBoxesOn.load(); }
void SetWarningBoxesOn(int32_t value) { warningBoxesOn.store(value); }

void ShowErrorBox() {
    char message[kBoxMessageChars + 1];
    bool warning;
    {
        std::lock_guard<win::CriticalSection> g(ErrorLock());
        const QuorrelErrorRecord record = CopyLastError();
        warning = record.level >= kFirstWarningLevel;
        // When the level's switch is off, the function returns before the beep and shows nothing.
        if ((warning ? warningBoxesOn : errorBoxesOn).load() != kBoxesOn) return;
        const BoxText level = codeText(record.level);
        const BoxText code = codeText(record.code);
        BoxText info{};
        if (record.info != 0) GetErrorInfoText(record.code, record.info, info.text, sizeof info.text);
        const char* name = record.function;
        const char* form = kForms[warning][record.interfaceId != 0];
        if (record.interfaceId != 0) {
            std::snprintf(message, sizeof message, form, name, record.interfaceId, level.text, code.text, info.text);
        } else {
            std::snprintf(message, sizeof message, form, name, level.text, code.text, info.text);
        }
    }
    // The message was built inside the locked block; the box is shown after it because it waits
    // for the user's answer.
    win::MessageBeep(win::MB_ICONHAND);
    const int answer = win::MessageBoxA(nullptr, message, "Driver Application Error :",
                                        win::MB_YESNOCANCEL | win::MB_ICONERROR | win::MB_TASKMODAL |
                                            win::MB_SETFOREGROUND);
    answered(warning, answer);
}

void SuppressErrorBoxes() {
    std::lock_guard<std::mutex> g(savedErrorBoxesLock);
    // When the stack is full, the value is not saved but the switch is still cleared; that extra
    // suppression's value is lost, and its restore takes the value saved by the suppression before
    // it.
    if (savedErrorBoxesTop > 0) savedErrorBoxes[--savedErrorBoxesTop] = errorBoxesOn.load();
    errorBoxesOn.store(kBoxesOff);
}

void RestoreErrorBoxes() {
    std::lock_guard<std::mutex> g(savedErrorBoxesLock);
    if (savedErrorBoxesTop < kSavedErrorBoxesDepth) {
        errorBoxesOn.store(savedErrorBoxes[savedErrorBoxesTop++]);
    } else {
        // A restore with nothing saved leaves 255, which counts as off, so error boxes stay off
        // until something sets the switch.
        errorBoxesOn.store(kBoxesRestoredFromEmpty);
    }
}

void ResetErrorBoxesForTesting() {
    std::lock_guard<std::mutex> g(savedErrorBoxesLock);
    savedErrorBoxesTop = kSavedErrorBoxesDepth;
    errorBoxesOn.store(kBoxesOn);
    warningBoxesOn.store(kBoxesOn);
}

}  // namespace quorrel
