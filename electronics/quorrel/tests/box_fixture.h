#pragma once
// The fixture of the cases that show error boxes: both box switches on and the
// save stack empty before and after each case.
#include "error_box.h"
#include "test_devices.h"

class QuorrelBoxTest : public QuorrelTest {
protected:
    void SetUp() override {
        QuorrelTest::SetUp();
        quorrel::ResetErrorBoxesForTesting();
    }
    void TearDown() override {
        quorrel::ResetErrorBoxesForTesting();
        QuorrelTest::TearDown();
    }
};
