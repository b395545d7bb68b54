// Regression tests for faults found by fuzzing, each with the input that found it.
#include <gtest/gtest.h>

#include "e2e.h"
#include "interface.h"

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
