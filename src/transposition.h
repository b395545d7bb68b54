// The transposition table.
#pragma once

#include <cstdint>

struct ttEntry {
    uint64_t key;    // full Zobrist key; 0 = empty slot
    int16_t score;   // mate-adjusted by to_tt
    int16_t move;    // low 16 bits of the best move
    int16_t depth;   // remaining depth in half plies
    uint8_t bound;   // 1 upper, 2 lower, 3 exact
    uint8_t age;
};

struct hashTable {
    int32_t entries;   // number of 64-byte buckets, a power of two
    int32_t mask;
    int32_t age;
    ttEntry *buckets;  // null while the table is off
};

extern hashTable hashtable;
extern int hashMeg;    // table size in megabytes, 0 = off

// Sizes and allocates a table of the given megabytes; returns 1, or 0 (table off) when
// the allocation fails.
int ttabMakeHashTable(hashTable *t, int megabytes);
void ttabFreeHashTable(hashTable *t);
void ttabClear(hashTable *t);
void ttAge(hashTable *t);
ttEntry *ttabGet(hashTable *t, uint64_t key);
void ttabPut(hashTable *t, uint64_t key, int depth, int score, int bound, int move);
bool ttUsable(const ttEntry *e, int depth, int beta);
