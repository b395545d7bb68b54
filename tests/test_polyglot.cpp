// The engine under a client that nobody here wrote: Debian's polyglot turns it
// into an xboard engine, and this test plays a short game against it in xboard
// protocol. Every move that comes back must be legal (a second engine process
// lists the legal moves with "perft 1") and the engine must stay within the
// clock it was given.
//
// YORL_E2E_ENGINE runs another UCI engine; YORL_E2E_PERFT is its command that
// lists the legal moves as "<move>: <count>" lines ended by "Nodes searched".
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <set>

#include "e2e.h"

namespace {

const char *const POLYGLOT = "/usr/games/polyglot";

const char *enginePath() {
    const char *e = getenv("YORL_E2E_ENGINE");
    return e && *e ? e : YORL64_PATH;
}

const char *perftCommand() {
    const char *p = getenv("YORL_E2E_PERFT");
    return p && *p ? p : "perft 1";
}

bool isMoveText(const std::string &w) {
    if (w.size() != 4 && w.size() != 5) return false;
    if (w[0] < 'a' || w[0] > 'h' || w[1] < '1' || w[1] > '8') return false;
    if (w[2] < 'a' || w[2] > 'h' || w[3] < '1' || w[3] > '8') return false;
    return w.size() == 4 || strchr("qrbn", w[4]) != nullptr;
}

// Lists the legal moves after the moves from the start position.
bool legalMoves(engineProc *oracle, const std::vector<std::string> &moves, std::set<std::string> *legal) {
    std::string cmd = "position startpos";
    if (!moves.empty()) cmd += " moves";
    for (auto &m : moves) cmd += " " + m;
    engineSend(oracle, cmd);
    engineSend(oracle, perftCommand());
    legal->clear();
    std::string l;
    while (engineReadLine(oracle, &l, 10)) {
        if (l.compare(0, 14, "Nodes searched") == 0) return true;
        size_t colon = l.find(':');
        if (colon != std::string::npos && isMoveText(l.substr(0, colon))) legal->insert(l.substr(0, colon));
    }
    return false;
}

std::string tempDir() {
    char t[] = "/tmp/yorl-polyglot-XXXXXX";
    return mkdtemp(t) ? t : "";
}

// The last move to ponder on that the engine gave with its move best, as polyglot's
// log shows it ("" when it gave none).
std::string ponderMoveInLog(const std::string &log, const std::string &best) {
    std::ifstream f(log);
    std::string line, ponder;
    const std::string key = "Engine->Adapter: bestmove " + best;
    for (; std::getline(f, line);) {
        size_t at = line.find(key);
        if (at == std::string::npos) continue;
        std::string rest = line.substr(at + key.size());
        ponder = rest.compare(0, 8, " ponder ") == 0 ? rest.substr(8, rest.find(' ', 8) - 8) : "";
    }
    return ponder;
}

// Counts the lines of polyglot's log that carry text.
int logCount(const std::string &log, const std::string &text) {
    std::ifstream f(log);
    int n = 0;
    for (std::string line; std::getline(f, line);) n += line.find(text) != std::string::npos;
    return n;
}

// Plays a game against the engine behind polyglot: our side (White) plays the first
// move of a fixed list that is legal. With pondering on (xboard's "hard"), every
// other move of ours is the one the engine ponders on and the others are not, so
// that polyglot sends "ponderhit" after some and "stop", the position and "go" after
// the others.
void playThroughPolyglot(bool pondering) {
    struct stat st;
    if (stat(POLYGLOT, &st) != 0)
        GTEST_SKIP() << "polyglot is not installed (apt-get install polyglot): the game under an "
                        "independent client is not played";
    std::string dir = tempDir();
    ASSERT_FALSE(dir.empty());
    std::string ini = dir + "/engine.ini", log = dir + "/polyglot.log";
    {
        std::ofstream f(ini);
        f << "[PolyGlot]\n"
          << "EngineDir = " << dir << "\n"
          << "EngineCommand = " << enginePath() << "\n"
          << "Log = " << (pondering ? "true" : "false") << "\n"
          << "LogFile = " << log << "\n"
          << "Book = false\n"
          << "[Engine]\n"
          << "Hash = 16\n";
    }

    engineProc oracle;
    ASSERT_TRUE(engineStart(&oracle, enginePath()));
    engineSend(&oracle, "uci");
    ASSERT_TRUE(engineWaitFor(&oracle, "uciok", 20));

    engineProc pg;
    ASSERT_TRUE(engineStart(&pg, POLYGLOT, {ini}, dir.c_str()));
    engineSend(&pg, "xboard");
    engineSend(&pg, "protover 2");
    ASSERT_TRUE(engineWaitFor(&pg, "feature done=1", 30)) << pg.err;

    // The engine gets 5 s for the whole game; our side never runs short.
    double engineClock = 5.0;
    const double ourClock = 60.0;
    engineSend(&pg, "new");
    if (pondering) engineSend(&pg, "hard");
    engineSend(&pg, "level 0 0:05 0");
    engineSend(&pg, "post");
    engineSend(&pg, "force");

    // Our side (White) plays the first of these that is legal, else the first legal move.
    const char *const ours[] = {"e2e4", "d2d4", "g1f3", "b1c3", "f1c4", "f1e2", "e1g1", "c2c3", "d2d3",
                                "h2h3", "a2a3", "c1e3", "c1f4", "d1e2", "f1e1", "a1d1", "b2b3", "g2g3"};
    std::vector<std::string> moves;
    std::set<std::string> legal;
    const int engineMoves = 14;
    int played = 0, hits = 0, misses = 0;
    bool first = true;
    std::string guess;   // the engine's move to ponder on after its last move
    while (played < engineMoves) {
        ASSERT_TRUE(legalMoves(&oracle, moves, &legal)) << "the move listing did not end";
        if (legal.empty()) break;
        std::string mine;
        bool hit = pondering && played % 2 == 1 && legal.count(guess);
        if (hit) mine = guess;
        for (const char *m : ours)
            if (mine.empty() && legal.count(m) && m != guess) mine = m;
        for (auto &m : legal)
            if (mine.empty() && m != guess) mine = m;
        if (mine.empty()) mine = *legal.begin();
        if (!guess.empty()) ++(mine == guess ? hits : misses);
        moves.push_back(mine);
        ASSERT_TRUE(legalMoves(&oracle, moves, &legal)) << "the move listing did not end";
        if (legal.empty()) break;

        engineSend(&pg, "time " + std::to_string(int(engineClock * 100)));
        engineSend(&pg, "otim " + std::to_string(int(ourClock * 100)));
        double t0 = e2eNow();
        engineSend(&pg, "usermove " + mine);
        if (first) engineSend(&pg, "go");   // leave force mode: the engine plays Black from now on
        first = false;
        std::string l, reply;
        while (reply.empty() && engineReadLine(&pg, &l, engineClock + 10)) {
            ASSERT_EQ(l.find("Illegal"), std::string::npos) << l;
            ASSERT_NE(l.compare(0, 5, "Error"), 0) << l;
            if (l.compare(0, 5, "move ") == 0) reply = l.substr(5);
        }
        double used = e2eNow() - t0;
        ASSERT_FALSE(reply.empty()) << "no move after " << mine << "\n" << pg.err;
        EXPECT_TRUE(legal.count(reply)) << "illegal move " << reply << " after " << moves.size() << " plies";
        EXPECT_LT(used, engineClock) << "the move " << reply << " took " << used << " s with " << engineClock
                                     << " s left";
        engineClock -= used;
        moves.push_back(reply);
        played++;
        if (pondering) guess = ponderMoveInLog(log, reply);
    }
    std::string game;
    for (auto &m : moves) game += m + " ";
    printf("  game: %s\n  engine clock left: %.2f s\n", game.c_str(), engineClock);
    EXPECT_GE(played, 5) << "the game ended too soon to say much";
    EXPECT_GT(engineClock, 0.0);

    engineSend(&pg, "force");
    engineSend(&pg, "quit");
    EXPECT_EQ(engineWait(&pg, 10), 0) << pg.err;
    engineSend(&oracle, "quit");
    EXPECT_EQ(engineWait(&oracle, 10), 0);
    if (pondering) {
        printf("  ponder hits %d, misses %d\n", hits, misses);
        EXPECT_GE(hits, 3);
        EXPECT_GE(misses, 3);
        // Polyglot pondered as we made it: a ponderhit for every hit, a stop for every miss
        // (and one more for the search it stops at the end).
        EXPECT_EQ(logCount(log, "Adapter->Engine: ponderhit"), hits);
        EXPECT_GE(logCount(log, "Adapter->Engine: stop"), misses);
        // One bestmove for every go, the stopped ones included ("force" stops the last one).
        EXPECT_EQ(logCount(log, "Engine->Adapter: bestmove "), logCount(log, "Adapter->Engine: go "));
        unlink(log.c_str());
    }
    unlink(ini.c_str());
    rmdir(dir.c_str());
}

}  // namespace

TEST(Polyglot, PlaysAShortXboardGameWithinItsClock) { playThroughPolyglot(false); }

TEST(Polyglot, PondersAsXboardsHardModeAsksAndAnswersEveryMiss) { playThroughPolyglot(true); }
