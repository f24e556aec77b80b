#pragma once
// The driver against a head made of a few lines of test code, on a clock that
// only pauses move: every command and every reply wait (with its time-out) is
// recorded in order.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "detector/detrix.h"
#include "detrix_codec.h"
#include "detrix_line.h"
#include "detrix_state.h"
#include "platform/win/time_source.h"

namespace detrix::testing {

class ScriptedHead : public Line {
public:
    int Send(const char* command) override {
        record.push_back(command);
        if (failWrites) return -1;
        pending = answer(command);
        return static_cast<int>(std::string(command).size());
    }
    int Receive(char* reply, int timeoutS) override {
        record.push_back("read " + std::to_string(timeoutS));
        if (!pending) return -1;
        ReplyCollector(reply).Append(*pending);
        pending.reset();
        return 1;
    }

    // The head's answer to a command; none: silent.
    std::optional<std::string> answer(const std::string& command) {
        if (override) {
            if (auto r = override(command)) return *r;
        }
        if (command == "\r") return "Ok\r\n";
        if (command == "RNG\r") return std::to_string(range) + "\r\n";
        if (command.rfind("RNG ", 0) == 0) {
            range = std::stoi(command.substr(4));
            return "Ok\r\n";
        }
        if (command == "SHU O\r" || command == "SHU C\r") {
            open = command[4] == 'O';
            return "Ok\r\n";
        }
        if (command == "SHU\r") return open ? "Open\r\n" : "Closed\r\n";
        if (command == "ADC\r") return std::to_string(convert(range, open)) + "\r\n";
        return std::nullopt;
    }

    std::vector<std::string> record;
    bool failWrites = false;
    int range = 0;
    bool open = false;
    // The head's signed counts for a range and shutter.
    std::function<int(int range, bool open)> convert = [](int, bool) { return 0; };
    // Answers before the head's own; an empty optional<optional> lets the head answer.
    std::function<std::optional<std::optional<std::string>>(const std::string&)> override;
    std::optional<std::string> pending;
};

// A head on line over the scripted line, with the driver's defaults.
class DetrixTest : public ::testing::Test {
protected:
    void SetUp() override {
        DetrixInitializeVariables();
        SetLine(&head);
        ModuleState().onLine = 1;
    }
    void TearDown() override {
        ModuleState().onLine = 0;
        SetLine(nullptr);
        DetrixInitializeVariables();
    }
    // The commands and reply waits recorded since the last call.
    std::vector<std::string> Taken() {
        auto r = head.record;
        head.record.clear();
        return r;
    }

    win::SteppedTimeSource clock;
    ScriptedHead head;
};

}  // namespace detrix::testing
