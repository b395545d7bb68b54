// Self-play: two engine processes play complete games at a fast time control; the test keeps
// the clocks and checks every move against the legal moves the engine lists.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "e2e.h"
#include "testutil.h"

namespace {

// Milliseconds, as "go" takes them; playGame keeps its clocks in seconds and converts both ways.
constexpr int START_MS = 4000, INC_MS = 100;
constexpr int MAX_PLIES = 60;
// Forgiven only in the forfeit test: the clock itself is still charged the full measured time.
constexpr double LATENCY = 0.25;   // pipe and scheduling slack the engine cannot see

// Returns the legal moves that "perft 1" lists for the position.
std::vector<std::string> legalMoves(engineProc *e, const std::string &position) {
    std::vector<std::string> moves;
    engineSend(e, position);
    engineSend(e, "perft 1");
    std::string line;
    // Reading on to the total consumes the whole perft reply, so none of it is left in the pipe
    // for the next wait.
    while (engineReadLine(e, &line, 20)) {
        if (line.compare(0, 14, "Nodes searched") == 0) break;
        size_t c = line.find(": ");
        // "e2e4: 1" has its colon at 4 and "e7e8q: 1" at 5; a colon anywhere else is not a move
        // line.
        if (c != std::string::npos && c >= 4 && c <= 5) moves.push_back(line.substr(0, c));
    }
    return moves;
}

enum gameEnd { NOT_OVER, NO_MOVES, REPETITION, MOVE_LIMIT, FAULT };

// Plays one game; white is engine w, black engine b. Returns how it ended.
gameEnd playGame(engineProc *w, engineProc *b, const std::vector<std::string> &opening,
                 std::string *why, int *plies) {
    // Positions link to their predecessors by address, so they stay in one fixed array, which the
    // next game refills from slot 0.
    static position game[MAX_PLIES + 16];
    game[0] = fenPos("");
    std::string moves;
    int n = 0;
    for (const std::string &m : opening) {
        EXPECT_TRUE(algMake(&game[n], &game[n + 1], m.c_str())) << m;
        game[n + 1].prev = &game[n];
        n++;
        moves += " " + m;
    }
    double clock[2] = {START_MS / 1000.0, START_MS / 1000.0};
    for (;;) {
        const std::string position =
            "position startpos" + (moves.empty() ? std::string() : " moves" + moves);
        engineProc *e = (n & 1) ? b : w;
        *plies = n;
        // Asked before the timer starts, so perft costs no clock time. It also sets up the
        // position that "go" searches below.
        std::vector<std::string> legal = legalMoves(e, position);
        if (legal.empty()) return NO_MOVES;
        // Three times the same position with the same side to move.
        int same = 0;
        // The current position counts itself. Knights out and back twice from the start give equal
        // keys at plies 0, 4 and 8, so same is 3 at n = 8.
        for (int k = n; k >= 0; k -= 2) same += game[k].key == game[n].key;
        if (same >= 3) return REPETITION;
        if (n >= MAX_PLIES) return MOVE_LIMIT;

        char go[128];
        snprintf(go, sizeof go, "go wtime %d btime %d winc %d binc %d", int(clock[0] * 1000),
                 int(clock[1] * 1000), INC_MS, INC_MS);
        double t0 = e2eNow();
        engineSend(e, go);
        std::string line;
        // Waiting 10 seconds past the clock lets a late move arrive and be reported as a time
        // forfeit, not as a missing answer.
        if (!engineWaitFor(e, "bestmove ", clock[n & 1] + 10, &line)) {
            *why = "no bestmove after " + moves;
            return FAULT;
        }
        double used = e2eNow() - t0;
        clock[n & 1] -= used;
        if (clock[n & 1] + LATENCY < 0) {
            *why = "time forfeit after " + moves;
            return FAULT;
        }
        // Added after the forfeit test, so the increment cannot rescue a move that came too late.
        clock[n & 1] += INC_MS / 1000.0;
        // In "bestmove e2e4 ponder e7e5" the next space is at 13, giving 4 characters; with no
        // space the count is huge and substr runs to the end of the line.
        std::string m = line.substr(9, line.find(' ', 9) - 9);
        if (std::find(legal.begin(), legal.end(), m) == legal.end()) {
            *why = "illegal " + m + " after" + moves;
            return FAULT;
        }
        if (!algMake(&game[n], &game[n + 1], m.c_str())) {
            *why = "move " + m + " refused in the test's own board";
            return FAULT;
        }
        game[n + 1].prev = &game[n];
        n++;
        moves += " " + m;
    }
}

}   // namespace

TEST(SelfPlay, GamesEndCleanlyAndEveryMoveIsLegal) {
    engineProc a, b;
    for (engineProc *e : {&a, &b}) {
        ASSERT_TRUE(engineStart(e, YORL64_PATH));
        engineSend(e, "uci");
        ASSERT_TRUE(engineWaitFor(e, "uciok", 20));
        engineSend(e, "isready");
        ASSERT_TRUE(engineWaitFor(e, "readyok", 20));
    }
    const std::vector<std::vector<std::string>> openings = {{}, {"d2d4", "d7d5", "c2c4"}};
    for (size_t g = 0; g < openings.size(); g++) {
        // The engines swap colours in the second game. Its opening is three plies long, so black,
        // again engine a, makes the first searched move.
        engineProc *w = g & 1 ? &b : &a, *bl = g & 1 ? &a : &b;
        for (engineProc *e : {w, bl}) engineSend(e, "ucinewgame");
        std::string why;
        int plies = 0;
        gameEnd end = playGame(w, bl, openings[g], &why, &plies);
        // Indexed by gameEnd, so the order must match the enum.
        static const char *names[] = {"", "no legal move", "repetition", "move limit", "fault"};
        printf("game %d: %s after %d plies\n", int(g + 1), names[end], plies);
        EXPECT_NE(end, FAULT) << why;
        if (end == FAULT) break;
    }
    for (engineProc *e : {&a, &b}) {
        engineSend(e, "quit");
        EXPECT_EQ(engineWait(e, 10), 0);
    }
}
