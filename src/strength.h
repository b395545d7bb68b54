// Playing weaker on purpose, for "UCI_LimitStrength" and "UCI_Elo": a level is a
// node budget for the search and a random choice among the best root lines.
#pragma once

#include <cstdint>
#include "position.h"

// The range of "UCI_Elo", on the scale of Stockfish's own UCI_Elo; at the top the
// engine plays at its full strength.
constexpr int ELO_MIN = 1350, ELO_MAX = 2200;

extern int limitStrength;   // the "UCI_LimitStrength" option
extern int uciElo;          // the "UCI_Elo" option

struct strengthLevel {
    int on;           // 1 while playing below the full strength
    uint64_t nodes;   // the deepening ends with the first iteration past this many nodes
    int lines;        // root lines searched in full to choose from
    int spread;       // centipawns: a line this far below the best is e (2.718) times less likely
    int margin;       // centipawns: no line further below the best is ever chosen
};
// The level of the running search; off while strength is not limited.
extern strengthLevel weakLevel;

// Returns the level of a rating (held to the range); off at the top of the range.
strengthLevel strengthOf(int elo);

// A root line the choice may fall on: its first move and its score.
struct weakLine {
    move m;
    int score;
};
// Chooses among n lines, best first, by the level; r is uniform in [0, 2^32).
// Returns the index of the line chosen (0 when n is 0 or the level is off).
int weakChoose(const weakLine *lines, int n, const strengthLevel *lv, uint32_t r);
// Returns the next number of the choice's own generator, seeded from the clock.
uint32_t weakRandom();
