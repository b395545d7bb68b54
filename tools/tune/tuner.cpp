// Training data from self-play and the fit of the weights to it.
#include "tuner.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>

#include "general.h"
#include "makemove.h"
#include "movegen.h"
#include "notation.h"
#include "setup.h"
#include "rules.h"
#include "search.h"
#include "startup.h"
#include "transposition.h"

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

bool isQuiet(const position *pos) {
    if (pos->inCheck) return false;
    // Without the table: the scores of deeper searches stored there would
    // stand in for the captures' own.
    hashTable keep = hashtable;
    hashtable.buckets = nullptr;
    // Without the evasion killers the last search left: they order the replies
    // to a check, the delta pruning below them follows the order, and the
    // verdict would depend on the game played before.
    int32_t keepOa[sizeof oa / sizeof *oa], keepOb[sizeof ob / sizeof *ob];
    memcpy(keepOa, oa, sizeof oa);
    memcpy(keepOb, ob, sizeof ob);
    memset(oa, 0, sizeof oa);
    memset(ob, 0, sizeof ob);
    const double keepGoal = goaltime;
    goaltime = 1e300;
    abortflag = 0;
    position q = *pos;
    move pv[64];
    const bool quiet = searchQuies(&q, NO_SCORE, -NO_SCORE, 0, 0, pv) == eval(pos);
    hashtable = keep;
    memcpy(oa, keepOa, sizeof oa);
    memcpy(ob, keepOb, sizeof ob);
    goaltime = keepGoal;
    return quiet;
}

// One game of self-play into lines of text; returns the number of positions.
static int selfPlayGame(const genSettings &s, const std::vector<std::string> &openings, int index,
                        std::string *text) {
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
    std::vector<std::string> kept;
    bool mateSeen = false;
    int decided = 0, lastScore = 0;   // plies in a row with a score beyond the resign line
    double white = 0.5;
    // Each game from an empty table and fresh history: the data never depends on the order.
    resetHistory();
    ttabClear(&hashtable);
    for (;;) {
        gameEnd end = gameState(&g);
        position *root = &g.pos.back();
        if (end != GE_NONE) {
            if (end == GE_MATE) white = sideToMove(root) == WHITE ? 0 : 1;
            break;
        }
        if (int(g.moves.size()) >= s.maxPlies) break;
        int v = uciBeginSearch(root, 31622400.0, s.depth);
        if (is_mate_value(v)) mateSeen = true;
        if (!mateSeen && g.moves.size() >= first && isQuiet(root)) {
            char f[128];
            positionToFen(root, f);
            kept.push_back(f);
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
        move m = findMove(root, bestMove);
        if (!m) break;
        playMove(&g, m);
    }
    const char *r = white == 1 ? "1-0" : white == 0 ? "0-1" : "1/2-1/2";
    for (auto &k : kept) *text += k + " " + r + "\n";
    return int(kept.size());
}

// The games of one worker process: every jobs-th game, into its own file.
static void genWorker(const genSettings &s, const std::vector<std::string> &openings, int worker,
                      const std::string &part) {
    // The search polls its input and writes its lines: an input that never has
    // anything waiting, and an output nobody reads.
    int quiet = open("/dev/null", O_WRONLY), fds[2];
    if (quiet < 0 || pipe(fds) != 0) _exit(1);
    dup2(fds[0], 0);
    dup2(quiet, 1);
    hashMeg = s.hashMeg;
    if (hashMeg > 0 && !ttabMakeHashTable(&hashtable, hashMeg)) hashMeg = 0;
    FILE *out = fopen(part.c_str(), "w");
    if (!out) _exit(1);
    long positions = 0;
    double start = wallClock();
    for (int i = worker, played = 0; i < s.games; i += s.jobs, played++) {
        std::string text;
        positions += selfPlayGame(s, openings, i, &text);
        fputs(text.c_str(), out);
        if (worker == 0 && (played + 1) % 10 == 0)
            fprintf(stderr, "gen: about %d of %d games, %ld positions, %.0f s\n", (played + 1) * s.jobs,
                    s.games, positions * s.jobs, wallClock() - start);
    }
    _exit(fclose(out) == 0 ? 0 : 1);
}

long generateData(const genSettings &s, std::string *err) {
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
    const int jobs = s.jobs < 1 ? 1 : s.jobs;
    genSettings w = s;
    w.jobs = jobs;
    std::vector<pid_t> pids;
    fflush(stdout);
    fflush(stderr);
    for (int j = 0; j < jobs; j++) {
        pid_t pid = fork();
        if (pid == 0) genWorker(w, openings, j, s.out + ".part" + std::to_string(j));
        if (pid < 0) {
            *err = "cannot start a worker process";
            return -1;
        }
        pids.push_back(pid);
    }
    bool ok = true;
    for (pid_t pid : pids) {
        int status = 0;
        waitpid(pid, &status, 0);
        ok &= WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    std::ofstream out(s.out, std::ios::trunc);
    out << "# yorltune gen: " << s.games << " games, depth " << s.depth << ", " << s.randomPlies
        << " random plies, first " << s.skipPlies << " plies after them skipped, seed " << s.seed << ", "
        << jobs << " processes\n# openings: " << s.openings << "\n";
    long lines = 0;
    for (int j = 0; j < jobs; j++) {
        std::string part = s.out + ".part" + std::to_string(j);
        std::ifstream in(part);
        for (std::string line; std::getline(in, line);) {
            out << line << "\n";
            lines++;
        }
        remove(part.c_str());
    }
    out.close();
    if (!ok || !out) {
        *err = ok ? s.out + ": cannot be written" : "a worker process failed";
        return -1;
    }
    return lines;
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
    for (int pass = 1; pass <= s.iterations; pass++) {
        int improved = 0;
        bool shrinking = false;
        for (int i = 0; i < WEIGHT_COUNT; i++) {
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
