/*
 * Tests DefaultAnswer, which picks the answer from the button set and the MB_DEFBUTTONn flag, and
 * RecordingMessageSink. While a sink is alive it captures boxes and beeps, answers from queued
 * answers and then by default, and gives control back to any outer sink when it ends.
 */
#include "platform/win/message_box.h"

#include <gtest/gtest.h>

namespace {

TEST(WinMessageBox, DefaultAnswerFollowsButtonsAndDefaultButton) {
    struct Case {
        unsigned type;
        int answer;
    };
    const Case cases[] = {
        {win::MB_OK | win::MB_ICONERROR, win::IDOK},
        {win::MB_OKCANCEL | win::MB_DEFBUTTON2, win::IDCANCEL},
        {win::MB_YESNO, win::IDYES},
        {win::MB_YESNO | win::MB_DEFBUTTON2, win::IDNO},
        {win::MB_YESNOCANCEL | win::MB_DEFBUTTON3, win::IDCANCEL},
        {win::MB_ABORTRETRYIGNORE | win::MB_DEFBUTTON2, win::IDRETRY},
        {win::MB_RETRYCANCEL, win::IDRETRY},
        {0xE, win::IDOK},
        {win::MB_YESNOCANCEL | win::MB_DEFBUTTON2 | win::MB_TASKMODAL | win::MB_SETFOREGROUND, win::IDNO},
    };
    for (const auto& c : cases) EXPECT_EQ(win::DefaultAnswer(c.type), c.answer) << std::hex << c.type;
}

TEST(WinMessageBox, RecordingSinkRecordsAndAnswersByScript) {
    {
        win::RecordingMessageSink sink;
        // The queued answer serves the first box only; once the queue is empty the second box gets
        // its default IDYES.
        sink.QueueAnswer(win::IDNO);
        EXPECT_EQ(win::MessageBoxA(nullptr, "Save?", "Title", win::MB_YESNO), win::IDNO);
        EXPECT_EQ(win::MessageBoxA(nullptr, "Again?", "Title", win::MB_YESNO), win::IDYES);
        win::MessageBeep(win::MB_ICONHAND);
        const auto boxes = sink.Boxes();
        ASSERT_EQ(boxes.size(), 2u);
        EXPECT_EQ(boxes[0].text, "Save?");
        EXPECT_EQ(boxes[0].caption, "Title");
        EXPECT_EQ(boxes[0].type, win::MB_YESNO);
        // A beep is recorded with its type as well.
        EXPECT_EQ(sink.Beeps(), std::vector<unsigned>{win::MB_ICONHAND});
    }
    // Headless again: printed and answered with the default button.
    EXPECT_EQ(win::MessageBoxA(nullptr, "headless", "Test", win::MB_OKCANCEL | win::MB_DEFBUTTON2), win::IDCANCEL);
}

TEST(WinMessageBox, NestedSinksRestoreTheOuterOne) {
    // The outer sink stays installed while the inner one is alive and takes over again when it
    // ends.
    win::RecordingMessageSink outer;
    {
        win::RecordingMessageSink inner;
        win::MessageBoxA(nullptr, "inner", "T", win::MB_OK);
        EXPECT_EQ(inner.Boxes().size(), 1u);
    }
    win::MessageBoxA(nullptr, "outer", "T", win::MB_OK);
    ASSERT_EQ(outer.Boxes().size(), 1u);
    EXPECT_EQ(outer.Boxes()[0].text, "outer");
}

}  // namespace
