#include "transposition.h"

#include <cinttypes>
#include <cstdlib>
#include <cstring>
#include "general.h"
#include "platform.h"

static_assert(sizeof(ttEntry) == 16, "a table entry must stay 16 bytes");
static_assert(TT_SLOTS * sizeof(ttEntry) == TT_BUCKET_BYTES, "four entries fill one bucket");

hashTable hashtable;
int hashMeg = 32;

// Only scores inside this band are worth keeping; anything beyond is not a real result.
constexpr int TT_SCORE_LIMIT = 32500;
constexpr size_t HUGE_PAGE_BYTES = size_t(2) << 20;

int64_t ttabBucketCount(int megabytes) {
    if (megabytes <= 0) return 0;
    // Buckets that would fill the request exactly; a little over half of that is
    // rounded up to a power of two, so exact powers of two keep their size and
    // anything else rounds down unless it is within about 2% of the next power.
    uint64_t units = uint64_t(megabytes) * (uint64_t(1) << 20) / TT_BUCKET_BYTES;
    uint64_t x = units * 51 / 100;
    uint64_t b = x - 1;
    b |= b >> 1;
    b |= b >> 2;
    b |= b >> 4;
    b |= b >> 8;
    b |= b >> 16;
    b |= b >> 32;
    return int64_t(b + 1);
}

int ttabMakeHashTable(hashTable *t, int megabytes) {
    int64_t entries = ttabBucketCount(megabytes);
    uint64_t bytes = uint64_t(entries) * TT_BUCKET_BYTES;
    ttEntry *mem = nullptr;
    // A request beyond the address space (a 32-bit build) or beyond free memory leaves
    // the table off rather than ending the process.
    if (entries > 0 && entries <= INT32_MAX && bytes <= SIZE_MAX) {
        // Large tables sit on huge-page boundaries so the system can back them with huge
        // pages: they come in with a few hundred faults instead of a quarter million, and
        // probes miss the address cache less often.
        size_t align = bytes >= HUGE_PAGE_BYTES ? HUGE_PAGE_BYTES : TT_BUCKET_BYTES;
        mem = static_cast<ttEntry *>(platformTableAlloc(size_t(bytes), align));
    }
    t->age = 0;
    t->pristine = 1;
    t->faulted = 0;
    if (!mem) {
        t->entries = 0;
        t->mask = 0;
        t->buckets = nullptr;
        logger("Hash table of %" PRIu64 " bytes could not be allocated\n", bytes);
        return 0;
    }
    t->entries = int32_t(entries);
    t->mask = int32_t(entries - 1);
    t->buckets = mem;
    logger("Total hash entries: %d\n", t->entries);
    logger("Total size used: %" PRIu64 "\n", bytes);
    return 1;
}

static uint64_t tableBytes(const hashTable *t) { return uint64_t(t->entries) * TT_BUCKET_BYTES; }

int ttabFaultIn(hashTable *t, uint64_t bytes) {
    if (!t->buckets || !t->pristine) return 0;
    const uint64_t size = tableBytes(t);
    uint64_t end = size - t->faulted > bytes ? t->faulted + bytes : size;
    volatile char *mem = reinterpret_cast<volatile char *>(t->buckets);
    // Writing a zero into memory that is all zero changes nothing but brings the page in.
    for (uint64_t at = t->faulted; at < end; at += 4096) mem[at] = 0;
    t->faulted = end;
    return end < size;
}

void ttabFreeHashTable(hashTable *t) {
    platformTableFree(t->buckets, size_t(tableBytes(t)));
    t->buckets = nullptr;
}

void ttabClear(hashTable *t) {
    if (!t->buckets) return;
    if (t->pristine) {
        // Still as the system handed it out: all zero, only not all in memory yet.
        ttabFaultIn(t, UINT64_MAX);
        t->pristine = 0;
    } else {
        std::memset(t->buckets, 0, size_t(tableBytes(t)));
    }
    t->age = 0;
}

void ttAge(hashTable *t) { t->age = (t->age + 1) & 255; }

static inline ttEntry *bucketOf(const hashTable *t, uint64_t key) {
    return t->buckets + (key & uint64_t(uint32_t(t->mask))) * TT_SLOTS;
}

// A slot is two words; threads read and write them as relaxed atomics, so a slot is never
// torn inside a word, and plain loads and stores on x86-64.
typedef uint64_t __attribute__((may_alias)) slotWord;

// The 8 bytes after the key word.
static inline uint64_t dataWord(const ttEntry *e) {
    uint64_t d;
    std::memcpy(&d, reinterpret_cast<const char *>(e) + sizeof e->key, sizeof d);
    return d;
}

// Takes one copy of a slot: another thread may be writing it, and only the copy is tested.
static inline void readSlot(const ttEntry *slot, ttEntry *copy) {
    const slotWord *w = reinterpret_cast<const slotWord *>(slot);
    const uint64_t word[2] = {__atomic_load_n(&w[0], __ATOMIC_RELAXED),
                              __atomic_load_n(&w[1], __ATOMIC_RELAXED)};
    std::memcpy(copy, word, sizeof word);
}

// The plain key of a slot's copy, 0 for an empty slot.
static inline uint64_t keyOf(const ttEntry *copy) { return copy->key ? copy->key ^ dataWord(copy) : 0; }

uint64_t ttSlotKey(const ttEntry *slot) {
    ttEntry c;
    readSlot(slot, &c);
    return keyOf(&c);
}

int ttabProbe(const hashTable *t, uint64_t key, ttEntry *out) {
    if (!t->buckets) return 0;
    const ttEntry *e = bucketOf(t, key);
    for (int i = 0; i < TT_SLOTS; i++) {
        readSlot(&e[i], out);
        if (keyOf(out) == key) {
            out->key = key;
            return 1;
        }
    }
    return 0;
}

// Writes a whole entry, its key word sealed with its data.
static inline void writeSlot(ttEntry *slot, uint64_t key, int depth, int score, int bound, int move,
                             uint8_t age) {
    ttEntry n{};
    n.score = int16_t(score);
    n.move = int16_t(move);
    n.depth = int16_t(depth);
    n.bound = uint8_t(bound);
    n.age = age;
    n.key = key ^ dataWord(&n);
    uint64_t word[2];
    std::memcpy(word, &n, sizeof word);
    slotWord *w = reinterpret_cast<slotWord *>(slot);
    __atomic_store_n(&w[0], word[0], __ATOMIC_RELAXED);
    __atomic_store_n(&w[1], word[1], __ATOMIC_RELAXED);
}

void ttabPut(hashTable *t, uint64_t key, int depth, int score, int bound, int move) {
    if (!t->buckets || score < -TT_SCORE_LIMIT || score > TT_SCORE_LIMIT) return;
    // Tested first: every search thread stores, and only the first store changes it.
    if (t->pristine) t->pristine = 0;
    ttEntry *e = bucketOf(t, key);
    const uint8_t age = uint8_t(t->age);
    ttEntry c[TT_SLOTS];
    // Slots fill in order, so the first empty slot ends the search for the key.
    for (int i = 0; i < TT_SLOTS; i++) {
        readSlot(&e[i], &c[i]);
        const uint64_t held = keyOf(&c[i]);
        if (held == 0 || held == key) {
            if (held == key && move == 0) move = c[i].move;
            writeSlot(&e[i], key, depth, score, bound, move, age);
            return;
        }
    }
    // Full bucket: prefer an entry of an earlier search, then the shallower one;
    // on a tie the earlier slot stays the victim.
    int victim = 0;
    for (int i = 1; i < TT_SLOTS; i++) {
        int value = (c[i].depth < c[victim].depth) + 2 * (c[victim].age == age) +
                    2 * (c[i].age != age) - 2;
        if (value > 0) victim = i;
    }
    writeSlot(&e[victim], key, depth, score, bound, move, age);
}

bool ttUsable(const ttEntry *e, int depth, int beta) {
    return e->depth >= depth && (((e->bound & BOUND_LOWER) && e->score >= beta) ||
                                 ((e->bound & BOUND_UPPER) && e->score < beta));
}
