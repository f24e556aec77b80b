#pragma once
// The operations against a scripted line on a clock that moves only when told:
// every command, every reply wait (with the time-out it was given) and every
// pause go into one record in order, and a reply takes a set time, so that a
// busy wait of n s makes exactly n busy queries when every reply takes 1 s.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "goniometer/tessary_goniometer.h"
#include "module_state.h"
#include "platform/win/time_source.h"
#include "serial_line.h"

namespace goniometer::testing {

using Record = std::vector<std::string>;

// The platform's stepped clock, starting at a whole second, with every pause
// also written into the record among the commands.
class SteppedClock : public win::SteppedTimeSource {
public:
    explicit SteppedClock(Record* record) : record_(record) {}
    void Sleep(uint32_t ms) override {
        record_->push_back("pause " + std::to_string(ms));
        win::SteppedTimeSource::Sleep(ms);
    }

private:
    Record* record_;
};

// A controller: answers a command with a reply, or nothing (the read times out).
using Answer = std::function<std::optional<std::string>(const std::string& command)>;

class ScriptLine : public Line {
public:
    ScriptLine(Record* record, SteppedClock* clock) : record_(record), clock_(clock) {}
    int Send(const char* command) override {
        record_->push_back(command);
        if (sendResult) {
            if (const int rc = sendResult(command); rc != 0) return rc;
        }
        pending_ = answer ? answer(command) : std::nullopt;
        return static_cast<int>(std::string(command).size());
    }
    int Receive(char* reply, int timeoutS) override {
        record_->push_back("read " + std::to_string(timeoutS));
        clock_->Advance(replyMs);
        if (!pending_) return noReplyCode;
        std::snprintf(reply, 52, "%s", pending_->c_str());
        pending_.reset();
        return 1;
    }

    Answer answer;
    // A command for which this gives a non-zero code is refused with it.
    std::function<int(const std::string&)> sendResult;
    uint64_t replyMs = 1000;
    int noReplyCode = -1;

private:
    Record* record_;
    SteppedClock* clock_;
    std::optional<std::string> pending_;
};

// Both controllers on line over scripted lines, with the library's defaults.
class ScriptedControllers : public ::testing::Test {
protected:
    void SetUp() override {
        IndexerInitializeVariables();
        SetLines(&indexer, &stepper);
        Indexer().port.onLine = 1;
        FifthAxis().port.onLine = 1;
    }
    void TearDown() override {
        SetLines(nullptr, nullptr);
        IndexerInitializeVariables();
    }
    // The record so far, emptied.
    Record Take() {
        Record r;
        r.swap(record);
        return r;
    }

    Record record;
    SteppedClock clock{&record};
    ScriptLine indexer{&record, &clock};
    ScriptLine stepper{&record, &clock};
};

}  // namespace goniometer::testing
