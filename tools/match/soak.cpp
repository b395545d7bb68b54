// Soak games: many fast self-play games in parallel, each side its own engine
// process, with every best move checked against the legal moves that the engine
// itself lists, the clock kept by this program, and crashes and hangs caught.
//
//   soak [-engine PATH] [-games N] [-jobs N] [-openings FILE] [-plies N]
//        [-time MS] [-inc MS] [-movetime MS] [-perft TEXT] [-perft-end TEXT]
//        [-logdir DIR] [-slack MS] [-trace 0|1] [-ponder 0|1] [-random PERCENT]
//        [-chess960 1] [-clock 0|1]
//
// Games go round three kinds: at -time + -inc per move, with "go movetime", and
// at -time + -inc with pondering as a GUI ponders (with -ponder 0 only the first
// two; with -clock 0 only the games at "go movetime", with no clock to lose
// on). A game ends with no legal move left or after -plies plies. Exit status 0
// when no game had a fault.
//
// Pondering: after a bestmove with a move to ponder on, the engine gets the
// position with both moves and "go ponder". When the opponent plays that move it
// gets "ponderhit"; otherwise "stop", the real position and "go" in one write, and
// the stopped search's bestmove is read and put aside. Now and then (-random
// percent of the moves) a side plays a random legal move instead of its own, so
// that misses are common. A pondering game keeps two engines thinking at once and
// counts as two of the -jobs.

#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <condition_variable>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "uciproc.h"

namespace {

struct Settings {
    std::string engine = "build/yorl64";
    std::string openings = "openings/8moves_v3-sample.epd";
    std::string perft = "perft 1";
    std::string perftEnd;        // empty: the listing ends before "readyok"
    std::string logdir = "build/soak-logs";
    int games = 100;
    int jobs = 0;
    int plies = 200;
    int timeMs = 1000;
    int incMs = 10;
    int movetimeMs = 20;
    int slackMs = 5000;          // how long past its clock a move may take before it counts as a hang
    bool trace = false;          // print every move with its time
    bool ponder = true;          // play every third game with pondering
    int randomPercent = 25;      // pondering games: moves replaced by a random legal one
    bool chess960 = false;       // Chess960 games: the engines get UCI_Chess960
    bool clock = true;           // false: every game at "go movetime"
    int threads = 1;             // the engine's "Threads"
};

Settings cfg;

// An engine process behind two pipes.
using Engine = uciProcess;

std::string describeStatus(int status) {
    char t[64];
    if (WIFEXITED(status))
        snprintf(t, sizeof t, "exit status %d", WEXITSTATUS(status));
    else if (WIFSIGNALED(status))
        snprintf(t, sizeof t, "signal %d", WTERMSIG(status));
    else
        snprintf(t, sizeof t, "status %d", status);
    return t;
}

std::string tailOf(const std::string &path, size_t bytes) {
    std::ifstream f(path, std::ios::binary);
    std::string s((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    return s.size() > bytes ? s.substr(s.size() - bytes) : s;
}

bool isMoveText(const std::string &w) {
    if (w.size() != 4 && w.size() != 5) return false;
    if (w[0] < 'a' || w[0] > 'h' || w[1] < '1' || w[1] > '8') return false;
    if (w[2] < 'a' || w[2] > 'h' || w[3] < '1' || w[3] > '8') return false;
    return w.size() == 4 || strchr("qrbn", w[4]) != nullptr;
}

// The tallies of all games, guarded by one lock.
struct Totals {
    std::mutex lock;
    int games = 0, clockGames = 0, movetimeGames = 0, faultyGames = 0;
    long moves = 0;
    int forfeits = 0, illegal = 0, crashes = 0, hangs = 0, extraBestmoves = 0, badQuit = 0;
    int ponderGames = 0, lostGo = 0;
    long hits = 0, misses = 0, randomMoves = 0, wrongPosition = 0, earlyBestmoves = 0;
    double worstMovetimeOver = -1e9;   // seconds past "go movetime"
    double worstLaterOver = -1e9;      // the same, leaving out each engine's first search
    double worstClockShare = 0;        // largest share of the time left spent on one move
    double leastClockLeft = 1e9;       // least time left after a move, before the increment
    std::vector<std::string> faults;
};

Totals totals;

struct Game {
    int index = 0;
    bool movetime = false;
    bool ponder = false;
    std::string fen;
    std::vector<std::string> moves;
    std::string fault;     // first fault seen, empty for a clean game
    int forfeits = 0, illegal = 0, crashes = 0, hangs = 0, extra = 0, badQuit = 0, lostGo = 0;
    long hits = 0, misses = 0, randomMoves = 0, wrongPosition = 0, early = 0;
    double worstOver = -1e9, worstLaterOver = -1e9, worstShare = 0, leastLeft = 1e9;
};

std::string positionLine(const Game &g, const std::vector<std::string> &moves) {
    std::string s = g.fen.empty() ? "position startpos" : "position fen " + g.fen;
    if (!moves.empty()) {
        s += " moves";
        for (auto &m : moves) s += " " + m;
    }
    return s;
}

std::string positionLine(const Game &g) { return positionLine(g, g.moves); }

void noteCrash(Game &g, Engine &e, const char *when) {
    if (!e.dead && !procReap(e, 2.0)) {
        kill(e.pid, SIGKILL);
        procReap(e, 2.0);
    }
    g.crashes++;
    if (g.fault.empty())
        g.fault = std::string("crash ") + when + " (" + describeStatus(e.status) + ")\n" +
                  tailOf(e.errPath, 3000);
}

void noteHang(Game &g, Engine &e, const char *when) {
    g.hangs++;
    if (g.fault.empty()) g.fault = std::string("no answer ") + when;
    kill(e.pid, SIGKILL);
    procReap(e, 2.0);
}

// Sends the handshake; false when the engine did not answer.
bool handshake(Game &g, Engine &e) {
    std::string line;
    procSend(e, "uci");
    double dl = clockNow() + 10;
    int r;
    while ((r = procReadLine(e, line, dl)) == 1 && line != "uciok") {}
    if (r != 1) {
        r == 0 ? noteHang(g, e, "to uci") : noteCrash(g, e, "after uci");
        return false;
    }
    if (cfg.threads > 1) procSend(e, "setoption name Threads value " + std::to_string(cfg.threads));
    if (cfg.chess960) procSend(e, "setoption name UCI_Chess960 value true");
    procSend(e, "ucinewgame");
    procSend(e, "isready");
    while ((r = procReadLine(e, line, dl)) == 1 && line != "readyok") {}
    if (r != 1) {
        r == 0 ? noteHang(g, e, "to isready") : noteCrash(g, e, "after isready");
        return false;
    }
    return true;
}

// Asks the engine for the legal moves of a position (sent as a "position" line),
// which it is left in.
bool legalMoves(Game &g, Engine &e, const std::string &position, std::set<std::string> &legal) {
    legal.clear();
    procSend(e, position);
    procSend(e, cfg.perft);
    procSend(e, "isready");
    bool ready = false, ended = cfg.perftEnd.empty();
    std::string line;
    double dl = clockNow() + 10;
    while (!(ready && ended)) {
        int r = procReadLine(e, line, dl);
        if (r != 1) {
            r == 0 ? noteHang(g, e, "to the move listing") : noteCrash(g, e, "listing moves");
            return false;
        }
        if (line == "readyok") {
            ready = true;
            continue;
        }
        if (!cfg.perftEnd.empty() && line.compare(0, cfg.perftEnd.size(), cfg.perftEnd) == 0) {
            ended = true;
            continue;
        }
        if (line.compare(0, 9, "bestmove ") == 0) {
            g.extra++;
            if (g.fault.empty()) g.fault = "a second bestmove: " + line;
            continue;
        }
        size_t colon = line.find(':');
        if (colon != std::string::npos && isMoveText(line.substr(0, colon)))
            legal.insert(line.substr(0, colon));
    }
    return true;
}

// Starts both engines of a game; false (and the fault noted) when one cannot start.
bool startPair(Game &g, Engine *eng, int worker) {
    char path[512];
    for (int s = 0; s < 2; s++) {
        snprintf(path, sizeof path, "%s/w%d-%c.err", cfg.logdir.c_str(), worker, "wb"[s]);
        if (!procStartArgs(eng[s], {cfg.engine}, path)) {
            g.crashes++;
            g.fault = "cannot start " + cfg.engine;
            for (int t = 0; t < s; t++) procStop(eng[t]);
            return false;
        }
    }
    return true;
}

// Ends both engines of a game with "quit" and checks how they went.
void quitPair(Game &g, Engine *eng) {
    for (int s = 0; s < 2; s++) {
        Engine &e = eng[s];
        if (e.pid < 0 || e.dead) continue;
        procSend(e, "quit");
        if (!procReap(e, 3.0)) {
            noteHang(g, e, "to quit");
        } else if (!WIFEXITED(e.status) || WEXITSTATUS(e.status) != 0) {
            g.badQuit++;
            if (g.fault.empty()) g.fault = "quit ended with " + describeStatus(e.status) + "\n" + tailOf(e.errPath, 3000);
        }
    }
    for (int s = 0; s < 2; s++) procStop(eng[s]);
}

// Takes the time a move used off its side's clock and adds the increment; false
// (the forfeit noted) when the flag fell.
bool chargeClock(Game &g, double &left, double used, const std::string &where) {
    g.worstShare = std::max(g.worstShare, used / left);
    left -= used;
    g.leastLeft = std::min(g.leastLeft, left);
    if (left < 0) {
        g.forfeits++;
        if (g.fault.empty()) {
            char t[96];
            snprintf(t, sizeof t, "time forfeit: %.1f ms past the flag on ", -left * 1000);
            g.fault = t + where;
        }
        return false;
    }
    left += cfg.incMs / 1000.0;
    return true;
}

void playGame(Game &g, int worker) {
    Engine eng[2];
    if (!startPair(g, eng, worker)) return;
    bool ok = handshake(g, eng[0]) && handshake(g, eng[1]);
    double left[2] = {cfg.timeMs / 1000.0, cfg.timeMs / 1000.0};
    // The openings all have White to move; a start from a FEN with Black to
    // move would only shift which process plays first.
    int side = 0;
    std::set<std::string> legal;
    std::string line;
    while (ok && int(g.moves.size()) < cfg.plies) {
        Engine &e = eng[side];
        if (!legalMoves(g, e, positionLine(g), legal)) break;
        if (legal.empty()) break;   // mate or stalemate
        char go[160];
        if (g.movetime)
            snprintf(go, sizeof go, "go movetime %d", cfg.movetimeMs);
        else
            snprintf(go, sizeof go, "go wtime %d btime %d winc %d binc %d", int(left[0] * 1000),
                     int(left[1] * 1000), cfg.incMs, cfg.incMs);
        // The position was sent just before the listing.
        double t0 = clockNow();
        procSend(e, go);
        double limit = g.movetime ? cfg.movetimeMs / 1000.0 : left[side];
        double dl = t0 + limit + cfg.slackMs / 1000.0;
        std::string best;
        int r;
        while ((r = procReadLine(e, line, dl)) == 1) {
            if (line.compare(0, 9, "bestmove ") == 0) {
                best = line.substr(9);
                break;
            }
        }
        double used = clockNow() - t0;
        if (r != 1) {
            r == 0 ? noteHang(g, e, ("to \"" + std::string(go) + "\" after " + positionLine(g)).c_str())
                   : noteCrash(g, e, ("searching after " + positionLine(g)).c_str());
            break;
        }
        best = best.substr(0, best.find(' '));
        if (!legal.count(best)) {
            g.illegal++;
            if (g.fault.empty()) g.fault = "illegal move " + best + " after " + positionLine(g);
            break;
        }
        if (cfg.trace)
            fprintf(stderr, "game %d ply %zu: %s in %.1f ms with %.1f ms left\n", g.index, g.moves.size(),
                    best.c_str(), used * 1000, (g.movetime ? cfg.movetimeMs / 1000.0 : left[side]) * 1000);
        if (g.movetime) {
            g.worstOver = std::max(g.worstOver, used - cfg.movetimeMs / 1000.0);
            // An engine's first search also clears its hash table.
            if (g.moves.size() >= 2) g.worstLaterOver = std::max(g.worstLaterOver, used - cfg.movetimeMs / 1000.0);
        } else {
            if (!chargeClock(g, left[side], used, positionLine(g))) break;
        }
        g.moves.push_back(best);
        side ^= 1;
    }
    quitPair(g, eng);
}

// Reads up to a bestmove line and splits it into the move and the move to ponder on
// ("" for none); 1 on success, 0 on time-out, -1 at end of file.
int readBestmove(Engine &e, double deadline, std::string &best, std::string &ponder) {
    std::string line;
    int r;
    while ((r = procReadLine(e, line, deadline)) == 1) {
        if (line.compare(0, 9, "bestmove ") != 0) continue;
        std::istringstream in(line.substr(9));
        std::string w;
        best.clear();
        ponder.clear();
        in >> best;
        if (in >> w && w == "ponder") in >> ponder;
        return 1;
    }
    return r;
}

// Checks a bestmove against the legal moves of the position it answers. A move
// that is legal only in the other position the engine was given (when there is
// one) answers the wrong position.
bool checkAnswer(Game &g, const std::string &best, const std::set<std::string> &legal,
                 const std::set<std::string> *other, const std::string &where) {
    if (legal.count(best)) return true;
    if (other && other->count(best)) {
        g.wrongPosition++;
        if (g.fault.empty()) g.fault = "bestmove " + best + " answers another position than " + where;
    } else {
        g.illegal++;
        if (g.fault.empty()) g.fault = "illegal move " + best + " after " + where;
    }
    return false;
}

// One engine of a pondering game: what it ponders on, if it does.
struct Ponderer {
    bool pondering = false;
    std::vector<std::string> moves;   // the game's moves and the guessed reply
    std::set<std::string> legal;      // the legal moves after them
};

// A game with pondering on, played as a GUI plays it: "go ponder" on the guessed
// reply, "ponderhit" when the guess comes true, and otherwise "stop", the real
// position and "go" in one write, with the stopped search's bestmove put aside.
void playPonderGame(Game &g, int worker) {
    Engine eng[2];
    if (!startPair(g, eng, worker)) return;
    std::mt19937 rng(uint32_t(g.index) * 2654435761u + 7);
    Ponderer pd[2];
    double left[2] = {cfg.timeMs / 1000.0, cfg.timeMs / 1000.0};
    int side = 0;
    std::set<std::string> legal;   // of the game's position
    bool ok = handshake(g, eng[0]) && handshake(g, eng[1]) && legalMoves(g, eng[0], positionLine(g), legal);
    while (ok && !legal.empty() && int(g.moves.size()) < cfg.plies) {
        Engine &e = eng[side];
        Ponderer &me = pd[side];
        const std::string where = positionLine(g);
        char go[160];
        snprintf(go, sizeof go, "go wtime %d btime %d winc %d binc %d", int(left[0] * 1000), int(left[1] * 1000),
                 cfg.incMs, cfg.incMs);
        std::string best, ponder, line;
        const bool pondered = me.pondering;
        std::set<std::string> guessed;   // the legal moves of the position pondered on
        double t0;
        if (pondered) {
            me.pondering = false;
            guessed.swap(me.legal);
            // A pondering search answers only when told to.
            if (!procReadWaiting(e)) {
                noteCrash(g, e, ("pondering before " + where).c_str());
                break;
            }
            while (procReadLine(e, line, 0) == 1)
                if (line.compare(0, 9, "bestmove ") == 0) {
                    g.early++;
                    if (g.fault.empty()) g.fault = "a bestmove while pondering: " + line;
                }
            t0 = clockNow();
            if (me.moves == g.moves) {
                g.hits++;
                procSend(e, "ponderhit");
            } else {
                g.misses++;
                procSendText(e, "stop\n" + where + "\n" + go + "\n");
                int r = readBestmove(e, t0 + cfg.slackMs / 1000.0, best, ponder);
                if (r != 1) {
                    r == 0 ? noteHang(g, e, ("to stop after a ponder miss before " + where).c_str())
                           : noteCrash(g, e, ("stopping a ponder miss before " + where).c_str());
                    break;
                }
                if (!checkAnswer(g, best, guessed, &legal, positionLine(g, me.moves))) break;
            }
        } else {
            t0 = clockNow();
            procSendText(e, where + "\n" + go + "\n");
        }
        int r = readBestmove(e, t0 + left[side] + cfg.slackMs / 1000.0, best, ponder);
        double used = clockNow() - t0;
        if (r != 1) {
            if (r == 0) {
                g.lostGo++;
                noteHang(g, e, ("to \"" + std::string(go) + "\" after " + where).c_str());
            } else {
                noteCrash(g, e, ("searching after " + where).c_str());
            }
            break;
        }
        if (!checkAnswer(g, best, legal, pondered && me.moves != g.moves ? &guessed : nullptr, where)) break;
        const char *kind = !pondered ? "" : me.moves == g.moves ? " after a ponder hit" : " after a ponder miss";
        if (cfg.trace)
            fprintf(stderr, "game %d ply %zu: %s in %.1f ms with %.1f ms left%s\n", g.index, g.moves.size(),
                    best.c_str(), used * 1000, left[side] * 1000, kind);
        if (!chargeClock(g, left[side], used, where + kind)) break;

        // Now and then the side plays a random move: the opponent's guess then misses.
        std::string played = best;
        if (legal.size() > 1 && int(rng() % 100) < cfg.randomPercent) {
            std::vector<std::string> others;
            for (auto &m : legal)
                if (m != best) others.push_back(m);
            played = others[rng() % others.size()];
            g.randomMoves++;
        }
        g.moves.push_back(played);
        // The mover lists the new position: its opponent may be pondering.
        if (!legalMoves(g, e, positionLine(g), legal)) break;
        if (!ponder.empty() && played == best) {
            if (!legal.count(ponder)) {
                g.illegal++;
                if (g.fault.empty()) g.fault = "illegal move to ponder on " + ponder + " after " + positionLine(g);
                break;
            }
            me.moves = g.moves;
            me.moves.push_back(ponder);
            if (!legalMoves(g, e, positionLine(g, me.moves), me.legal)) break;
            // A guess that ends the game leaves nothing to ponder on.
            if (!me.legal.empty()) {
                snprintf(go, sizeof go, "go ponder wtime %d btime %d winc %d binc %d", int(left[0] * 1000),
                         int(left[1] * 1000), cfg.incMs, cfg.incMs);
                procSend(e, go);
                me.pondering = true;
            }
        }
        side ^= 1;
    }
    // At the end of the game a pondering engine is stopped, and its answer checked too.
    for (int s = 0; s < 2; s++) {
        Engine &e = eng[s];
        if (!pd[s].pondering || e.pid < 0 || e.dead || !g.fault.empty()) continue;
        std::string best, ponder;
        procSend(e, "stop");
        int r = readBestmove(e, clockNow() + cfg.slackMs / 1000.0, best, ponder);
        if (r != 1) {
            r == 0 ? noteHang(g, e, "to stop at the end of the game") : noteCrash(g, e, "stopping at the end of the game");
            continue;
        }
        checkAnswer(g, best, pd[s].legal, nullptr, positionLine(g, pd[s].moves));
    }
    quitPair(g, eng);
}

// False when the file cannot be opened.
bool readOpenings(const std::string &path, std::vector<std::string> *fens) {
    std::ifstream f(path);
    if (!f) return false;
    std::string line;
    while (std::getline(f, line)) {
        // An EPD line: four FEN fields, then operations.
        char a[100], b[8], c[8], d[8];
        if (sscanf(line.c_str(), "%99s %7s %7s %7s", a, b, c, d) == 4)
            fens->push_back(std::string(a) + " " + b + " " + c + " " + d + " 0 1");
    }
    return true;
}

void usage() {
    fprintf(stderr,
            "usage: soak [-engine PATH] [-games N] [-jobs N] [-openings FILE] [-plies N]\n"
            "            [-time MS] [-inc MS] [-movetime MS] [-perft TEXT] [-perft-end TEXT]\n"
            "            [-logdir DIR] [-slack MS] [-trace 0|1] [-ponder 0|1] [-random PERCENT]\n"
            "            [-chess960 1] [-clock 0|1] [-threads N]\n");
    exit(2);
}

// Engines thinking at once, held to -jobs: a pondering game takes two. Games take
// their turn in the order they asked, or one that needs two would wait for ever
// while the others take every slot that comes free.
std::mutex slotLock;
std::condition_variable slotFreed;
int slotsFree;
long nextTicket, nowServing;

struct Slots {
    int n;
    explicit Slots(int want) : n(std::min(want, cfg.jobs)) {
        std::unique_lock<std::mutex> hold(slotLock);
        long ticket = nextTicket++;
        slotFreed.wait(hold, [&] { return ticket == nowServing && slotsFree >= n; });
        slotsFree -= n;
        nowServing++;
        slotFreed.notify_all();
    }
    ~Slots() {
        std::lock_guard<std::mutex> hold(slotLock);
        slotsFree += n;
        slotFreed.notify_all();
    }
};

}  // namespace

int main(int argc, char **argv) {
    for (int i = 1; i < argc; i++) {
        std::string a = argv[i];
        if (i + 1 >= argc) usage();
        std::string v = argv[++i];
        if (a == "-engine") cfg.engine = v;
        else if (a == "-games") cfg.games = atoi(v.c_str());
        else if (a == "-jobs") cfg.jobs = atoi(v.c_str());
        else if (a == "-openings") cfg.openings = v;
        else if (a == "-plies") cfg.plies = atoi(v.c_str());
        else if (a == "-time") cfg.timeMs = atoi(v.c_str());
        else if (a == "-inc") cfg.incMs = atoi(v.c_str());
        else if (a == "-movetime") cfg.movetimeMs = atoi(v.c_str());
        else if (a == "-perft") cfg.perft = v;
        else if (a == "-perft-end") cfg.perftEnd = v;
        else if (a == "-logdir") cfg.logdir = v;
        else if (a == "-slack") cfg.slackMs = atoi(v.c_str());
        else if (a == "-trace") cfg.trace = v == "1";
        else if (a == "-ponder") cfg.ponder = v == "1";
        else if (a == "-random") cfg.randomPercent = atoi(v.c_str());
        else if (a == "-threads") cfg.threads = atoi(v.c_str());
        else if (a == "-chess960") cfg.chess960 = v == "1";
        else if (a == "-clock") cfg.clock = v == "1";
        else usage();
    }
    signal(SIGPIPE, SIG_IGN);
    if (cfg.jobs <= 0) cfg.jobs = std::max(1u, std::thread::hardware_concurrency() - 1);
    slotsFree = cfg.jobs;
    const int kinds = !cfg.clock ? 1 : cfg.ponder ? 3 : 2;
    if (!makeLogFolder(cfg.logdir, "soak")) return 2;
    std::vector<std::string> openings;
    if (!readOpenings(cfg.openings, &openings)) {
        fprintf(stderr, "soak: %s cannot be read\n", cfg.openings.c_str());
        return 2;
    }
    if (openings.empty()) {
        fprintf(stderr, "soak: %s holds no opening\n", cfg.openings.c_str());
        return 2;
    }

    const char *variant = cfg.chess960 ? "Chess960 " : "";
    const std::string threads = cfg.threads > 1 ? ", " + std::to_string(cfg.threads) + " threads each" : "";
    if (cfg.clock)
        printf("soak: %d %sgames of %s, %d at a time, %d+%d ms%s and movetime %d ms, at most %d plies%s\n",
               cfg.games, variant, cfg.engine.c_str(), cfg.jobs, cfg.timeMs, cfg.incMs,
               cfg.ponder ? " with and without pondering" : "", cfg.movetimeMs, cfg.plies, threads.c_str());
    else
        printf("soak: %d %sgames of %s, %d at a time, all at movetime %d ms, at most %d plies%s\n", cfg.games,
               variant, cfg.engine.c_str(), cfg.jobs, cfg.movetimeMs, cfg.plies, threads.c_str());
    fflush(stdout);
    std::atomic<int> next{0};
    double start = clockNow();
    std::vector<std::thread> workers;
    for (int w = 0; w < cfg.jobs; w++) {
        workers.emplace_back([&, w] {
            for (int i; (i = next++) < cfg.games;) {
                Game g;
                g.index = i;
                g.movetime = !cfg.clock || i % kinds == 1;
                g.ponder = cfg.clock && i % kinds == 2;
                // Every kind of game gets every opening.
                g.fen = openings[size_t(i / kinds) % openings.size()];
                {
                    Slots hold(g.ponder ? 2 : 1);
                    g.ponder ? playPonderGame(g, w) : playGame(g, w);
                }
                std::lock_guard<std::mutex> hold(totals.lock);
                totals.games++;
                (g.movetime ? totals.movetimeGames : totals.clockGames)++;
                totals.ponderGames += g.ponder;
                totals.lostGo += g.lostGo;
                totals.hits += g.hits;
                totals.misses += g.misses;
                totals.randomMoves += g.randomMoves;
                totals.wrongPosition += g.wrongPosition;
                totals.earlyBestmoves += g.early;
                totals.moves += long(g.moves.size());
                totals.forfeits += g.forfeits;
                totals.illegal += g.illegal;
                totals.crashes += g.crashes;
                totals.hangs += g.hangs;
                totals.extraBestmoves += g.extra;
                totals.badQuit += g.badQuit;
                totals.worstMovetimeOver = std::max(totals.worstMovetimeOver, g.worstOver);
                totals.worstLaterOver = std::max(totals.worstLaterOver, g.worstLaterOver);
                totals.worstClockShare = std::max(totals.worstClockShare, g.worstShare);
                totals.leastClockLeft = std::min(totals.leastClockLeft, g.leastLeft);
                if (!g.fault.empty()) {
                    totals.faultyGames++;
                    char head[64];
                    snprintf(head, sizeof head, "game %d: ", g.index);
                    totals.faults.push_back(head + g.fault);
                    fprintf(stderr, "%s%s\n", head, g.fault.c_str());
                }
                if (totals.games % 100 == 0) {
                    printf("  %d games, %ld moves, %.0f s\n", totals.games, totals.moves, clockNow() - start);
                    fflush(stdout);
                }
            }
        });
    }
    for (auto &t : workers) t.join();

    Totals &t = totals;
    printf("games played:        %d (%d with a clock, %d of them pondering, %d with movetime)\n", t.games,
           t.clockGames, t.ponderGames, t.movetimeGames);
    printf("moves played:        %ld in %.0f s\n", t.moves, clockNow() - start);
    printf("time forfeits:       %d\n", t.forfeits);
    printf("illegal moves:       %d\n", t.illegal);
    printf("crashes:             %d\n", t.crashes);
    printf("hangs:               %d\n", t.hangs);
    printf("second bestmoves:    %d\n", t.extraBestmoves);
    printf("bad exits on quit:   %d\n", t.badQuit);
    printf("lost go:             %d (no bestmove came)\n", t.lostGo);
    if (t.ponderGames) {
        printf("ponder hits:         %ld\n", t.hits);
        printf("ponder misses:       %ld (%ld moves were played at random)\n", t.misses, t.randomMoves);
        printf("wrong-position answers: %ld\n", t.wrongPosition);
        printf("bestmoves while pondering: %ld\n", t.earlyBestmoves);
    }
    if (t.movetimeGames)
        printf("worst overrun of movetime %d ms: %.1f ms (%.1f ms after each engine's first search)\n",
               cfg.movetimeMs, t.worstMovetimeOver * 1000, t.worstLaterOver * 1000);
    if (t.clockGames)
        printf("clock: most of the time left spent on one move: %.1f%%, least time left after a move: %.1f ms\n",
               t.worstClockShare * 100, t.leastClockLeft * 1000);
    bool clean = t.forfeits + t.illegal + t.crashes + t.hangs + t.extraBestmoves + t.badQuit + t.lostGo +
                     t.wrongPosition + t.earlyBestmoves == 0;
    printf("%s\n", clean ? "soak: clean" : "soak: FAULTS (see above)");
    return clean ? 0 : 1;
}
