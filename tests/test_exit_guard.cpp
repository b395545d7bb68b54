// A test that ends the process in its middle (the engine calls exit() when it reads the
// end of its input, and a test's standard input under ctest is /dev/null) would end with
// status 0 and pass without running its checks. Ending the process inside a test fails it.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const ::testing::TestInfo *running;   // the test between its start and its end, or null

struct exitGuard : ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo &t) override { running = &t; }
    void OnTestEnd(const ::testing::TestInfo &) override { running = nullptr; }
};

void failEarlyExit() {
    // A death test's child is meant to end the process.
    if (!running || ::testing::internal::InDeathTestChild()) return;
    fprintf(stderr, "%s.%s ended the process before its end: failed\n", running->test_suite_name(),
            running->name());
    fflush(stderr);
    _exit(1);
}

const bool installed = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new exitGuard);
    return atexit(failEarlyExit) == 0;
}();

}  // namespace

// The guard itself: a child that exits in the middle of a test fails with status 1.
TEST(ExitGuard, AnExitInsideATestFailsIt) {
    ASSERT_TRUE(installed);
    fflush(nullptr);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        if (!freopen("/dev/null", "w", stderr)) _exit(2);
        exit(0);
    }
    int st = 0;
    ASSERT_EQ(waitpid(pid, &st, 0), pid);
    ASSERT_TRUE(WIFEXITED(st));
    EXPECT_EQ(WEXITSTATUS(st), 1);
}
