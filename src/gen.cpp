/*
 * Gives the move generator's shared tables their storage and answers each query about moves,
 * checks and exchanges with a constant. The arrays have static storage duration, so they start out
 * all zero, and no function here writes to them. Only make writes through a pointer it is given.
 */
#include "gen.h"
// STUB: replaced by the move-generation work.
bitboard nATT[64], kATT[64];
bitboard bet[64][64];
bitboard superD[64], superO[64], super[64], superF[64];
bitboard neDiag[64], nwDiag[64], nsOrth[64], ewOrth[64];
bitboard pInhibitor[2][64];
bitboard rnk1[2], rnk2[2], rnk3[2], rnk4[2], rnk5[2], rnk6[2], rnk7[2], rnk8[2];
uint64_t neMagic[64], nwMagic[64], nsMagic[64], ewMagic[64];
attackList neMob[64][64], nwMob[64][64], nsMob[64][64], ewMob[64][64];
bitboard neBits[64][64], nwBits[64][64], nsBits[64][64], ewBits[64][64];
uint64_t nodecount;
void initAttackTables() {}
bitboard getAttBoard(const position *, int) { return 0; }
int fasterInCheck(const position *, int) { return 0; }
int fastInCheck(const position *, int) { return 0; }
int pslegal(const position *, move) { return 0; }
int couldBeCheck(const position *, move) { return 0; }
int genCastling(const position *, int, move *) { return 0; }
// Returns 0 without touching the move array, so the caller's buffer keeps its old contents.
int genCaps(const position *, move *) { return 0; }
int genCapsChecks(const position *, move *) { return 0; }
int genOut(const position *, move *) { return 0; }
int genAll(const position *, move *) { return 0; }
// Copies the whole parent into child and returns 1 for every move, which is not read; side to move
// and keys therefore stay the parent's.
int make(const position *parent, position *child, move) { *child = *parent; return 1; }
// Gives 0 at every depth, depth 0 included, and leaves nodecount as it was.
uint64_t perft(const position *, int) { return 0; }



// ============================================================================
// Static exchange evaluation and threat tests
// ============================================================================

// STUB: replaced by the search-infrastructure work.
int see(const position *, move, int) { return 0; }
int sSee(const position *, move, int) { return 0; }
int threatExists(const position *) { return 0; }
int attackMv(const position *) { return 0; }



// ============================================================================
// Staged move picker
// ============================================================================

// STUB: replaced by the search-infrastructure work.
int32_t mvStageTable[4][10];
void initGenContext(const position *, genContext *, int, move, move, move) {}
// Returns 0 from the first call on, without reading the context.
move nextMove(genContext *) { return 0; }
