// The two serial multiplexer peers: their answers command by command, and the
// program on a line of its own.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/serial/port.h"
#include "serial_mux/serial_mux.h"
#include "sim/peer_process.h"

namespace {

std::string answer(sim::QueltoMuxModel& m, const std::string& command) {
    const auto reply = m.Answer(command);
    return reply ? reply->Bytes() : "<none>";
}
std::string answer(sim::StepperMuxModel& m, const std::string& command) {
    const auto reply = m.Answer(command);
    return reply ? reply->Bytes() : "<none>";
}

TEST(QueltoMuxPeer, EchoesTheCodesItsModelHasAndRefusesTheOthers) {
    struct Case {
        int model;
        std::string command, reply;
    };
    const Case cases[] = {
        {1, "ch,3\r", "ch,3\r"}, {1, "ch,4\r", "error\r"}, {1, "ch,0\r", "error\r"},   {4, "ch,9\r", "ch,9\r"},
        {5, "ch,4\r", "ch,4\r"}, {5, "ch,5\r", "error\r"}, {6, "ch,0\r", "ch,0\r"},    {6, "ch,15\r", "ch,15\r"},
        {6, "ch,16\r", "error\r"}, {2, "ch,x\r", "error\r"}, {2, "go\r", "error\r"}, {2, "\r", "<none>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        sim::QueltoMuxModel mux(c.model);
        EXPECT_EQ(answer(mux, c.command), c.reply);
    }

    sim::QueltoMuxModel mux(3);
    EXPECT_EQ(mux.Output(), -1);
    mux.SetEchoExtra('>');
    EXPECT_EQ(answer(mux, "ch,2\r"), "ch,2>\r");
    EXPECT_EQ(mux.Output(), 2);
    mux.SetError(true);
    EXPECT_EQ(answer(mux, "ch,5\r"), "error\r");
    // The refused command must not touch the output or the switch list.
    EXPECT_EQ(mux.Output(), 2) << "it stays where it was";
    EXPECT_EQ(mux.Switches(), std::vector<int>{2});
}

TEST(StepperMuxPeer, HomesThenTurnsRoundItsFourHundredSteps) {
    sim::StepperMuxModel wheel;
    EXPECT_TRUE(wheel.Lost());
    EXPECT_EQ(answer(wheel, "#1A\r"), "error\r") << "no run before homing";
    EXPECT_EQ(answer(wheel, "\r"), "<none>");
    EXPECT_EQ(answer(wheel, "#2A\r"), "<none>");
    // "#1J1" and "#1u400" are accepted without effect. Homing in mode 3 then puts the wheel at
    // place 0.
    for (const char* c : {"#1J1\r", "#1u400\r", "#1p3\r"}) EXPECT_EQ(answer(wheel, c), "\r") << c;
    EXPECT_EQ(answer(wheel, "#1A\r"), "001j161\r");
    // In mode 2, a run of -50 steps moves to place 350 even though the wheel is still lost. "#1p1"
    // then makes 350 channel 1's place.
    for (const char* c : {"#1p2\r", "#1s-50\r"}) EXPECT_EQ(answer(wheel, c), "\r") << c;
    EXPECT_EQ(answer(wheel, "#1A\r"), "001j161\r");
    EXPECT_EQ(answer(wheel, "#1p1\r"), "\r");
    EXPECT_FALSE(wheel.Lost());
    EXPECT_EQ(wheel.Homings(), 1);
    EXPECT_EQ(wheel.Channel(), 1);

    struct Move {
        const char* steps;
        int position, channel;
    };
    // Each run adds to the place, and positions are read from origin 350. -100 gives place 250,
    // position 300, channel 4. +200 gives position 200, channel 3. +50 stops between channels. The
    // last +150 wraps back to 0.
    for (Move m : {Move{"#1s-100\r", 300, 4}, {"#1s100\r", 0, 1}, {"#1s200\r", 200, 3}, {"#1s50\r", 250, 0},
                   {"#1s150\r", 0, 1}}) {
        SCOPED_TRACE(m.steps);
        EXPECT_EQ(answer(wheel, m.steps), "\r");
        EXPECT_EQ(answer(wheel, "#1A\r"), "001j161\r");
        EXPECT_EQ(wheel.Position(), m.position);
        EXPECT_EQ(wheel.Channel(), m.channel);
    }
    EXPECT_EQ(answer(wheel, "#1sx\r"), "error\r");
    EXPECT_EQ(answer(wheel, "#1p7\r"), "error\r");

    wheel.LosePosition();
    // Setting steps is still accepted while lost, and only the run in mode 1 is refused.
    EXPECT_EQ(answer(wheel, "#1s100\r"), "\r");
    EXPECT_EQ(answer(wheel, "#1A\r"), "error\r");
    EXPECT_EQ(wheel.Channel(), 0);
}

// The program, as it is started by hand.
TEST(SerialMuxProgram, AnswersOnTheLineItPrints) {
    // The program's path comes from this variable, and the test fails without it.
    const char* program = std::getenv("SERIAL_MUX_PROGRAM");
    ASSERT_NE(program, nullptr);
    struct Run {
        std::vector<std::string> args;
        std::string command, reply;
    };
    for (const Run& r : {Run{{"--model", "6", "--echo-extra", "!"}, "ch,0\r", "ch,0!\r"},
                         Run{{"--stepper"}, "#1J1\r", "\r"}}) {
        SCOPED_TRACE(r.command);
        sim::PeerProcess peer(program, r.args);
        ASSERT_FALSE(peer.Path().empty());
        int error = 0;
        auto port = serial::Port::Open(peer.Path(), &error);
        ASSERT_TRUE(port) << error;
        // The read stops at the reply's length, at a carriage return or after 5000 ms, whichever
        // comes first. read.count trims off anything that did not arrive.
        ASSERT_TRUE(port->Write(r.command.data(), r.command.size(), std::nullopt).ok());
        std::string reply(r.reply.size(), '\0');
        serial::ReadLimits limits = serial::ReadLimits::Within(serial::Milliseconds(5000));
        limits.terminator = '\r';
        const auto read = port->Read(reply.data(), reply.size(), limits);
        reply.resize(read.count);
        EXPECT_EQ(reply, r.reply);
        // The port is closed before Stop, and the program must exit with status 0.
        port.reset();
        EXPECT_EQ(peer.Stop(), 0);
    }
    // The option parser refuses a model outside 1-6, and the test expects no line path in that
    // case.
    sim::PeerProcess refused(program, {"--model", "7"});
    EXPECT_TRUE(refused.Path().empty());
}

}  // namespace
