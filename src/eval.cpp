#include "eval.h"
// STUB: replaced by the evaluation work.
scorePair pst[2][8][64];
int maxPceVals[8];
bitboard wing[64];
uint64_t eprobes, ehits;
void initWing() {}
void init_eval() {}
void reInitEval() {}
void readPersonality(const char *) {}
int eval(const position *) { return 0; }
int getSTAGE(const position *) { return 0; }
scorePair getSC(const position *) { return 0; }
