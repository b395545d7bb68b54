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

// The default table is in memory before the first "go", whose clock would
// otherwise pay for faulting it in.
TEST(TtE2E, TheDefaultTableIsResidentBeforeTheFirstSearch) {
    engineProc e;
    ASSERT_TRUE(engineStart(&e, YORL64_PATH));
    std::string line;
    engineSend(&e, "isready");
    ASSERT_TRUE(engineWaitFor(&e, "readyok", 30, &line));
    long mb = residentMb(e.pid);
    if (mb >= 0) {
        EXPECT_GE(mb, 32);
    }
    engineSend(&e, "quit");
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

// A machine short of memory: the default table cannot be had at start-up. The engine runs
// on without it and tells the controller on standard output, the only stream it reads.
TEST(TtE2E, NoMemoryAtStartUpLeavesTheTableOffAndSaysSo) {
    for (const engineBuild &b : engineBuilds()) {
        // Some 30 MB of address space: enough for the engine, not for its 32 MB table.
        engineRun r = runEngine("/bin/sh", "uci\nisready\ngo depth 3\nquit\n",
                                {"-c", "ulimit -v 30000 && exec \"$0\"", b.path});
#ifdef YORL_SANITIZE_BUILD
        if (r.out.find("uciok") == std::string::npos)
            GTEST_SKIP() << b.name << " does not start in 30 MB (a sanitizer build): " << r.err;
#endif
        // A release engine must start there: nothing else it holds from the start is that large.
        ASSERT_NE(r.out.find("uciok"), std::string::npos) << b.name << ": " << r.err;
        ASSERT_FALSE(r.lines.empty());
        EXPECT_EQ(r.lines.front(), "info string no memory for 32 meg: hash tables turned OFF")
            << b.name;
        EXPECT_EQ(r.lines.back().rfind("bestmove ", 0), 0u) << b.name << ": searching without it";
        EXPECT_EQ(r.status, 0) << b.name;
    }
}

}  // namespace
