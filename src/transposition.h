// The transposition table.
#pragma once

#include <cstdint>

// One stored result, 16 bytes; four of them fill a 64-byte bucket (one cache line).
//
//   bytes 0..7   key    full Zobrist key XOR bytes 8..15; 0 = empty slot
//   bytes 8..9   score  mate-adjusted by to_tt
//   bytes 10..11 move   low 16 bits of the best move, 0 if none
//   bytes 12..13 depth  remaining depth in half plies
//   byte  14     bound  bit 1 upper, bit 2 lower (3 = exact)
//   byte  15     age    the table's age when written
struct ttEntry {
    uint64_t key;
    int16_t score;
    int16_t move;
    int16_t depth;
    uint8_t bound;
    uint8_t age;
};
// Search threads read and write the table at once without locks, so a slot may mix two
// stores. Its key word therefore holds the key XOR the 8 data bytes: a mixed slot no longer
// matches its key and reads as a miss.

struct hashTable {
    int32_t entries;   // number of 64-byte buckets, a power of two
    int32_t mask;
    int32_t age;
    ttEntry *buckets;  // null while the table is off
    // The buckets come zeroed from the system and are brought into memory while the
    // engine waits for input: pristine while nothing has been written since, and the
    // first `faulted` bytes are in memory already.
    int32_t pristine;
    uint64_t faulted;
};

// What a stored score says of the true one, read as a bit set: an exact score is both bounds.
enum ttBound { BOUND_UPPER = 1, BOUND_LOWER = 2, BOUND_EXACT = BOUND_UPPER | BOUND_LOWER };

constexpr int TT_SLOTS = 4;   // entries per bucket
constexpr int TT_BUCKET_BYTES = 64;

extern hashTable hashtable;
extern int hashMeg;    // table size in megabytes, 0 = off

// Returns the number of buckets a request of the given megabytes gets (0 for none).
int64_t ttabBucketCount(int megabytes);
// Sizes and allocates a table of the given megabytes, empty (the caller releases any
// previous one first); returns 1, or 0 with the table off (buckets null) when allocation
// fails. The memory comes in as it is first used (ttabFaultIn, ttabClear).
int ttabMakeHashTable(hashTable *t, int megabytes);
// Brings up to `bytes` more of a pristine table into memory; returns 1 while some of it
// is still out, 0 once it is all in (or the table is in use or off).
int ttabFaultIn(hashTable *t, uint64_t bytes);
// The amount one idle moment brings in: one huge page.
constexpr uint64_t TT_FAULT_STEP = uint64_t(2) << 20;
// Releases the bucket array; the table is off until made again.
void ttabFreeHashTable(hashTable *t);
// Empties every slot and resets the age; all of the table is in memory afterwards.
void ttabClear(hashTable *t);
// Starts a new search generation (wraps from 255 to 0).
void ttAge(hashTable *t);
// Starts loading the key's bucket into the cache and returns at once: issued as soon as a
// child's key is known, the child's probe then rarely waits for memory.
inline void ttabPrefetch(const hashTable *t, uint64_t key) {
    if (t->buckets) __builtin_prefetch(t->buckets + (key & uint64_t(uint32_t(t->mask))) * TT_SLOTS);
}
// Copies the entry stored for the key into *out (its key as the plain key); returns 1, or
// 0 when the key is not there. The copy is taken once, so a store by another thread after
// the test cannot change what the caller reads.
int ttabProbe(const hashTable *t, uint64_t key, ttEntry *out);
// Returns the plain key a slot holds, 0 for an empty one.
uint64_t ttSlotKey(const ttEntry *slot);
// Stores a result whose score is already adjusted by to_tt.
void ttabPut(hashTable *t, uint64_t key, int depth, int score, int bound, int move);
// Returns whether the entry decides a zero-window node (beta - 1, beta) at this depth.
bool ttUsable(const ttEntry *e, int depth, int beta);
