/*
 * Routes message boxes and beeps to an installable sink; with none, a box is printed to stderr and
 * answered with its default button, and a beep does nothing. RecordingMessageSink installs itself
 * for its lifetime, records every box and beep, and answers from a queue of preset replies.
 */
#include "platform/win/message_box.h"

#include <cstdio>

namespace win {
namespace {

std::mutex g_sinkLock;
MessageSink* g_sink = nullptr;

}  // namespace

MessageSink* SetMessageSink(MessageSink* sink) {
    std::lock_guard<std::mutex> g(g_sinkLock);
    MessageSink* previous = g_sink;
    g_sink = sink;
    return previous;
}

int DefaultAnswer(unsigned type) {
    static const int kButtons[][3] = {
        {IDOK, IDOK, IDOK},           {IDOK, IDCANCEL, IDCANCEL}, {IDABORT, IDRETRY, IDIGNORE},
        {IDYES, IDNO, IDCANCEL},      {IDYES, IDNO, IDNO},        {IDRETRY, IDCANCEL, IDCANCEL},
    };
    // The low four bits pick the button set and bits 8 to 11 the default button: type 0x103 gives
    // set 3, index 1, IDNO. Unknown sets answer IDOK and an index above 2 falls back to the first
    // button.
    const unsigned buttons = type & 0xF;
    if (buttons >= sizeof kButtons / sizeof kButtons[0]) return IDOK;
    unsigned index = (type >> 8) & 0xF;
    if (index > 2) index = 0;
    return kButtons[buttons][index];
}

int MessageBoxA(void*, const char* text, const char* caption, unsigned type) {
    MessageBoxRequest box{text ? text : "", caption ? caption : "Error", type};
    MessageSink* sink;
    {
        std::lock_guard<std::mutex> g(g_sinkLock);
        sink = g_sink;
    }
    // Shown outside the lock: a box may wait for the user, and its answer may
    // open another box.
    if (sink) return sink->Show(box);
    std::fprintf(stderr, "[%s] %s\n", box.caption.c_str(), box.text.c_str());
    return DefaultAnswer(type);
}

int MessageBeep(unsigned type) {
    MessageSink* sink;
    {
        std::lock_guard<std::mutex> g(g_sinkLock);
        sink = g_sink;
    }
    if (sink) sink->Beep(type);
    return 1;
}

RecordingMessageSink::RecordingMessageSink() : previous_(SetMessageSink(this)) {}

// Restores whichever sink was current at construction, so nested recorders should end in reverse
// order of creation.
RecordingMessageSink::~RecordingMessageSink() { SetMessageSink(previous_); }

void RecordingMessageSink::QueueAnswer(int answer) {
    std::lock_guard<std::mutex> g(lock_);
    answers_.push_back(answer);
}

std::vector<MessageBoxRequest> RecordingMessageSink::Boxes() const {
    std::lock_guard<std::mutex> g(lock_);
    return boxes_;
}

std::vector<unsigned> RecordingMessageSink::Beeps() const {
    std::lock_guard<std::mutex> g(lock_);
    return beeps_;
}

int RecordingMessageSink::Show(const MessageBoxRequest& box) {
    std::lock_guard<std::mutex> g(lock_);
    boxes_.push_back(box);
    // Queued answers are used in order; once they run out, the box's default button answers.
    if (answers_.empty()) return DefaultAnswer(box.type);
    const int answer = answers_.front();
    answers_.pop_front();
    return answer;
}

void RecordingMessageSink::Beep(unsigned type) {
    std::lock_guard<std::mutex> g(lock_);
    beeps_.push_back(type);
}

}  // namespace win
