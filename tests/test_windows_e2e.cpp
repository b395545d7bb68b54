// The Windows programs under wine, spoken to as on Linux. Each engine is run by
// two routes: straight from our Unix pipes, where its byte-count query fails
// (as on a Windows console) and its reader thread takes the input over, and
// through winlaunch, which gives it real Windows pipes as a GUI does, so that
// the query itself answers. Skipped, saying why, without wine or the builds.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "e2e.h"
#include "testutil.h"
#include "wine.h"

namespace {

// Runs each engine by each route.
template <class F>
void onEveryRoute(F f) {
    for (const winEngine &w : winEngines())
        for (const winRoute &r : routes) {
            SCOPED_TRACE(w.exe + " over " + r.name);
            f(w, r);
        }
}

// A line as the engine meant it: Windows programs end their lines with CR LF.
std::string plain(std::string line) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

std::vector<std::string> plainLines(const std::vector<std::string> &lines) {
    std::vector<std::string> v;
    for (const std::string &l : lines) v.push_back(plain(l));
    return v;
}

std::vector<std::string> textLines(const std::string &text) {
    std::vector<std::string> v;
    std::stringstream s(text);
    for (std::string l; std::getline(s, l);) v.push_back(plain(l));
    return v;
}

std::string withoutTimes(const std::string &line) {
    static const std::regex times(" (time|nps) [0-9]+");
    return std::regex_replace(line, times, "");
}

// Runs a shell command line in dir; standard output, and the exit status.
std::string shell(const TempDir &dir, const std::string &command, int *status) {
    std::string cmd = "cd " + shellQuoted(dir.path) + " && " + command + " 2>/dev/null";
    std::string out;
    *status = runShell(cmd, &out);
    return out;
}

// A search of the start position that has surely begun: its first info line is out.
void startInfiniteSearch(engineProc *e) {
    engineWrite(e, "position startpos\ngo infinite\n");
    EXPECT_TRUE(engineWaitFor(e, "info depth", WINE_ANSWER_SECONDS));
}

}  // namespace

// Should a wine ever answer the query on Unix pipes, the reader thread would
// go untested: this says so.
TEST(WindowsE2E, EachRouteMeetsItsWayOfPolling) {
    SKIP_WITHOUT_WINE();
    for (const winRoute &r : routes) {
        std::vector<std::string> c = winCommand(probe64, r);
        engineRun p = runEngine(c[0], "isready\n", std::vector<std::string>(c.begin() + 1, c.end()));
        EXPECT_NE(p.out.find(r.launched ? "peek ok" : "peek failed"), std::string::npos) << r.name << ": " << p.out;
    }
}

// On a GUI's pipe each line leaves whole, in one write: read as it comes, no
// read ends inside a line (the C runtime once wrote one byte at a time).
TEST(WindowsE2E, LinesLeaveWholeOnWindowsPipes) {
    SKIP_WITHOUT_WINE();
    for (const winEngine &w : winEngines()) {
        SCOPED_TRACE(w.exe);
        engineRun p = runEngine(wine(), "uci\nisready\nperft 3\neval\nposition startpos moves e2e4\ngo depth 9\nisready\n",
                                {launcher, "-count", "Z:" + w.exe}, nullptr, WINE_ANSWER_SECONDS);
        ASSERT_FALSE(p.lines.empty()) << p.err;
        std::string last = p.lines.back();
        long reads = 0, cut = -1;
        EXPECT_EQ(sscanf(last.c_str(), "winlaunch: %ld reads, %ld ending inside a line", &reads, &cut), 2) << last;
        EXPECT_EQ(cut, 0) << last;
        EXPECT_GT(reads, 0);
        // Every line the engine wrote, CR LF ended, all of them there.
        std::vector<std::string> lines(p.lines.begin(), p.lines.end() - 1);
        for (const std::string &l : lines) EXPECT_TRUE(!l.empty() && l.back() == '\r') << l;
        std::vector<std::string> text = plainLines(lines);
        EXPECT_EQ(std::count(text.begin(), text.end(), "uciok"), 1);
        EXPECT_EQ(std::count(text.begin(), text.end(), "readyok"), 2);
        EXPECT_EQ(std::count(text.begin(), text.end(), "Nodes searched: 8902"), 1);
        EXPECT_TRUE(!text.empty() && text.back().rfind("bestmove ", 0) == 0) << text.back();
    }
}

TEST(WindowsE2E, IdentifiesAnswersReadyAndCountsPerftOnEveryRoute) {
    SKIP_WITHOUT_WINE();
    onEveryRoute([](const winEngine &w, const winRoute &r) {
        engineProc e;
        ASSERT_TRUE(winStart(&e, w.exe, r));
        engineWrite(&e, "uci\nisready\nperft 5\n");
        ASSERT_TRUE(engineWaitFor(&e, "Nodes searched", 60));
        std::vector<std::string> want = uciReadyAnswer(w.id);
        std::vector<std::string> got = plainLines(e.lines);
        ASSERT_EQ(got.size(), want.size() + 22);   // the 20 moves with their counts, a blank line, the total
        EXPECT_EQ(std::vector<std::string>(got.begin(), got.begin() + long(want.size())), want);
        EXPECT_EQ(got.back(), "Nodes searched: 4865609");
        for (const std::string &l : e.lines) EXPECT_TRUE(!l.empty() && l.back() == '\r') << "no CR LF: " << l;
        // The end of input while idle ends the engine.
        engineCloseInput(&e);
        EXPECT_EQ(engineWait(&e, WINE_ANSWER_SECONDS), 0);
        EXPECT_NE(e.err.find("Yorl Version 10.0044"), std::string::npos) << e.err;
    });
}

// Beside the fixed signatures (BenchSignature.WindowsEngines): the same count
// as the Linux build of this very tree.
TEST(WindowsE2E, BenchPrintsTheLinuxSignature) {
    SKIP_WITHOUT_WINE();
    auto nodes = [](const std::string &program, std::vector<std::string> args) {
        engineRun r = runEngine(program, "", args, nullptr, 300);
        EXPECT_EQ(r.status, 0) << program;
        std::string last = r.lines.empty() ? "" : plain(r.lines.back());
        EXPECT_TRUE(std::regex_match(last, std::regex("[0-9]+ nodes [0-9]+ nps"))) << last;
        return last.substr(0, last.find(' '));
    };
    std::string linux64 = nodes(YORL64_PATH, {"bench"});
    for (const winEngine &w : winEngines()) EXPECT_EQ(nodes(wine(), {w.exe, "bench"}), linux64) << w.exe;
}

TEST(WindowsE2E, StopEndsAnInfiniteSearch) {
    SKIP_WITHOUT_WINE();
    onEveryRoute([](const winEngine &w, const winRoute &r) {
        engineProc e;
        ASSERT_TRUE(winStart(&e, w.exe, r));
        startInfiniteSearch(&e);
        EXPECT_FALSE(engineWaitFor(&e, "bestmove", 0.3));
        engineSend(&e, "isready");
        EXPECT_TRUE(engineWaitFor(&e, "readyok", WINE_ANSWER_SECONDS));
        engineSend(&e, "stop");
        EXPECT_TRUE(engineWaitFor(&e, "bestmove", WINE_ANSWER_SECONDS));
        engineSend(&e, "quit");
        EXPECT_EQ(engineWait(&e, WINE_ANSWER_SECONDS), 0);
    });
}

TEST(WindowsE2E, StopPositionAndGoInOneWriteAreTakenInOrder) {
    SKIP_WITHOUT_WINE();
    onEveryRoute([](const winEngine &w, const winRoute &r) {
        engineProc e;
        ASSERT_TRUE(winStart(&e, w.exe, r));
        startInfiniteSearch(&e);
        // Black's king has one move: h8h7.
        engineWrite(&e, "stop\nposition fen 7k/8/8/8/8/8/8/K5R1 b - - 0 1\ngo depth 3\n");
        ASSERT_TRUE(engineWaitFor(&e, "bestmove", WINE_ANSWER_SECONDS));
        size_t first = e.lines.size();
        std::string line;
        ASSERT_TRUE(engineWaitFor(&e, "bestmove", WINE_ANSWER_SECONDS, &line));
        // The move to ponder on, if any, comes from the table.
        line = plain(line);
        EXPECT_EQ(line.substr(0, 13), "bestmove h8h7");
        std::vector<std::string> between;
        for (size_t i = first; i < e.lines.size(); i++)
            if (e.lines[i].rfind("info depth", 0) != 0) between.push_back(plain(e.lines[i]));
        ASSERT_EQ(between.size(), 2u);
        EXPECT_EQ(between[0], "info string fen = 7k/8/8/8/8/8/8/K5R1 b - -");
        EXPECT_EQ(between[1], line);
        engineSend(&e, "quit");
        EXPECT_EQ(engineWait(&e, WINE_ANSWER_SECONDS), 0);
    });
}

TEST(WindowsE2E, QuitDuringASearchEndsAtOnce) {
    SKIP_WITHOUT_WINE();
    onEveryRoute([](const winEngine &w, const winRoute &r) {
        engineProc e;
        ASSERT_TRUE(winStart(&e, w.exe, r));
        startInfiniteSearch(&e);
        engineSend(&e, "quit");
        EXPECT_EQ(engineWait(&e, WINE_ANSWER_SECONDS), 0);
        for (const std::string &l : engineDrain(&e, 0.1)) EXPECT_NE(l.rfind("bestmove", 0), 0u) << l;
    });
}

TEST(WindowsE2E, EndOfInputEndsASearchAndThenTheEngine) {
    SKIP_WITHOUT_WINE();
    onEveryRoute([](const winEngine &w, const winRoute &r) {
        engineProc e;
        ASSERT_TRUE(winStart(&e, w.exe, r));
        startInfiniteSearch(&e);
        engineCloseInput(&e);
        EXPECT_TRUE(engineWaitFor(&e, "bestmove", WINE_ANSWER_SECONDS));
        EXPECT_EQ(engineWait(&e, WINE_ANSWER_SECONDS), 0);
    });
}

// A script on a file, and no input at all: the reader thread over other handles.
TEST(WindowsE2E, ReadsScriptsFromFilesAndNul) {
    SKIP_WITHOUT_WINE();
    TempDir dir;
    std::ofstream(dir.file("script.txt")) << "isready\nperft 1\n";
    for (const winEngine &w : winEngines()) {
        SCOPED_TRACE(w.exe);
        int status = -1;
        std::vector<std::string> out =
            textLines(shell(dir, "timeout 60 " + shellQuoted(wine()) + " " + shellQuoted(w.exe) + " <script.txt", &status));
        EXPECT_EQ(status, 0);
        ASSERT_FALSE(out.empty());
        EXPECT_EQ(out.front(), "readyok");
        EXPECT_EQ(out.back(), "Nodes searched: 20");
        shell(dir, "timeout 60 " + shellQuoted(wine()) + " " + shellQuoted(w.exe) + " </dev/null", &status);
        EXPECT_EQ(status, 0);
    }
}

// A session whose every answer is fixed, word for word as the Linux build gives
// it (less the clock): options, the table's memory, personality files found or
// not by their name, evaluations, a search.
TEST(WindowsE2E, SessionReadsAsOnLinux) {
    SKIP_WITHOUT_WINE();
    TempDir dir;
    std::ofstream(dir.file("pawns.txt")) << "# heavier pawns\npval 1200 1500\n";
    const std::string script =
        "setoption name Hash value 0\nsetoption name Hash value 64\nsetoption name Ponder value false\n"
        "position fen 4k3/8/8/8/8/8/PP6/4K3 w - -\neval\n"
        "setoption name personalityFile value missing.txt\neval\n"
        "setoption name personalityFile value .\neval\n"
        "setoption name personalityFile value pawns.txt\neval\n"
        "setoption name personalityFile value " + dir.file("pawns.txt") + "\neval\n"
        "position startpos moves e2e4 e7e5 g1f3\ngo depth 7\n"
        "position fen r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -\ngo depth 5\n";
    auto session = [&](const std::string &program, std::vector<std::string> args) {
        engineProc e;
        EXPECT_TRUE(engineStart(&e, program, args, dir.path));
        engineWrite(&e, script);
        engineCloseInput(&e);
        EXPECT_EQ(engineWait(&e, 120), 0) << program;
        std::vector<std::string> v;
        for (const std::string &l : engineDrain(&e, 0.1)) v.push_back(withoutTimes(plain(l)));
        return v;
    };
    std::vector<std::string> want = session(YORL64_PATH, {});
    ASSERT_GE(want.size(), 10u);
    EXPECT_EQ(want[0], "Hash tables turned OFF");
    EXPECT_EQ(want[1], "Hash table size is now 64 meg");
    for (const winEngine &w : winEngines()) {
        SCOPED_TRACE(w.exe);
        EXPECT_EQ(session(wine(), {w.exe}), want);
    }
}

// Windows' own device names are no files to read weights from.
TEST(WindowsE2E, DevicesAreNoPersonalityFiles) {
    SKIP_WITHOUT_WINE();
    engineRun r = runEngine(wine(), "setoption name personalityFile value NUL\nsetoption name personalityFile value CON\n",
                            {winDir + "/yorl64.exe"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(plainLines(r.lines), std::vector<std::string>({
                                       "info string NUL is not a regular file: weights unchanged",
                                       "personality file = NUL",
                                       "info string CON is not a regular file: weights unchanged",
                                       "personality file = CON",
                                   }));
}

TEST(WindowsE2E, ATableBeyondThe32BitAddressSpaceIsTurnedOff) {
    SKIP_WITHOUT_WINE();
    std::vector<winEngine> engines = winEngines();
    if (engines.size() < 2) GTEST_SKIP() << "yorl32.exe is not run here";
    engineRun r = runEngine(wine(), "setoption name Hash value 2048\ngo depth 3\n", {engines[1].exe});
    EXPECT_EQ(r.status, 0);
    ASSERT_FALSE(r.lines.empty());
    EXPECT_EQ(plain(r.lines[0]), "info string no memory for 2048 meg: hash tables turned OFF");
    EXPECT_EQ(plain(r.lines.back()).rfind("bestmove ", 0), 0u) << r.lines.back();
}

// yorlbook.exe makes, studies and shows a book byte for byte as the Linux tool
// does, replacing the book file on every save, and yorl64.exe reports on it.
TEST(WindowsE2E, BookToolMakesTheLinuxBook) {
    SKIP_WITHOUT_WINE();
    TempDir lin, win;
    for (const TempDir *d : {&lin, &win}) std::ofstream(d->file("games.txt")) << "e2e4 e7e5 g1f3\nd2d4 d7d5 c2c4\n";
    const std::string winTool = shellQuoted(wine()) + " " + shellQuoted(winDir + "/yorlbook.exe");
    const std::string linTool = shellQuoted(YORLBOOK_PATH);
    std::string outs[2][3];
    for (int side = 0; side < 2; side++) {
        const TempDir &d = side ? win : lin;
        const std::string &tool = side ? winTool : linTool;
        std::string engine = side ? shellQuoted(wine()) + " " + shellQuoted(winDir + "/yorl64.exe") : shellQuoted(YORL64_PATH);
        int status = -1;
        shell(d, tool + " add yorl.book games.txt --plies 4 </dev/null", &status);
        EXPECT_EQ(status, 0);
        outs[side][0] = shell(d, tool + " study yorl.book --depth 3 </dev/null", &status);
        EXPECT_EQ(status, 0);
        outs[side][1] = shell(d, tool + " show yorl.book </dev/null", &status);
        EXPECT_EQ(status, 0);
        outs[side][2] = shell(d, engine + " -report </dev/null", &status);
        EXPECT_EQ(status, 0);
        EXPECT_FALSE(exists(d.file("yorl.book.part")));
    }
    for (int i = 0; i < 3; i++) EXPECT_EQ(textLines(outs[1][i]), textLines(outs[0][i])) << outs[0][i];
    EXPECT_NE(outs[0][2].find("e2e4"), std::string::npos) << outs[0][2];
    std::string a = slurp(lin.file("yorl.book")), b = slurp(win.file("yorl.book"));
    EXPECT_EQ(a.size(), 16777216u);
    EXPECT_TRUE(a == b) << "the two books differ";
}
