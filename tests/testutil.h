// Shared helpers for the unit tests.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <sys/wait.h>

#include "eval.h"
#include "general.h"
#include "gen.h"
#include "interface.h"
#include "keys.h"
#include "kpkdb.h"
#include "notation.h"
#include "position.h"
#include "search.h"
#include "setup.h"
#include "../tools/startup.h"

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

// Returns the whole content of a file ("" when it cannot be read).
inline std::string slurpFile(const std::string &path) {
    std::string s;
    if (FILE *f = fopen(path.c_str(), "rb")) {
        char buf[4096];
        for (size_t n; (n = fread(buf, 1, sizeof buf, f)) > 0;) s.append(buf, n);
        fclose(f);
    }
    return s;
}

// What a shell command printed and its exit status (-1 when it did not exit).
struct commandRun {
    int status;
    std::string out, err;
};

// Runs a shell command with no input, its standard error kept in errFile.
inline commandRun runCommand(const std::string &command, const std::string &errFile) {
    commandRun r{-1, "", ""};
    FILE *p = popen((command + " </dev/null 2>'" + errFile + "'").c_str(), "r");
    if (!p) return r;
    char buf[4096];
    for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) r.out.append(buf, n);
    int st = pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    r.err = slurpFile(errFile);
    return r;
}
