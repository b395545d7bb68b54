// Shared helpers for the unit tests.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "attacks.h"
#include "check.h"
#include "eval.h"
#include "general.h"
#include "interface.h"
#include "keys.h"
#include "kpkdb.h"
#include "makemove.h"
#include "movegen.h"
#include "notation.h"
#include "picker.h"
#include "position.h"
#include "search.h"
#include "see.h"
#include "setup.h"
#include "transposition.h"
#include "../tools/common/startup.h"

// The table's entry for the key as a copy, kept until the next call, or null.
inline const ttEntry *probeTable(const hashTable *t, uint64_t key) {
    static ttEntry copy;
    return ttabProbe(t, key, &copy) ? &copy : nullptr;
}

// The code paths to check: the plain one, and the copy that counts bits with the
// processor's instruction where this processor has one (cpuBitCount).
inline std::vector<int> bitCountPaths() {
    if (bitCountInstructionUsable()) return {0, 1};
    printf("no bit-count instruction here: only the plain code is checked\n");
    return {0};
}

// Returns the position of a FEN text ("" for the start position).
inline position fenPos(const char *fen) {
    initEngineTables();
    position p{};
    fenToPosition(&p, fen);
    return p;
}

// Returns the short FEN of a position (board, side, " - -").
// A position with sc and stage filled in, as the search driver leaves the root.
inline position evalPos(const char *fen) {
    position p = fenPos(fen);
    p.sc = getSC(&p);
    p.stage = getSTAGE(&p);
    return p;
}

inline std::string fenOf(const position *p) {
    char f[96];
    positionToFen(p, f);
    return f;
}

// Returns the coordinate text of a move ("null" for 0).
inline std::string moveText(move m) {
    char t[8];
    alg(m, t);
    return t;
}

// Move texts of a generator's output, with "/type" where the type is not 0.
inline std::string texts(const move *l, int n) {
    std::string s;
    for (int i = 0; i < n; i++) {
        char t[8];
        alg(l[i], t);
        if (i) s += ' ';
        s += t;
        if (mvType(l[i]) && !mvIsPromo(l[i])) s += "/" + std::to_string(mvType(l[i]));
    }
    return s;
}

// Runs f with the log going to a temporary file and returns all that it wrote there.
template <class F>
std::string loggedBy(F f) {
    FILE *saved = flog;
    flog = tmpfile();
    if (!flog) {
        perror("tmpfile");   // nothing to check the log against: fail loudly
        abort();
    }
    f();
    std::string out;
    rewind(flog);
    char buf[4096];
    for (size_t n; (n = fread(buf, 1, sizeof buf, flog)) > 0;) out.append(buf, n);
    fclose(flog);
    flog = saved;
    return out;
}

// Splits a "go" command text into words and hands them to goLimits.
inline int goLimitsOf(const char *command, int side, double *budget, int *exact) {
    char text[256];
    snprintf(text, sizeof text, "%s", command);
    char *w[64];
    int more;
    return goLimits(w, ParseString(text, w, 63, &more), side, budget, exact);
}

// Returns the whole content of a file ("" when it cannot be read).
inline std::string slurp(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Runs a shell command line and puts its standard output into *out; returns its
// exit status, or -1 when it did not run or did not exit.
inline int runShell(const std::string &command, std::string *out) {
    out->clear();
    FILE *p = popen(command.c_str(), "r");
    if (!p) return -1;
    char buf[4096];
    for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out->append(buf, n);
    int st = pclose(p);
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

// A temporary folder that is removed with everything in it.
struct TempDir {
    char path[64];
    TempDir() {
        strcpy(path, "/tmp/yorltestXXXXXX");
        if (!mkdtemp(path)) path[0] = 0;
    }
    ~TempDir() {
        std::string cmd = std::string("rm -rf '") + path + "'";
        if (system(cmd.c_str()) != 0) perror("rm");
    }
    std::string file(const char *name) const { return std::string(path) + "/" + name; }
};

// Characters that FEN texts are made of, and a few that they are not.
constexpr char FEN_ALPHABET[] = "pnbrqkPNBRQK12345678/ -wbKQkqabcdefgh36x\t0";

// Changes, inserts or erases one character of s, or cuts it short, edits times.
inline void mutateText(std::string &s, int edits, std::mt19937 &rng) {
    for (; edits > 0; edits--) {
        size_t at = s.empty() ? 0 : rng() % s.size();
        char ch = FEN_ALPHABET[rng() % (sizeof FEN_ALPHABET - 1)];
        switch (rng() % 4) {
        case 0: if (!s.empty()) s[at] = ch; break;
        case 1: s.insert(s.begin() + long(at), ch); break;
        case 2: if (!s.empty()) s.erase(at, 1); break;
        case 3: s.resize(at); break;
        }
    }
}

// Sets up the position a "position" command names ("position startpos|fen F [moves M...]"),
// as the engine plays it; false when it names none or one of its moves is not legal.
inline bool positionOfCommand(const std::string &command, position *out) {
    initEngineTables();
    std::istringstream in(command);
    std::vector<std::string> w;
    for (std::string word; in >> word;) w.push_back(word);
    if (w.size() < 2 || w[0] != "position") return false;
    size_t i = 2;
    std::string fen;
    if (w[1] == "fen") {
        for (; i < w.size() && w[i] != "moves"; i++) fen += (fen.empty() ? "" : " ") + w[i];
    } else if (w[1] != "startpos") {
        return false;
    }
    position cur{}, next{};
    if (!fenToPosition(&cur, fen.c_str())) return false;
    if (i < w.size() && w[i] == "moves") i++;
    else if (i < w.size()) return false;
    for (; i < w.size(); i++) {
        if (!algMake(&cur, &next, w[i].c_str()) || fasterInCheck(&next, sideToMove(&cur))) return false;
        cur = next;
        cur.prev = nullptr;
    }
    *out = cur;
    return true;
}

// Returns the legal moves of a position as coordinate texts.
inline std::set<std::string> legalMoveTexts(const position *p) {
    move list[MAX_GEN_ALL];
    std::set<std::string> legal;
    int n = genAll(p, list);
    for (int i = 0; i < n; i++) {
        position child;
        make(p, &child, list[i]);
        if (!fasterInCheck(&child, sideToMove(p))) legal.insert(moveText(list[i]));
    }
    return legal;
}

struct weightRow {
    const char *name;
    scorePair *weight;
    int mid, end;
};

// Every weight with its built-in default.
inline const weightRow weightTable[43] = {
    {"pmob", &pmob, 36, 115},          {"nmob", &nmob, 58, 50},
    {"bmob", &bmob, 54, 54},           {"rmob", &rmob, 24, 48},
    {"ropen", &ropen, 180, 180},       {"rhalf", &rhalf, 50, 70},
    {"qmob", &qmob, 18, 26},           {"blockedopen", &blockedopen, -60, -84},
    {"kppdist", &kppdist, 0, 30},      {"ntabm", &ntabm, 30, 12},
    {"btabm", &btabm, 14, 14},         {"rtabm", &rtabm, 16, 12},
    {"qtabm", &qtabm, 14, 14},         {"ktabm", &ktabm, 12, 12},
    {"luftp", &luftp, -108, -180},     {"ksarea", &ksarea, 5, 0},
    {"ksdefm", &ksdefm, 10, 0},        {"ksattm", &ksattm, 10, 0},
    {"pthreat", &pthreat, 72, 120},    {"outpost", &outpost, 30, 30},
    {"minorbehind", &minorbehind, 36, 0}, {"pval", &pval, 850, 1150},
    {"nval", &nval, 3400, 3900},       {"bval", &bval, 3400, 3900},
    {"rval", &rval, 4900, 6400},       {"qval", &qval, 10100, 12100},
    {"bpair", &bpair, 300, 450},       {"rpair", &rpair, -125, -175},
    {"qpair", &qpair, -80, -120},      {"pdoubled", &pdoubled, -50, -80},
    {"predundant", &predundant, 10, 10}, {"islands", &islands, -30, -60},
    {"isoh", &isoh, -35, -35},         {"isoo", &isoo, -140, -170},
    {"duofended", &duofended, 20, 0},  {"pbkwd", &pbkwd, -35, -45},
    {"passed", &passed, 14, 23},       {"ppinc", &ppinc, 100, 160},
    {"ptabm", &ptabm, 10, 10},         {"nwp", &nwp, 25, 25},
    {"bwp", &bwp, 20, 20},             {"rwp", &rwp, -25, -25},
    {"hmb", &hmb, 90, 20},
};

// Puts back the built-in weights and rebuilds the tables from them.
inline void restoreDefaultWeights() {
    for (const weightRow &w : weightTable) *w.weight = W2(w.mid, w.end);
    reInitEval();
}

// What a shell command printed and its exit status (-1 when it did not exit).
struct commandRun {
    int status;
    std::string out, err;
};

// Runs a shell command with no input, its standard error kept in errFile.
inline commandRun runCommand(const std::string &command, const std::string &errFile) {
    commandRun r{-1, "", ""};
    r.status = runShell(command + " </dev/null 2>'" + errFile + "'", &r.out);
    r.err = slurp(errFile);
    return r;
}
