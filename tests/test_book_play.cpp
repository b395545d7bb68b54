// The book in play: OwnBook, BookFile and BookVariety through the real engine,
// with small books made by yorlbook.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "bookmaker.h"
#include "bookref.h"
#include "e2e.h"
#include "testutil.h"

namespace {

// Three first moves, each with one reply and one more white move, all studied;
// the last positions of the lines have no studied move after them.
const char *const GAMES =
    "e2e4 e7e5 g1f3\n"
    "d2d4 d7d5 c2c4\n"
    "c2c4 e7e5 b1c3\n";

// Makes a book of the games at path in dir, studied at depth 3.
void makeBook(const TempDir &dir, const std::string &path) {
    std::string games = dir.file("games.txt");
    FILE *f = fopen(games.c_str(), "w");
    ASSERT_NE(f, nullptr);
    fputs(GAMES, f);
    fclose(f);
    std::string tool = std::string("'") + YORLBOOK_PATH + "'";
    std::string cmd = "cd '" + std::string(dir.path) + "' && " + tool + " add '" + path + "' games.txt >/dev/null 2>&1 && " +
                      tool + " study '" + path + "' --depth 3 >/dev/null 2>&1";
    ASSERT_EQ(system(cmd.c_str()), 0) << cmd;
}

struct reportLine {
    int v;
    std::vector<std::string> moves;
};

// The report of the book in dir (yorl.book), best first.
std::vector<reportLine> report(const TempDir &dir) {
    engineRun r = runEngine(YORL64_PATH, "", {"-report"}, dir.path);
    EXPECT_EQ(r.status, 0) << r.err;
    std::vector<reportLine> out;
    for (size_t i = 3; i < r.lines.size(); i++) {
        std::stringstream s(r.lines[i]);
        reportLine l;
        s >> l.v;
        for (std::string m; s >> m;) l.moves.push_back(m);
        out.push_back(l);
    }
    return out;
}

bool startsWith(const std::string &line, const std::string &prefix) {
    return line.compare(0, prefix.size(), prefix) == 0;
}

// Sends the lines in one write and waits for a bestmove for each "go" among them;
// returns every line that came in answer.
std::vector<std::string> answer(engineProc *e, const std::string &lines, double timeout = 30) {
    size_t from = e->lines.size();
    engineWrite(e, lines);
    int searches = 0;
    std::stringstream s(lines);
    for (std::string l; std::getline(s, l);) searches += startsWith(l, "go");
    for (int i = 0; i < searches; i++) EXPECT_TRUE(engineWaitFor(e, "bestmove ", timeout)) << lines;
    return std::vector<std::string>(e->lines.begin() + long(from), e->lines.end());
}

int countPrefix(const std::vector<std::string> &lines, const std::string &prefix) {
    int n = 0;
    for (const std::string &l : lines) n += startsWith(l, prefix);
    return n;
}

const char *const START_ECHO = "info string fen = rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w - -";

}  // namespace

TEST(BookPlay, AnswersBookMovesAtOnceAndSearchesOutOfTheBook) {
    TempDir dir;
    makeBook(dir, "yorl.book");
    std::vector<reportLine> rep = report(dir);
    ASSERT_EQ(rep.size(), 3u);
    const reportLine &top = rep[0];
    ASSERT_EQ(top.moves.size(), 3u);

    engineProc e;
    ASSERT_TRUE(engineStart(&e, YORL64_PATH, {}, dir.path));
    // The report's best line, move and value, with its reply to ponder on; no search.
    std::vector<std::string> got = answer(&e, "setoption name OwnBook value true\nposition startpos\n"
                                              "go wtime 60000 btime 60000\n");
    std::vector<std::string> want = {
        "info string OwnBook set ON",
        START_ECHO,
        "info string book move " + top.moves[0] + " value " + std::to_string(top.v),
        "bestmove " + top.moves[0] + " ponder " + top.moves[1],
    };
    EXPECT_EQ(got, want);

    // The other side in the book: its value is its own, the negated one.
    got = answer(&e, "position startpos moves " + top.moves[0] + "\ngo movetime 5000\n");
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[1], "info string book move " + top.moves[1] + " value " + std::to_string(-top.v));
    EXPECT_EQ(got[2], "bestmove " + top.moves[1] + " ponder " + top.moves[2]);

    // A book move with nothing studied behind it has no ponder move.
    got = answer(&e, "position startpos moves " + top.moves[0] + " " + top.moves[1] + "\ngo depth 5\n");
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[2], "bestmove " + top.moves[2]);

    // Out of the book, and at the end of a line (in the book, no studied move
    // after it): the engine searches.
    for (const std::string &moves : {std::string("a2a3"), top.moves[0] + " " + top.moves[1] + " " + top.moves[2]}) {
        SCOPED_TRACE(moves);
        got = answer(&e, "position startpos moves " + moves + "\ngo depth 3\n");
        EXPECT_EQ(countPrefix(got, "info string book"), 0);
        EXPECT_EQ(countPrefix(got, "info depth "), 3);
    }

    // Analysis asks for a search even in the book.
    for (const char *go : {"go depth 2 searchmoves a2a3 h2h3", "go mate 2 depth 2"}) {
        SCOPED_TRACE(go);
        got = answer(&e, std::string("position startpos\n") + go + "\n");
        EXPECT_EQ(countPrefix(got, "info string book"), 0);
        EXPECT_GE(countPrefix(got, "info depth "), 1);
    }
    size_t from = e.lines.size();
    engineWrite(&e, "position startpos\ngo infinite\n");
    EXPECT_TRUE(engineWaitFor(&e, "info depth 2 ", 30));
    engineSend(&e, "stop");
    EXPECT_TRUE(engineWaitFor(&e, "bestmove ", 10));
    EXPECT_EQ(countPrefix(std::vector<std::string>(e.lines.begin() + long(from), e.lines.end()),
                          "info string book"), 0);

    // Turned off, the same position is searched.
    got = answer(&e, "setoption name OwnBook value false\nposition startpos\ngo depth 2\n");
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got[0], "info string OwnBook set OFF");
    EXPECT_EQ(countPrefix(got, "info depth "), 2);
    engineSend(&e, "quit");
    EXPECT_EQ(engineWait(&e, 10), 0);
}

TEST(BookPlay, BookFileAndOwnBookInEitherOrder) {
    TempDir dir;
    // A name with capitals and a blank, in a folder of its own.
    ASSERT_EQ(system(("mkdir '" + dir.file("Books") + "'").c_str()), 0);
    makeBook(dir, "Books/My Book.BIN");
    const std::string file = dir.file("Books/My Book.BIN");
    const std::vector<std::string> orders[] = {
        {"setoption name OwnBook value true", "setoption name BookFile value " + file},
        {"setoption name BookFile value " + file, "setoption name OwnBook value TRUE"},
        // A first go with the default book missing turns the option off; setting it again
        // after the right file reads that one.
        {"setoption name OwnBook value true", "position startpos", "go depth 1",
         "setoption name BookFile value " + file, "setoption name OwnBook value true"},
    };
    for (const std::vector<std::string> &order : orders) {
        SCOPED_TRACE(order[0]);
        engineProc e;
        ASSERT_TRUE(engineStart(&e, YORL64_PATH, {}, dir.path));
        std::string input;
        for (const std::string &l : order) input += l + "\n";
        std::vector<std::string> got = answer(&e, input + "position startpos\ngo btime 1000 wtime 1000\n");
        EXPECT_EQ(countPrefix(got, "info string BookFile = " + file), 1);
        ASSERT_GE(got.size(), 2u);
        EXPECT_TRUE(startsWith(got[got.size() - 2], "info string book move ")) << got[got.size() - 2];
        engineSend(&e, "quit");
        EXPECT_EQ(engineWait(&e, 10), 0);
    }
}

TEST(BookPlay, TheBookIsReadOnceUntilAnOptionIsSetAgain) {
    TempDir dir;
    makeBook(dir, "yorl.book");
    const std::string book = dir.file("yorl.book"), away = dir.file("away.book");
    engineProc e;
    ASSERT_TRUE(engineStart(&e, YORL64_PATH, {}, dir.path));
    std::vector<std::string> got = answer(&e, "setoption name OwnBook value true\ngo\n");
    ASSERT_EQ(got.size(), 3u);
    EXPECT_TRUE(startsWith(got[1], "info string book move "));
    // The file gone, the book in memory still answers.
    ASSERT_EQ(rename(book.c_str(), away.c_str()), 0);
    got = answer(&e, "go\n");
    ASSERT_EQ(got.size(), 2u);
    EXPECT_TRUE(startsWith(got[0], "info string book move "));
    // Setting the option reads the file again.
    got = answer(&e, "setoption name OwnBook value true\ngo depth 1\n");
    ASSERT_GE(got.size(), 2u);
    EXPECT_EQ(got[1], "info string no book (cannot open yorl.book): OwnBook turned off");
    ASSERT_EQ(rename(away.c_str(), book.c_str()), 0);
    got = answer(&e, "setoption name OwnBook value true\ngo\n");
    ASSERT_EQ(got.size(), 3u);
    EXPECT_TRUE(startsWith(got[1], "info string book move "));
    engineSend(&e, "quit");
    EXPECT_EQ(engineWait(&e, 10), 0);
}

TEST(BookPlay, ABadBookTurnsTheOptionOffAndTheEngineSearches) {
    TempDir dir;
    FILE *f = fopen(dir.file("short.book").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fputs("not a book", f);
    fclose(f);
    ASSERT_EQ(system(("mkdir '" + dir.file("folder.book") + "'").c_str()), 0);
    ASSERT_EQ(system(("mkfifo '" + dir.file("pipe.book") + "'").c_str()), 0);
    const struct {
        const char *file, *why;
    } cases[] = {
        {"missing.book", "info string no book (cannot open missing.book): OwnBook turned off"},
        {"short.book", "info string no book (short.book holds 10 bytes, a book holds 16777216): OwnBook turned off"},
        {"folder.book", "info string no book (folder.book is not a regular file): OwnBook turned off"},
        // Opened, a pipe with no writer would never answer.
        {"pipe.book", "info string no book (pipe.book is not a regular file): OwnBook turned off"},
        // The right size, and no book in it: each probe would run through the whole table.
        {"ones.book", "info string no book (ones.book is not a book: record 0 is neither used nor empty): "
                      "OwnBook turned off"},
        {"random.book", "info string no book (random.book is not a book: record 0 is neither used nor empty): "
                        "OwnBook turned off"},
    };
    {
        std::string ones(size_t(BOOK_BYTES), char(0xff)), noise(size_t(BOOK_BYTES), 0);
        uint64_t x = 88172645463325252ULL;
        for (char &c : noise) {
            x ^= x << 13, x ^= x >> 7, x ^= x << 17;
            c = char(x >> 56);
        }
        for (const auto &[name, bytes] : {std::pair{"ones.book", &ones}, std::pair{"random.book", &noise}}) {
            FILE *b = fopen(dir.file(name).c_str(), "wb");
            ASSERT_NE(b, nullptr);
            ASSERT_EQ(fwrite(bytes->data(), 1, bytes->size(), b), bytes->size());
            fclose(b);
        }
    }
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        engineProc e;
        ASSERT_TRUE(engineStart(&e, YORL64_PATH, {}, dir.path));
        std::vector<std::string> got = answer(&e, std::string("setoption name BookFile value ") + c.file +
                                                      "\nsetoption name OwnBook value true\n"
                                                      "position startpos\ngo depth 2\n");
        ASSERT_GE(got.size(), 4u);
        EXPECT_EQ(got[3], c.why);
        EXPECT_EQ(countPrefix(got, "info depth "), 2);
        // Said once: the option is off now, and the engine plays on.
        got = answer(&e, "go depth 2\n");
        EXPECT_EQ(countPrefix(got, "info string"), 0);
        EXPECT_EQ(countPrefix(got, "info depth "), 2);
        engineSend(&e, "isready");
        EXPECT_TRUE(engineWaitFor(&e, "readyok", 10));
        engineSend(&e, "quit");
        EXPECT_EQ(engineWait(&e, 10), 0);
    }
}

TEST(BookPlay, PonderingOnABookPositionWaitsForPonderhitOrStop) {
    TempDir dir;
    makeBook(dir, "yorl.book");
    std::vector<reportLine> rep = report(dir);
    ASSERT_FALSE(rep.empty());
    const std::string bookMove = "info string book move " + rep[0].moves[0];
    for (const char *end : {"ponderhit", "stop"}) {
        SCOPED_TRACE(end);
        engineProc e;
        ASSERT_TRUE(engineStart(&e, YORL64_PATH, {}, dir.path));
        engineWrite(&e, "setoption name OwnBook value true\nposition startpos\ngo ponder wtime 60000 btime 60000\n");
        std::string line;
        ASSERT_TRUE(engineWaitFor(&e, "info string book move ", 10, &line));
        EXPECT_TRUE(startsWith(line, bookMove)) << line;
        // No bestmove while pondering, and isready is answered meanwhile.
        engineSend(&e, "isready");
        ASSERT_TRUE(engineReadLine(&e, &line, 10));
        EXPECT_EQ(line, "readyok");
        EXPECT_FALSE(engineWaitFor(&e, "bestmove", 0.3));
        engineSend(&e, end);
        ASSERT_TRUE(engineReadLine(&e, &line, 10));
        EXPECT_EQ(line, "bestmove " + rep[0].moves[0] + " ponder " + rep[0].moves[1]);
        // The next book answer comes at once again.
        std::vector<std::string> got = answer(&e, "go wtime 60000 btime 60000\n");
        EXPECT_EQ(got.size(), 2u);
        engineSend(&e, "quit");
        EXPECT_EQ(engineWait(&e, 10), 0);
    }
    // The input ending while the answer waits ends the wait and the engine.
    engineRun r = runEngine(YORL64_PATH, "setoption name OwnBook value true\ngo ponder\n", {}, dir.path);
    EXPECT_EQ(r.status, 0);
    ASSERT_FALSE(r.lines.empty());
    EXPECT_TRUE(startsWith(r.lines.back(), "bestmove "));
}

TEST(BookPlay, VarietyDrawsAmongTheMovesNearTheBest) {
    TempDir dir;
    makeBook(dir, "yorl.book");
    std::vector<reportLine> rep = report(dir);
    ASSERT_EQ(rep.size(), 3u);
    std::set<std::string> bookMoves;
    for (const reportLine &l : rep) bookMoves.insert(l.moves[0]);

    engineProc e;
    ASSERT_TRUE(engineStart(&e, YORL64_PATH, {}, dir.path));
    std::vector<std::string> got =
        answer(&e, "setoption name OwnBook value true\nsetoption name BookVariety value 250\n"
                   "position startpos\ngo\n");
    EXPECT_EQ(got[1], "info string BookVariety set to 100");
    // Forty draws among three moves: each of them turns up.
    std::set<std::string> seen;
    for (int i = 0; i < 40; i++) {
        got = answer(&e, "go wtime 1000 btime 1000\n");
        ASSERT_EQ(got.size(), 2u);
        std::string m = got[1].substr(9, 4);
        EXPECT_EQ(bookMoves.count(m), 1u) << got[1];
        seen.insert(m);
    }
    EXPECT_EQ(seen, bookMoves);
    // Back at 0 it is the best every time.
    answer(&e, "setoption name BookVariety value 0\ngo\n");
    for (int i = 0; i < 5; i++) EXPECT_EQ(answer(&e, "go\n")[1].substr(9, 4), rep[0].moves[0]);
    engineSend(&e, "quit");
    EXPECT_EQ(engineWait(&e, 10), 0);
}

TEST(BookPlay, OptionReplies) {
    const struct {
        const char *command, *reply;
    } cases[] = {
        {"setoption name OwnBook value true", "info string OwnBook set ON"},
        {"setoption name ownbook value FALSE", "info string OwnBook set OFF"},
        {"setoption name OwnBook value 1", "info string OwnBook set OFF"},
        {"setoption name BookFile value Openings/Main Line.book", "info string BookFile = Openings/Main Line.book"},
        {"setoption name BookVariety value 30", "info string BookVariety set to 30"},
        {"setoption name BookVariety value -5", "info string BookVariety set to 0"},
        {"setoption name BookVariety value 101", "info string BookVariety set to 100"},
        {"setoption name BookVariety value some", "info string BookVariety value \"some\" is not a number"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.command);
        engineRun r = runEngine(YORL64_PATH, std::string(c.command) + "\nisready\n");
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.lines, (std::vector<std::string>{c.reply, "readyok"}));
    }
}

namespace {

// Writes book as yorl.book in dir.
void saveIn(const TempDir &dir, const bookTable *book) {
    char err[ERROR_SIZE];
    ASSERT_TRUE(saveBook(book, dir.file("yorl.book").c_str(), err)) << err;
}

}  // namespace

// Every order of the sixteen single pawn pushes, 24310 positions: a walk that values
// a position once per way into it would take hours. The answer comes at once, with
// a best move and its value, and a reply that is best for the other side.
TEST(BookPlay, ABookOfTransposingMoveOrdersAnswersAtOnce) {
    TempDir dir;
    bookTable book = {0, -1, nullptr};
    ASSERT_TRUE(newBook(&book));
    const position start = fenPos("");
    ASSERT_EQ(putReachable(&book, start, pawnPushes(8), 16, 3000), 24310);
    saveIn(dir, &book);
    std::map<uint64_t, int> known;
    int best = acyclicBookValue(&book, &start, &known);

    engineProc e;
    ASSERT_TRUE(engineStart(&e, YORL64_PATH, {}, dir.path));
    std::vector<std::string> got = answer(&e, "setoption name OwnBook value true\nposition startpos\n"
                                              "go wtime 60000 btime 60000\n");
    ASSERT_EQ(got.size(), 4u);
    // Of equal moves the walk takes the first, so the test asks for a best one.
    char text[8], played[8], replyText[8];
    int v = 0;
    ASSERT_EQ(sscanf(got[2].c_str(), "info string book move %7s value %d", text, &v), 2) << got[2];
    EXPECT_EQ(v, best);
    ASSERT_EQ(sscanf(got[3].c_str(), "bestmove %7s ponder %7s", played, replyText), 2) << got[3];
    EXPECT_STREQ(played, text);
    move m, reply;
    ASSERT_EQ(sanToMove(&start, text, &m), SAN_OK);
    EXPECT_EQ(acyclicMoveValue(&book, &start, m, &known), best);
    position afterBest;
    make(&start, &afterBest, m);
    ASSERT_EQ(sanToMove(&afterBest, replyText, &reply), SAN_OK);
    EXPECT_EQ(acyclicMoveValue(&book, &afterBest, reply, &known), -best) << got[3];
    // Out of the book the engine searches as ever.
    got = answer(&e, "position startpos moves e2e4\ngo depth 2\n");
    EXPECT_EQ(countPrefix(got, "info string book"), 0);
    EXPECT_EQ(countPrefix(got, "info depth "), 2);
    engineSend(&e, "quit");
    EXPECT_EQ(engineWait(&e, 10), 0);
    freeBook(&book);
}

// Pawn pushes with either side's knight going out and back at any time: every
// position lies on cycles, is valued afresh by every way into it, and the walk
// would run for hours. It stops at its bound of moves, or at half the time the
// search would take, says so, and the engine searches.
TEST(BookPlay, ABookTooLargeToWalkIsSearchedInstead) {
    TempDir dir;
    bookTable book = {0, -1, nullptr};
    ASSERT_TRUE(newBook(&book));
    putReachable(&book, fenPos(""), withKnightTrips(pawnPushes(5)), 14, 60);
    saveIn(dir, &book);
    freeBook(&book);

    engineProc e;
    ASSERT_TRUE(engineStart(&e, YORL64_PATH, {}, dir.path));
    // No clock: the bound of moves, the same on every machine.
    std::vector<std::string> got = answer(&e, "setoption name OwnBook value true\nposition startpos\ngo depth 3\n");
    ASSERT_GE(got.size(), 3u);
    EXPECT_EQ(got[2], "info string book walk stopped after " + std::to_string(BOOK_PLAY_NODES + 1) +
                          " moves: searching instead");
    EXPECT_EQ(countPrefix(got, "info depth "), 3);
    // With a clock the walk takes at most half the move's time, and the search the rest.
    for (const char *go : {"go wtime 2000 btime 2000", "go movetime 100", "go"}) {
        SCOPED_TRACE(go);
        got = answer(&e, std::string(go) + "\n");
        ASSERT_GE(got.size(), 2u);
        EXPECT_TRUE(startsWith(got[0], "info string book walk stopped after ")) << got[0];
        EXPECT_GE(countPrefix(got, "info depth "), 1);
        EXPECT_TRUE(startsWith(got.back(), "bestmove "));
    }
    engineSend(&e, "quit");
    EXPECT_EQ(engineWait(&e, 10), 0);
}

// A book whose lines all run through cycles: the walk in play meets its bound of
// moves. Meanwhile it answers "isready" and obeys "stop", holding the other lines
// for after its answer; a second "go" in the position does not walk again.
TEST(BookPlay, AWalkThroughCyclesListensAndIsNotRedone) {
    TempDir dir;
    {
        FILE *f = fopen(dir.file("shuffle.txt").c_str(), "w");
        ASSERT_NE(f, nullptr);
        fputs(shufflingGames(300, 40).c_str(), f);
        fclose(f);
    }
    std::string tool = std::string("'") + YORLBOOK_PATH + "'";
    ASSERT_EQ(system(("cd '" + std::string(dir.path) + "' && " + tool + " add yorl.book shuffle.txt --plies 40 >/dev/null && " +
                      tool + " study yorl.book --depth 2 >/dev/null 2>&1").c_str()),
              0);
    const std::string gaveUp =
        "info string book walk stopped after " + std::to_string(BOOK_PLAY_NODES + 1) + " moves: searching instead";
    engineProc e;
    ASSERT_TRUE(engineStart(&e, YORL64_PATH, {"-log", "walk.log"}, dir.path));
    std::vector<std::string> got = answer(&e, "setoption name OwnBook value true\n"
                                              "position startpos moves e2e4 e7e5\ngo depth 1\nisready\n");
    ASSERT_EQ(got.size(), 6u);
    EXPECT_EQ(got[2], "readyok");
    EXPECT_EQ(got[3], gaveUp);
    EXPECT_TRUE(startsWith(got[4], "info depth 1 "));
    // Kept from the first: a walk of its own on this clock (25 ms) would stop far earlier.
    got = answer(&e, "go wtime 2000 btime 2000\n");
    ASSERT_GE(got.size(), 2u);
    EXPECT_EQ(got[0], gaveUp);
    // A new game walks afresh, and "stop" ends that walk at once: one short search
    // answers, and the lines after the "stop" wait for it.
    got = answer(&e, "ucinewgame\nposition startpos moves e2e4 e7e5\ngo depth 5\nstop\n"
                     "position startpos moves e2e4 e7e5 d2d4\ngo depth 2\n");
    ASSERT_GE(got.size(), 7u);
    long moves = 0;
    EXPECT_EQ(sscanf(got[1].c_str(), "info string book walk stopped after %ld moves: searching instead", &moves), 1)
        << got[1];
    EXPECT_LT(moves, 100000);
    EXPECT_TRUE(startsWith(got[2], "info depth 1 ")) << got[2];
    EXPECT_TRUE(startsWith(got[3], "bestmove ")) << got[3];
    EXPECT_EQ(got[4], "info string fen = rnbqkbnr/pppp1ppp/8/4p3/3PP3/8/PPP2PPP/RNBQKBNR b - -");
    EXPECT_GE(countPrefix(got, "info depth 2 "), 1);
    EXPECT_EQ(countPrefix(got, "bestmove "), 2);
    // On a fixed move time the walk may take half of it, and the search has the rest.
    answer(&e, "position startpos moves e2e4 e7e5 g1f3\ngo movetime 100\n");
    std::string log = slurp(dir.file("walk.log"));
    EXPECT_NE(log.find("book walk: at most " + std::to_string(BOOK_PLAY_NODES) + " moves or 0.050 s\n"),
              std::string::npos)
        << log;
    engineSend(&e, "quit");
    EXPECT_EQ(engineWait(&e, 10), 0);
}
