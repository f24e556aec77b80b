#pragma once
// Message boxes and beeps. They go to the sink that the user-interface layer (or
// a test) installs; with none installed the box is printed on stderr and
// answered with its default button, and the beep is dropped.
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "platform/win/export.h"

namespace win {

// Buttons (low nibble of the type).
constexpr unsigned MB_OK = 0x0;
constexpr unsigned MB_OKCANCEL = 0x1;
constexpr unsigned MB_ABORTRETRYIGNORE = 0x2;
constexpr unsigned MB_YESNOCANCEL = 0x3;
constexpr unsigned MB_YESNO = 0x4;
constexpr unsigned MB_RETRYCANCEL = 0x5;
// Icons; the same values select the sound of MessageBeep.
constexpr unsigned MB_ICONHAND = 0x10;
constexpr unsigned MB_ICONERROR = MB_ICONHAND;
constexpr unsigned MB_ICONSTOP = MB_ICONHAND;
constexpr unsigned MB_ICONQUESTION = 0x20;
constexpr unsigned MB_ICONEXCLAMATION = 0x30;
constexpr unsigned MB_ICONWARNING = MB_ICONEXCLAMATION;
constexpr unsigned MB_ICONASTERISK = 0x40;
constexpr unsigned MB_ICONINFORMATION = MB_ICONASTERISK;
// Which button is the default one.
constexpr unsigned MB_DEFBUTTON1 = 0x000;
constexpr unsigned MB_DEFBUTTON2 = 0x100;
constexpr unsigned MB_DEFBUTTON3 = 0x200;
// Modality and focus: accepted and ignored, since every box here is modal to
// its caller and the view decides where it appears.
constexpr unsigned MB_TASKMODAL = 0x2000;
constexpr unsigned MB_SETFOREGROUND = 0x10000;
// The plain beep of MessageBeep.
constexpr unsigned MB_SIMPLEBEEP = 0xFFFFFFFFu;

// Answers.
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDABORT = 3;
constexpr int IDRETRY = 4;
constexpr int IDIGNORE = 5;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

struct MessageBoxRequest {
    std::string text;
    std::string caption;
    unsigned type = MB_OK;
};

// Receives every box and beep while installed.
class STATION_WIN_API MessageSink {
public:
    virtual ~MessageSink() = default;
    // Returns the button pressed (IDOK ...).
    virtual int Show(const MessageBoxRequest& box) = 0;
    virtual void Beep(unsigned type) = 0;
};

// Installs a sink (null: headless); returns the one it replaces.
STATION_WIN_API MessageSink* SetMessageSink(MessageSink* sink);

// Shows a box and waits for the answer. The owner window is not used.
STATION_WIN_API int MessageBoxA(void* owner, const char* text, const char* caption, unsigned type);
// Plays the sound of a box type (or MB_SIMPLEBEEP).
STATION_WIN_API int MessageBeep(unsigned type);

// The answer a box of this type gives when its default button is taken.
STATION_WIN_API int DefaultAnswer(unsigned type);

// A sink for tests: records every box and beep and answers from a script, then
// with the default button. Installs itself for its lifetime.
class STATION_WIN_API RecordingMessageSink : public MessageSink {
public:
    RecordingMessageSink();
    ~RecordingMessageSink() override;
    RecordingMessageSink(const RecordingMessageSink&) = delete;
    RecordingMessageSink& operator=(const RecordingMessageSink&) = delete;

    void QueueAnswer(int answer);
    std::vector<MessageBoxRequest> Boxes() const;
    std::vector<unsigned> Beeps() const;

    int Show(const MessageBoxRequest& box) override;
    void Beep(unsigned type) override;

private:
    mutable std::mutex lock_;
    std::vector<MessageBoxRequest> boxes_;
    std::vector<unsigned> beeps_;
    std::deque<int> answers_;
    MessageSink* previous_;
};

}  // namespace win
