#pragma once
// The transport a driver's commands go through: its serial port, unless a test
// has put a line of its own in the port's place.
namespace serial {

template <typename Line>
class LineSlot {
public:
    explicit LineSlot(Line* port) : port_(port), current_(port) {}
    Line& Current() const { return *current_; }
    // Null puts the port back.
    void Set(Line* line) { current_ = line ? line : port_; }

private:
    Line* port_;
    Line* current_;
};

}  // namespace serial
