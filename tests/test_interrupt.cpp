// Interruptions at random moments: a search is started and, after a random
// delay of 0 to 200 ms, gets "stop", "isready", "ponderhit", "quit", the end of
// its input, or a GUI's ponder miss: "stop", the next position and "go" in one
// write. Every round checks what the engine must do then: a bestmove soon after
// stop, readyok while it thinks, exit status 0 after quit or end of input, every
// bestmove legal in the position of its own search, never a hang and never a
// second bestmove.
//
// YORL_INTERRUPT_ROUNDS (default 500) and YORL_INTERRUPT_JOBS (default 8) size
// the run; YORL_E2E_ENGINE runs another engine binary. The Windows engines get
// a shorter run under wine, by both of its input routes.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <thread>

#include "e2e.h"
#include "testutil.h"
#include "wine.h"

namespace {

std::vector<std::string> engineCommand() {
    const char *e = getenv("YORL_E2E_ENGINE");
    return {e && *e ? e : YORL64_PATH};
}

int envInt(const char *name, int fallback) {
    const char *v = getenv(name);
    return v && *v ? atoi(v) : fallback;
}

// Generous: a loaded two-core machine must never make these fail. They bound a hang,
// so a longer wait costs time only when the engine is at fault.
constexpr double ANSWER_SECONDS = 15.0;

const char *const positions[] = {
    "position startpos",
    "position startpos moves e2e4 e7e5 g1f3 b8c6 f1b5 a7a6",
    "position fen r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N2N2/PP2BPPP/R2QKB1R w KQ - 0 1",
    "position fen 8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    // Mate in one: the search finds the mate at once and must still wait.
    "position fen 6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1",
    // White is mated: no move at all to search.
    "position fen rnb1kbnr/pppp1ppp/8/4p3/6Pq/5P2/PPPPP2P/RNBQKBNR w KQkq - 1 3",
};

// Black to move in each, so that no answer meant for the positions above passes here.
const char *const nextPositions[] = {
    "position startpos moves e2e4",
    "position startpos moves e2e4 e7e5 g1f3 b8c6 f1b5 a7a6 b5a4",
    "position fen r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N2N2/PP2BPPP/R2QKB1R b KQ - 0 1",
    "position fen 8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 b - - 0 1",
};

enum Kind { STOP, ISREADY, PONDERHIT, QUIT, END_OF_INPUT, LATE_STOP, BURST, KINDS };
const char *const kindNames[] = {"stop", "isready", "ponderhit", "quit", "end of input", "stop after a timed search",
                                 "stop, position and go at once"};

// The engine's own move generator lists the legal moves; it counts nodes in a global.
std::mutex generatorLock;

// Returns "" when a bestmove line is legal in the position of its search (the null
// move "0000" where there is no legal move), else what is wrong.
std::string answerFault(const std::string &positionCommand, const std::string &bestmoveLine) {
    std::lock_guard<std::mutex> hold(generatorLock);
    position p;
    if (!positionOfCommand(positionCommand, &p)) return "the test's position does not set up";
    std::set<std::string> legal = legalMoveTexts(&p);
    // The Windows engines end their lines with a carriage return as well.
    std::string best = bestmoveLine.substr(9, bestmoveLine.find_first_of(" \r", 9) - 9);
    if (legal.empty() ? best == "0000" : legal.count(best) != 0) return "";
    return "\"" + bestmoveLine + "\" does not answer " + positionCommand;
}

struct Worker {
    std::unique_ptr<engineProc> e;
    std::vector<std::string> faults;
};

// Starts the program of command (its path, then its arguments).
bool startEngine(Worker &w, const std::vector<std::string> &command, double answerSeconds, std::string *why) {
    w.e.reset(new engineProc);
    if (!engineStart(w.e.get(), command[0], std::vector<std::string>(command.begin() + 1, command.end()))) {
        *why = "cannot start the engine";
        return false;
    }
    engineSend(w.e.get(), "uci");
    engineSend(w.e.get(), "isready");
    if (!engineWaitFor(w.e.get(), "readyok", 2 * answerSeconds)) {
        *why = "no readyok after start-up";
        return false;
    }
    return true;
}

// Collects the lines that arrive within seconds; counts the bestmoves among them.
int bestmovesWithin(engineProc *e, double seconds) {
    int n = 0;
    std::string l;
    double end = e2eNow() + seconds;
    while (engineReadLine(e, &l, std::max(0.0, end - e2eNow())))
        if (l.compare(0, 9, "bestmove ") == 0) n++;
    return n;
}

// Waits for a line with prefix, counting the bestmoves passed on the way.
bool waitCounting(engineProc *e, const char *prefix, double seconds, int *bestmoves) {
    std::string l;
    double end = e2eNow() + seconds;
    while (engineReadLine(e, &l, std::max(0.0, end - e2eNow()))) {
        bool best = l.compare(0, 9, "bestmove ") == 0;
        if (best) ++*bestmoves;
        if (l.compare(0, strlen(prefix), prefix) == 0) return true;
    }
    return false;
}

// The lines that arrived so far, from index from on, that are bestmoves.
std::vector<std::string> bestmovesSince(engineProc *e, size_t from) {
    std::vector<std::string> b;
    for (size_t i = from; i < e->lines.size(); i++)
        if (e->lines[i].compare(0, 9, "bestmove ") == 0) b.push_back(e->lines[i]);
    return b;
}

// Plays one round on the worker's engine, giving each awaited line answer seconds;
// returns "" or what went wrong.
std::string playRound(Worker &w, int round, double answer, bool *restart) {
    std::mt19937 rng(uint32_t(round) * 2654435761u + 17);
    Kind kind = Kind(rng() % KINDS);
    int delayMs = int(rng() % 201);
    const char *pos = positions[rng() % (sizeof positions / sizeof positions[0])];
    const char *next = nextPositions[rng() % (sizeof nextPositions / sizeof nextPositions[0])];
    // A ponder miss may come to any search: an open one or one on the clock.
    const char *burstGo[] = {"go infinite", "go ponder wtime 1000 btime 1000", "go movetime 60"};
    const char *firstGo = burstGo[rng() % 3];
    engineProc *e = w.e.get();
    *restart = false;
    size_t from = e->lines.size();

    engineSend(e, pos);
    switch (kind) {
    case PONDERHIT: engineSend(e, "go ponder wtime 1000 btime 1000"); break;
    case LATE_STOP: engineSend(e, "go movetime 60"); break;
    case BURST: engineSend(e, firstGo); break;
    default: engineSend(e, "go infinite"); break;
    }
    int early = bestmovesWithin(e, delayMs / 1000.0);
    // Infinite and pondering searches report only when told to.
    bool timed = kind == LATE_STOP || (kind == BURST && firstGo == burstGo[2]);
    if (early && !timed) return "a bestmove before it was asked for";
    int best = early;

    switch (kind) {
    case STOP:
    case LATE_STOP:
        engineSend(e, "stop");
        if (!best && !waitCounting(e, "bestmove ", answer, &best)) return "no bestmove after stop";
        break;
    case ISREADY:
        engineSend(e, "isready");
        if (!waitCounting(e, "readyok", answer, &best)) return "no readyok while searching";
        if (best) return "a bestmove before stop";
        engineSend(e, "stop");
        if (!waitCounting(e, "bestmove ", answer, &best)) return "no bestmove after stop";
        break;
    case PONDERHIT:
        engineSend(e, "ponderhit");
        if (!waitCounting(e, "bestmove ", answer, &best)) return "no bestmove after ponderhit";
        break;
    case BURST: {
        engineWrite(e, std::string("stop\n") + next + "\ngo movetime 30\n");
        while (best < 2)
            if (!waitCounting(e, "bestmove ", answer, &best))
                return std::to_string(best) + " bestmoves after stop, position and go";
        std::vector<std::string> answers = bestmovesSince(e, from);
        std::string fault = answerFault(pos, answers[0]);
        if (fault.empty()) fault = answerFault(next, answers[1]);
        if (!fault.empty()) return fault;
        engineSend(e, "isready");
        if (!waitCounting(e, "readyok", answer, &best)) return "no readyok after the searches";
        return best == 2 ? "" : std::to_string(best) + " bestmoves for two searches";
    }
    case QUIT:
    case END_OF_INPUT: {
        *restart = true;
        if (kind == QUIT) engineSend(e, "quit");
        else engineCloseInput(e);
        int status = engineWait(e, answer);
        if (status == -1) return "still running";
        if (status != 0) return "exit status " + std::to_string(status) + "\n" + e->err;
        return "";
    }
    default: break;
    }
    // Anything the search still had to say comes before this readyok.
    engineSend(e, "isready");
    if (!waitCounting(e, "readyok", answer, &best)) return "no readyok after the search";
    if (best != 1) return std::to_string(best) + " bestmoves";
    return answerFault(pos, bestmovesSince(e, from)[0]);
}

// Plays the rounds, jobs engines at a time, and fails the test on every fault.
void playRounds(const std::vector<std::string> &command, int rounds, int jobs, double answer) {
    std::atomic<int> next{0};
    std::mutex lock;
    std::vector<std::string> faults;
    int counts[KINDS] = {};
    auto work = [&] {
        Worker w;
        std::string why;
        bool alive = false;
        for (int r; (r = next++) < rounds;) {
            if (!alive && !(alive = startEngine(w, command, answer, &why))) {
                std::lock_guard<std::mutex> hold(lock);
                faults.push_back("round " + std::to_string(r) + ": " + why);
                continue;
            }
            std::mt19937 peek(uint32_t(r) * 2654435761u + 17);
            Kind kind = Kind(peek() % KINDS);
            bool restart = false;
            std::string fault = playRound(w, r, answer, &restart);
            std::lock_guard<std::mutex> hold(lock);
            counts[kind]++;
            if (!fault.empty()) {
                faults.push_back("round " + std::to_string(r) + " (" + kindNames[kind] + "): " + fault);
                restart = true;
            }
            if (restart) {
                alive = false;
                w.e.reset();
            }
        }
    };
    std::vector<std::thread> threads;
    for (int j = 0; j < jobs; j++) threads.emplace_back(work);
    for (auto &t : threads) t.join();
    for (int k = 0; k < KINDS; k++) printf("  %-30s %d rounds\n", kindNames[k], counts[k]);
    for (size_t i = 0; i < faults.size() && i < 20; i++) ADD_FAILURE() << faults[i];
    EXPECT_EQ(faults.size(), 0u) << "of " << rounds << " rounds";
}

}  // namespace

TEST(Interruptions, RandomMomentsNeverHangTheEngine) {
    // Rounds mostly wait out their delays, so eight at a time pay even on two cores.
    playRounds(engineCommand(), envInt("YORL_INTERRUPT_ROUNDS", 500), envInt("YORL_INTERRUPT_JOBS", 8), ANSWER_SECONDS);
}

// The reader thread and the byte-count query meet input at every moment too.
TEST(Interruptions, RandomMomentsNeverHangTheWindowsEngines) {
    SKIP_WITHOUT_WINE();
    for (const winEngine &w : winEngines())
        for (const winRoute &r : routes) {
            SCOPED_TRACE(w.exe + " over " + r.name);
            playRounds(winCommand(w.exe, r), envInt("YORL_WINE_INTERRUPT_ROUNDS", 40), 4, WINE_ANSWER_SECONDS);
        }
}
