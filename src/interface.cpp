#include "interface.h"

// ============================================================================
// UCI protocol handler
// ============================================================================

// STUB: replaced by the spine work.
int abortflag, ponderMode, ponder = 1;
position gme[GAME_MAX];
int ply;
void UCI() {}
uint32_t hash(const char *) { return 0; }



// ============================================================================
// Zobrist keys
// ============================================================================

// STUB: replaced by the move-generation work.
uint64_t zob[1024], pzob[1024];
void initZob() {}
uint64_t slowHash(const position *) { return 0; }
uint64_t slowPsHash(const position *) { return 0; }
uint64_t castleTerm(uint64_t) { return 0; }



// ============================================================================
// FEN and coordinate move text
// ============================================================================

// STUB: replaced by the move-generation work.
int fenToPosition(position *, const char *, const char **) { return 1; }
void positionToFen(const position *, char *out) { out[0] = 0; }
void alg(move, char *out) { out[0] = 0; }
int algMake(const position *, position *, const char *) { return 0; }
void lowerCase(char *) {}
int ParseString(char *, char **words) { words[0] = nullptr; return 0; }



// ============================================================================
// Board picture
// ============================================================================

// STUB: replaced by the move-generation work.
void displayBoard(const position *) {}
