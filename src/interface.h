// The UCI protocol handler: line reading, dispatch, "go", "setoption",
// "position" and the commands of our own.
#pragma once

#include <cstdint>
#include "position.h"

constexpr int GAME_MAX = 1024;   // positions in the game record

extern int ponder;               // the "Ponder" option
extern position gme[GAME_MAX];   // the game record
extern int ply;                  // index of the current position in gme
extern int moveOverhead;         // "Move Overhead": ms kept back from each move on the clock
constexpr int MOVE_OVERHEAD_MAX = 5000;
// A weaker player's iteration is cut short this many times past its node budget.
constexpr uint64_t WEAK_NODE_CAP = 8;

// Finds the shipped personality files that "Personality" offers by name (start-up).
void findPersonalities();
// Reads and acts on at most one waiting line of standard input; never blocks.
void UCI();
// Returns the keyword hash of a text.
uint32_t hash(const char *text);
#ifdef YORL_FUZZ
// Forgets the input read so far and the session state (fuzz builds only).
void uciFuzzRestart();
#endif

// Reads the words of a "go" command (w[0] = "go") for the side to move: sets the
// budget in seconds, exact (1 when the budget is a fixed move time), ponderMode and
// the node and mate limits of xlimits; returns the iteration limit (100 = infinite).
int goLimits(char **w, int n, int side, double *budget, int *exact);

// Allocates an empty table of hashMeg megabytes; when the memory cannot be had, says
// so to the controller and the log, turns the table off and returns 0.
int uciMakeTable();

constexpr int UCI_LINE_MAX = 29999;   // characters of one input line
constexpr int UCI_WORDS_MAX = 4095;   // words of one line
constexpr int UCI_NAME_MAX = 47;      // characters of a setoption name
constexpr int UCI_VALUE_MAX = 511;    // characters of a setoption value
constexpr int UCI_FEN_MAX = 255;      // characters of the FEN of a position command

