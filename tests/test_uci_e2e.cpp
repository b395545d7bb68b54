// The engine binary driven over pipes: identification, readiness, options, the
// hash dump line, input limits and the end of input.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>

#include "check.h"
#include "e2e.h"
#include "interface.h"
#include "testutil.h"
#include "transposition.h"

namespace {

bool contains(const std::string &text, const std::string &part) {
    return text.find(part) != std::string::npos;
}

// 1 once the board code gives a real start position and can make moves.
bool boardReady() {
    position p = fenPos("");
    position c{};
    // The king test stands first, so algMake runs only on a position that already has the white
    // king on e1. c only receives the position after the move and is then dropped.
    return p.bb[0][KING] == (1ULL << E1) && algMake(&p, &c, "e2e4");
}

}  // namespace

TEST(UciE2E, IdentifiesAndAnswersReadyInEveryBuild) {
    for (const engineBuild &b : engineBuilds()) {
        SCOPED_TRACE(b.path);
        // The whole script goes in as one text. The replies come back split by stream: lines holds
        // what the engine wrote to standard output, err what it wrote to standard error.
        engineRun r = runEngine(b.path, "uci\nisready\nquit\n");
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.lines, uciReadyAnswer(b.name));
        EXPECT_TRUE(contains(r.err, "Yorl Version 10.0044\n"));
    }
}

TEST(UciE2E, EndOfInputWhileIdleExitsCleanly) {
    engineRun r = runEngine(YORL64_PATH, "isready\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.lines, std::vector<std::string>{"readyok"});
    // With nothing at all on the way in, and with a last line lacking its line feed.
    EXPECT_EQ(runEngine(YORL64_PATH, "").status, 0);
    // Without a closing line feed the end of input has to finish the line, so this "isready" still
    // gets its answer.
    engineRun last = runEngine(YORL64_PATH, "isready");
    EXPECT_EQ(last.status, 0);
    EXPECT_EQ(last.lines, std::vector<std::string>{"readyok"});
}

TEST(UciE2E, ReadsScriptsFromFilesAndDevices) {
    char dir[] = "/tmp/yorl-e2e-XXXXXX";
    // mkdtemp overwrites the X's in place, so dir has to be a writable array and not a pointer to
    // a literal.
    ASSERT_NE(mkdtemp(dir), nullptr);
    std::string script = std::string(dir) + "/script.txt";
    FILE *f = fopen(script.c_str(), "w");
    ASSERT_NE(f, nullptr);
    fputs("isready\nisready\n", f);
    // Closing the file flushes it. Until then the two commands may still sit in the stdio buffer,
    // and the engine would find an empty script.
    fclose(f);
    // timeout turns a hanging engine into a nonzero exit status, so the test fails after 30
    // seconds and does not block the suite. Standard error is thrown away, which leaves only the
    // replies in the pipe.
    std::string cmd = std::string("timeout 30 ") + YORL64_PATH + " < " + script + " 2>/dev/null";
    FILE *p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    char buf[256];
    std::string out;
    while (fgets(buf, sizeof buf, p)) out += buf;
    // pclose waits for the shell and returns its wait status. 0 means that the engine ended by
    // itself with exit code 0.
    EXPECT_EQ(pclose(p), 0);
    EXPECT_EQ(out, "readyok\nreadyok\n");
    // /dev/null: end of input at once.
    cmd = std::string("timeout 30 ") + YORL64_PATH + " < /dev/null 2>/dev/null";
    EXPECT_EQ(system(cmd.c_str()), 0);
    // rmdir takes only an empty directory, so the script has to go first.
    remove(script.c_str());
    rmdir(dir);
}

TEST(UciE2E, QuitEndsAtOnceAndLeavesTheRestUnread) {
    engineRun r = runEngine(YORL64_PATH, "quit\nisready\n");
    EXPECT_EQ(r.status, 0);
    // An "isready" behind "quit" stays unanswered. A "readyok" here would mean that the engine
    // went on through its input after being told to stop.
    EXPECT_TRUE(r.lines.empty());
}

TEST(UciE2E, PartLinesWaitForTheirEnd) {
    engineProc e;
    ASSERT_TRUE(engineStart(&e, YORL64_PATH));
    // No line feed follows, so this is not a command yet. Joined with the next write it becomes
    // "isready\r\n", and the carriage return must not count as part of the word.
    engineWrite(&e, "isr");
    std::string line;
    EXPECT_FALSE(engineReadLine(&e, &line, 0.3));   // nothing yet, and no blocking either
    engineWrite(&e, "eady\r\nuci\n");
    ASSERT_TRUE(engineReadLine(&e, &line, 30));
    EXPECT_EQ(line, "readyok");
    // The identification lines come before "uciok", so this reads on until that line and does not
    // expect it next.
    EXPECT_TRUE(engineWaitFor(&e, "uciok", 30));
    engineSend(&e, "quit");
    EXPECT_EQ(engineWait(&e, 30), 0);
}

TEST(UciE2E, UnknownWordsGiveTheHashDumpLine) {
    // The empty line and the one of blanks and a tab must pass in silence: the exact list of two
    // "readyok" below leaves no room for a reply to them.
    engineRun r = runEngine(YORL64_PATH, "debug on\nisready\n\n   \t\nisready\n");
    EXPECT_EQ(r.status, 0);
    char want[64];
    // The expected text is built with the same hash function the test program links, so it follows
    // a change of the hash. The name is padded to ten places and the number to nine hex digits.
    snprintf(want, sizeof want, "UCI_%-10s =  0x%09x,\n", "debug", hash("debug"));
    EXPECT_TRUE(contains(r.err, want)) << r.err;
    // A 32-bit value fills at most eight hex digits, so with a width of nine the first one is
    // always 0. This checks the padding apart from the value of the hash.
    EXPECT_TRUE(contains(r.err, "UCI_debug      =  0x0"));
    EXPECT_EQ(r.lines, (std::vector<std::string>{"readyok", "readyok"}));
}

TEST(UciE2E, SetoptionReplies) {
    struct {
        const char *command;
        const char *reply;
    } cases[] = {
        {"setoption name Hash value 0", "Hash tables turned OFF"},
        {"setoption name hash value -7", "Hash tables turned OFF"},
        {"setoption name Ponder value false", "ponder set OFF"},
        {"setoption name PONDER value True", "ponder set ON"},
        {"setoption name Ponder value 1", "ponder set OFF"},
        {"setoption name personalityFile value No Such Dir/My File.txt",
         "info string No Such Dir/My File.txt cannot be opened: weights unchanged"},
        // A file name keeps its inner blanks and loses those at its end.
        {"setoption name BookFile value My  Book.book \t ", "info string BookFile = My  Book.book"},
        // The value runs to the end of the line, keywords and all.
        {"setoption name personalityFile value A name Value.txt",
         "info string A name Value.txt cannot be opened: weights unchanged"},
        {"setoption name Ponder value TRUE", "ponder set ON"},
        {"setoption name Hash value lots", "info string Hash value \"lots\" is not a number"},
    };
    // Every case starts a process of its own, so a Hash or Ponder setting made by one cannot
    // colour the reply to the next.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.command);
        engineRun r = runEngine(YORL64_PATH, std::string(c.command) + "\nisready\n");
        EXPECT_EQ(r.status, 0);
        // front() and back() need lines to look at. With two or more, the option's reply and the
        // "readyok" are also different lines.
        ASSERT_GE(r.lines.size(), 2u);
        EXPECT_EQ(r.lines.front(), c.reply);
        EXPECT_EQ(r.lines.back(), "readyok");
    }
}

TEST(UciE2E, SetoptionHashSizesTheTable) {
    hashTable t{};
    // A one-unit table is tried in this process first. If that cannot be made, the reply of the
    // engine would say nothing about its option handling, so the test is skipped.
    if (!ttabMakeHashTable(&t, 1)) GTEST_SKIP() << "no transposition table yet";
    ttabFreeHashTable(&t);
    engineRun r = runEngine(YORL64_PATH, "setoption name Hash value 128\nisready\n");
    EXPECT_EQ(r.lines.front(), "Hash table size is now 128 meg");
}

TEST(UciE2E, UnknownOptionsAreNamedInLowerCase) {
    char probe[] = "AbC";
    // lowerCase changes the text where it stands, hence the array and not a literal.
    lowerCase(probe);
    if (std::string(probe) != "abc") GTEST_SKIP() << "no lowerCase yet";
    engineRun r = runEngine(YORL64_PATH, "setoption name UCI_Variant value atomic\n");
    EXPECT_EQ(r.lines, std::vector<std::string>{"info string uci_variant not recognized"});
}

TEST(UciE2E, SetoptionWritesItsLogLines) {
    char dir[] = "/tmp/yorl-opt-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    engineRun r = runEngine(YORL64_PATH,
                            "setoption name Hash value 0\nsetoption name Ponder value off\n"
                            "setoption name Foo Bar value Baz QUUX\n",
                            {"-log", "o.txt"}, dir);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.lines, (std::vector<std::string>{"Hash tables turned OFF", "ponder set OFF",
                                                 "info string foo bar not recognized"}));
    // The log name was given as the bare "o.txt" and the file is looked for under dir, so the run
    // depends on dir being the working directory of the engine.
    std::string path = std::string(dir) + "/o.txt";
    FILE *f = fopen(path.c_str(), "r");
    ASSERT_NE(f, nullptr);
    std::string log;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) log.append(buf, n);
    fclose(f);
    // Name and value both in lower case.
    for (const char *want : {"cmd = setoption\nHash tables turned off\n",
                             "cmd = setoption\nPonder set to 0\n",
                             "cmd = setoption\noption foo bar (value baz quux) not understood.\n"})
        EXPECT_TRUE(contains(log, want)) << want << "\n" << log;
    remove(path.c_str());
    rmdir(dir);
}

TEST(UciE2E, ALineOfTheLongestLengthIsNotCutWhileItsEndIsOnTheWay) {
    engineProc e;
    ASSERT_TRUE(engineStart(&e, YORL64_PATH));
    // The text before the value is 25 characters long (9 + 1 + 4 + 1 + 3 + 1 + 5 + 1), so the
    // value fills the line to exactly UCI_LINE_MAX. A change to the option name has to change the
    // 25 as well, which the next check catches.
    std::string line = "setoption name Foo value " + std::string(UCI_LINE_MAX - 25, 'v');
    ASSERT_EQ(line.size(), size_t(UCI_LINE_MAX));
    engineWrite(&e, line);
    std::string got;
    // The limit is reached but not passed, so the engine has to keep waiting for the line feed. A
    // cut at this point would show up as a message about the input line.
    EXPECT_FALSE(engineReadLine(&e, &got, 0.5));   // no line yet, and no cut either
    engineWrite(&e, "\nisready\n");
    ASSERT_TRUE(engineReadLine(&e, &got, 30));
    // The complaint is about the value and not about the line, which shows that the line arrived
    // whole and was taken apart as an option.
    EXPECT_EQ(got, "info string option value longer than 511 characters: ignored");
    ASSERT_TRUE(engineReadLine(&e, &got, 30));
    EXPECT_EQ(got, "readyok");
    engineSend(&e, "quit");
    EXPECT_EQ(engineWait(&e, 30), 0);
}

TEST(UciE2E, AWordWithACommandsHashActsAsThatCommand) {
    // 33 * 'h' + 'N' == 33 * 'g' + 'o' and 33 * 'j' + 'S' == 33 * 'i' + 't'.
    ASSERT_EQ(hash("hN"), hash("go"));
    ASSERT_EQ(hash("qujS"), hash("quit"));
    engineRun r = runEngine(YORL64_PATH, "position startpos\nhN depth 1\nqujS\nisready\n");
    EXPECT_EQ(r.status, 0);
    ASSERT_FALSE(r.lines.empty());
    // rfind with start 0 can only match at the beginning, so it works as a prefix test. The search
    // result being the last line also shows that "qujS" ended the engine before it could answer
    // "isready".
    EXPECT_EQ(r.lines.back().rfind("bestmove ", 0), 0u) << r.lines.back();
    // A dump line is the answer to an unknown word, so its absence shows that both words were
    // taken as commands.
    EXPECT_FALSE(contains(r.err, "UCI_"));
}

TEST(UciE2E, OverlongOptionTextsAreRefused) {
    // 60 and 600 characters lie beyond the limits of 47 and 511 named in the replies.
    std::string longName(60, 'n'), longValue(600, 'v');
    engineRun r = runEngine(YORL64_PATH, "setoption name " + longName + " value 1\n" +
                                             "setoption name personalityFile value " + longValue +
                                             "\nisready\n");
    EXPECT_EQ(r.lines, (std::vector<std::string>{
                           "info string option name longer than 47 characters: ignored",
                           "info string option value longer than 511 characters: ignored",
                           "readyok"}));
}

TEST(UciE2E, HugeLinesAndWordCountsAreSurvived) {
    std::string longLine(100000, 'x');
    std::string manyWords = "ucinewgame";
    // This line has 10 + 10000 * 2 = 20010 characters, below the 29999 of the line limit, but
    // 10001 words. So it meets the word limit alone.
    for (int i = 0; i < 10000; i++) manyWords += " w";
    std::string longFen = "position fen " + std::string(300, '8') + " w - -";
    engineRun r = runEngine(YORL64_PATH, longLine + "\nisready\n" + manyWords + "\nisready\n" +
                                             longFen + "\nisready\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.lines, (std::vector<std::string>{
                           "info string input line longer than 29999 characters: the rest of it is "
                           "ignored",
                           "readyok",
                           "info string more than 4095 words: the rest is ignored",
                           "readyok",
                           "info string fen longer than 255 characters: position ignored",
                           "readyok"}));
    // The cut piece is handled as a line of its own, the tail is dropped.
    size_t dumps = 0;
    for (size_t at = r.err.find("UCI_"); at != std::string::npos; at = r.err.find("UCI_", at + 1))
        dumps++;
    // The run of x's is an unknown word and gives one dump line. A second would mean that the tail
    // was read as another command.
    EXPECT_EQ(dumps, 1u);
}

TEST(UciE2E, PositionNeedsStartposOrFen) {
    engineRun bad = runEngine(YORL64_PATH, "position sideways\nisready\n");
    // An unknown word after "position" is fatal: status 1, a message on standard error, and the
    // "isready" behind it is never answered. The incomplete forms below are only reported, and the
    // engine goes on.
    EXPECT_EQ(bad.status, 1);
    EXPECT_TRUE(contains(bad.err, "Error here!\n"));
    EXPECT_TRUE(bad.lines.empty());
    engineRun bare = runEngine(YORL64_PATH, "position\nposition fen\nisready\n");
    EXPECT_EQ(bare.status, 0);
    EXPECT_EQ(bare.lines, (std::vector<std::string>{
                              "info string position needs startpos or fen",
                              "info string position fen without a FEN: position ignored",
                              "readyok"}));
}

TEST(UciE2E, PositionBuildsTheGameRecord) {
    if (!boardReady()) GTEST_SKIP() << "no board code yet";
    struct {
        const char *command;
        std::vector<std::string> replies;
    } cases[] = {
        {"position startpos moves e2e4 e7e5",
         {"info string fen = rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w - -"}},
        {"position fen 8/8/8/8/8/8/8/K6k w - - 0 1 moves a1a2",
         {"info string fen = 8/8/8/8/8/8/K7/7k b - -"}},
        {"position startpos moves e2e4 e7e5 e1e3 g1f3",
         {"info string illegal move e1e3: moves from it on ignored",
          "info string fen = rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w - -"}},
        {"position startpos", {"info string fen = rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w - -"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.command);
        engineRun r = runEngine(YORL64_PATH, std::string(c.command) + "\n");
        EXPECT_EQ(r.status, 0);
        // The whole list is compared, so an extra line fails too. In the case with e1e3, the later
        // g1f3 would be legal by itself, yet the echoed board must not show it: one bad move ends
        // the list.
        EXPECT_EQ(r.lines, c.replies);
    }
}

TEST(UciE2E, AFirstIsreadyAfterAPositionKeepsIt) {
    if (!boardReady()) GTEST_SKIP() << "no board code yet";
    // GUIs send "isready" after "position": the record must not fall back to the start.
    engineRun r = runEngine(YORL64_PATH, "position fen 8/8/8/8/8/8/8/K6k w - -\nisready\nperft 1\n");
    EXPECT_EQ(r.status, 0);
    ASSERT_GE(r.lines.size(), 2u);
    EXPECT_EQ(r.lines[1], "readyok");
    // The white king on a1 can go to a2, b1 and b2, which makes 3. A record that fell back to the
    // start position would count 20.
    EXPECT_EQ(r.lines.back(), "Nodes searched: 3");
}

TEST(UciE2E, AMoveIntoCheckEndsTheMoveList) {
    if (!boardReady()) GTEST_SKIP() << "no board code yet";
    // The pinned knight may not move: the record ends before it.
    engineRun r = runEngine(YORL64_PATH, "position fen 4k3/4r3/8/8/8/8/P3N3/4K3 w - - moves a2a3 "
                                         "e8d8 e2c3 d8c8\n");
    ASSERT_EQ(r.lines.size(), 2u);
    // Only the prefix and the move are checked here, so the wording of the refusal may change
    // without breaking the test.
    EXPECT_EQ(r.lines[0].rfind("info string ", 0), 0u);
    EXPECT_NE(r.lines[0].find("e2c3"), std::string::npos) << r.lines[0];
    // a2a3 and e8d8 stand, while e2c3 would open the e file between the rook on e7 and the king on
    // e1. d8c8 is dropped with it, so the black king is still on d8 and white is to move.
    EXPECT_EQ(r.lines[1], "info string fen = 3k4/4r3/8/8/8/P7/4N3/4K3 w - -");
}

TEST(UciE2E, MovesBeyondTheRecordAreCut) {
    if (!boardReady()) GTEST_SKIP() << "no board code yet";
    std::string cmd = "position startpos moves";
    // Each round of four moves brings the knights home, so every move is legal however long the
    // list grows. The 2400 moves make a line of 12023 characters and 2403 words, below the limits
    // on both, so only the record can run full.
    for (int i = 0; i < 600; i++) cmd += " g1f3 g8f6 f3g1 f6g8";
    engineRun r = runEngine(YORL64_PATH, cmd + "\nisready\n");
    EXPECT_EQ(r.status, 0);
    ASSERT_EQ(r.lines.size(), 3u);
    // 1023 is 255 rounds of four and three moves more. The move that no longer fits is therefore
    // the fourth of a round, f6g8.
    EXPECT_EQ(r.lines[0], "info string game record full: moves from f6g8 on ignored");
    // 1023 moves made: the last one took the white knight home, black to move.
    EXPECT_EQ(r.lines[1], "info string fen = rnbqkb1r/pppppppp/5n2/8/8/8/PPPPPPPP/RNBQKBNR b - -");
    EXPECT_EQ(r.lines[2], "readyok");
}

TEST(UciE2E, PerftCountsTheMovesOfTheCurrentPosition) {
    // The refused depths are a missing one, one below the range, a word and one just above the
    // range. They need no board code, so they are checked before the skip.
    engineRun bad = runEngine(YORL64_PATH, "perft\nperft 0\nperft two\nperft 65\n");
    EXPECT_EQ(bad.lines, std::vector<std::string>(4, "info string perft needs a depth from 1 to 64"));
    if (!boardReady()) GTEST_SKIP() << "no board code yet";
    engineRun r = runEngine(YORL64_PATH, "position startpos moves e2e4\nperft 2\n");
    ASSERT_GE(r.lines.size(), 3u);
    EXPECT_EQ(r.lines.back(), "Nodes searched: 600");
    EXPECT_EQ(r.lines[r.lines.size() - 2], "");
    EXPECT_EQ(r.lines.size(), 1u + 20u + 2u);   // fen line, 20 replies of black, blank, total
    // The fen line in front and the blank and total at the end are left out. The check for three
    // lines above keeps this range from running backwards.
    std::vector<std::string> replies(r.lines.begin() + 1, r.lines.end() - 2);
    for (const char *want : {"a7a6: 30", "d7d5: 31", "e7e5: 29", "g8f6: 30"})
        EXPECT_NE(std::find(replies.begin(), replies.end(), want), replies.end()) << want;
    // The deepest depth taken, where a mated side has nothing to count.
    engineRun deep = runEngine(YORL64_PATH, "position fen 7k/6Q1/6K1/8/8/8/8/8 b - - 0 1\nperft 64\n");
    EXPECT_EQ(deep.lines, (std::vector<std::string>{"info string fen = 7k/6Q1/6K1/8/8/8/8/8 b - -", "",
                                                    "Nodes searched: 0"}));
}

TEST(UciE2E, EndOfInputDuringAnInfiniteSearchStopsIt) {
    engineProc e;
    ASSERT_TRUE(engineStart(&e, YORL64_PATH));
    engineSend(&e, "position startpos");
    engineSend(&e, "go infinite");
    // No "stop" is sent, so the closed pipe is the only thing that can end the search.
    engineCloseInput(&e);
    EXPECT_EQ(engineWait(&e, 60), 0);
}

TEST(UciE2E, HashIsHeldTo4096AndAFailedAllocationTurnsTheTableOff) {
    // 4 GB cannot be had in a 32-bit address space, so yorl32 shows both at no cost.
    std::vector<engineBuild> builds = engineBuilds();
    if (builds.size() < 2) GTEST_SKIP() << "no yorl32 here";
    engineRun r = runEngine(builds[1].path,
                            "setoption name Hash value 9999\ngo depth 1\nsetoption name Hash value 8\n");
    EXPECT_EQ(r.status, 0);
    ASSERT_GE(r.lines.size(), 3u);
    EXPECT_EQ(r.lines.front(), "info string no memory for 4096 meg: hash tables turned OFF");
    // The line before the last is the answer to "go", given between the failed allocation and the
    // new table. The last line then shows that a failure does not keep later sizes from being
    // taken.
    EXPECT_EQ(r.lines[r.lines.size() - 2].rfind("bestmove", 0), 0u);   // searching without it
    EXPECT_EQ(r.lines.back(), "Hash table size is now 8 meg");
}

TEST(UciE2E, ARefusedFenLeavesTheRecordAsItWas) {
    if (!boardReady()) GTEST_SKIP() << "no board code yet";
    // After e2e4 black has 20 moves; a refused board keeps that position. With no
    // position before it, the start position stands.
    const char *bad[] = {"4k3/8/8/8/8/8/8/4K2r b - -", "4k3/8/8/8/8/8/8/8 w - -",
                         "P3k3/8/8/8/8/8/8/4K3 w - -", "4k3/8/8/8/8/8/8/4K3/8/QQQQ w - -",
                         "4k3/8/8/8/8/8/8/4K3"};
    // In order, these boards have the side not to move in check, no white king, a pawn on the last
    // rank, ten ranks, and no side to move.
    for (const char *fen : bad) {
        SCOPED_TRACE(fen);
        // The moves behind a refused FEN must be dropped with it and not be tried on the position
        // that was kept.
        engineRun r = runEngine(YORL64_PATH, std::string("position startpos moves e2e4\nposition fen ") +
                                                 fen + " moves e1e2\nperft 1\n");
        EXPECT_EQ(r.status, 0);
        ASSERT_GE(r.lines.size(), 3u);
        EXPECT_EQ(r.lines[1].rfind("info string fen refused", 0), 0u) << r.lines[1];
        EXPECT_EQ(r.lines.back(), "Nodes searched: 20");
        // Both the kept position and the start position have 20 moves, so the total cannot tell
        // them apart. e7e5 in the list can, as only black has it; for the same reason the second
        // run looks for e2e4.
        EXPECT_TRUE(contains(r.out, "e7e5: 1"));
        engineRun first = runEngine(YORL64_PATH, std::string("position fen ") + fen + "\nperft 1\n");
        ASSERT_GE(first.lines.size(), 1u);
        EXPECT_EQ(first.lines.back(), "Nodes searched: 20");
        EXPECT_TRUE(contains(first.out, "e2e4: 1"));
    }
    // The one fatal field: a side to move other than w or b.
    engineRun x = runEngine(YORL64_PATH, "position fen 4k3/8/8/8/8/8/8/4K3 x - -\nisready\n");
    // This error ends the process, unlike the refusals above, so the "isready" after it gets no
    // answer.
    EXPECT_EQ(x.status, 1);
    EXPECT_TRUE(contains(x.err, "Error in ctm for fen \"4k3/8/8/8/8/8/8/4K3 x - -\""));
    EXPECT_FALSE(contains(x.out, "readyok"));
}

// Thousands of random and mutated FENs with move lists, legal moves mixed with
// broken ones, keep the engine answering: each "position" ends in one echo or
// refusal, and "isready" after every batch gets its "readyok".
TEST(UciE2E, RandomAndMutatedPositionsKeepTheEngineAnswering) {
    if (!boardReady()) GTEST_SKIP() << "no board code yet";
    const char *seeds[] = {
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
        "rnbqkbnr/pppp1ppp/8/8/3Pp3/8/PPP1PPPP/RNBQKBNR b KQkq d3 0 2",
        "8/8/8/K2pP2r/8/8/8/7k w - d6 0 1",
        "r3k3/1P6/8/8/8/8/6p1/4K2R b K - 0 1",
        "n1n5/PPPk4/8/8/8/8/4Kppp/5N1N b - - 0 1",
    };
    // The seed is fixed and the numbers are taken with % rather than through a library
    // distribution, so a failing batch can be repeated.
    std::mt19937 rng(11);
    auto pick = [&rng](const char *from, size_t n) { return from[rng() % n]; };
    engineProc e;
    ASSERT_TRUE(engineStart(&e, YORL64_PATH));
    const int batches = 30, perBatch = 100;
    // Counts the "position" commands really sent, to be compared with the final replies at the
    // end. A skipped FEN must not raise it.
    int echoes = 0;
    for (int batch = 0; batch < batches; batch++) {
        std::string input;
        for (int k = 0; k < perBatch; k++) {
            int iter = batch * perBatch + k;
            bool startpos = iter % 5 == 0;
            // iter 10 uses the start position, iter 7 a mutated seeds[1], and iter 9 seeds[3] as
            // it stands. For the start position the FEN only serves to generate moves here, since
            // the command says "startpos".
            std::string fen = startpos ? seeds[0] : seeds[iter % 6];
            if (!startpos && iter % 3) {   // two in three FENs are mutated
                mutateText(fen, 1 + int(rng() % 5), rng);
            }
            // The handler joins the words up to "moves" with single blanks.
            char buf[512];
            // The words are split in a copy, because fen itself goes to the engine unchanged
            // further down.
            snprintf(buf, sizeof buf, "%s", fen.c_str());
            char *w[128];
            int n = ParseString(buf, w);
            int fields = 0;
            std::string joined;
            // At most four fields count, so move counters are left out: "... w KQkq - 0 1" is
            // joined up to the "-". joined is what this test parses to learn whether the position
            // is playable.
            while (fields < n && fields < 4 && strcmp(w[fields], "moves")) {
                if (fields) joined += ' ';
                joined += w[fields++];
            }
            // A bad side-to-move letter ends the process by design: not here.
            if (fields >= 2 && w[1][0] != 'w' && w[1][0] != 'b') continue;
            // Moves: a random game from the position when it is accepted, with
            // some of its words broken; random words otherwise.
            std::string moves;
            // Being static, the array keeps its old content between rounds. That does no harm, as
            // line[0] is read only after a successful parse, and make fills line[at + 1] before at
            // moves there.
            static position line[64];
            int len = int(rng() % 40), at = 0;
            bool ok = fields >= 2 && fenToPosition(&line[0], joined.c_str());
            for (int i = 0; i < len; i++) {
                std::string word;
                move l[MAX_GEN_ALL];
                // at stops at 63, so the make below writes line[63] at the furthest. From then on,
                // and for a refused FEN, the words are random.
                int count = ok && at < 63 ? genAll(&line[at], l) : 0;
                if (count && rng() % 8) {
                    move m = l[rng() % count];
                    char t[8];
                    alg(m, t);
                    word = t;
                    make(&line[at], &line[at + 1], m);
                    // The generator also gives moves that leave the mover's own king in check.
                    // Such a move is still sent, as a test of the engine, but the game here goes
                    // on from the position before it.
                    if (!fasterInCheck(&line[at + 1], sideToMove(&line[at]))) at++;
                    // 'A' + 0 to 57 covers 'A' to 'z', with the six signs between the two cases.
                    // Only the text is broken, after the move has been made, so the following
                    // words continue the unbroken game.
                    if (rng() % 10 == 0) word[rng() % word.size()] = char('A' + rng() % 58);
                } else {
                    // A word of one to six characters from those that moves are written with, plus
                    // an x. 21 is the length of the set without its closing zero.
                    for (int c = 1 + rng() % 6; c > 0; c--) word += pick("abcdefgh12345678qnrbx", 21);
                }
                moves += " " + word;
            }
            input += startpos ? "position startpos" : "position fen " + fen;
            if (!moves.empty()) input += " moves" + moves;
            input += "\n";
            echoes++;
        }
        ASSERT_TRUE(engineWrite(&e, input + "isready\n"));
        std::string l;
        // Waiting here ties a failure to its batch, and the engine has handled the whole batch
        // before the next one is written.
        ASSERT_TRUE(engineWaitFor(&e, "readyok", 60, &l)) << "batch " << batch << "\n" << e.err;
    }
    int replies = 0;
    for (const std::string &l : e.lines) {
        ASSERT_TRUE(l == "readyok" || l.rfind("info string ", 0) == 0) << l;
        // These are the lines that close a "position" command. Notices about illegal moves or a
        // full record come in addition to them and are not counted.
        if (l.rfind("info string fen = ", 0) == 0 || l.rfind("info string fen refused", 0) == 0 ||
            l.rfind("info string position fen without", 0) == 0)
            replies++;
    }
    EXPECT_EQ(replies, echoes);
    // Of 3000 rounds some are skipped for their side-to-move letter. This bound makes sure that
    // the skip has not eaten the test.
    EXPECT_GT(echoes, 2000);
    engineSend(&e, "quit");
    EXPECT_EQ(engineWait(&e, 30), 0) << e.err;
}
