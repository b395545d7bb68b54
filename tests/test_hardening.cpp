// Regression tests for faults found by fuzzing and by soak games, each with
// the input that found it.
#include <gtest/gtest.h>


#include "e2e.h"
#include "general.h"
#include "interface.h"
#include "search.h"
#include "testutil.h"

// A line longer than the longest line whose line feed arrives in the same read
// was copied whole into the line buffer.
TEST(Hardening, OverlongLineEndedInTheSameReadIsCut) {
    for (int extra : {1, 1000, 2000, 5000}) {
        SCOPED_TRACE(extra);
        std::string input(size_t(UCI_LINE_MAX + extra), 'x');
        input += "\nisready\nquit\n";
        engineRun r = runEngine(YORL64_PATH, input);
        EXPECT_EQ(r.status, 0) << r.err;
        ASSERT_EQ(r.lines.size(), 2u) << r.out.substr(0, 300);
        EXPECT_EQ(r.lines[0].compare(0, 30, "info string input line longer "), 0) << r.lines[0];
        EXPECT_EQ(r.lines[1], "readyok");
    }
}

// With little time left, four budgets plus the latency of a loaded machine came
// to more than the clock: soak games at 1 s + 10 ms lost on time. A search on
// the clock now ends by half the time left less 30 ms for the answer to travel,
// and by a tenth of it at the least.
TEST(Hardening, SearchOnTheClockEndsByHalfTheTimeLeft) {
    struct {
        const char *go;
        double after;   // seconds from now to the deadline, 0: no deadline
    } cases[] = {
        {"go wtime 40 btime 9000 winc 10 binc 10", 0.004},
        {"go wtime 100 btime 100 movestogo 3", 0.020},
        {"go wtime 200 btime 200", 0.070},
        {"go wtime 12 btime 12", 0.0012},
        {"go btime 100 wtime 7000", 3.47},   // White to move: only its own clock counts
        {"go movetime 50", 0.0},
        {"go depth 3 wtime 10", 0.001},   // a depth beside the clock keeps the clock's rules
        {"go infinite", 0.0},
        {"go", 0.0},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.go);
        double budget;
        int exact;
        double before = seconds(0);
        goLimitsOf(c.go, WHITE, &budget, &exact);
        if (c.after == 0) EXPECT_EQ(clockDeadline, 0.0);
        else EXPECT_NEAR(clockDeadline - before, c.after, 0.001 + c.after / 10);
    }
    ponderMode = 0;

    // The driver holds to the deadline even when the budget would allow far more. The search
    // reads no input here: the test's own would end the process.
    initEngineTables();
    void (*handler)() = pollInput;
    pollInput = nullptr;
    static position pos = fenPos("r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N2N2/PP2BPPP/R2QKB1R w KQ - 0 1");
    exactTime = 0;
    double t0 = seconds(0);
    clockDeadline = t0 + 0.02;
    testing::internal::CaptureStdout();
    uciBeginSearch(&pos, 10.0, 99);
    std::string out = testing::internal::GetCapturedStdout();
    clockDeadline = 0;
    pollInput = handler;
    EXPECT_LT(seconds(0) - t0, 2.0);
    EXPECT_NE(out.find("bestmove "), std::string::npos);
}
