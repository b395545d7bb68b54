// The evaluation: weights and personality file, derived tables, pawn
// structure with its table, and the position evaluation with its cache.
#pragma once

#include <cstdint>
#include "position.h"
#include "threadtables.h"

extern int maxPceVals[8];         // largest value of each kind, output units
extern bitboard wing[64];         // the three files around each square's file

// Fills wing.
void initWing();
// Builds the derived tables from the default weights.
void init_eval();
// Rebuilds every derived table from the current weights and empties the caches.
void reInitEval();
// Empties the transposition table and the main thread's pawn table and evaluation cache,
// and counts cacheGeneration up so that every search thread empties its own tables too.
void clearCaches();
extern unsigned cacheGeneration;
// Empties the pawn table and the evaluation cache of own.
void clearOwnCaches(threadTables *own);
// Replaces the weights from a personality file and rebuilds the tables. Returns the
// number of weights the file names (0 to 43), or one of the codes below, with the
// weights and tables left as they were.
int readPersonality(const char *name);
// Puts the built-in weights back and rebuilds the tables.
void useBuiltInWeights();
constexpr int PERSONALITY_NONE = -1;         // "<empty>" or no such file
constexpr int PERSONALITY_NOT_A_FILE = -2;   // a folder, a pipe, a device
constexpr int PERSONALITY_UNREADABLE = -3;   // a file that cannot be read

// Bound of every static evaluation, well inside the mate scores (beyond 31800).
constexpr int EVAL_BAND = 30000;

// Returns the static evaluation in centipawns for the side to move, within ±EVAL_BAND,
// through the pawn table and the evaluation cache of own.
int eval(threadTables *own, const position *pos);
inline int eval(const position *pos) { return eval(&mainTables, pos); }

// ---- the evaluation term by term ----
// One row per term: each side's own share (from its own point of view), so that
// white's minus black's, summed over the rows, is the total that eval blends.
enum evalTermId {
    ET_PVAL, ET_NVAL, ET_BVAL, ET_RVAL, ET_QVAL,                       // material
    ET_PTABM, ET_NTABM, ET_BTABM, ET_RTABM, ET_QTABM, ET_KTABM,        // piece-square
    ET_ISLANDS, ET_PDOUBLED, ET_PREDUNDANT, ET_ISOH, ET_ISOO, ET_DUOFENDED,
    ET_PBKWD, ET_BLOCKEDOPEN, ET_PASSED, ET_CANDIDATE, ET_KPPDIST,
    ET_KSDEFM, ET_KSATTM, ET_LUFTP,                                   // pawns and kings
    ET_ADVANCED, ET_NMOB, ET_NWP, ET_BMOB, ET_BWP, ET_RMOB, ET_RWP, ET_ROPEN, ET_RHALF,
    ET_QMOB, ET_RPAIR, ET_QPAIR, ET_KSAREA, ET_PTHREAT, ET_OUTPOST, ET_PMOB,
    ET_MINORBEHIND, ET_BPAIR,                                         // pieces
    ET_COUNT
};
extern const char *const evalTermNames[ET_COUNT];

// What eval did with the total: the blend by stage, the factors and the bonus.
struct evalTrace {
    scorePair term[ET_COUNT][2];   // [term][side]
    scorePair total;               // the pair eval blends (white minus black)
    int kpk;                       // 1: answered by the bitbase, nothing below applies
    int stage;                     // the stage, at most 24
    int blend;                     // mid x stage + end x (24 - stage)
    double bishopFactor;           // opposite-coloured bishops
    int afterBishops;
    double materialFactor;         // drawish material
    int afterMaterial;
    int perStage;                  // divided by 24, from White's side
    int bonus;                     // side-to-move bonus, internal units
    int unbounded;                 // divided by ten
    int score;                     // the result, held to the band, as eval returns it
};
// Evaluates as eval does, without its caches, and fills t with every term.
int evalTerms(const position *pos, evalTrace *t);
// Returns the material stage computed from scratch.
int getSTAGE(const position *pos);
// Returns the piece-square sum computed from scratch.
scorePair getSC(const position *pos);

// ---- packed-pair arithmetic beyond position.h ----

// Returns the lane-wise product of two pairs (low 31 bits of each lane).
inline scorePair MUL(scorePair a, scorePair b) {
    return W2(int64_t(getMidVal(a)) * getMidVal(b), int64_t(getEndVal(a)) * getEndVal(b));
}
// Returns a pair with both lanes multiplied by k.
inline scorePair spScale(scorePair a, int k) {
    return W2(int64_t(getMidVal(a)) * k, int64_t(getEndVal(a)) * k);
}
// Returns x / 10 rounded half away from zero.
inline int div10(int x) { return int(x >= 0 ? (int64_t(x) + 5) / 10 : -((5 - int64_t(x)) / 10)); }
// Returns x / 24 rounded half away from zero: trunc(x / 24.0 + 0.5) for x >= 0 and
// -trunc(-x / 24.0 + 0.5) below. Done in whole numbers (64 bits, since -x overflows at
// -2^31), which gives exactly what the doubles give: x / 24 is a multiple of 1/24, far
// from where their rounding could carry it across a whole number.
inline int div24(int x) { return x >= 0 ? int((int64_t(x) + 12) / 24) : -int((12 - int64_t(x)) / 24); }
// Returns a double rounded half away from zero.
int diRound(double x);
// Returns one point of the mobility curve: count n, zero point a, slope w.
double mobCalc(int n, int a, int w);

// ---- the weights: [mid-game, end-game] pairs, internal units (10 per centipawn) ----
extern scorePair pmob, nmob, bmob, rmob, ropen, rhalf, qmob, blockedopen, kppdist;
extern scorePair ntabm, btabm, rtabm, qtabm, ktabm, luftp, ksarea, ksdefm, ksattm;
extern scorePair pthreat, outpost, minorbehind, pval, nval, bval, rval, qval;
extern scorePair bpair, rpair, qpair, pdoubled, predundant, islands, isoh, isoo;
extern scorePair duofended, pbkwd, passed, ppinc, ptabm, nwp, bwp, rwp, hmb;

// A weight's personality-file key and the weight itself, for all 43.
struct weightName {
    const char *name;
    scorePair *weight;
};
constexpr int WEIGHT_COUNT = 43;
extern const weightName weightNames[WEIGHT_COUNT];

// Zero points of the mobility curves and its offset; fixed.
constexpr int madjN = 6, madjB = 7, madjR = 8, madjQ = 14;
constexpr double mobk = 1.5;

// ---- derived tables ----
extern scorePair isle[256];            // by the mask of files holding one side's pawns
extern scorePair n_mob_x[16], b_mob_x[16], r_mob_x[16], q_mob_x[32];  // by safe moves
extern scorePair kstab[96];            // by king-attack units
extern scorePair distBon[8];           // by king distance to a passer's stop square
// By a count 0..8 (entry 9 stays 0).
extern scorePair pdoubledA[10], duofendedA[10], isohA[10], isooA[10], pbkwdA[10];
extern scorePair blockedopenA[10], pmobA[10], minorbehindA[10];
extern scorePair nwpA[10], rwpA[10], bwpA[10], NbwpA[10];
// By a count 0..17.
extern scorePair pthreatA[18], outpostA[18], predundantA[18];
extern int spb[64];                    // side-to-move bonus by stage
extern scorePair ksDef[8], ksAtt[8], ks3m[8];   // by a pawn's rank from its own side
extern scorePair pp[2][64], pp40[2][64], ppm10[2][64], cpp[2][64];  // passed pawns

// ---- the pawn table and the evaluation cache (ph and eca of threadTables) ----

// Returns the pawn-structure pair (white minus black) through the pawn table of own, counting
// the probe in eprobes and a hit in ehits; *entryOut gets the table entry.
scorePair pawnStructure(threadTables *own, const position *pos, pawnEntry **entryOut);

// Starts loading the evaluation cache entry and the pawn-table entry of own that eval will
// read for the position, and returns at once.
inline void evalPrefetch(const threadTables *own, const position *pos) {
    __builtin_prefetch(&own->eca[pos->key & EC_MASK]);
    __builtin_prefetch(&own->ph[pos->pawnKey & (PH_SIZE - 1)]);
}
