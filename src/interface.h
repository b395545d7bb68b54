// The UCI protocol handler, FEN and coordinate move text, the board picture
// and the Zobrist keys.
#pragma once

#include <cstdint>
#include "position.h"

constexpr int GAME_MAX = 1024;   // positions in the game record

extern int abortflag;            // set by "stop" or the hard time limit
extern int ponderMode;           // 1 while pondering
extern int ponder;               // the "Ponder" option
extern position gme[GAME_MAX];   // the game record
extern int ply;                  // index of the current position in gme

// Reads and acts on at most one waiting line of standard input; never blocks.
void UCI();
// Returns the keyword hash of a text.
uint32_t hash(const char *text);
#ifdef YORL_FUZZ
// Forgets the input read so far and the session state (fuzz builds only).
void uciFuzzRestart();
#endif
// Splits a text in place at blanks, tabs and line ends into at most max words;
// returns the count (words[count] = null) and sets more when words were left over.
int splitWords(char *text, char **words, int max, int *more);

// Reads the words of a "go" command (w[0] = "go") for the side to move: sets the
// budget in seconds, exact (1 when the budget is a fixed move time) and ponderMode;
// returns the iteration limit (100 = infinite).
int goLimits(char **w, int n, int side, double *budget, int *exact);

// Allocates and clears a table of hashMeg megabytes; when the memory cannot be
// had, says so to the controller and the log, turns the table off and returns 0.
int uciMakeTable();

constexpr int UCI_LINE_MAX = 29999;   // characters of one input line
constexpr int UCI_WORDS_MAX = 4095;   // words of one line
constexpr int UCI_NAME_MAX = 47;      // characters of a setoption name
constexpr int UCI_VALUE_MAX = 511;    // characters of a setoption value
constexpr int UCI_FEN_MAX = 255;      // characters of the FEN of a position command




// ---- Zobrist keys ----
extern uint64_t zob[1024];       // [colour*512 + kind*64 + square]
extern uint64_t pzob[1024];

// Fills the Zobrist key tables.
void initZob();
// Returns the key of a position computed from scratch.
uint64_t slowHash(const position *pos);
// Returns the pawn-and-king key computed from scratch.
uint64_t slowPsHash(const position *pos);
// Returns the castling term of the key for a castle mask.
inline uint64_t castleTerm(uint64_t castle) {
    uint64_t b = castle & 0x9100000000000091ULL;
    return ((b << 3 | b >> 4) & b) * 290837401ULL;
}




// ---- FEN, move text, board picture ----
// Fills a position from a FEN text ("" is the start position). Returns 1, or 0
// (position untouched, reason in why) for a board that breaks the engine's invariants.
int fenToPosition(position *pos, const char *fen, const char **why = nullptr);
// Writes the short FEN of a position (board, side, " - -") into out.
void positionToFen(const position *pos, char *out);
// Writes the coordinate text of a move into out ("null" for 0).
void alg(move m, char *out);
// Makes the move whose text matches into child; 1 if found, else 0.
int algMake(const position *pos, position *child, const char *text);
// Turns a text into lower case in place.
void lowerCase(char *text);
// Splits a text in place into words; returns the count, words[count] = null.
int ParseString(char *text, char **words);
// Writes a picture of the position to the log.
void displayBoard(const position *pos);
