// Training data from self-play and the fit of the weights to it.
#include "tuner.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>

#include "check.h"
#include "general.h"
#include "makemove.h"
#include "movegen.h"
#include "notation.h"
#include "setup.h"
#include "rules.h"
#include "search.h"
#include "startup.h"
#include "transposition.h"
#include "uciproc.h"

static double wallClock() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// ============================================================================
// Training data
// ============================================================================

static bool readResult(const std::string &w, float *r) {
    if (w == "1-0" || w == "1" || w == "1.0") *r = 1;
    else if (w == "0-1" || w == "0" || w == "0.0") *r = 0;
    else if (w == "1/2-1/2" || w == "0.5" || w == "=") *r = 0.5f;
    else return false;
    return true;
}

bool readTrainingData(const std::string &path, std::vector<trainingPosition> *out,
                      std::vector<std::string> *header, std::string *err) {
    initEngineTables();
    std::ifstream f(path);
    if (!f) {
        *err = path + ": cannot be read";
        return false;
    }
    std::string line;
    for (int number = 1; std::getline(f, line); number++) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        if (line[0] == '#') {
            if (header) header->push_back(line.substr(1));
            continue;
        }
        std::istringstream words(line);
        std::vector<std::string> w;
        for (std::string t; words >> t;) w.push_back(t);
        trainingPosition t{};
        if (w.size() < 5 || !readResult(w.back(), &t.result)) {
            *err = path + ":" + std::to_string(number) + ": not a FEN and a result";
            return false;
        }
        if (w.size() == 6) {
            char *end = nullptr;
            long v = strtol(w[4].c_str(), &end, 10);
            if (*end || end == w[4].c_str() || std::abs(v) > 100000) {
                *err = path + ":" + std::to_string(number) + ": not a FEN, a score and a result";
                return false;
            }
            t.searched = true, t.score = int(v);
        }
        std::string fen = w[0] + " " + w[1] + " " + w[2] + " " + w[3];
        const char *why = nullptr;
        if ((w[1] != "w" && w[1] != "b") || !fenToPosition(&t.pos, fen.c_str(), &why)) {
            *err = path + ":" + std::to_string(number) + ": " + (why ? why : "bad side to move");
            return false;
        }
        t.pos.prev = nullptr;
        t.pos.inCheck = fasterInCheck(&t.pos, sideToMove(&t.pos));
        t.pos.stage = getSTAGE(&t.pos);
        out->push_back(t);
    }
    return true;
}

bool blendTargets(std::vector<trainingPosition> &data, double share, double k) {
    for (const trainingPosition &t : data)
        if (!t.searched) return false;
    for (trainingPosition &t : data) {
        const double expected = 1.0 / (1.0 + std::pow(10.0, -k * t.score / 400.0));
        t.result = float((1 - share) * t.result + share * expected);
    }
    return true;
}

bool isQuiet(const position *pos) {
    if (pos->inCheck) return false;
    // Without the table: the scores of deeper searches stored there would
    // stand in for the captures' own.
    hashTable keep = hashtable;
    hashtable.buckets = nullptr;
    // A search record of its own, without the evasion killers the last search left: they
    // order the replies to a check, the delta pruning below them follows the order, and the
    // verdict would depend on the game played before.
    searchThread fresh{};
    const double keepGoal = goaltime;
    goaltime = 1e300;
    abortflag = 0;
    position q = *pos;
    move pv[64];
    const bool quiet = searchQuies(&fresh, &q, NO_SCORE, -NO_SCORE, 0, 0, pv) == eval(pos);
    hashtable = keep;
    goaltime = keepGoal;
    return quiet;
}

static std::string lowerCase(std::string t) {
    for (char &c : t) c = char(tolower((unsigned char)c));
    return t;
}

// The other engine of a worker, started afresh for each game.
struct opponentEngine {
    uciProcess proc;
    bool up = false;
    std::string errPath;
};

using optionList = std::vector<std::pair<std::string, std::string>>;

// Starts the engine afresh: "ucinewgame" need not empty an engine's tables,
// and what it gives must not depend on what it was asked before.
static bool engineReady(const std::string &command, const optionList &given, opponentEngine &o) {
    if (o.up) procStop(o.proc);
    o.up = false;
    if (!procStart(o.proc, command, o.errPath)) return false;
    o.up = true;
    procSend(o.proc, "uci");
    std::vector<std::string> offered;
    const double deadline = clockNow() + 10;
    for (std::string line;;) {
        if (procReadLine(o.proc, line, deadline) != 1) return false;
        if (line == "uciok") break;
        size_t type = line.find(" type ");
        if (line.compare(0, 12, "option name ") == 0 && type != std::string::npos)
            offered.push_back(lowerCase(line.substr(12, type - 12)));
    }
    // One thread and no book unless asked: the games must come out the same
    // each time, and leave the cores to the other shards.
    optionList options = {{"Threads", "1"}, {"OwnBook", "false"}};
    for (auto it = options.begin(); it != options.end();) {
        bool named = false;
        for (auto &opt : given) named |= lowerCase(opt.first) == lowerCase(it->first);
        bool known = std::find(offered.begin(), offered.end(), lowerCase(it->first)) != offered.end();
        it = named || !known ? options.erase(it) : it + 1;
    }
    options.insert(options.end(), given.begin(), given.end());
    for (auto &opt : options) procSend(o.proc, "setoption name " + opt.first + " value " + opt.second);
    procSend(o.proc, "ucinewgame");
    procSend(o.proc, "isready");
    return procWaitFor(o.proc, "readyok", 10) == 1;
}

// The opponent, afresh for each game.
static bool opponentReady(const genSettings &s, opponentEngine &o) {
    return engineReady(s.opponent, s.opponentOptions, o);
}

// The opponent's move at its depth, with its score from its own side; false
// when it crashed or hung, leaving it stopped.
static bool opponentMove(const genSettings &s, opponentEngine &o, const std::string &fen, const gameRecord &g,
                         std::string *best, int *score) {
    const int depth = s.opponentDepth > 0 ? s.opponentDepth : s.depth;
    procSend(o.proc, positionCommand(fen, g));
    procSend(o.proc, "go depth " + std::to_string(depth));
    const double deadline = clockNow() + 600;
    std::string line;
    int r;
    while ((r = procReadLine(o.proc, line, deadline)) == 1) {
        if (line.compare(0, 9, "bestmove ") == 0) {
            *best = line.substr(9);
            *best = best->substr(0, best->find(' '));
            return true;
        }
        if (line.compare(0, 5, "info ") == 0) procInfoScore(line, score);
    }
    if (r == 0) kill(o.proc.pid, SIGKILL);
    procStop(o.proc);
    o.up = false;
    return false;
}

// One game into lines of text: self-play, or yorl against the opponent when
// there is one. Returns the number of positions, or -1 for a game the opponent
// spoilt.
static int playGame(const genSettings &s, const std::vector<std::string> &openings, int index,
                    opponentEngine *opp, std::string *text) {
    std::mt19937_64 rng(uint64_t(s.seed) * 1000003u + uint64_t(index));
    gameRecord g;
    const std::string fen = openings[rng() % openings.size()];
    if (!startGame(&g, fen)) return 0;
    for (int i = 0; i < s.randomPlies; i++) {
        move list[MAX_GEN_ALL];
        int n = legalMoveList(&g.last(), list);
        if (n == 0) return 0;
        playMove(&g, list[rng() % uint64_t(n)]);
    }
    const size_t first = g.moves.size() + size_t(s.skipPlies);
    const int yorlSide = index % 2 == 0 ? WHITE : BLACK;   // against an opponent
    if (opp && !opponentReady(s, *opp)) return -1;
    std::vector<std::string> kept;
    bool mateSeen = false;
    int decided = 0, lastScore = 0;   // plies in a row with a score beyond the resign line
    double white = 0.5;
    // Each game from an empty table and fresh history: the data never depends on the order.
    resetHistory(&mainTables);
    ttabClear(&hashtable);
    for (;;) {
        gameEnd end = gameState(&g);
        position *root = &g.pos.back();
        if (end != GE_NONE) {
            if (end == GE_MATE) white = sideToMove(root) == WHITE ? 0 : 1;
            break;
        }
        if (int(g.moves.size()) >= s.maxPlies) break;
        int v = 0;
        move m = 0;
        if (!opp || sideToMove(root) == yorlSide) {
            v = uciBeginSearch(root, 31622400.0, s.depth);
            if (is_mate_value(v)) mateSeen = true;
            if (!mateSeen && g.moves.size() >= first && isQuiet(root)) {
                char f[128];
                positionToFen(root, f);
                kept.push_back(std::string(f) + " " + std::to_string(sideToMove(root) == WHITE ? v : -v));
            }
            m = findMove(root, bestMove);
        } else {
            std::string best;
            if (!opponentMove(s, *opp, fen, g, &best, &v)) return -1;
            m = findMove(root, best);
            // An illegal move spoils the game; the engine starts afresh for the next.
            if (!m) {
                procStop(opp->proc);
                opp->up = false;
                return -1;
            }
            // A mate it announces ends the kept positions as one of yorl's would.
            if (std::abs(v) >= 99000) v = v > 0 ? 1500 : -1500, mateSeen = true;
        }
        // Both sides agree for three moves each that the game is decided.
        int fromWhite = sideToMove(root) == WHITE ? v : -v;
        if (std::abs(v) >= 1500 && decided > 0 && (fromWhite > 0) == (lastScore > 0))
            decided++;
        else
            decided = std::abs(v) >= 1500 ? 1 : 0;
        lastScore = fromWhite;
        if (decided >= 6) {
            white = fromWhite > 0 ? 1 : 0;
            break;
        }
        if (!m) break;
        playMove(&g, m);
    }
    const char *r = white == 1 ? "1-0" : white == 0 ? "0-1" : "1/2-1/2";
    for (auto &k : kept) *text += k + " " + r + "\n";
    return int(kept.size());
}

// Ends each game's lines in a worker's file; never the start of a data line.
static const char GAME_END[] = "=";

// The games of one worker process: every jobs-th game of the shard, into its
// own file, each game closed by a GAME_END line. Its exit status: 0, or 1 when
// the file cannot be written or the opponent cannot be started again.
static void genWorker(const genSettings &s, const std::vector<std::string> &openings, int worker,
                      const std::string &part) {
    // The search polls its input and writes its lines: an input that never has
    // anything waiting, and an output nobody reads.
    int quiet = open("/dev/null", O_WRONLY), fds[2];
    if (quiet < 0 || pipe(fds) != 0) _exit(1);
    dup2(fds[0], 0);
    dup2(quiet, 1);
    signal(SIGPIPE, SIG_IGN);
    hashMeg = s.hashMeg;
    if (hashMeg > 0 && !ttabMakeHashTable(&hashtable, hashMeg)) hashMeg = 0;
    FILE *out = fopen(part.c_str(), "w");
    if (!out) _exit(1);
    opponentEngine opp;
    opp.errPath = part + ".err";
    int firstGame, endGame;
    shardGames(s, &firstGame, &endGame);
    const int count = endGame - firstGame;
    long positions = 0;
    int failedInARow = 0;
    double start = wallClock();
    for (int i = firstGame + worker, played = 0; i < endGame; i += s.jobs, played++) {
        std::string text;
        int n = playGame(s, openings, i, s.opponent.empty() ? nullptr : &opp, &text);
        if (n < 0) {
            // The engine starts afresh for the next game, over its error file.
            const std::string errors = s.out + ".game" + std::to_string(i + 1) + ".err";
            rename(opp.errPath.c_str(), errors.c_str());
            fprintf(stderr, "gen: game %d dropped: %s crashed, hung or played an illegal move (its errors: %s)\n",
                    i + 1, s.opponent.c_str(), errors.c_str());
            // An engine that fails game after game will not come back.
            if (++failedInARow >= 3) _exit(1);
            fprintf(out, "%s dropped\n", GAME_END);
            continue;
        }
        failedInARow = 0;
        positions += n;
        fputs(text.c_str(), out);
        fprintf(out, "%s\n", GAME_END);
        if (worker == 0 && (played + 1) % 10 == 0)
            fprintf(stderr, "gen: about %d of %d games, %ld positions, %.0f s\n", (played + 1) * s.jobs, count,
                    positions * s.jobs, wallClock() - start);
    }
    if (opp.up) procStop(opp.proc);
    _exit(fclose(out) == 0 ? 0 : 1);
}

// Runs work(j), which ends its process, in jobs processes of their own and
// waits for them all: 1 when each ended with status 0, 0 when one did not, -1
// when a process could not be started.
static int runWorkers(int jobs, const std::function<void(int)> &work) {
    std::vector<pid_t> pids;
    fflush(stdout);
    fflush(stderr);
    bool started = true;
    for (int j = 0; j < jobs && started; j++) {
        pid_t pid = fork();
        if (pid == 0) work(j);
        started = pid > 0;
        if (started) pids.push_back(pid);
    }
    bool ok = true;
    for (pid_t pid : pids) {
        int status = 0;
        waitpid(pid, &status, 0);
        ok &= WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    return !started ? -1 : ok ? 1 : 0;
}

void shardGames(const genSettings &s, int *first, int *end) {
    const int n = std::max(1, s.shards), k = std::min(std::max(1, s.shard), n);
    *first = int(int64_t(s.games) * (k - 1) / n);
    *end = int(int64_t(s.games) * k / n);
}

// Tries the engine once before any work: a command that is no UCI engine
// ends the run at once rather than game after game.
static bool engineStarts(const std::string &command, const optionList &options, const std::string &errPath,
                         std::string *err) {
    opponentEngine o;
    o.errPath = errPath;
    signal(SIGPIPE, SIG_IGN);
    const bool ok = engineReady(command, options, o);
    if (o.up) procStop(o.proc);
    if (!ok) {
        *err = command + " does not start as a UCI engine (its errors: " + o.errPath + ")";
        return false;
    }
    remove(o.errPath.c_str());
    return true;
}

long generateData(const genSettings &s, std::string *err, int *dropped) {
    initEngineTables();
    std::vector<std::string> openings;
    if (!readOpenings(s.openings, &openings)) {
        *err = s.openings + " cannot be read";
        return -2;
    }
    if (openings.empty()) {
        *err = s.openings + " holds no opening";
        return -2;
    }
    if (!s.opponent.empty() && !engineStarts(s.opponent, s.opponentOptions, s.out + ".err", err)) return -2;
    const int jobs = s.jobs < 1 ? 1 : s.jobs;
    genSettings w = s;
    w.jobs = jobs;
    const int done = runWorkers(jobs, [&](int j) { genWorker(w, openings, j, s.out + ".part" + std::to_string(j)); });
    if (done < 0) {
        *err = "cannot start a worker process";
        return -1;
    }
    bool ok = done == 1;
    std::ofstream out(s.out, std::ios::trunc);
    // The settings of the whole run, in the first shard alone: the shards'
    // files, one after the other, are then the file of a run without shards.
    int firstGame, endGame;
    shardGames(w, &firstGame, &endGame);
    if (firstGame == 0) {
        out << "# yorltune gen: " << s.games << " games, depth " << s.depth << ", " << s.randomPlies
            << " random plies, first " << s.skipPlies << " plies after them skipped, seed " << s.seed;
        if (!s.opponent.empty()) {
            out << ", against " << s.opponent << " at depth " << (s.opponentDepth > 0 ? s.opponentDepth : s.depth);
            for (auto &o : s.opponentOptions) out << " (" << o.first << " " << o.second << ")";
        }
        out << "\n# openings: " << s.openings << "\n";
    }
    // Game after game in the order of their numbers: worker j played every
    // jobs-th game from the shard's first plus j.
    std::vector<std::ifstream> parts;
    for (int j = 0; j < jobs; j++) parts.emplace_back(s.out + ".part" + std::to_string(j));
    long lines = 0;
    int lost = 0;
    for (int i = firstGame; ok && i < endGame; i++) {
        std::ifstream &in = parts[size_t((i - firstGame) % jobs)];
        std::string line;
        bool closed = false;
        while (std::getline(in, line)) {
            if (line.compare(0, 1, GAME_END) == 0) {
                closed = true;
                lost += line != GAME_END;
                break;
            }
            out << line << "\n";
            lines++;
        }
        ok &= closed;
    }
    parts.clear();
    for (int j = 0; j < jobs; j++) {
        std::string part = s.out + ".part" + std::to_string(j);
        remove(part.c_str());
        // The opponent's errors in its last game, kept when the run failed.
        if (ok) remove((part + ".err").c_str());
    }
    out.close();
    if (dropped) *dropped = lost;
    if (!ok || !out) {
        *err = ok ? s.out + ": cannot be written" : "a worker process failed";
        return -1;
    }
    return lines;
}

// ============================================================================
// Another engine's scores
// ============================================================================

// Scores beyond this, and mates, count as this many centipawns: the game is
// decided, and a few such scores must not set the scale of all the others.
static const int LABEL_CAP = 3000;

// The engine's score of one position at the depth, from White's side; false
// when it crashed, hung or gave no score.
static bool labelOne(const labelSettings &s, opponentEngine &e, const position *pos, int *white) {
    char fen[128];
    positionToFen(pos, fen);
    // The data keeps four fields; engines read whole FENs.
    procSend(e.proc, std::string("position fen ") + fen + " 0 1");
    procSend(e.proc, "go depth " + std::to_string(s.depth));
    const double deadline = clockNow() + 600;
    bool scored = false;
    int v = 0;
    std::string line;
    while (procReadLine(e.proc, line, deadline) == 1) {
        if (line.compare(0, 9, "bestmove ") == 0) {
            v = std::max(-LABEL_CAP, std::min(LABEL_CAP, v));
            *white = sideToMove(pos) == WHITE ? v : -v;
            return scored;
        }
        if (line.compare(0, 5, "info ") == 0) scored |= procInfoScore(line, &v);
    }
    return false;
}

// The blocks of one worker process, every jobs-th from its own number, each
// scored by an engine started afresh; one score a line into its own file.
// Exit status 1 when the engine fails or the file cannot be written.
static void labelWorker(const labelSettings &s, const std::vector<trainingPosition> &data, int worker,
                        const std::string &part) {
    signal(SIGPIPE, SIG_IGN);
    FILE *out = fopen(part.c_str(), "w");
    if (!out) _exit(1);
    opponentEngine e;
    e.errPath = part + ".err";
    const size_t block = size_t(s.block), step = block * size_t(s.jobs);
    const double start = wallClock();
    for (size_t first = block * size_t(worker); first < data.size(); first += step) {
        if (!engineReady(s.engine, s.engineOptions, e)) {
            fprintf(stderr, "label: %s does not start again (its errors: %s)\n", s.engine.c_str(), e.errPath.c_str());
            _exit(1);
        }
        for (size_t i = first; i < std::min(first + block, data.size()); i++) {
            int v;
            if (!labelOne(s, e, &data[i].pos, &v)) {
                fprintf(stderr, "label: %s crashed, hung or gave no score on position %zu (its errors: %s)\n",
                        s.engine.c_str(), i + 1, e.errPath.c_str());
                kill(e.proc.pid, SIGKILL);
                procStop(e.proc);
                _exit(1);
            }
            fprintf(out, "%d\n", v);
        }
        if (worker == 0)
            fprintf(stderr, "label: about %zu of %zu positions, %.0f s\n",
                    std::min(first + step, data.size()), data.size(), wallClock() - start);
    }
    if (e.up) procStop(e.proc);
    _exit(fclose(out) == 0 ? 0 : 1);
}

long labelData(const labelSettings &s, std::string *err, double *engineScale, double *ownScale) {
    initEngineTables();
    if (!std::ifstream(s.data)) {
        *err = s.data + " cannot be read";
        return -2;
    }
    std::vector<trainingPosition> data;
    std::vector<std::string> header;
    if (!readTrainingData(s.data, &data, &header, err)) return -1;
    if (data.empty()) {
        *err = "no positions in " + s.data;
        return -1;
    }
    if (!engineStarts(s.engine, s.engineOptions, s.out + ".err", err)) return -2;
    labelSettings w = s;
    w.jobs = std::max(1, s.jobs);
    w.block = std::max(1, s.block);
    const int done = runWorkers(w.jobs, [&](int j) { labelWorker(w, data, j, s.out + ".part" + std::to_string(j)); });
    if (done < 0) {
        *err = "cannot start a worker process";
        return -1;
    }
    bool ok = done == 1;
    // Block after block in the order of the data: worker j scored blocks j,
    // j + jobs, and so on.
    std::vector<int> scores(data.size());
    {
        std::vector<std::ifstream> parts;
        for (int j = 0; j < w.jobs; j++) parts.emplace_back(s.out + ".part" + std::to_string(j));
        for (size_t i = 0; ok && i < data.size(); i++)
            ok &= bool(parts[(i / size_t(w.block)) % size_t(w.jobs)] >> scores[i]);
    }
    for (int j = 0; j < w.jobs; j++) {
        const std::string part = s.out + ".part" + std::to_string(j);
        remove(part.c_str());
        // The engine's errors, kept when the run failed.
        if (ok) remove((part + ".err").c_str());
    }
    if (!ok) {
        *err = "a worker process failed";
        return -1;
    }
    // The scores go onto the scale of the built-in weights: the blend turns
    // them into expected scores at that scale, and an engine's centipawns are
    // not yorl's. Each scale is the one that best fits the results.
    std::vector<int> own;
    evaluateAll(data, &own);
    *engineScale = fitScale(data, scores);
    *ownScale = fitScale(data, own);
    std::ofstream out(s.out, std::ios::trunc);
    for (auto &h : header) out << "#" << h << "\n";
    char t[256];
    snprintf(t, sizeof t, " on the built-in weights' scale (%.4f for its scores, %.4f for the weights)",
             *engineScale, *ownScale);
    out << "# yorltune label: the scores of " << s.engine << " at depth " << s.depth;
    for (auto &o : s.engineOptions) out << " (" << o.first << " " << o.second << ")";
    out << t << "\n";
    for (size_t i = 0; i < data.size(); i++) {
        char fen[128];   // the four fields the data holds
        positionToFen(&data[i].pos, fen);
        const long v = std::lround(scores[i] * *engineScale / *ownScale);
        const float r = data[i].result;
        out << fen << " " << std::max(-100000L, std::min(100000L, v)) << " "
            << (r == 1 ? "1-0" : r == 0 ? "0-1" : "1/2-1/2") << "\n";
    }
    out.close();
    if (!out) {
        *err = s.out + ": cannot be written";
        return -1;
    }
    return long(data.size());
}

// ============================================================================
// The fit
// ============================================================================

weightVector currentWeights() {
    weightVector w;
    for (int i = 0; i < WEIGHT_COUNT; i++) {
        w.v[i][0] = getMidVal(*weightNames[i].weight);
        w.v[i][1] = getEndVal(*weightNames[i].weight);
    }
    return w;
}

bool writePersonality(const std::string &path, const weightVector &w, const std::vector<std::string> &comments) {
    FILE *f = fopen(path.c_str(), "w");
    if (!f) return false;
    for (auto &c : comments) fprintf(f, "# %s\n", c.c_str());
    for (int i = 0; i < WEIGHT_COUNT; i++) fprintf(f, "%s %d %d\n", weightNames[i].name, w.v[i][0], w.v[i][1]);
    return fclose(f) == 0;
}

void applyWeights(const weightVector &w) {
    static std::string path;
    if (path.empty()) {
        char t[] = "/tmp/yorltune-XXXXXX";
        int fd = mkstemp(t);
        if (fd >= 0) close(fd);
        path = t;
    }
    // A trial that did not reach the evaluation would spoil the whole fit.
    if (!writePersonality(path, w, {}) || readPersonality(path.c_str()) != WEIGHT_COUNT) {
        fprintf(stderr, "yorltune: cannot put the weights through %s\n", path.c_str());
        exit(1);
    }
}

void evaluateAll(std::vector<trainingPosition> &data, std::vector<int> *whiteScores) {
    whiteScores->resize(data.size());
    for (size_t i = 0; i < data.size(); i++) {
        position *p = &data[i].pos;
        // The piece-square sum depends on the weights.
        p->sc = getSC(p);
        int v = eval(p);
        (*whiteScores)[i] = sideToMove(p) == WHITE ? v : -v;
    }
}

double meanError(const std::vector<trainingPosition> &data, const std::vector<int> &whiteScores, double k) {
    if (data.empty()) return 0;
    double sum = 0;
    for (size_t i = 0; i < data.size(); i++) {
        double p = 1.0 / (1.0 + std::pow(10.0, -k * whiteScores[i] / 400.0));
        double d = data[i].result - p;
        sum += d * d;
    }
    return sum / double(data.size());
}

double fitScale(const std::vector<trainingPosition> &data, const std::vector<int> &whiteScores) {
    // The error is smooth and has one minimum in k: golden-section search.
    double a = 0.01, b = 5.0;
    const double g = (std::sqrt(5.0) - 1) / 2;
    double c = b - g * (b - a), d = a + g * (b - a);
    double fc = meanError(data, whiteScores, c), fd = meanError(data, whiteScores, d);
    for (int i = 0; i < 60; i++) {
        if (fc < fd) {
            b = d, d = c, fd = fc;
            c = b - g * (b - a);
            fc = meanError(data, whiteScores, c);
        } else {
            a = c, c = d, fc = fd;
            d = a + g * (b - a);
            fd = meanError(data, whiteScores, d);
        }
    }
    return (a + b) / 2;
}

// Returns the error of the weights over the data.
static double errorOf(std::vector<trainingPosition> &data, const weightVector &w, double k, std::vector<int> &scores) {
    applyWeights(w);
    evaluateAll(data, &scores);
    return meanError(data, scores, k);
}

// The pull towards the start: lanes that moved, each by its share of its start.
static double pullOf(const weightVector &w, const weightVector &start, double pull) {
    if (pull <= 0) return 0;
    double sum = 0;
    for (int i = 0; i < WEIGHT_COUNT; i++)
        for (int l = 0; l < 2; l++) {
            double d = double(w.v[i][l] - start.v[i][l]) / (std::abs(start.v[i][l]) + 100);
            sum += d * d;
        }
    return pull * sum;
}

static int weightIndex(const char *name) {
    for (int i = 0; i < WEIGHT_COUNT; i++)
        if (!strcmp(weightNames[i].name, name)) return i;
    return -1;
}

// Puts the weights straight into the evaluation, for the probes below.
static void setWeights(const weightVector &w) {
    for (int i = 0; i < WEIGHT_COUNT; i++) *weightNames[i].weight = W2(w.v[i][0], w.v[i][1]);
    reInitEval();
}

void linearise(std::vector<trainingPosition> &data, linearEval *out) {
    const weightVector now = currentWeights();
    const int passedIndex = weightIndex("passed"), ppincIndex = weightIndex("ppinc"), hmbIndex = weightIndex("hmb");
    // The weight that scales each row; the candidate and advanced passers are
    // passed pawns, scaled by passed and, beyond the second rank, ppinc.
    int rowWeight[ET_COUNT];
    for (int r = 0; r < ET_COUNT; r++)
        rowWeight[r] = r == ET_CANDIDATE || r == ET_ADVANCED ? passedIndex : weightIndex(evalTermNames[r]);
    const size_t n = data.size();
    // At the weights now: how a row's total reaches the score.
    std::vector<float> perUnit(n);   // the factors over 240 (the blend's 24 and the ten)
    std::vector<int8_t> stage(n), toMove(n);
    out->base.assign(n, 0);
    evalTrace t;
    for (size_t j = 0; j < n; j++) {
        position *p = &data[j].pos;
        p->sc = getSC(p);
        int v = evalTerms(p, &t);
        const bool white = sideToMove(p) == WHITE;
        out->base[j] = float(white ? v : -v);
        // Beyond the band, or from the bitbase, the weights do not reach the score.
        const bool flat = t.kpk || t.score != t.unbounded;
        perUnit[j] = flat ? 0.f : float(t.bishopFactor * t.materialFactor / 240.0);
        stage[j] = int8_t(flat ? -1 : t.stage);
        toMove[j] = white ? 1 : -1;
    }
    // Probes with every lane at P: each row is then P times its weight's
    // feature. The passer rows are probed with ppinc at P and at 0; the
    // difference is ppinc's share.
    const int P = 1000;
    weightVector probe;
    for (int i = 0; i < WEIGHT_COUNT; i++) probe.v[i][0] = probe.v[i][1] = P;
    auto passerRows = [&](const evalTrace &tr, int l) {
        int sum = 0;
        for (int r : {ET_PASSED, ET_CANDIDATE, ET_ADVANCED})
            for (int c = 0; c < 2; c++) {
                scorePair x = tr.term[r][c];
                sum += (c == WHITE ? 1 : -1) * (l ? getEndVal(x) : getMidVal(x));
            }
        return sum;
    };
    setWeights(probe);
    std::vector<int> withPpinc(2 * n);
    for (size_t j = 0; j < n; j++) {
        data[j].pos.sc = getSC(&data[j].pos);
        evalTerms(&data[j].pos, &t);
        withPpinc[2 * j] = passerRows(t, 0), withPpinc[2 * j + 1] = passerRows(t, 1);
    }
    probe.v[ppincIndex][0] = probe.v[ppincIndex][1] = 0;
    setWeights(probe);
    out->first.assign(1, 0);
    out->lane.clear();
    out->coefficient.clear();
    for (size_t j = 0; j < n; j++) {
        position *p = &data[j].pos;
        p->sc = getSC(p);
        evalTerms(p, &t);
        float c[LANE_COUNT] = {};
        if (stage[j] >= 0) {
            const float lanePart[2] = {perUnit[j] * stage[j], perUnit[j] * (24 - stage[j])};
            for (int r = 0; r < ET_COUNT; r++)
                for (int l = 0; l < 2 && rowWeight[r] >= 0; l++) {
                    const int w = l ? getEndVal(t.term[r][WHITE]) - getEndVal(t.term[r][BLACK])
                                    : getMidVal(t.term[r][WHITE]) - getMidVal(t.term[r][BLACK]);
                    c[2 * rowWeight[r] + l] += lanePart[l] * float(w) / P;
                }
            for (int l = 0; l < 2; l++) {
                c[2 * ppincIndex + l] = lanePart[l] * float(withPpinc[2 * j + l] - passerRows(t, l)) / P;
                // The bonus goes to the side to move, blended by the stage.
                c[2 * hmbIndex + l] = toMove[j] * float(l ? 24 - stage[j] : stage[j]) / 240.f;
            }
        }
        for (int k = 0; k < LANE_COUNT; k++)
            if (c[k] != 0) out->lane.push_back(uint8_t(k)), out->coefficient.push_back(c[k]);
        out->first.push_back(uint32_t(out->lane.size()));
    }
    setWeights(now);
    for (auto &d : data) d.pos.sc = getSC(&d.pos);
}

// Adam on the linear model from the weights w, each lane in units of its
// start's (|start| + 100), with the pull on those units; returns the rounded
// weights it ends at.
static weightVector descend(const std::vector<trainingPosition> &data, const linearEval &m, const weightVector &w,
                            const weightVector &start, const bool *fixed, double k, double pull, double rate,
                            int steps) {
    double scale[LANE_COUNT], x[LANE_COUNT], from[LANE_COUNT], mom[LANE_COUNT] = {}, var[LANE_COUNT] = {};
    for (int i = 0; i < LANE_COUNT; i++) {
        const int sv = start.v[i / 2][i % 2];
        scale[i] = std::abs(sv) + 100;
        from[i] = w.v[i / 2][i % 2];
        x[i] = (from[i] - sv) / scale[i];
    }
    const double b1 = 0.9, b2 = 0.999, slope = k * std::log(10.0) / 400;
    const size_t n = data.size();
    for (int step = 1; step <= steps; step++) {
        double delta[LANE_COUNT], grad[LANE_COUNT] = {};
        for (int i = 0; i < LANE_COUNT; i++)
            delta[i] = start.v[i / 2][i % 2] + x[i] * scale[i] - from[i];
        for (size_t j = 0; j < n; j++) {
            double sc = m.base[j];
            for (uint32_t e = m.first[j]; e < m.first[j + 1]; e++) sc += m.coefficient[e] * delta[m.lane[e]];
            const double p = 1.0 / (1.0 + std::pow(10.0, -k * sc / 400.0));
            const double g = 2 * (p - data[j].result) * p * (1 - p) * slope / double(n);
            for (uint32_t e = m.first[j]; e < m.first[j + 1]; e++) grad[m.lane[e]] += g * m.coefficient[e];
        }
        for (int i = 0; i < LANE_COUNT; i++) {
            if (fixed[i / 2]) continue;
            const double g = grad[i] * scale[i] + 2 * pull * x[i];
            mom[i] = b1 * mom[i] + (1 - b1) * g;
            var[i] = b2 * var[i] + (1 - b2) * g * g;
            const double mh = mom[i] / (1 - std::pow(b1, step)), vh = var[i] / (1 - std::pow(b2, step));
            x[i] -= rate * mh / (std::sqrt(vh) + 1e-12);
        }
    }
    weightVector out = w;
    for (int i = 0; i < LANE_COUNT; i++)
        if (!fixed[i / 2]) out.v[i / 2][i % 2] = int(std::lround(start.v[i / 2][i % 2] + x[i] * scale[i]));
    return out;
}

fitResult fitWeights(std::vector<trainingPosition> &all, const fitSettings &s) {
    fitResult r;
    const weightVector start = currentWeights();
    weightVector w = start;
    const int percent = std::max(0, std::min(s.holdPercent, 90));
    const size_t fitted = all.size() - all.size() * size_t(percent) / 100;
    std::vector<trainingPosition> data(all.begin(), all.begin() + long(fitted));
    std::vector<trainingPosition> hold(all.begin() + long(fitted), all.end());
    r.held = hold.size();
    std::vector<int> scores;
    evaluateAll(data, &scores);
    r.scale = fitScale(data, scores);
    r.startError = meanError(data, scores, r.scale);
    double e = r.startError;   // the error the search lowers, with the pull
    auto holdErrorOf = [&](const weightVector &t) {
        std::vector<int> hs;
        applyWeights(t);
        evaluateAll(hold, &hs);
        return meanError(hold, hs, r.scale);
    };
    if (!hold.empty()) r.holdStartError = r.holdError = holdErrorOf(w);
    if (s.progress) {
        fprintf(stderr, "fit: %zu positions, scale %.4f, error %.6f", data.size(), r.scale, e);
        if (!hold.empty()) fprintf(stderr, "; %zu held out, error %.6f", hold.size(), r.holdError);
        fprintf(stderr, "\n");
    }

    bool fixed[WEIGHT_COUNT] = {};
    for (auto &name : s.fixed)
        for (int i = 0; i < WEIGHT_COUNT; i++)
            if (name == weightNames[i].name) fixed[i] = true;
    // A first step of about a tenth of the value, at least one unit; a weight
    // at 0 starts with a few units.
    int step[WEIGHT_COUNT][2];
    for (int i = 0; i < WEIGHT_COUNT; i++)
        for (int l = 0; l < 2; l++) {
            int a = std::abs(w.v[i][l]);
            step[i][l] = a ? std::max(1, a / 10) : 4;
        }

    weightVector kept = w;
    double keptError = r.startError;
    int sinceBest = 0;
    double t0 = wallClock();
    double rate = s.descentRate;
    linearEval model;
    for (int pass = 1; pass <= s.iterations; pass++) {
        int improved = 0;
        bool shrinking = false;
        if (s.descent) {
            linearise(data, &model);
            if (s.progress && pass == 1)
                fprintf(stderr, "fit: the linear model holds %.1f terms a position\n",
                        double(model.lane.size()) / double(std::max<size_t>(1, data.size())));
            weightVector t = descend(data, model, w, start, fixed, r.scale, s.pull, rate, s.descentSteps);
            double te = errorOf(data, t, r.scale, scores) + pullOf(t, start, s.pull);
            if (te < e) {
                for (int i = 0; i < LANE_COUNT; i++) improved += t.v[i / 2][i % 2] != w.v[i / 2][i % 2];
                w = t, e = te;
            } else if (rate > s.descentRate / 64) {
                // The model reached too far from where it holds: shorter steps.
                rate /= 2, shrinking = true;
            }
        }
        for (int i = 0; i < WEIGHT_COUNT && !s.descent; i++) {
            if (fixed[i]) continue;
            for (int l = 0; l < 2; l++) {
                bool better = false;
                for (int dir : {1, -1}) {
                    weightVector t = w;
                    t.v[i][l] += dir * step[i][l];
                    double te = errorOf(data, t, r.scale, scores) + pullOf(t, start, s.pull);
                    if (te < e) {
                        w = t, e = te, better = true;
                        break;
                    }
                }
                if (better) improved++;
                else if (step[i][l] > 1) step[i][l] /= 2, shrinking = true;
            }
        }
        r.passes = pass;
        const double trainError = errorOf(data, w, r.scale, scores);
        double he = 0;
        if (!hold.empty()) {
            he = holdErrorOf(w);
            if (he < r.holdError) {
                r.holdError = he, kept = w, keptError = trainError, r.keptPass = pass;
                sinceBest = 0;
            } else {
                sinceBest++;
            }
        } else {
            kept = w, keptError = trainError, r.keptPass = pass;
        }
        if (s.progress) {
            fprintf(stderr, "fit: pass %d, error %.6f, %d lanes moved", pass, trainError, improved);
            if (!hold.empty()) fprintf(stderr, ", held out %.6f", he);
            fprintf(stderr, ", %.0f s\n", wallClock() - t0);
        }
        if (!improved && !shrinking) break;
        if (sinceBest >= 3) break;
    }
    applyWeights(kept);
    r.weights = kept;
    r.error = keptError;
    for (int i = 0; i < WEIGHT_COUNT; i++)
        for (int l = 0; l < 2; l++) r.moved += kept.v[i][l] != start.v[i][l];
    return r;
}
