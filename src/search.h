// The search: quiescence, zero-window, PV and root searches, the driver with
// time control, killers, history, reductions and the repetition test.
#pragma once

#include <cstdint>
#include "position.h"

extern int use_razor, hd1, hd2, use_fut, use_hp;   // command-line settings
extern double logs[256];
extern double starttime, goaltime;
extern char bestMove[32];
extern int exactTime;   // 1 for "go movetime": the hard limit is the budget itself
extern int32_t ka[128], kb[128], oa[128], ob[128];   // killers by ply
extern uint64_t his_s[2][8][64], his_f[2][8][64];    // history [side][kind][to]

// Fills the reduction table logs.
void initLogs();
// Runs one search for "go": budget in seconds, iteration limit; prints info and bestmove.
int uciBeginSearch(position *pos, double budget, int limit);
// Searches the built-in bench positions to the depth (0 = default) and prints
// "<nodes> nodes <nps> nps" last; returns the node count.
uint64_t runBench(int depth);
