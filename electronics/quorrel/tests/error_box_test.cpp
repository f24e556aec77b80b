/*
 * Tests ShowErrorBox and the two switches that gate it. It checks the text, caption and style a
 * box gets for the last recorded failure, how long fields are cut, and how the answer to a box
 * turns error or warning boxes off or on. fail() records a fixed failure at the given level, sets
 * the answer, shows the box and returns the running box count, so each step compares against a
 * total. The last tests drive SuppressErrorBoxes and RestoreErrorBoxes, which save and bring back
 * the error switch on a stack of kSavedErrorBoxesDepth entries.
 */
#include "error_box.h"

#include <gtest/gtest.h>

#include <string>

#include "last_error.h"
#include "platform/win/message_box.h"
#include "box_fixture.h"

using namespace quorrel;

namespace {

// Answers every box with the answer set last.
class AnsweringSink : public win::RecordingMessageSink {
public:
    int answer = win::IDYES;
    int Show(const win::MessageBoxRequest& box) override {
        // Queued just before the base Show records the box, so every box gets whatever answer is
        // set at that moment.
        QueueAnswer(answer);
        return RecordingMessageSink::Show(box);
    }
};

class ErrorBox : public QuorrelBoxTest {
protected:
    // Records a failure and shows its box; the number of boxes shown so far.
    size_t fail(int32_t level, int answer = win::IDYES, int32_t id = 3) {
        // Name, code and info stay fixed, so texts differ only by level and interface id.
        RecordFailure("Quorrel_GetSpectra", id, level, kCodeInvalidParameter, kInfoInvalidInterfaceId);
        sink.answer = answer;
        ShowErrorBox();
        return sink.Boxes().size();
    }

    AnsweringSink sink;
};

TEST_F(ErrorBox, TheFourMessageForms) {
    struct Case {
        int32_t level;
        int32_t id;
        std::string text;
    };
    const Case cases[] = {
        {kLevelIgnored, 3,
         "\tFunction Name: \tQuorrel_GetSpectra\n\tInterface ID:\t3\n\tError Level: \tFUNCTION CALL IGNORED\n"
         "\tError Code: \tINVALID PARAMETER VALUE\n\tError Info: \tINVALID INTERFACE ID\n\n\n"
         "\tDisplay error codes continuous ?"},
        {kLevelIgnored, 0,
         "\tFunction Name: \tQuorrel_GetSpectra\n\tError Level: \tFUNCTION CALL IGNORED\n"
         "\tError Code: \tINVALID PARAMETER VALUE\n\tError Info: \tINVALID INTERFACE ID\n\n\n"
         "\tDisplay error codes continuous ?"},
        {kLevelInvalidPixels, 3,
         "\tFunction Name: \tQuorrel_GetSpectra\n\tInterface ID:\t3\n\tError Level: \tWARNING: DACQ CONTAINS "
         "INVALID PIXEL DATA\n\tError Code: \tINVALID PARAMETER VALUE\n\tError Info: \tINVALID INTERFACE ID\n\n\n"
         "\tDisplay warning messages continuous ?"},
        {kLevelDataLost, 0,
         "\tFunction Name: \tQuorrel_GetSpectra\n\tError Level: \tWARNING: SPECTRAL DATA LOST\n"
         "\tError Code: \tINVALID PARAMETER VALUE\n\tError Info: \tINVALID INTERFACE ID\n\n\n"
         "\tDisplay warning messages continuous ?"},
    };
    // Every box is answered Yes, so neither switch goes off and all four boxes appear.
    for (const Case& c : cases) fail(c.level, win::IDYES, c.id);
    const auto boxes = sink.Boxes();
    ASSERT_EQ(boxes.size(), 4u);
    // The Interface ID line appears only for a nonzero id. The closing question names error codes
    // for the ignored level and warning messages for the two warning levels.
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(boxes[i].text, cases[i].text) << i;
        EXPECT_EQ(boxes[i].caption, "Driver Application Error :");
        EXPECT_EQ(boxes[i].type & 0xFu, win::MB_YESNOCANCEL);
        EXPECT_EQ(boxes[i].type & 0xF0u, win::MB_ICONERROR);
    }
    // One beep per box, with the hand icon's sound.
    EXPECT_EQ(sink.Beeps(), std::vector<unsigned>(4, win::MB_ICONHAND));
}

TEST_F(ErrorBox, TextsAreCutToTheirSlotsAndAnInfoOfZeroShowsNothing) {
    // 855's text has 51 characters: the box shows 49 of them.
    RecordFailure("Quorrel_LinearizationChannel", 0, kLevelIgnored, 509, 855);
    ShowErrorBox();
    // Code 855 used as the code shows the same text as info 855, and an info of 0 leaves the Error
    // Info slot empty. The 60-character name is cut to 49.
    RecordFailure(std::string(60, 'F').c_str(), 2, kLevelIgnored, 855, 0);
    ShowErrorBox();
    const auto boxes = sink.Boxes();
    ASSERT_EQ(boxes.size(), 2u);
    const std::string cut = "LINEARIZATION PIXELNUMBER DOES NOT MATCH SENSORSI";
    EXPECT_NE(boxes[0].text.find("\tError Info: \t" + cut + "\n"), std::string::npos) << boxes[0].text;
    EXPECT_NE(boxes[1].text.find("\tError Code: \t" + cut + "\n\tError Info: \t\n"), std::string::npos);
    EXPECT_NE(boxes[1].text.find("\tFunction Name: \t" + std::string(49, 'F') + "\n"), std::string::npos);
}

TEST_F(ErrorBox, NoSwitchesItsLevelOffAndYesOrCancelOnAgain) {
    // A No on an error-level box turns error boxes off. After that, error levels show nothing
    // while a data-lost warning still shows.
    EXPECT_EQ(fail(kLevelIgnored, win::IDNO), 1u);
    EXPECT_EQ(ErrorBoxesOn(), kBoxesOff);
    EXPECT_EQ(fail(kLevelNotDone), 1u);          // errors: no box
    EXPECT_EQ(fail(kLevelDataLost), 2u);         // warnings still show
    SetErrorBoxesOn(kBoxesOn);
    // Cancel, like Yes, leaves the switch on.
    EXPECT_EQ(fail(kLevelDevice, win::IDCANCEL), 3u);
    EXPECT_EQ(ErrorBoxesOn(), kBoxesOn);
    // A No on a warning-level box turns warning boxes off and leaves error boxes on, so the next
    // warning is silent while a hardware error still shows.
    EXPECT_EQ(fail(kLevelInvalidPixels, win::IDNO), 4u);
    EXPECT_EQ(WarningBoxesOn(), kBoxesOff);
    EXPECT_EQ(ErrorBoxesOn(), kBoxesOn);
    EXPECT_EQ(fail(kLevelInvalidPixels), 4u);
    EXPECT_EQ(fail(kLevelHardware), 5u);
    SetWarningBoxesOn(kBoxesOn);
    EXPECT_EQ(fail(kLevelDataLost, win::IDYES), 6u);
}

TEST_F(ErrorBox, WarningsShowWhileErrorBoxesAreOffAndAnyValueButOneIsOff) {
    SetErrorBoxesOn(kBoxesOff);
    EXPECT_EQ(fail(kLevelInvalidPixels), 1u);
    EXPECT_EQ(fail(kLevelDataLost), 2u);
    // Levels 6 and 7 are errors by level.
    EXPECT_EQ(fail(kLevelLimitedValue), 2u);
    // Any value other than kBoxesOn counts as off for both switches: 2 for errors here, -1 for
    // warnings below.
    SetErrorBoxesOn(2);
    EXPECT_EQ(fail(kLevelIgnored), 2u);
    SetWarningBoxesOn(-1);
    EXPECT_EQ(fail(kLevelDataLost), 2u);
}

// Suppression saves the switch and sets it off. A No answered inside the bracket wins over the
// saved value, so the restore leaves boxes off.
TEST_F(ErrorBox, ANoDuringASuppressionStaysAfterTheRestore) {
    SuppressErrorBoxes();
    EXPECT_EQ(ErrorBoxesOn(), kBoxesOff);
    EXPECT_EQ(fail(kLevelIgnored), 0u);
    // A box shown while suppressed, as when a client switches boxes on inside the bracket.
    SetErrorBoxesOn(kBoxesOn);
    EXPECT_EQ(fail(kLevelIgnored, win::IDNO), 1u);
    RestoreErrorBoxes();
    EXPECT_EQ(ErrorBoxesOn(), kBoxesOff);
    EXPECT_EQ(fail(kLevelIgnored), 1u);
}

// Nested brackets restore in reverse order. Popping an empty stack sets kBoxesRestoredFromEmpty,
// which shows no box.
TEST_F(ErrorBox, SaveStackNestsHoldsAHundredAndRestoresFromEmptyTo255) {
    SuppressErrorBoxes();
    SetErrorBoxesOn(kBoxesOn);
    SuppressErrorBoxes();
    RestoreErrorBoxes();
    EXPECT_EQ(ErrorBoxesOn(), kBoxesOn);
    RestoreErrorBoxes();
    EXPECT_EQ(ErrorBoxesOn(), kBoxesOn);
    RestoreErrorBoxes();
    EXPECT_EQ(ErrorBoxesOn(), kBoxesRestoredFromEmpty);
    EXPECT_EQ(fail(kLevelIgnored), 0u);

    // A full stack keeps its entries; the 101st suppression saves nothing.
    SetErrorBoxesOn(kBoxesOn);
    // The first suppression saves on and the next 99 save off; the 101st finds the stack full. The
    // 99 restores then pop the off entries, the next pops on, and one more finds the stack empty.
    for (int i = 0; i < kSavedErrorBoxesDepth + 1; ++i) SuppressErrorBoxes();
    for (int i = 0; i < kSavedErrorBoxesDepth - 1; ++i) RestoreErrorBoxes();
    EXPECT_EQ(ErrorBoxesOn(), kBoxesOff);
    RestoreErrorBoxes();
    EXPECT_EQ(ErrorBoxesOn(), kBoxesOn);
    RestoreErrorBoxes();
    EXPECT_EQ(ErrorBoxesOn(), kBoxesRestoredFromEmpty);
}

}  // namespace
