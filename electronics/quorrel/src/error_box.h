#pragma once
// The error message box and its two switches. A switch shows its boxes only
// while it is 1; any other value (0, or 255 after a restore from an empty save
// stack) counts as off. Other threads read the switches without a lock.
#include <cstdint>

namespace quorrel {

constexpr int32_t kBoxesOn = 1;
constexpr int32_t kBoxesOff = 0;
// What a restore from an empty save stack leaves in the error switch.
constexpr int32_t kBoxesRestoredFromEmpty = 255;
constexpr int kSavedErrorBoxesDepth = 100;

int32_t ErrorBoxesOn();
void SetErrorBoxesOn(int32_t value);
int32_t WarningBoxesOn();
void SetWarningBoxesOn(int32_t value);

// Shows the box for the last-error record when its level's switch is on; the
// record is read once under the error lock and the box shown outside it, after
// the error beep. No switches the level's boxes off (for errors the top saved
// entry too, so that a suppression in force does not switch them on again);
// Yes and Cancel switch them on. The caller must not hold the error lock.
void ShowErrorBox();

// Saves the error switch when the stack has room, then switches error boxes off.
void SuppressErrorBoxes();
// Takes the top saved value back into the error switch.
void RestoreErrorBoxes();

// Both switches on and the save stack empty, as after loading.
void ResetErrorBoxesForTesting();

}  // namespace quorrel
