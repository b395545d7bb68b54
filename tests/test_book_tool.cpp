// yorlbook end to end: make a book from a PGN file, study it, and read it back
// with the engine's report; errors and exit statuses of the tool.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "book.h"
#include "bookmaker.h"
#include "bookref.h"
#include "testutil.h"

namespace {

// run() changes into the temporary directory before a command starts, so this path must also
// resolve from there.
const std::string fixture = std::string(SOURCE_DIR) + "/tests/data/book_games.pgn";

struct Result {
    int status;
    std::string out, err;
};

// Runs a shell command line in dir with standard input closed off.
Result run(const TempDir &dir, const std::string &command) {
    // Each run overwrites this file, so r.err holds the messages of the latest command only.
    std::string errFile = dir.file("stderr.txt");
    // The redirections bind to command alone, not to the cd. A caller with several commands must
    // wrap them in parentheses to have them all covered, as the cycles test does.
    std::string cmd = "cd '" + std::string(dir.path) + "' && " + command + " </dev/null 2>'" + errFile + "'";
    Result r{-1, "", ""};
    r.status = runShell(cmd, &r.out);
    r.err = slurp(errFile);
    return r;
}

std::string tool() { return std::string("'") + YORLBOOK_PATH + "'"; }

// getline ends a line at its newline, so "a\n\n" gives "a" and "": blank lines inside a report
// keep their index, and the final newline adds no element.
std::vector<std::string> lines(const std::string &text) {
    std::vector<std::string> v;
    std::stringstream s(text);
    for (std::string l; std::getline(s, l);) v.push_back(l);
    return v;
}

// Makes and studies a book of the fixture in dir.
void makeStudiedBook(const TempDir &dir, int plies, int depth) {
    // ASSERT macros return from the function they stand in, which is why this helper is void. A
    // failure here ends the helper, and the calling test goes on with its next statement.
    Result add = run(dir, tool() + " add yorl.book '" + fixture + "' --plies " + std::to_string(plies));
    ASSERT_EQ(add.status, 0) << add.err;
    Result study = run(dir, tool() + " study yorl.book --depth " + std::to_string(depth));
    ASSERT_EQ(study.status, 0) << study.err;
    EXPECT_NE(study.err.find("studied "), std::string::npos) << study.err;
}

}  // namespace

TEST(BookTool, StudiedBookShowsInTheReport) {
    TempDir dir;
    makeStudiedBook(dir, 6, 5);
    // No book is named: the engine picks up yorl.book from the directory it runs in.
    Result rep = run(dir, std::string("'") + YORL64_PATH + "' -report");
    ASSERT_EQ(rep.status, 0) << rep.err;
    std::vector<std::string> out = lines(rep.out);
    // Two counts, a blank line and one line for each of the three first moves make six.
    ASSERT_GE(out.size(), 6u) << rep.out;
    EXPECT_EQ(out[0].rfind("   Total book size: ", 0), 0u);
    EXPECT_EQ(out[1].rfind("Positions searched: ", 0), 0u);
    // Both labels are 20 characters long, so this compares the padded counts that follow them.
    EXPECT_EQ(out[0].substr(20), out[1].substr(20)) << "every known position is studied";
    EXPECT_EQ(out[2], "");

    // One line per first move of the games, best first, each value the leaf's
    // studied score seen from the side to move at the start.
    initEngineTables();
    bookTable book = {0, -1, nullptr};
    ASSERT_TRUE(loadBookIntoMemory(&book, dir.file("yorl.book").c_str()));
    std::vector<std::string> firsts;
    // Higher than any value read below, since five characters hold at most 99999, so the first
    // line passes the order check.
    int last = 1 << 30;
    for (size_t i = 3; i < out.size(); i++) {
        const std::string &l = out[i];
        ASSERT_GT(l.size(), 7u) << l;
        // The value fills the first five columns and the moves start at column 7.
        int v = atoi(l.substr(0, 5).c_str());
        EXPECT_LE(v, last);
        last = v;
        static position chain[70];
        // The chain is replayed from the start position for each report line. After the loop n is
        // the number of moves and chain[n] is the leaf.
        chain[0] = fenPos("");
        int n = 0;
        std::stringstream words(l.substr(7));
        for (std::string w; words >> w; n++) {
            ASSERT_TRUE(algMake(&chain[n], &chain[n + 1], w.c_str())) << l;
            if (n == 0) firsts.push_back(w);
        }
        bookRecord *r = getBookRecord(&book, &chain[n]);
        ASSERT_TRUE(r && r->used && r->depth == 5) << l;
        // A score is stored from the view of the side to move at the leaf. After an odd number of
        // moves that is the other side, so the sign turns: a leaf score of -20 three moves down is
        // reported as 20.
        EXPECT_EQ(v, n % 2 ? -r->score : r->score) << l;
    }
    // The report is ordered by value, so sorting by name keeps the comparison independent of the
    // scores. A first move listed twice would still fail it.
    std::sort(firsts.begin(), firsts.end());
    EXPECT_EQ(firsts, (std::vector<std::string>{"c2c4", "d2d4", "e2e4"})) << rep.out;
    freeBook(&book);

    Result show = run(dir, tool() + " show yorl.book");
    EXPECT_EQ(show.status, 0) << show.err;
    EXPECT_EQ(show.out, rep.out);
}

TEST(BookTool, SameInputGivesTheSameBytes) {
    TempDir a, b;
    makeStudiedBook(a, 8, 3);
    makeStudiedBook(b, 8, 3);
    std::string x = slurp(a.file("yorl.book")), y = slurp(b.file("yorl.book"));
    // Checked first because two empty strings would also compare equal.
    ASSERT_EQ(x.size(), size_t(BOOK_BYTES));
    // Compared as a bool so that a failure does not print two whole books.
    EXPECT_TRUE(x == y);

    // Adding the same games again and studying again changes nothing.
    Result add = run(a, tool() + " add yorl.book '" + fixture + "' --plies 8");
    EXPECT_EQ(add.status, 0) << add.err;
    EXPECT_NE(add.out.find("0 new positions"), std::string::npos) << add.out;
    Result study = run(a, tool() + " study yorl.book --depth 3");
    EXPECT_EQ(study.status, 0) << study.err;
    // y came from the other directory, which the second add and study did not touch.
    EXPECT_TRUE(slurp(a.file("yorl.book")) == y);
}

// Counts the used and the studied records of a book file.
static void countRecords(const std::string &path, int *used, int *studied) {
    bookTable book = {0, -1, nullptr};
    *used = *studied = -1;
    // A failed load leaves both counts at -1, which the caller's check for more than zero
    // positions then catches.
    if (!loadBookIntoMemory(&book, path.c_str())) return;
    *used = *studied = 0;
    // A record with a depth of zero is known but not studied, so studied can never exceed used.
    for (int i = 0; i < book.entries; i++) {
        *used += book.records[i].used != 0;
        *studied += book.records[i].used && book.records[i].depth;
    }
    freeBook(&book);
}

TEST(BookTool, InterruptedStudyResumesToTheSameBook) {
    TempDir whole, cut;
    makeStudiedBook(whole, 10, 6);
    Result add = run(cut, tool() + " add yorl.book '" + fixture + "' --plies 10");
    ASSERT_EQ(add.status, 0) << add.err;
    std::string errFile = cut.file("progress.txt");
    // The test needs the process id of the tool itself to interrupt it, so it forks and calls
    // execl instead of going through run() and a shell.
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // The child leaves through _exit, which skips the exit handlers and stream buffers copied
        // from the test process. Status 99 is neither 0 nor 130, so a failed start shows up in the
        // checks below.
        if (chdir(cut.path) != 0 || !freopen(errFile.c_str(), "w", stderr)) _exit(99);
        execl(YORLBOOK_PATH, "yorlbook", "study", "yorl.book", "--depth", "6", (char *)nullptr);
        _exit(99);
    }
    // Interrupt once the first position is studied.
    int st = 0, done = 0;
    // Waits at most 3000 times 10 ms, about 30 seconds, and ends early once progress appears or
    // the child has exited.
    for (int i = 0; i < 3000 && !done; i++) {
        if (slurp(errFile).find("studied ") != std::string::npos) break;
        usleep(10 * 1000);
        // With WNOHANG waitpid returns 0 while the child runs. Once it returns pid the child is
        // reaped, and done keeps the code below from signalling or waiting for it again.
        done = waitpid(pid, &st, WNOHANG) == pid;
    }
    if (!done) {
        kill(pid, SIGINT);
        waitpid(pid, &st, 0);
    }
    // False if the signal itself killed the process: the tool has to handle SIGINT and exit by its
    // own choice.
    ASSERT_TRUE(WIFEXITED(st));
    int status = WEXITSTATUS(st), used = 0, studied = 0;
    countRecords(cut.file("yorl.book"), &used, &studied);
    ASSERT_GT(used, 0) << "the file on disk is a whole book";
    // 130 is 128 plus SIGINT's number 2, the usual shell convention. The study may also finish
    // before the signal arrives. It then exits with 0, and there is no partial book to check.
    if (status == 130) {
        EXPECT_NE(slurp(errFile).find("interrupted"), std::string::npos) << slurp(errFile);
        EXPECT_GT(studied, 0);
        EXPECT_LT(studied, used);
    } else {
        EXPECT_EQ(status, 0) << slurp(errFile);
    }
    Result again = run(cut, tool() + " study yorl.book --depth 6");
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_TRUE(slurp(cut.file("yorl.book")) == slurp(whole.file("yorl.book")));
}

TEST(BookTool, ErrorsSayWhatIsWrongAndLeaveTheBookAlone) {
    TempDir dir;
    {
        // The inner block closes these streams, and so writes their contents out, before the tool
        // opens the files.
        std::ofstream bad(dir.file("bad.pgn"));
        bad << "[White \"Ann\"]\n[Black \"Bob\"]\n\n1. e4 e5 2. Nf3 Nc6 3. Bb5 Qxx 1-0\n";
        std::ofstream good(dir.file("good.txt"));
        // The start position, e2e4, e2e4 e7e5, d2d4 and d2d4 d7d5 make the five new positions
        // expected below.
        good << "e2e4 e7e5\nd2d4 d7d5\n";
        std::ofstream shortBook(dir.file("short.book"));
        shortBook << "not a book";
    }
    {
        // Every slot taken by a key no game reaches.
        bookTable full = {0, -1, nullptr};
        ASSERT_TRUE(newBook(&full));
        // Slot i gets key 2i + 1, so the keys 1, 3, 5 and so on are all different and none is
        // zero.
        for (int i = 0; i < BOOK_ENTRIES; i++) full.records[i] = bookRecord{uint64_t(i) * 2 + 1, 0, 0, 1, 0};
        char err[ERROR_SIZE];
        ASSERT_TRUE(saveBook(&full, dir.file("full.book").c_str(), err)) << err;
        freeBook(&full);
    }
    Result add = run(dir, tool() + " add yorl.book good.txt");
    ASSERT_EQ(add.status, 0) << add.err;
    EXPECT_NE(add.out.find("good.txt: 2 games, 5 new positions"), std::string::npos) << add.out;
    // Taken after the one successful add, so the comparison after the loop covers every failing
    // command at once.
    std::string before = slurp(dir.file("yorl.book"));

    // Status 2 goes with files that cannot be used and bad arguments, status 1 with an unreadable
    // move or a full book. Each message only has to occur somewhere in the error output.
    struct {
        const char *args, *message;
        int status;
    } cases[] = {
        {"add yorl.book missing.pgn", "yorlbook: cannot open missing.pgn", 2},
        {"add yorl.book good.txt bad.pgn",
         "bad.pgn:4: game 1 (Ann - Bob), move 3...: cannot read move \"Qxx\"", 1},
        {"add short.book good.txt", "short.book holds 10 bytes, a book holds 16777216", 2},
        {"add full.book good.txt", "yorlbook: the book is full (1048576 positions); nothing written", 1},
        {"study short.book --depth 2", "short.book holds 10 bytes", 2},
        {"show short.book", "short.book holds 10 bytes", 2},
        {"study none.book --depth 2", "cannot open none.book", 2},
        {"show none.book", "cannot open none.book", 2},
        {"add yorl.book good.txt --plies x", "--plies needs a number", 2},
        {"study yorl.book", "usage", 2},
        {"frobnicate yorl.book", "usage", 2},
    };
    for (const auto &c : cases) {
        Result r = run(dir, tool() + " " + c.args);
        EXPECT_EQ(r.status, c.status) << c.args;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.args << ": " << r.err;
    }
    EXPECT_TRUE(slurp(dir.file("yorl.book")) == before);

    Result rep = run(dir, std::string("'") + YORL64_PATH + "' -report");
    // Five positions are known but none is studied, so the report ends after its blank line
    // without listing a move.
    EXPECT_EQ(rep.out, "   Total book size:        5\nPositions searched:        0\n\n");
    std::rename(dir.file("short.book").c_str(), dir.file("yorl.book").c_str());
    rep = run(dir, std::string("'") + YORL64_PATH + "' -report");
    // For the same short book the engine exits with 255 where the tool exits with 2, and it prints
    // no partial report.
    EXPECT_EQ(rep.status, 255);
    EXPECT_EQ(rep.out, "");
    EXPECT_NE(rep.err.find("yorl.book holds 10 bytes"), std::string::npos) << rep.err;
}

TEST(BookTool, ShowTakesAFen) {
    TempDir dir;
    {
        std::ofstream games(dir.file("g.txt"));
        // The games share the start and e2e4, so they give five positions, not seven.
        games << "e2e4 e7e5 g1f3\ne2e4 c7c5\n";
    }
    ASSERT_EQ(run(dir, tool() + " add yorl.book g.txt").status, 0);
    ASSERT_EQ(run(dir, tool() + " study yorl.book --depth 2").status, 0);
    // The FEN is the position after e2e4. It is not quoted, so its six fields reach the tool as
    // separate arguments.
    Result show = run(dir, tool() + " show yorl.book rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1");
    EXPECT_EQ(show.status, 0) << show.err;
    std::vector<std::string> out = lines(show.out);
    ASSERT_EQ(out.size(), 5u) << show.out;
    // The counts cover the whole book, not just the lines below the given position.
    EXPECT_EQ(out[0], "   Total book size:        5");
    EXPECT_EQ(out[1], "Positions searched:        5");
    // Which reply comes first depends on the studied scores, so either order passes. A space
    // follows each move, the last one too.
    std::string both = out[3].substr(7) + "|" + out[4].substr(7);
    EXPECT_TRUE(both == "e7e5 g1f3 |c7c5 " || both == "c7c5 |e7e5 g1f3 ") << show.out;
}

// A book of few positions with cycles everywhere: a walk to the end of every line
// runs for minutes and more. The report and the tool stop at their bound of moves, say so in
// one line, and list the moves valued as deep as a walk within the bound goes.
TEST(BookTool, ABookOfCyclesIsValuedAsDeepAsTheBoundAllows) {
    TempDir dir;
    {
        std::ofstream games(dir.file("shuffle.txt"));
        games << shufflingGames(300, 40);
    }
    Result add = run(dir, tool() + " add yorl.book shuffle.txt --plies 40");
    ASSERT_EQ(add.status, 0) << add.err;
    ASSERT_EQ(run(dir, tool() + " study yorl.book --depth 2").status, 0);
    // Both at once, each with a time-out so that a walk without end fails the test.
    Result both = run(dir, "( (timeout 120 '" + std::string(YORL64_PATH) + "' -report >report.txt; echo $? >report.rc) & " +
                               "(timeout 120 " + tool() + " show yorl.book >show.txt; echo $? >show.rc) & wait )");
    ASSERT_EQ(both.status, 0);
    EXPECT_EQ(slurp(dir.file("report.rc")), "0\n");
    EXPECT_EQ(slurp(dir.file("show.rc")), "0\n");
    std::string report = slurp(dir.file("report.txt"));
    EXPECT_EQ(slurp(dir.file("show.txt")), report);
    std::vector<std::string> out = lines(report);
    ASSERT_EQ(out.size(), 5u) << report;
    EXPECT_EQ(out[0], "   Total book size:       66");
    EXPECT_EQ(out[1], "Positions searched:       66");
    // The count includes the move that went over the bound, hence the 1 added.
    const std::string said = "info string book walk stopped after " + std::to_string(BOOK_REPORT_NODES + 1) +
                             " moves: valued to a depth of ";
    ASSERT_EQ(out[3].rfind(said, 0), 0u) << out[3];
    // The bound is one of moves, so the depth is the same on every machine.
    int depth = atoi(out[3].c_str() + said.size());
    EXPECT_EQ(out[3], said + "16 moves");
    // The one move, with a line as deep as the walk went (less its repetitions).
    EXPECT_EQ(out[4].substr(5, 7), "  e2e4 ") << out[4];
    // Skips the value column and counts the moves of the line. Repetitions are left out of it, so
    // it may be shorter than the reported depth but not longer.
    std::stringstream words(out[4].substr(7));
    int moves = 0;
    for (std::string w; words >> w;) moves++;
    EXPECT_GE(moves, 2);
    EXPECT_LE(moves, depth);
}
