// Small services shared by every module: bit scans, the log, the clock, the
// file test and the mate-score helpers.
#pragma once

#include <cstdint>
#include <cstdio>

extern const char *version;   // "10.0044"
extern char logfile[512];     // log file name from the command line
extern FILE *flog;            // log file, null when there is none
extern int CPU;               // 1: time measurements are whole seconds
extern int omt;               // accepted on the command line, read by nothing
// 1: the evaluation and perft run their copies that count bits with the processor's
// instruction (set only where the processor has one); 0: the plain code, which runs on
// any x86. Both give the same results.
extern int cpuBitCount;
// Returns 1 when the processor counts the bits of a word in one instruction (POPCNT)
// and the environment does not ask for the plain code (YORL_CPU=plain), else 0.
int bitCountInstructionUsable();

// Returns the index of the lowest set bit of a non-zero word.
inline int nextBit(uint64_t bits) { return __builtin_ctzll(bits); }
// Returns the number of set bits of a word (pairwise sums, no branch); inline,
// because the evaluation counts in its inner loops.
inline int bitCount(uint64_t bits) {
    bits = bits - ((bits >> 1) & 0x5555555555555555ULL);
    bits = (bits & 0x3333333333333333ULL) + ((bits >> 2) & 0x3333333333333333ULL);
    bits = (bits + (bits >> 4)) & 0x0f0f0f0f0f0f0f0fULL;
    return int((bits * 0x0101010101010101ULL) >> 56);
}
// Code that is compiled in two copies keeps its helpers inline in each copy.
#define ALWAYS_INLINE inline __attribute__((always_inline))
// The bit count of code compiled in two copies: HW = true in the copy built for the
// POPCNT instruction (a function with the target attribute "popcnt"), false in the
// plain one. Both give the same count.
template <bool HW>
ALWAYS_INLINE int bitCountOf(uint64_t bits) {
    return HW ? __builtin_popcountll(bits) : bitCount(bits);
}

// Writes a printf-style message to the log and flushes it; nothing without a log.
void logger(const char *format, ...) __attribute__((format(printf, 1, 2)));
// Returns the clock in seconds; whole seconds when flag is non-zero.
double seconds(int flag);
// Returns 1 if the file exists, else 0.
int file_exists(const char *path);

constexpr int MATE = 32000;
// A node's start before any move is scored, below every real score; its negation is
// the top of the root's full window.
constexpr int NO_SCORE = -32001;
// A score beyond this bound either way is a mate. The table's distance adjustment
// takes the bound itself in, is_mate_value does not: two thresholds, both kept.
constexpr int MATE_BOUND = 31800;

inline int mated_in(int dist) { return dist - MATE; }
inline bool is_mate_value(int v) { return v > MATE_BOUND || v < -MATE_BOUND; }
// Turns a mate distance from the root into one from this node (for storing).
inline int to_tt(int score, int dist) {
    return score >= MATE_BOUND ? score + dist : score <= -MATE_BOUND ? score - dist : score;
}
// Inverse of to_tt (for probing).
inline int from_tt(int score, int dist) {
    return score >= MATE_BOUND ? score - dist : score <= -MATE_BOUND ? score + dist : score;
}
