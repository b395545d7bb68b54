// Resizing the table through the protocol, seen from outside the process.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include "e2e.h"

namespace {

// Resident memory of a process in megabytes, -1 if unknown.
long residentMb(pid_t pid) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/status");
    std::string word;
    while (f >> word)
        if (word == "VmRSS:") {
            long kb;
            f >> kb;
            return kb / 1024;
        }
    return -1;
}

TEST(TtE2E, HashResizesAndTurnsOffWhileTheEngineKeepsAnswering) {
    engineProc e;
    ASSERT_TRUE(engineStart(&e, YORL64_PATH));
    std::string line;
    engineSend(&e, "setoption name Hash value 1024");
    engineSend(&e, "isready");
    // Clearing a gigabyte takes a fraction of a second; the margin is for loaded machines.
    ASSERT_TRUE(engineWaitFor(&e, "Hash table size is now 1024 meg", 30, &line));
    ASSERT_TRUE(engineWaitFor(&e, "readyok", 30, &line));
    long mb = residentMb(e.pid);
    if (mb >= 0) {
        EXPECT_GT(mb, 1000) << "the cleared table is resident";
        EXPECT_LT(mb, 1400);
    }
    engineSend(&e, "setoption name Hash value 0");
    engineSend(&e, "isready");
    ASSERT_TRUE(engineWaitFor(&e, "Hash tables turned OFF", 30, &line));
    ASSERT_TRUE(engineWaitFor(&e, "readyok", 30, &line));
    mb = residentMb(e.pid);
    if (mb >= 0) {
        EXPECT_LT(mb, 500) << "the table is released";
    }
    // Searching without a table still gives a move.
    engineSend(&e, "position startpos moves e2e4");
    engineSend(&e, "go depth 5");
    ASSERT_TRUE(engineWaitFor(&e, "bestmove", 60, &line));
    engineSend(&e, "setoption name Hash value 16");
    ASSERT_TRUE(engineWaitFor(&e, "Hash table size is now 16 meg", 30, &line));
    engineSend(&e, "quit");
    EXPECT_EQ(engineWait(&e, 30), 0);
}

}  // namespace
