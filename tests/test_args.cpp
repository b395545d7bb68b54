// The command line: the option table, its errors and exit status, the bounds on
// settings, the log file.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "e2e.h"
#include "general.h"
#include "myargs.h"
#include "search.h"

namespace {

// The text is fixed here, not built from an option table, and is compared byte for byte with the
// engine's stderr. The returned pointer refers to a static string, so the next call overwrites
// what an earlier one returned.
const char *usage(const char *prog) {
    static std::string text;
    text = std::string("\nusage: ") + prog + " {options} \n\n" +
           "  -log FILE      log file name\n"
           "  -cpu {0|1}     cpu time?\n"
           "  -help          display this help message\n"
           "  -lmr {1|0}     use late move reductions\n"
           "  -ckq {1|0}     use checks in quies\n"
           "  -nmp {1|0}     use null move pruning\n"
           "\n";
    return text.c_str();
}

// A file that cannot be opened gives an empty string, so a missing log shows up as a failed search
// in the caller.
std::string readFile(const std::string &path) {
    std::ifstream f(path);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// One option of each type: 1 copies text, 2 reads an integer, 3 a double, 4 sets a flag to 1, and
// 0 is accepted without touching its target. ParseArgs gets no table length, so the row with the
// empty name closes it. The rows point into the fixture itself; a copied fixture would still write
// to the original's members.
struct argFixture {
    char name[512] = "";
    int number = -3, flag = 0, none = 5;
    double real = 0;
    argOption table[6] = {{"log", name, 1},  {"num", &number, 2}, {"flag", &flag, 4},
                          {"none", &none, 0}, {"real", &real, 3},  {"", nullptr, 0}};
};

// Runs ParseArgs on the fixture's table and hands back its status, with whatever it wrote to
// stderr in err.
int parse(argFixture *f, std::vector<std::string> args, std::string *err) {
    std::vector<char *> argv;
    static char prog[] = "yorl64";
    argv.push_back(prog);
    // Taken by reference because argv keeps pointers into these strings; a copy per turn would
    // leave them dangling. The strings belong to the by-value args, so they last until parse
    // returns.
    for (std::string &a : args) argv.push_back(&a[0]);
    testing::internal::CaptureStderr();
    int r = ParseArgs(int(argv.size()), argv.data(), f->table);
    *err = testing::internal::GetCapturedStderr();
    return r;
}

}  // namespace

TEST(Args, ParsesEveryKindOfOption) {
    argFixture f;
    std::string err;
    EXPECT_EQ(parse(&f, {}, &err), 0);
    // Names match whatever their case, and -12 is read as the value of -Num, not as another
    // option.
    EXPECT_EQ(parse(&f, {"-LOG", "e.txt", "-Num", "-12", "-flag", "-none", "-real", "2.5"}, &err), 0);
    EXPECT_EQ(err, "");
    EXPECT_STREQ(f.name, "e.txt");
    EXPECT_EQ(f.number, -12);
    EXPECT_EQ(f.flag, 1);
    // Still the starting value: the option was recognised but stored nothing.
    EXPECT_EQ(f.none, 5);
    EXPECT_EQ(f.real, 2.5);
    // A value is taken as it stands, even when it looks like an option.
    EXPECT_EQ(parse(&f, {"-log", "-num"}, &err), 0);
    EXPECT_STREQ(f.name, "-num");
}

TEST(Args, ErrorsNameTheirCause) {
    struct {
        std::vector<std::string> args;
        const char *message;
    } cases[] = {
        {{"-log"}, "Error.  No argument.\n"},
        {{"log"}, "Error in command line processing.  option expected at argument 1\n"},
        {{"-num", "3", "x"}, "Error in command line processing.  option expected at argument 3\n"},
        {{"-help"}, "Error. option -help not found.\n"},
        {{"-nu"}, "Error. option -nu not found.\n"},
        {{"-log", std::string(512, 'a')}, "Error.  Value of -log is longer than 511 characters.\n"},
    };
    // Each case gets a fresh fixture, so nothing stored by one can affect the next. Positions in
    // the messages count from 1 after the program name, which puts the x of "-num 3 x" at argument
    // 3. The -nu case shows that a prefix of a name is not a match.
    for (auto &c : cases) {
        argFixture f;
        std::string err;
        EXPECT_EQ(parse(&f, c.args, &err), 1) << c.message;
        EXPECT_EQ(err, c.message);
    }
    argFixture f;
    // Row 1 is num. Its name is still found, but type 5 is none of the kinds ParseArgs handles, so
    // the error comes from the type; this message has no newline at its end.
    f.table[1].type = 5;
    std::string err;
    EXPECT_EQ(parse(&f, {"-num", "1"}, &err), 1);
    EXPECT_EQ(err, "Error.  Do not understand command line switch.");
    // 511 characters still fit.
    argFixture g;
    // With the terminating zero, 511 characters fill the 512 bytes of name exactly.
    EXPECT_EQ(parse(&g, {"-log", std::string(511, 'a')}, &err), 0);
    EXPECT_EQ(std::string(g.name).size(), 511u);
}

// normaliseSettings works in place on the global settings. Too large values come down to 14, 14
// and 8, as 20, 15, 12 shows, and a negative use_fut becomes 0. A use_fut of 1 also becomes 0,
// although it lies between the bounds.
TEST(Args, SettingsAreBounded) {
    struct {
        int fut, hp, razor;
        int wantFut, wantHp, wantRazor;
    } cases[] = {
        {12, 6, 0, 12, 6, 0}, {20, 15, 12, 14, 14, 8}, {1, 14, 3, 0, 14, 3}, {-4, 0, 8, 0, 0, 8},
    };
    for (auto &c : cases) {
        use_fut = c.fut;
        use_hp = c.hp;
        use_razor = c.razor;
        normaliseSettings();
        EXPECT_EQ(use_fut, c.wantFut);
        EXPECT_EQ(use_hp, c.wantHp);
        EXPECT_EQ(use_razor, c.wantRazor);
    }
    // The settings are globals shared by the tests of this process; without this, the last case
    // would leave 0, 0 and 8 behind.
    use_fut = 12;
    use_hp = 6;
    use_razor = 0;
}

// An exit status of -1 reaches the parent as 255, since only its low eight bits are kept. The
// empty stdout shows that the waiting "uci" was never answered.
TEST(ArgsE2E, CommandLineErrorsEndWithUsageAndMinusOne) {
    struct {
        std::vector<std::string> args;
        const char *message;
    } cases[] = {
        {{"-log"}, "Error.  No argument.\n"},
        {{"log"}, "Error in command line processing.  option expected at argument 1\n"},
        {{"-nmp", "1"}, "Error. option -nmp not found.\n"},
        {{"-log", std::string(600, 'f')}, "Error.  Value of -log is longer than 511 characters.\n"},
    };
    for (auto &c : cases) {
        engineRun r = runEngine(YORL64_PATH, "uci\n", c.args);
        EXPECT_EQ(r.status, 255) << c.message;
        EXPECT_EQ(r.err, std::string(c.message) + usage(YORL64_PATH));
        EXPECT_EQ(r.out, "");
    }
}

// The engine's own table: every option by its name, with a value where it takes one.
TEST(ArgsE2E, EveryOptionOfTheEngineIsAccepted) {
    // The input has no quit, so its end must stop the engine with status 0. Comparing the whole of
    // stderr means that a complaint about any one option fails the test. The value 12 for -Razor
    // is accepted here although it is above the bound of 8.
    engineRun r = runEngine(YORL64_PATH, "isready\n",
                            {"-CPU", "1", "-omt", "3", "-Razor", "12", "-hd1", "9", "-hd2", "20"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.lines, std::vector<std::string>{"readyok"});
    EXPECT_EQ(r.err, "Yorl Version 10.0044\n");
}

TEST(ArgsE2E, LogFileIsAppendedAcrossRuns) {
    // mkdtemp writes the final name over the X's, so this must be a writable array. The directory
    // is also where the engine runs, which is why the relative log name ends up in it.
    char dir[] = "/tmp/yorl-log-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    for (int i = 0; i < 2; i++) {
        engineRun r = runEngine(YORL64_PATH, "isready\nquit\n", {"-LOG", "engine.txt", "-hd2", "20"},
                                dir);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.lines, std::vector<std::string>{"readyok"});
    }
    std::string path = std::string(dir) + "/engine.txt";
    std::string once = "uci -> isready\ncmd = isready\nuci -> quit\ncmd = quit\n";
    std::string log = readFile(path);
    size_t first = log.find(once);
    ASSERT_NE(first, std::string::npos) << log;
    // The search resumes behind the first block, so only a second copy, written by the second run,
    // can satisfy it.
    EXPECT_NE(log.find(once, first + once.size()), std::string::npos) << log;
    // rmdir removes only an empty directory, so the log has to go first.
    remove(path.c_str());
    rmdir(dir);
}

TEST(ArgsE2E, LongInputLinesReachTheLogWhole) {
    char dir[] = "/tmp/yorl-log-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    // Far longer than a usual command, so a line cut short or split on its way to the log would
    // break the match below.
    std::string word(20000, 'q');
    engineRun r = runEngine(YORL64_PATH, word + "\nquit\n", {"-log", "l.txt"}, dir);
    EXPECT_EQ(r.status, 0);
    std::string path = std::string(dir) + "/l.txt";
    std::string log = readFile(path);
    EXPECT_NE(log.find("uci -> " + word + "\ncmd = " + word + "\n"), std::string::npos);
    remove(path.c_str());
    rmdir(dir);
}

TEST(ArgsE2E, UnopenableLogLeavesTheEngineRunning) {
    engineRun r = runEngine(YORL64_PATH, "isready\n", {"-log", "/nonexistent-dir/x/log.txt"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.lines, std::vector<std::string>{"readyok"});
    // A search and not an equality, because stderr may hold other text besides this message.
    EXPECT_NE(r.err.find("Cannot open log file /nonexistent-dir/x/log.txt"), std::string::npos);
}

TEST(ArgsE2E, BenchRunsWithoutTheProtocol) {
    // One slot for each build, so engineBuilds may return at most two.
    std::string last[2];
    std::vector<engineBuild> builds = engineBuilds();
    for (size_t i = 0; i < builds.size(); i++) {
        engineProc e;
        ASSERT_TRUE(engineStart(&e, builds[i].path, {"bench", "2"}));
        // Standard input stays open: bench must not wait for commands.
        EXPECT_EQ(engineWait(&e, 120), 0);
        std::vector<std::string> lines = engineDrain(&e, 1);
        ASSERT_FALSE(lines.empty());
        // Keeps the last line only up to " nodes"; anything printed after the count may differ
        // between builds.
        last[i] = lines.back().substr(0, lines.back().find(" nodes"));
    }
    // The node count is the search's signature: the same from both builds.
    if (builds.size() == 2) {
        EXPECT_EQ(last[0], last[1]);
    }
}

TEST(ArgsE2E, ReportRunsInsteadOfTheProtocol) {
    char dir[] = "/tmp/yorl-report-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    // The input stays unread: the report ends the process whether or not a book is there.
    engineProc e;
    ASSERT_TRUE(engineStart(&e, YORL64_PATH, {"-REPORT"}, dir));
    engineSend(&e, "uci");
    int status = engineWait(&e, 60);
    // 255 is an exit status of -1, as seen by the parent.
    EXPECT_TRUE(status == 0 || status == 255) << status;
    for (const std::string &l : engineDrain(&e, 0.1)) {
        EXPECT_NE(l, "uciok");
    }
    // Searching backwards from position 0 can match only at the very start, so this tests for a
    // prefix.
    EXPECT_EQ(e.err.rfind("Yorl Version 10.0044\n", 0), 0u) << e.err;
    rmdir(dir);
}
