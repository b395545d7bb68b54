// A match between two UCI engines, or two configurations of one: many games at
// once from balanced openings, each opening played twice with the colours
// swapped, the clocks and the rules kept here, a PGN of every game, and at the
// end the Elo difference with its error and, when asked, a sequential
// probability ratio test that stops the match once it decides.
//
//   yorlmatch [-e1 CMD] [-n1 NAME] [-o1 NAME=VALUE]... [-e2 CMD] [-n2 NAME] [-o2 NAME=VALUE]...
//             [-games N] [-jobs N] [-openings FILE] [-tc SECONDS+INC] [-depth D]
//             [-pgn FILE] [-sprt ELO0,ELO1] [-adjudicate 0|1] [-plies N] [-slack MS]
//             [-logdir DIR] [-resume 1] [-chess960 1] [-seed N]
//
// With -chess960 1 the games are Chess960: both engines get UCI_Chess960, the
// openings file holds Chess960 positions, and without -openings each pair of games
// plays a start picked at random by its number (from -seed, so that a resumed match
// picks the same ones).
//
// With -resume 1 the games already in the PGN count as played, and the match
// goes on with the rest, appending to it; an interrupted match loses only the
// games it was playing.
//
// Exit status 0 when no game had a fault (forfeit, illegal move, crash, hang).

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "notation.h"
#include "setup.h"
#include "matchstats.h"
#include "rules.h"
#include "uciproc.h"

namespace {

struct engineConfig {
    std::string command = "build/yorl64";
    std::string name;
    std::vector<std::pair<std::string, std::string>> options;
};

struct settings {
    engineConfig engine[2];
    std::string openings = "openings/8moves_v3-measure.epd";
    std::string pgn = "build/yorlmatch.pgn";
    std::string logdir = "build/yorlmatch-logs";
    int games = 100;
    int jobs = 2;
    double base = 10.0, inc = 0.1;   // seconds
    int depth = 0;                   // 0: play on the clock
    bool sprt = false;
    double elo0 = 0, elo1 = 10;
    bool adjudicate = false;
    int plies = 1000;                // a draw after this many plies
    int slackMs = 5000;              // past the clock before a silent engine counts as hung
    bool resume = false;
    bool chess960 = false;
    bool openingsGiven = false;
    unsigned seed = 1;
};

settings cfg;

// Faults of one engine.
struct faultCount {
    int forfeits = 0, illegal = 0, crashes = 0, hangs = 0;
    int total() const { return forfeits + illegal + crashes + hangs; }
};

struct tally {
    std::mutex lock;
    matchCount count;                // from engine 1's side
    int whiteWins = 0, blackWins = 0, drawsTotal = 0;
    faultCount faults[2];
    double least[2] = {HUGE_VAL, HUGE_VAL};   // least clock left after a move, by engine
    int clocked = 0;                 // games of this run that timed the moves (not resumed)
    std::vector<std::string> ends;   // how each game ended, for the summary
    int played = 0;
    bool stop = false;               // the test decided
    std::string verdict;
};

tally totals;
std::mutex pgnLock;

// One engine process of a worker, started again after a crash.
struct player {
    uciProcess proc;
    bool up = false;
};

// How a game ended.
struct outcome {
    double white = 0.5;   // White's score
    std::string result = "1/2-1/2";
    std::string reason;
    int faulty = -1;      // engine that caused a fault, or -1
    int fault = 0;        // 1 forfeit, 2 illegal, 3 crash, 4 hang
    double least[2] = {HUGE_VAL, HUGE_VAL};   // each engine's least clock left after a move, seconds
};

// Counts one finished game; the caller holds totals.lock.
void countGame(int index, const outcome &o) {
    const bool e1White = index % 2 == 0;
    double e1 = e1White ? o.white : 1 - o.white;
    (e1 == 1 ? totals.count.wins : e1 == 0 ? totals.count.losses : totals.count.draws)++;
    (o.white == 1 ? totals.whiteWins : o.white == 0 ? totals.blackWins : totals.drawsTotal)++;
    totals.ends.push_back(o.reason);
    totals.played++;
    for (int e = 0; e < 2; e++) totals.least[e] = std::min(totals.least[e], o.least[e]);
    if (o.least[0] < HUGE_VAL) totals.clocked++;
    if (o.faulty >= 0) {
        faultCount &f = totals.faults[o.faulty];
        (o.fault == 1 ? f.forfeits : o.fault == 2 ? f.illegal : o.fault == 3 ? f.crashes : f.hangs)++;
    }
}

void checkSprt() {
    if (!cfg.sprt || totals.stop) return;
    double llr = sprtLlr(totals.count, cfg.elo0, cfg.elo1);
    if (llr > sprtLower(0.05, 0.05) && llr < sprtUpper(0.05, 0.05)) return;
    // Games in flight still finish and count, so the summary's ratio may differ from this one.
    char at[96];
    snprintf(at, sizeof at, " after %d games (LLR %.2f)", totals.count.games(), llr);
    totals.verdict = std::string(llr > 0 ? "H1 accepted" : "H0 accepted") + at;
    totals.stop = true;
}

// The PGN's TimeControl tag of this match.
std::string timeControlText() {
    if (cfg.depth) return "depth " + std::to_string(cfg.depth);
    char tc[64];
    snprintf(tc, sizeof tc, "%g+%g", cfg.base, cfg.inc);
    return tc;
}

std::string tagOf(const std::string &game, const std::string &tag) {
    const std::string lead = "[" + tag + " \"";
    size_t at = game.find(lead);
    if (at == std::string::npos) return "";
    at += lead.size();
    size_t end = game.find("\"]\n", at);
    return end == std::string::npos ? "" : game.substr(at, end - at);
}

// The fault a game's ending names, as outcome::fault, or 0.
int faultOf(const std::string &reason, const std::string &name) {
    if (reason.compare(0, name.size() + 1, name + " ") != 0) return 0;
    const std::string rest = reason.substr(name.size() + 1);
    if (rest == "lost on time") return 1;
    if (rest.rfind("played an illegal move", 0) == 0) return 2;
    if (rest == "crashed" || rest == "did not start") return 3;
    if (rest == "did not answer") return 4;
    return 0;
}

// Counts the whole games of an earlier run of this match from the PGN, marks
// them done, and cuts off a game the run was writing when it stopped. Returns
// false, saying why, when the file holds games of another match.
bool resumeFrom(const std::vector<std::string> &openings, std::vector<char> &done) {
    std::ifstream in(cfg.pgn, std::ios::binary);
    if (!in) return true;   // nothing played yet
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t kept = 0;        // bytes of whole games
    for (size_t at = 0, next; at < text.size(); at = next) {
        next = text.find("\n[Event ", at);
        next = next == std::string::npos ? text.size() : next + 1;
        const std::string game = text.substr(at, next - at);
        outcome o;
        o.result = tagOf(game, "Result");
        o.reason = tagOf(game, "Termination");
        const int round = atoi(tagOf(game, "Round").c_str());
        // A whole game ends with its result and a blank line.
        const std::string tail = " " + o.result + "\n\n";
        if (o.result.empty() || game.size() < tail.size() || game.compare(game.size() - tail.size(), tail.size(), tail))
            break;
        const int index = round - 1;
        const bool e1White = index % 2 == 0;
        const std::string &white = cfg.engine[e1White ? 0 : 1].name, &black = cfg.engine[e1White ? 1 : 0].name;
        if (index < 0 || tagOf(game, "White") != white || tagOf(game, "Black") != black ||
            tagOf(game, "FEN") != openings[size_t(index / 2) % openings.size()] ||
            tagOf(game, "TimeControl") != timeControlText()) {
            fprintf(stderr, "yorlmatch: %s: game %d is not one of this match (engines, colours, opening or "
                    "clock): not resumed\n", cfg.pgn.c_str(), round);
            return false;
        }
        kept = next;
        if (index >= cfg.games || done[index]) continue;
        o.white = o.result == "1-0" ? 1 : o.result == "0-1" ? 0 : 0.5;
        for (int e = 0; e < 2; e++)
            if (int f = faultOf(o.reason, cfg.engine[e].name)) o.faulty = e, o.fault = f;
        done[index] = 1;
        countGame(index, o);
    }
    if (kept < text.size() && truncate(cfg.pgn.c_str(), off_t(kept)) != 0) {
        fprintf(stderr, "yorlmatch: %s: cannot cut off the unfinished game: not resumed\n", cfg.pgn.c_str());
        return false;
    }
    checkSprt();
    return true;
}

std::string errPath(int worker, int e) {
    return cfg.logdir + "/w" + std::to_string(worker) + "-e" + std::to_string(e + 1) + ".err";
}

bool bringUp(player &pl, int worker, int e) {
    if (pl.up) {
        procSend(pl.proc, "ucinewgame");
        procSend(pl.proc, "isready");
        if (procWaitFor(pl.proc, "readyok", 10) == 1) return true;
        procStop(pl.proc);
        pl.up = false;
    }
    if (!procStart(pl.proc, cfg.engine[e].command, errPath(worker, e))) return false;
    pl.up = true;
    procSend(pl.proc, "uci");
    if (procWaitFor(pl.proc, "uciok", 10) != 1) return false;
    if (cfg.chess960) procSend(pl.proc, "setoption name UCI_Chess960 value true");
    for (auto &o : cfg.engine[e].options) procSend(pl.proc, "setoption name " + o.first + " value " + o.second);
    procSend(pl.proc, "ucinewgame");
    procSend(pl.proc, "isready");
    return procWaitFor(pl.proc, "readyok", 10) == 1;
}

std::string pgnDate() {
    time_t t = time(nullptr);
    char d[16];
    strftime(d, sizeof d, "%Y.%m.%d", localtime(&t));
    return d;
}

void writePgn(int index, const std::string &fen, const std::string &white, const std::string &black,
              const gameRecord &g, const std::vector<std::string> &notes, const outcome &o) {
    std::string s;
    s += "[Event \"yorlmatch\"]\n[Site \"local\"]\n[Date \"" + pgnDate() + "\"]\n";
    s += "[Round \"" + std::to_string(index + 1) + "\"]\n";
    s += "[White \"" + white + "\"]\n[Black \"" + black + "\"]\n[Result \"" + o.result + "\"]\n";
    if (cfg.chess960) s += "[Variant \"Chess960\"]\n";
    s += "[FEN \"" + fen + "\"]\n[SetUp \"1\"]\n";
    s += "[TimeControl \"" + timeControlText() + "\"]\n";
    s += "[Termination \"" + o.reason + "\"]\n[PlyCount \"" + std::to_string(g.moves.size()) + "\"]\n\n";
    std::string text, lineOut;
    int number = 1;
    for (size_t i = 0; i < g.moves.size(); i++) {
        const position &p = g.pos[i];
        const bool blackMoves = sideToMove(&p) == BLACK;
        std::string word;
        if (!blackMoves) word = std::to_string(number) + ". ";
        else if (i == 0) word = std::to_string(number) + "... ";
        if (blackMoves) number++;
        word += sanText(&p, g.moves[i]) + " " + notes[i];
        if (lineOut.size() + word.size() > 79) {
            text += lineOut + "\n";
            lineOut.clear();
        }
        lineOut += (lineOut.empty() ? "" : " ") + word;
    }
    text += lineOut + (lineOut.empty() ? "" : " ") + "{" + o.reason + "} " + o.result + "\n\n";
    std::lock_guard<std::mutex> hold(pgnLock);
    std::ofstream f(cfg.pgn, std::ios::app);
    f << s << text;
}

// Plays one game; e1White says whether engine 1 has White.
outcome playGame(int index, const std::string &fen, bool e1White, player pl[2], int worker) {
    outcome o;
    const int engineOf[2] = {e1White ? 0 : 1, e1White ? 1 : 0};   // by colour
    auto lose = [&](int colour, int fault, const std::string &why) {
        o.white = colour == WHITE ? 0 : 1;
        o.result = colour == WHITE ? "0-1" : "1-0";
        o.reason = why;
        o.faulty = engineOf[colour];
        o.fault = fault;
    };
    const std::string &w = cfg.engine[engineOf[WHITE]].name, &b = cfg.engine[engineOf[BLACK]].name;
    gameRecord g;
    std::vector<std::string> notes;
    if (!startGame(&g, fen)) {
        o.reason = "opening refused";
        return o;
    }
    for (int c = 0; c < 2; c++) {
        if (!bringUp(pl[engineOf[c]], worker, engineOf[c])) {
            lose(c, 3, cfg.engine[engineOf[c]].name + " did not start");
            writePgn(index, fen, w, b, g, notes, o);
            return o;
        }
    }
    std::vector<int> scores;   // each mover's score, from its own side
    double left[2] = {cfg.base, cfg.base};
    for (;;) {
        gameEnd end = gameState(&g);
        const int side = sideToMove(&g.last());
        if (end != GE_NONE) {
            o.reason = gameEndText(end);
            if (end == GE_MATE) {
                o.white = side == WHITE ? 0 : 1;
                o.result = side == WHITE ? "0-1" : "1-0";
            }
            break;
        }
        if (int(g.moves.size()) >= cfg.plies) {
            o.reason = "ply limit";
            break;
        }
        if (cfg.adjudicate && scores.size() >= 4) {
            size_t n = scores.size();
            // Both sides agree for two moves each that one of them is lost.
            bool moverLost = true, moverWon = true;
            for (size_t k = n - 4; k < n; k++) {
                int v = (n - k) % 2 == 0 ? scores[k] : -scores[k];   // from the side to move now
                moverLost &= v <= -1000;
                moverWon &= v >= 1000;
            }
            if (moverLost || moverWon) {
                bool whiteWins = (side == WHITE) == moverWon;
                o.white = whiteWins ? 1 : 0;
                o.result = whiteWins ? "1-0" : "0-1";
                o.reason = "adjudicated: score";
                break;
            }
            bool quiet = g.moves.size() >= 80 && n >= 8;
            for (size_t k = n >= 8 ? n - 8 : 0; quiet && k < n; k++) quiet = std::abs(scores[k]) <= 10;
            if (quiet) {
                o.reason = "adjudicated: draw";
                break;
            }
        }
        player &pp = pl[engineOf[side]];
        uciProcess &p = pp.proc;
        const std::string &name = cfg.engine[engineOf[side]].name;
        procSend(p, positionCommand(fen, g));
        char go[128];
        if (cfg.depth)
            snprintf(go, sizeof go, "go depth %d", cfg.depth);
        else
            snprintf(go, sizeof go, "go wtime %d btime %d winc %d binc %d", int(left[0] * 1000),
                     int(left[1] * 1000), int(cfg.inc * 1000), int(cfg.inc * 1000));
        double t0 = clockNow();
        procSend(p, go);
        double dl = t0 + (cfg.depth ? 600 : left[side]) + cfg.slackMs / 1000.0;
        std::string line, best;
        int score = 0, depth = 0, r;
        // With several lines (a limited strength plays one of four) the move's own line
        // scores it, not the last one printed.
        std::vector<std::pair<std::string, int>> lineScores;
        while ((r = procReadLine(p, line, dl)) == 1) {
            if (line.compare(0, 9, "bestmove ") == 0) {
                best = line.substr(9);
                best = best.substr(0, best.find(' '));
                for (const auto &ls : lineScores)
                    if (ls.first == best) score = ls.second;
                break;
            }
            if (line.compare(0, 5, "info ") == 0) {
                procInfoScore(line, &score);
                size_t pv = line.find(" pv ");
                if (line.find(" multipv ") != std::string::npos && pv != std::string::npos) {
                    std::string first = line.substr(pv + 4, line.find(' ', pv + 4) - pv - 4);
                    auto at = std::find_if(lineScores.begin(), lineScores.end(),
                                           [&](const auto &ls) { return ls.first == first; });
                    if (at == lineScores.end()) lineScores.push_back({first, score});
                    else at->second = score;
                }
                size_t d = line.find(" depth ");
                if (line.compare(0, 11, "info depth ") == 0) depth = atoi(line.c_str() + 11);
                else if (d != std::string::npos) depth = atoi(line.c_str() + d + 7);
            }
        }
        double used = clockNow() - t0;
        if (r == 0) {
            kill(p.pid, SIGKILL);
            procStop(p);
            pp.up = false;
            lose(side, 4, name + " did not answer");
            break;
        }
        if (r < 0) {
            procStop(p);
            pp.up = false;
            lose(side, 3, name + " crashed");
            break;
        }
        // A move that comes after the flag fell is not looked at.
        if (!cfg.depth) {
            left[side] -= used;
            o.least[engineOf[side]] = std::min(o.least[engineOf[side]], left[side]);
            if (left[side] < 0) {
                lose(side, 1, name + " lost on time");
                break;
            }
            left[side] += cfg.inc;
        }
        move m = findMove(&g.last(), best);
        if (!m) {
            lose(side, 2, name + " played an illegal move (" + best + ")");
            break;
        }
        char note[64];
        if (std::abs(score) >= 99000)
            snprintf(note, sizeof note, "{%sM%d/%d %.2fs}", score > 0 ? "+" : "-",
                     score > 0 ? 100000 - score : 100000 + score, depth, used);
        else
            snprintf(note, sizeof note, "{%+.2f/%d %.2fs}", score / 100.0, depth, used);
        notes.push_back(note);
        scores.push_back(score);
        playMove(&g, m);
    }
    writePgn(index, fen, w, b, g, notes, o);
    return o;
}

void summaryLine(FILE *out, const char *lead) {
    double elo, err;
    const matchCount &c = totals.count;
    eloWithError(c, &elo, &err);
    fprintf(out, "%s%d games: +%d =%d -%d, score %.1f%%, Elo %+.1f +/- %.1f", lead, c.games(), c.wins,
            c.draws, c.losses, 100 * c.score(), elo, err);
    if (cfg.sprt)
        fprintf(out, ", LLR %.2f (%.2f, %.2f)", sprtLlr(c, cfg.elo0, cfg.elo1), sprtLower(0.05, 0.05),
                sprtUpper(0.05, 0.05));
}

// One Chess960 start for each pair of games, picked by number from the seed.
std::vector<std::string> randomStarts960() {
    std::vector<std::string> fens;
    uint64_t s = cfg.seed * 0x9e3779b97f4a7c15ULL + 1;
    for (int pair = 0; pair < (cfg.games + 1) / 2; pair++) {
        s ^= s << 13, s ^= s >> 7, s ^= s << 17;
        char fen[96];
        chess960Start(int(s % 960), fen);
        fens.push_back(fen);
    }
    return fens;
}

void usage() {
    fprintf(stderr,
            "usage: yorlmatch [-e1 CMD] [-n1 NAME] [-o1 NAME=VALUE]... [-e2 CMD] [-n2 NAME] [-o2 NAME=VALUE]...\n"
            "                 [-games N] [-jobs N] [-openings FILE] [-tc SECONDS+INC] [-depth D]\n"
            "                 [-pgn FILE] [-sprt ELO0,ELO1] [-adjudicate 0|1] [-plies N] [-slack MS]\n"
            "                 [-logdir DIR] [-resume 1] [-chess960 1] [-seed N]\n");
    exit(2);
}

}  // namespace

int main(int argc, char **argv) {
    for (int i = 1; i < argc; i++) {
        std::string a = argv[i];
        if (i + 1 >= argc) usage();
        std::string v = argv[++i];
        if (a == "-e1" || a == "-e2") cfg.engine[a[2] - '1'].command = v;
        else if (a == "-n1" || a == "-n2") cfg.engine[a[2] - '1'].name = v;
        else if (a == "-o1" || a == "-o2") {
            size_t eq = v.find('=');
            if (eq == std::string::npos) usage();
            cfg.engine[a[2] - '1'].options.push_back({v.substr(0, eq), v.substr(eq + 1)});
        } else if (a == "-games") cfg.games = atoi(v.c_str());
        else if (a == "-jobs") cfg.jobs = atoi(v.c_str());
        else if (a == "-openings") cfg.openings = v, cfg.openingsGiven = true;
        else if (a == "-tc") {
            cfg.inc = 0;
            if (sscanf(v.c_str(), "%lf+%lf", &cfg.base, &cfg.inc) < 1) usage();
        } else if (a == "-depth") cfg.depth = atoi(v.c_str());
        else if (a == "-pgn") cfg.pgn = v;
        else if (a == "-sprt") {
            if (sscanf(v.c_str(), "%lf,%lf", &cfg.elo0, &cfg.elo1) != 2 || cfg.elo1 <= cfg.elo0) usage();
            cfg.sprt = true;
        } else if (a == "-adjudicate") cfg.adjudicate = v == "1";
        else if (a == "-plies") cfg.plies = atoi(v.c_str());
        else if (a == "-slack") cfg.slackMs = atoi(v.c_str());
        else if (a == "-logdir") cfg.logdir = v;
        else if (a == "-resume") cfg.resume = v == "1";
        else if (a == "-chess960") cfg.chess960 = v == "1";
        else if (a == "-seed") cfg.seed = unsigned(strtoul(v.c_str(), nullptr, 10));
        else usage();
    }
    if (cfg.games <= 0 || cfg.jobs <= 0 || (cfg.depth <= 0 && cfg.base <= 0)) usage();
    for (int e = 0; e < 2; e++)
        if (cfg.engine[e].name.empty()) cfg.engine[e].name = "engine" + std::to_string(e + 1);
    if (cfg.engine[0].name == cfg.engine[1].name) {
        cfg.engine[0].name += "-1";
        cfg.engine[1].name += "-2";
    }
    signal(SIGPIPE, SIG_IGN);
    initRules();
    // The tool's own rules follow the games', before any opening is read.
    chess960 = cfg.chess960;
    if (!makeLogFolder(cfg.logdir, "yorlmatch")) return 2;
    std::vector<std::string> openings, read;
    if (cfg.chess960 && !cfg.openingsGiven) {
        read = randomStarts960();
    } else if (!readOpenings(cfg.openings, &read)) {
        fprintf(stderr, "yorlmatch: %s cannot be read\n", cfg.openings.c_str());
        return 2;
    }
    for (auto &fen : read) {
        gameRecord g;
        if (startGame(&g, fen))
            openings.push_back(fen);
        else
            fprintf(stderr, "yorlmatch: an opening the engine refuses is left out: %s\n", fen.c_str());
    }
    if (openings.empty()) {
        fprintf(stderr, "yorlmatch: %s holds no opening the engine takes\n", cfg.openings.c_str());
        return 2;
    }
    // The engines start in this folder: a file an option names must open from here,
    // or the engine would play on without it.
    for (const engineConfig &e : cfg.engine)
        for (const auto &o : e.options) {
            std::string name = o.first;
            for (char &c : name) c = char(tolower((unsigned char)c));
            if ((name == "personalityfile" || name == "bookfile") && o.second != "<empty>" && !std::ifstream(o.second)) {
                fprintf(stderr, "yorlmatch: %s cannot be read\n", o.second.c_str());
                return 2;
            }
        }
    std::vector<char> done(size_t(cfg.games), 0);
    if (cfg.resume) {
        if (!resumeFrom(openings, done)) return 2;
    } else {
        std::ofstream(cfg.pgn, std::ios::trunc);
    }
    if (!std::ofstream(cfg.pgn, std::ios::app)) {
        fprintf(stderr, "yorlmatch: %s cannot be written\n", cfg.pgn.c_str());
        return 2;
    }

    printf("yorlmatch: %s against %s, %d %sgames, %d at a time, ", cfg.engine[0].name.c_str(),
           cfg.engine[1].name.c_str(), cfg.games, cfg.chess960 ? "Chess960 " : "", cfg.jobs);
    if (cfg.depth)
        printf("depth %d\n", cfg.depth);
    else
        printf("%g s + %g s\n", cfg.base, cfg.inc);
    if (cfg.resume) {
        summaryLine(stdout, "resumed from the PGN: ");
        printf("\n");
    }
    fflush(stdout);
    const bool live = isatty(2);
    std::atomic<int> next{0};
    double start = clockNow();
    std::vector<std::thread> workers;
    for (int w = 0; w < cfg.jobs; w++) {
        workers.emplace_back([&, w] {
            player pl[2];
            for (int i; (i = next++) < cfg.games;) {
                if (done[size_t(i)]) continue;
                {
                    std::lock_guard<std::mutex> hold(totals.lock);
                    if (totals.stop) break;
                }
                const std::string &fen = openings[size_t(i / 2) % openings.size()];
                const bool e1White = i % 2 == 0;
                outcome o = playGame(i, fen, e1White, pl, w);
                std::lock_guard<std::mutex> hold(totals.lock);
                countGame(i, o);
                if (o.faulty >= 0) fprintf(stderr, "%sgame %d: %s\n", live ? "\n" : "", i + 1, o.reason.c_str());
                checkSprt();
                if (live || totals.played % 10 == 0 || totals.played == cfg.games) {
                    summaryLine(stderr, live ? "\r" : "");
                    fprintf(stderr, ", %.0f s%s", clockNow() - start, live ? "   " : "\n");
                }
            }
            for (auto &p : pl)
                if (p.up) procStop(p.proc);
        });
    }
    for (auto &t : workers) t.join();
    if (live) fprintf(stderr, "\n");

    tally &t = totals;
    summaryLine(stdout, "");
    printf("\n");
    printf("%s against %s: %d wins, %d draws, %d losses; white won %d, black %d, %d drawn\n",
           cfg.engine[0].name.c_str(), cfg.engine[1].name.c_str(), t.count.wins, t.count.draws, t.count.losses,
           t.whiteWins, t.blackWins, t.drawsTotal);
    std::vector<std::pair<std::string, int>> kinds;
    for (auto &e : t.ends) {
        auto it = std::find_if(kinds.begin(), kinds.end(), [&](auto &k) { return k.first == e; });
        if (it == kinds.end()) kinds.push_back({e, 1});
        else it->second++;
    }
    std::sort(kinds.begin(), kinds.end(), [](auto &a, auto &b) { return a.second > b.second; });
    printf("endings:");
    for (auto &k : kinds) printf(" %s %d;", k.first.c_str(), k.second);
    printf("\n");
    for (int e = 0; e < 2; e++)
        printf("%s: time forfeits %d, illegal moves %d, crashes %d, hangs %d\n", cfg.engine[e].name.c_str(),
               t.faults[e].forfeits, t.faults[e].illegal, t.faults[e].crashes, t.faults[e].hangs);
    if (t.clocked) {
        printf("least clock left after a move, over the %d games played on the clock in this run:", t.clocked);
        for (int e = 0; e < 2; e++)
            printf(" %s %.0f ms%s", cfg.engine[e].name.c_str(), 1000 * t.least[e], e ? "\n" : ",");
    }
    if (cfg.sprt)
        printf("sprt [%g, %g]: %s\n", cfg.elo0, cfg.elo1, t.verdict.empty() ? "undecided" : t.verdict.c_str());
    printf("pgn: %s; %.0f s\n", cfg.pgn.c_str(), clockNow() - start);
    return t.faults[0].total() + t.faults[1].total() == 0 ? 0 : 1;
}
