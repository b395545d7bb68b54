// Measures evaluation speed over a fixed set of distinct positions, walked
// by a seeded random sequence of legal moves from the opening positions.
//
//   evalbench OPENINGS.epd [PASSES]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "check.h"
#include "eval.h"
#include "movegen.h"
#include "makemove.h"
#include "general.h"
#include "setup.h"
#include "search.h"
#include "startup.h"

constexpr int MAX_POSITIONS = 4096;
constexpr int PLIES_PER_OPENING = 12;

static position set[MAX_POSITIONS];
static int setSize;

static bool seen(uint64_t key) {
    for (int i = 0; i < setSize; i++)
        if (set[i].key == key) return true;
    return false;
}

// A small fixed generator, so that every run evaluates the same positions.
static uint32_t lcg = 12345;
static uint32_t nextRandom() {
    lcg = lcg * 1103515245u + 12345u;
    return lcg >> 8;
}

static void addWalk(const position *start) {
    position line[PLIES_PER_OPENING + 1];
    line[0] = *start;
    line[0].sc = getSC(&line[0]);
    line[0].stage = getSTAGE(&line[0]);
    for (int step = 0; step <= PLIES_PER_OPENING && setSize < MAX_POSITIONS; step++) {
        position *p = &line[step];
        if (!seen(p->key)) {
            set[setSize] = *p;
            set[setSize++].prev = nullptr;
        }
        if (step == PLIES_PER_OPENING) break;
        move list[256];
        int n = genAll(p, list), legal = 0;
        move ok[256];
        for (int i = 0; i < n; i++) {
            position c;
            make(p, &c, list[i] & 0xffff);
            if (!fasterInCheck(&c, sideToMove(p))) ok[legal++] = list[i] & 0xffff;
        }
        if (!legal) break;
        make(p, &line[step + 1], ok[nextRandom() % legal]);
    }
}

int main(int argc, char **argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: evalbench OPENINGS.epd [PASSES]\n");
        return 2;
    }
    int passes = argc > 2 ? atoi(argv[2]) : 200;
    initEngineTables();
    cpuBitCount = bitCountInstructionUsable();

    FILE *f = fopen(argv[1], "r");
    if (!f) {
        fprintf(stderr, "evalbench: %s cannot be read\n", argv[1]);
        return 2;
    }
    char line[512];
    while (setSize < MAX_POSITIONS && fgets(line, sizeof line, f)) {
        // Board, side, castling and en passant: the first four fields.
        char *p = line;
        for (int fields = 0; *p; p++)
            if (*p == ' ' && ++fields == 4) break;
        *p = 0;
        position start;
        if (!fenToPosition(&start, line)) continue;
        addWalk(&start);
    }
    fclose(f);
    if (!setSize) {
        fprintf(stderr, "evalbench: %s holds no position\n", argv[1]);
        return 2;
    }

    long checksum = 0;
    auto t0 = std::chrono::steady_clock::now();
    for (int pass = 0; pass < passes; pass++) {
        // Every evaluation does the full work; the pawn table stays warm as in a search.
        for (int k = 0; k <= EC_MASK; k++) mainTables.eca[k].key = 0;
        for (int i = 0; i < setSize; i++) checksum += eval(&set[i]);
    }
    double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    long evals = long(passes) * setSize;
    printf("eval bench: %d positions, %ld evaluations, checksum %ld\n", setSize, evals, checksum / passes);
    printf("pawn table: %llu probes, %llu hits\n", (unsigned long long)mainTables.eprobes,
           (unsigned long long)mainTables.ehits);
    printf("%.0f evals/s\n", evals / secs);
    return 0;
}
