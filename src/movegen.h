// Move generation: attack tables and sliding lookups, generators, attack and
// legality tests, make, static exchange evaluation and the staged move picker.
#pragma once

#include <cstdint>
#include "position.h"

// ---- attack tables ----
extern bitboard nATT[64], kATT[64];
extern bitboard bet[64][64];
extern bitboard superD[64], superO[64], super[64], superF[64];
extern bitboard neDiag[64], nwDiag[64], nsOrth[64], ewOrth[64];
extern bitboard pInhibitor[2][64];
extern bitboard rnk1[2], rnk2[2], rnk3[2], rnk4[2], rnk5[2], rnk6[2], rnk7[2], rnk8[2];

// An attack list: count n (0..7), then n squares in ascending order.
typedef const int8_t *attackList;
extern const uint64_t neMagic[64], nwMagic[64], nsMagic[64], ewMagic[64];
extern attackList neMob[64][64], nwMob[64][64], nsMob[64][64], ewMob[64][64];
extern bitboard neBits[64][64], nwBits[64][64], nsBits[64][64], ewBits[64][64];

// Builds every attack table, the line-attack bitboards included.
void initAttackTables();

inline int neIndex(int s, bitboard occ) { return int(((occ & neDiag[s]) * neMagic[s]) >> 58); }
inline int nwIndex(int s, bitboard occ) { return int(((occ & nwDiag[s]) * nwMagic[s]) >> 58); }
inline int nsIndex(int s, bitboard occ) { return int(((occ & nsOrth[s]) * nsMagic[s]) >> 58); }
inline int ewIndex(int s, bitboard occ) { return int(((occ & ewOrth[s]) * ewMagic[s]) >> 58); }
// Returns the squares a bishop on s reaches with occupancy occ (first blockers included).
inline bitboard diagAttacks(int s, bitboard occ) {
    return neBits[s][neIndex(s, occ)] | nwBits[s][nwIndex(s, occ)];
}
// Returns the squares a rook on s reaches with occupancy occ (first blockers included).
inline bitboard orthAttacks(int s, bitboard occ) {
    return nsBits[s][nsIndex(s, occ)] | ewBits[s][ewIndex(s, occ)];
}

// ---- attack detection, check and legality ----
bitboard getAttBoard(const position *pos, int c);
int fasterInCheck(const position *pos, int c);
int fastInCheck(const position *pos, int c);
int pslegal(const position *pos, move m);
int couldBeCheck(const position *pos, move m);
int genCastling(const position *pos, int c, move *list);

// ---- generators (each returns the number of moves written) ----
int genCaps(const position *pos, move *list);
int genCapsChecks(const position *pos, move *list);
int genOut(const position *pos, move *list);
int genAll(const position *pos, move *list);
// Room a caller of genAll provides: more than any position the FEN reader accepts can produce.
constexpr int MAX_GEN_ALL = 512;
int genCapturesOf(const position *pos, move *list, int sq);
int genMovesToMask(const position *pos, move *list, bitboard mask);
int genEP(const position *pos, move *list);
int genPawnCaptures(const position *pos, int c, move *list);
int genPromo(const position *pos, int c, move *list);
int genPawn1(const position *pos, int c, move *list);
int genPawn2(const position *pos, int c, move *list);
int genKnights(const position *pos, int c, move *list);
int genBishops(const position *pos, int c, move *list);
int genRooks(const position *pos, int c, move *list);
int genQueens(const position *pos, int c, move *list);
int genKings(const position *pos, int c, move *list);
int genKnightsNc(const position *pos, int c, move *list);
int genBishopsNc(const position *pos, int c, move *list);
int genRooksNc(const position *pos, int c, move *list);
int genQueensNc(const position *pos, int c, move *list);
int genKingsNc(const position *pos, int c, move *list);

// ---- make ----
extern uint64_t nodecount;   // moves made; read and reset by the search
// Material + piece-square value [colour][kind][square] that make keeps sc with;
// the evaluation fills it from the weights.
extern scorePair pst[2][8][64];

// Plays m (0 = null move) from parent into child; always returns 1.
int make(const position *parent, position *child, move m);
// Returns the key of the position m leads to, without making it.
uint64_t keyAfter(const position *pos, move m);
// Returns the number of legal move sequences of the given depth.
uint64_t perft(const position *pos, int depth);



// ---- static exchange evaluation and threat tests ----
// Returns the exchange balance of m on its destination (pawn = 1) for the side to
// move (x = 0) or for the other side (x = 1); from = to asks how safe the piece there is.
int see(const position *pos, move m, int x);
// Returns the same balance with the finer piece values (pawn = 2).
int sSee(const position *pos, move m, int x);
// Returns 15 if the opponent has a pawn about to promote, else the largest loss the
// side to move faces on one of its pieces (0 if none).
int threatExists(const position *pos);
// Returns 2 if the move just played attacks a major piece (a pawn: any piece), 1 if
// it attacks a lesser one that it wins by exchange, else 0.
int attackMv(const position *pos);



// ---- staged move picker ----
// Modes, one per kind of node: the row of mvStageTable it runs.
enum pickMode {
    PICK_ALL = 0,           // full width: hash move, captures, killers, quiet moves, deferred
    PICK_CAPS_CHECKS = 1,   // quiescence with checks: hash move, captures and checks
    PICK_CAPS = 2,          // quiescence: hash move, captures
    PICK_EVASIONS = 3       // in check: the evasions, then the deferred ones
};
// Stage codes, the entries of mvStageTable; 0 and any other code are skipped.
enum pickStage {
    ST_HASH = 1, ST_CAPS = 2, ST_KILLER1 = 3, ST_KILLER2 = 4, ST_QUIET = 5,
    ST_EVASIONS = 6, ST_CAPS_CHECKS = 7, ST_DEFERRED = 8, ST_END = 9
};
// Per-node state of the picker. list entries: move word in bits 0..15, ordering key
// in bits 16..31. Moves set aside by the exchange test live in their own array, so
// no later stage can overwrite them.
struct genContext {
    const position *pos;
    int32_t mode;        // a pickMode
    int32_t stageIdx;    // next column of mvStageTable to run
    int32_t stageCode;   // stage now being handed out
    int32_t end;         // one past the last entry of the stage's list
    int32_t next;        // next entry to hand out
    int32_t hashMove;
    int32_t killer1, killer2;
    int32_t list[256];
    int32_t badCount;
    int32_t bad[256];    // deferred moves, in the order they were set aside
    int32_t tried[4];    // hash move and killers already handed out
    int32_t triedCount;
};

extern int32_t mvStageTable[4][10];
// History counters [side][kind][to] that order the quiet moves; the search keeps them.
extern uint64_t his_s[2][8][64], his_f[2][8][64];

// Prepares a node's picker; nothing is generated until the first nextMove.
void initGenContext(const position *pos, genContext *ctx, int mode, move hashMove, move killer1,
                    move killer2);
// Returns the next pseudo-legal move of the node, or 0 when none is left (and from
// then on).
move nextMove(genContext *ctx);
// Returns the move that nextMove will look at next within the current stage, or 0;
// nextMove may still skip it. For fetching memory ahead, nothing else.
inline move peekMove(const genContext *ctx) {
    if (ctx->next >= ctx->end) return 0;
    // The deferred moves have their own array.
    return (ctx->stageCode == ST_DEFERRED ? ctx->bad[ctx->next] : ctx->list[ctx->next]) & 0xffff;
}
