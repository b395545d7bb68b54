#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>
#include "general.h"
#include "testutil.h"
#include "search.h"
#include "transposition.h"

namespace {

struct SizeCase {
    int megabytes;
    int64_t expectMb;
};

TEST(TtSizing, RoundsToAPowerOfTwo) {
    const SizeCase cases[] = {
        {1, 1},     {2, 2},     {3, 2},       {32, 32},     {48, 32},     {62, 32},
        {63, 64},   {100, 64},  {250, 128},   {1000, 512},  {1024, 1024}, {2047, 2048},
        {2048, 2048}, {3000, 2048}, {4095, 4096}, {4096, 4096},
    };
    for (const SizeCase &c : cases) {
        int64_t buckets = ttabBucketCount(c.megabytes);
        EXPECT_EQ(buckets & (buckets - 1), 0) << c.megabytes;
        EXPECT_EQ(buckets * 64, c.expectMb << 20) << c.megabytes << " MB";
    }
    EXPECT_EQ(ttabBucketCount(0), 0);
    EXPECT_EQ(ttabBucketCount(-5), 0);
}

TEST(TtSizing, MakeFillsTheDescriptor) {
    hashTable t{};
    ASSERT_EQ(ttabMakeHashTable(&t, 1), 1);
    EXPECT_EQ(t.entries, 16384);
    EXPECT_EQ(t.mask, 16383);
    EXPECT_EQ(t.age, 0);
    ASSERT_NE(t.buckets, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(t.buckets) % 64, 0u) << "buckets share cache lines";
    ttabFreeHashTable(&t);
    EXPECT_EQ(t.buckets, nullptr);
    EXPECT_EQ(t.entries, 16384) << "freeing keeps the size";
}

// The two log lines, for sizes whose byte count no longer fits 32 bits. The table is
// allocated but never touched, so it costs no real memory.
TEST(TtSizing, LogShowsLargeSizesInFull) {
    if (sizeof(void *) < 8) GTEST_SKIP() << "no such sizes in a 32-bit address space";
    const struct { int mb; const char *lines; } cases[] = {
        {1, "Total hash entries: 16384\nTotal size used: 1048576\n"},
        {2048, "Total hash entries: 33554432\nTotal size used: 2147483648\n"},
        {4096, "Total hash entries: 67108864\nTotal size used: 4294967296\n"},
    };
    for (auto c : cases) {
        int ok = 0;
        std::string log = loggedBy([&] {
            hashTable t{};
            ok = ttabMakeHashTable(&t, c.mb);
            ttabFreeHashTable(&t);
        });
        if (!ok) continue;   // a machine that refuses the address space: nothing logged to check
        EXPECT_EQ(log, c.lines) << c.mb << " MB";
    }
}

// A request far beyond what the address space allows must leave the table off, not crash.
TEST(TtSizing, ImpossibleRequestTurnsTheTableOff) {
    hashTable t{};
    EXPECT_EQ(ttabMakeHashTable(&t, INT_MAX), 0);
    EXPECT_EQ(t.buckets, nullptr);
    ttabClear(&t);
    ttabPut(&t, 12345, 4, 10, 3, 77);
    EXPECT_EQ(probeTable(&t, 12345), nullptr);
    ttabFreeHashTable(&t);
}

// A new table is empty before anything clears it, comes into memory a step at a time
// while it is untouched, and is never written into once a search has stored in it.
TEST(TtMemory, NewTableIsEmptyAndComesInWhileUntouched) {
    hashTable t{};
    ASSERT_EQ(ttabMakeHashTable(&t, 8), 1);   // four huge pages
    for (int64_t i = 0; i < int64_t(t.entries) * TT_SLOTS; i += 997) ASSERT_EQ(t.buckets[i].key, 0u);
    int steps = 0;
    while (ttabFaultIn(&t, TT_FAULT_STEP)) steps++;
    EXPECT_EQ(steps, 3);
    EXPECT_EQ(ttabFaultIn(&t, TT_FAULT_STEP), 0);
    ttabPut(&t, 77, 4, 10, 3, 5);
    ASSERT_NE(probeTable(&t, 77), nullptr);
    ttabFreeHashTable(&t);

    // A store into a table that is not all in memory yet: bringing in the rest must
    // leave the entry alone, and a clear must still empty it.
    ASSERT_EQ(ttabMakeHashTable(&t, 8), 1);
    ttabFaultIn(&t, TT_FAULT_STEP);
    const uint64_t deep = uint64_t(t.entries) - 1;   // in the last huge page
    ttabPut(&t, deep, 6, -20, 2, 9);
    EXPECT_EQ(ttabFaultIn(&t, UINT64_MAX), 0);
    ASSERT_NE(probeTable(&t, deep), nullptr);
    EXPECT_EQ(probeTable(&t, deep)->score, -20);
    ttabClear(&t);
    EXPECT_EQ(probeTable(&t, deep), nullptr);
    ttabFreeHashTable(&t);

    // The first clear of an untouched table brings all of it in at once.
    ASSERT_EQ(ttabMakeHashTable(&t, 8), 1);
    ttabClear(&t);
    EXPECT_EQ(ttabFaultIn(&t, TT_FAULT_STEP), 0);
    EXPECT_EQ(probeTable(&t, deep), nullptr);
    ttabFreeHashTable(&t);
}

class TtTable : public ::testing::Test {
protected:
    hashTable t{};
    void SetUp() override {
        ASSERT_EQ(ttabMakeHashTable(&t, 1), 1);
        ttabClear(&t);
    }
    void TearDown() override { ttabFreeHashTable(&t); }
    // The n-th distinct key that lands in bucket 5.
    uint64_t keyIn(int n) const { return 5 + uint64_t(n) * uint64_t(t.entries); }
    ttEntry *slot(int i) { return t.buckets + 5 * 4 + i; }
};

TEST_F(TtTable, TurnedOffTableStoresNothing) {
    ttabFreeHashTable(&t);
    ttabPut(&t, keyIn(1), 4, 10, 3, 77);
    EXPECT_EQ(probeTable(&t, keyIn(1)), nullptr);
    ttabClear(&t);   // must not touch the released memory
    ASSERT_EQ(ttabMakeHashTable(&t, 1), 1);
}

TEST_F(TtTable, ClearEmptiesEverySlotAndResetsAge) {
    for (int i = 1; i <= 4; i++) ttabPut(&t, keyIn(i), i, i, 3, i);
    ttabPut(&t, 0xdeadbeefcafe1234ULL, 4, 10, 3, 77);
    ttAge(&t);
    ttabClear(&t);
    EXPECT_EQ(t.age, 0);
    for (int i = 1; i <= 4; i++) EXPECT_EQ(probeTable(&t, keyIn(i)), nullptr);
    EXPECT_EQ(probeTable(&t, 0xdeadbeefcafe1234ULL), nullptr);
    for (int i = 0; i < 4; i++) EXPECT_EQ(ttSlotKey(slot(i)), 0u);
}

TEST_F(TtTable, StoreAndProbeRoundTrip) {
    ttabPut(&t, keyIn(1), -2, -123, 1, 0x7abc);
    const ttEntry *e = probeTable(&t, keyIn(1));
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->key, keyIn(1));
    EXPECT_EQ(e->score, -123);
    EXPECT_EQ(e->depth, -2);
    EXPECT_EQ(e->bound, 1);
    EXPECT_EQ(e->move, 0x7abc);
    EXPECT_EQ(e->age, 0);
    EXPECT_EQ(probeTable(&t, keyIn(2)), nullptr) << "same bucket, other key";
    // Only the low 16 bits of a move word are kept.
    ttabPut(&t, keyIn(2), 3, 0, 3, 0x12345);
    EXPECT_EQ(probeTable(&t, keyIn(2))->move, 0x2345);
}

TEST_F(TtTable, ScoresOutsideTheBandAreNotStored) {
    const struct { int score; bool stored; } cases[] = {
        {32500, true}, {-32500, true}, {32501, false}, {-32501, false},
    };
    int n = 1;
    for (auto c : cases) {
        ttabPut(&t, keyIn(n), 4, c.score, 3, 1);
        EXPECT_EQ(probeTable(&t, keyIn(n)) != nullptr, c.stored) << c.score;
        ttabClear(&t);
        n++;
    }
}

TEST_F(TtTable, SameKeyKeepsTheOldMoveOnlyWhenTheNewOneIsZero) {
    ttabPut(&t, keyIn(1), 4, 10, 2, 555);
    ttabPut(&t, keyIn(2), 4, 10, 2, 556);
    ttAge(&t);
    ttabPut(&t, keyIn(2), 8, -40, 1, 0);
    ASSERT_EQ(ttSlotKey(slot(1)), keyIn(2));
    const ttEntry *e = slot(1);
    EXPECT_EQ(e->move, 556);
    EXPECT_EQ(e->score, -40);
    EXPECT_EQ(e->depth, 8);
    EXPECT_EQ(e->bound, 1);
    EXPECT_EQ(e->age, 1);
    ttabPut(&t, keyIn(2), 2, 5, 3, 999);
    EXPECT_EQ(e->move, 999);
    EXPECT_EQ(e->depth, 2) << "a shallower result for the same key still replaces";
}

// Each case fills the bucket with four entries (depth, from an earlier search or not),
// stores a fifth key and names the slot that must have been overwritten.
struct VictimCase {
    const char *what;
    int depth[4];
    bool old[4];
    int victim;
};

TEST_F(TtTable, ReplacementPicksTheVictim) {
    const VictimCase cases[] = {
        {"all current: shallowest", {6, 4, 8, 5}, {0, 0, 0, 0}, 1},
        {"all current: equal depths keep slot 1", {5, 5, 5, 5}, {0, 0, 0, 0}, 0},
        {"all current: last is shallowest", {6, 6, 6, 2}, {0, 0, 0, 0}, 3},
        {"all current: first of two shallowest", {6, 3, 6, 3}, {0, 0, 0, 0}, 1},
        {"old entry beats deeper current ones", {2, 2, 30, 2}, {0, 0, 1, 0}, 2},
        {"two old: the shallower", {9, 5, 9, 3}, {0, 1, 0, 1}, 3},
        {"two old of equal depth: the earlier", {1, 3, 1, 3}, {0, 1, 0, 1}, 1},
        {"all old: shallowest", {7, 7, 4, 6}, {1, 1, 1, 1}, 2},
        {"old slot 1 stays against current shallower ones", {20, 1, 1, 1}, {1, 0, 0, 0}, 0},
        {"negative depths count", {0, -2, 0, 0}, {0, 0, 0, 0}, 1},
    };
    for (const VictimCase &c : cases) {
        ttabClear(&t);
        for (int i = 0; i < 4; i++) {
            t.age = c.old[i] ? 7 : 8;
            ttabPut(&t, keyIn(i + 1), c.depth[i], 100 + i, 2, 200 + i);
        }
        t.age = 8;
        ttabPut(&t, keyIn(9), 1, -7, 3, 0);
        for (int i = 0; i < 4; i++) {
            if (i == c.victim) {
                EXPECT_EQ(ttSlotKey(slot(i)), keyIn(9)) << c.what;
                EXPECT_EQ(slot(i)->move, 0) << c.what << ": victim's move is replaced by 0";
                EXPECT_EQ(slot(i)->score, -7) << c.what;
                EXPECT_EQ(slot(i)->depth, 1) << c.what;
                EXPECT_EQ(slot(i)->bound, 3) << c.what;
                EXPECT_EQ(slot(i)->age, 8) << c.what;
            } else {
                EXPECT_EQ(ttSlotKey(slot(i)), keyIn(i + 1)) << c.what << " slot " << i + 1;
            }
        }
    }
}

// A full bucket that already holds the key: that slot is written in place, whatever the
// replacement rule would have chosen (slot 1 here: shallowest and of an earlier search).
TEST_F(TtTable, FullBucketUpdatesItsOwnKeyInPlace) {
    const struct { int slot; int move; int keptMove; } cases[] = {
        {1, 0, 201}, {2, 0, 202}, {3, 0, 203},      // move 0 keeps the stored one
        {1, 77, 77}, {2, 77, 77}, {3, 77, 77},
    };
    for (auto c : cases) {
        ttabClear(&t);
        for (int i = 0; i < 4; i++) {
            t.age = i == 0 ? 7 : 8;
            ttabPut(&t, keyIn(i + 1), i == 0 ? 1 : 20, 100 + i, 2, 200 + i);
        }
        t.age = 9;
        ttabPut(&t, keyIn(c.slot + 1), 5, -7, 1, c.move);
        SCOPED_TRACE("slot " + std::to_string(c.slot + 1) + " move " + std::to_string(c.move));
        for (int i = 0; i < 4; i++) {
            ASSERT_EQ(ttSlotKey(slot(i)), keyIn(i + 1)) << "slot " << i + 1;
            if (i != c.slot) {
                EXPECT_EQ(slot(i)->score, 100 + i);
                EXPECT_EQ(slot(i)->age, i == 0 ? 7 : 8);
                continue;
            }
            EXPECT_EQ(slot(i)->score, -7);
            EXPECT_EQ(slot(i)->depth, 5);
            EXPECT_EQ(slot(i)->bound, 1);
            EXPECT_EQ(slot(i)->age, 9);
            EXPECT_EQ(slot(i)->move, c.keptMove);
        }
    }
}

// A slot whose two words come from two stores, as when two threads write it at once: the
// key word no longer seals the data beside it, so the slot answers no key.
TEST_F(TtTable, ASlotMixedFromTwoStoresAnswersNoKey) {
    auto stored = [&](uint64_t key, int score, int move) {
        ttabClear(&t);
        ttabPut(&t, key, 6, score, BOUND_EXACT, move);
        return *slot(0);
    };
    const struct {
        const char *what;
        uint64_t key1, key2;
    } cases[] = {
        {"two keys", keyIn(1), keyIn(2)},
        {"one key, two results", keyIn(1), keyIn(1)},
    };
    for (auto c : cases) {
        const ttEntry a = stored(c.key1, 10, 0x111), b = stored(c.key2, -50, 0x222);
        for (int order = 0; order < 2; order++) {
            ttEntry mixed = order ? b : a;
            std::memcpy(reinterpret_cast<char *>(&mixed) + 8, reinterpret_cast<const char *>(order ? &a : &b) + 8, 8);
            ttabClear(&t);
            *slot(0) = mixed;
            EXPECT_EQ(probeTable(&t, c.key1), nullptr) << c.what;
            EXPECT_EQ(probeTable(&t, c.key2), nullptr) << c.what;
            // A store for either key then takes the next slot and is found.
            ttabPut(&t, c.key2, 2, 7, BOUND_LOWER, 0x333);
            const ttEntry *e = probeTable(&t, c.key2);
            ASSERT_NE(e, nullptr) << c.what;
            EXPECT_EQ(e->score, 7) << c.what;
        }
    }
}

// Threads storing and probing one small table at once: every entry a probe finds is one
// that some thread stored for that key, never a mix of two.
TEST(TtThreads, ProbesFindOnlyWholeStores) {
    hashTable t{};
    ASSERT_EQ(ttabMakeHashTable(&t, 1), 1);
    ttabClear(&t);
    // What a key's store holds, from the key and a round: score, move and depth tell them apart.
    auto scoreOf = [](uint64_t key, int round) { return int((key * 7 + uint64_t(round)) % 20000) - 10000; };
    std::atomic<int> bad{0}, found{0};
    auto work = [&](int id) {
        uint64_t x = 0x9e3779b97f4a7c15ULL * uint64_t(id + 1);
        for (int i = 0; i < 400000; i++) {
            x ^= x << 13;
            x ^= x >> 7;
            x ^= x << 17;
            // 64 keys over 4 buckets of 4 slots: slots change hands all the time.
            const uint64_t key = (uint64_t(1) << 40) | ((x % 64) << 20) | (x % 4);
            const int round = int(x >> 40) & 15;
            if (i & 1) {
                ttabPut(&t, key, round, scoreOf(key, round), BOUND_EXACT, int(key & 0x7fff) | 1);
            } else {
                ttEntry e;
                if (!ttabProbe(&t, key, &e)) continue;
                found++;
                if (e.score != scoreOf(key, e.depth) || e.move != (int(key & 0x7fff) | 1) ||
                    e.bound != BOUND_EXACT)
                    bad++;
            }
        }
    };
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; i++) threads.emplace_back(work, i);
    for (auto &th : threads) th.join();
    EXPECT_GT(found.load(), 0);
    EXPECT_EQ(bad.load(), 0);
    ttabFreeHashTable(&t);
}

TEST_F(TtTable, EmptySlotIsUsedBeforeAnyReplacement) {
    ttabPut(&t, keyIn(1), 40, 1, 3, 1);
    ttabPut(&t, keyIn(2), 40, 1, 3, 1);
    ttabPut(&t, keyIn(3), 0, 1, 3, 1);
    EXPECT_EQ(ttSlotKey(slot(2)), keyIn(3));
    EXPECT_EQ(ttSlotKey(slot(3)), 0u);
    EXPECT_EQ(ttSlotKey(slot(0)), keyIn(1));
}

TEST_F(TtTable, AgeWrapsAfter256Steps) {
    t.age = 200;
    for (int i = 0; i < 256; i++) ttAge(&t);
    EXPECT_EQ(t.age, 200);
    t.age = 255;
    ttAge(&t);
    EXPECT_EQ(t.age, 0);
}

TEST(TtUsable, DecidesByDepthAndBound) {
    const struct { int depth, bound, score, askDepth, beta; bool usable; } cases[] = {
        {6, 3, 50, 6, 50, true},    // exact, score = beta: lower-bound test
        {6, 3, 49, 6, 50, true},    // exact, score = beta - 1: upper-bound test
        {5, 3, 50, 6, 50, false},   // too shallow
        {7, 2, 50, 6, 50, true},    // lower bound reaching beta
        {7, 2, 49, 6, 50, false},   // lower bound below beta decides nothing
        {7, 1, 49, 6, 50, true},    // upper bound below beta
        {7, 1, 50, 6, 50, false},   // upper bound at beta decides nothing
        {0, 1, -31990, -2, -31000, true},
        {-2, 2, 0, 0, 0, false},
    };
    for (auto c : cases) {
        ttEntry e{};
        e.key = 1;
        e.depth = int16_t(c.depth);
        e.bound = uint8_t(c.bound);
        e.score = int16_t(c.score);
        EXPECT_EQ(ttUsable(&e, c.askDepth, c.beta), c.usable)
            << "depth " << c.depth << " bound " << c.bound << " score " << c.score;
    }
}

TEST(MateScores, RoundTripThroughTheTable) {
    EXPECT_EQ(to_tt(31990, 5), 31995);
    EXPECT_EQ(from_tt(31995, 7), 31988);
    EXPECT_EQ(to_tt(mated_in(9), 4), -31995);
    EXPECT_EQ(from_tt(-31995, 2), -31993);
    EXPECT_EQ(mated_in(3), -31997);

    // Round trip at the same ply for every kind of score, thresholds included.
    const int scores[] = {0, 150, -150, 31799, 31800, 31801, -31799, -31800, -31801,
                          31999, -31999, 32000 - 12, mated_in(12)};
    for (int v : scores)
        for (int ply : {0, 1, 17, 63}) EXPECT_EQ(from_tt(to_tt(v, ply), ply), v) << v;

    // The two thresholds differ: 31800 is adjusted but is not a mate value.
    EXPECT_EQ(to_tt(31800, 3), 31803);
    EXPECT_EQ(to_tt(31799, 3), 31799);
    EXPECT_EQ(to_tt(-31799, 3), -31799);
    EXPECT_EQ(to_tt(-31800, 3), -31803);
    EXPECT_FALSE(is_mate_value(31800));
    EXPECT_FALSE(is_mate_value(-31800));
    EXPECT_TRUE(is_mate_value(31801));
    EXPECT_TRUE(is_mate_value(-31801));

    // A mate stored at one ply and read at another, through the table itself.
    hashTable t{};
    ASSERT_EQ(ttabMakeHashTable(&t, 1), 1);
    ttabClear(&t);
    ttabPut(&t, 0x1234567890abcdefULL, 4, to_tt(31990, 5), 3, 0);
    const ttEntry *e = probeTable(&t, 0x1234567890abcdefULL);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->score, 31995);
    EXPECT_EQ(from_tt(e->score, 7), 31988);
    ttabFreeHashTable(&t);
}

// The engine's own table through whole searches ("go depth N" on a position).
class TtSearches : public ::testing::Test {
protected:
    void SetUp() override {
        initEngineTables();
        if (!hashtable.buckets) {
            ASSERT_EQ(ttabMakeHashTable(&hashtable, 1), 1);
        }
        ASSERT_NE(hashMeg, 0);
        // Small searches, far from a poll that would read the test's standard input.
        mainThread.tics = 1;
        abortflag = ponderMode = exactTime = 0;
        clockDeadline = 0;
    }
    void TearDown() override { restoreDefaultWeights(); }
    // Runs one search and returns its node count; the output goes nowhere.
    static uint64_t search(const char *fen, int depth, int *score = nullptr) {
        static position p;
        p = fenPos(fen);
        testing::internal::CaptureStdout();
        int v = uciBeginSearch(&p, 1e6, depth);
        testing::internal::GetCapturedStdout();
        if (score) *score = v;
        return mainTables.nodecount;
    }
    static uint64_t childKey(const char *fen, const char *moveText) {
        position p = fenPos(fen), c;
        EXPECT_TRUE(algMake(&p, &c, moveText));
        return c.key;
    }
};

const char *const MIDDLEGAME = "r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N2N2/PP2BPPP/R2QKB1R w KQ - 0 1";

// The first search of the program empties the table and gives its entries age 1;
// every later one only ages the table, so what earlier searches stored stays.
TEST_F(TtSearches, FirstSearchClearsLaterOnesOnlyAge) {
    const uint64_t stale = 0x5a5a5a5a00000001ULL, kept = 0x5a5a5a5a00000002ULL;
    const uint64_t child = childKey(MIDDLEGAME, "c4d5");
    firstime = 1;
    ttabPut(&hashtable, stale, 30, 55, 3, 0);
    hashtable.age = 77;
    search(MIDDLEGAME, 3);
    EXPECT_EQ(firstime, 0);
    EXPECT_EQ(hashtable.age, 1);
    EXPECT_EQ(probeTable(&hashtable, stale), nullptr) << "the first search clears the table";
    ASSERT_NE(probeTable(&hashtable, child), nullptr);
    EXPECT_EQ(probeTable(&hashtable, child)->age, 1);

    ttabPut(&hashtable, kept, 30, 66, 3, 0);
    for (int age = 2; age <= 4; age++) {
        search(MIDDLEGAME, 3);
        EXPECT_EQ(hashtable.age, age);
        const ttEntry *e = probeTable(&hashtable, kept);
        ASSERT_NE(e, nullptr) << "search " << age << " cleared the table";
        EXPECT_EQ(e->score, 66);
        EXPECT_EQ(e->age, 1);
    }
}

// A personality file empties the table: the search after it must not reuse a score of
// the old weights, so it runs exactly as one that starts from an empty table.
TEST_F(TtSearches, APersonalityChangeEmptiesTheTable) {
    const char *varied = SOURCE_DIR "/tests/data/personality_varied.txt";
    search(MIDDLEGAME, 4);
    ASSERT_NE(probeTable(&hashtable, childKey(MIDDLEGAME, "c4d5")), nullptr);
    static uint64_t savedS[2][8][64], savedF[2][8][64];
    memcpy(savedS, mainTables.his_s, sizeof mainTables.his_s);
    memcpy(savedF, mainTables.his_f, sizeof mainTables.his_f);

    ASSERT_EQ(readPersonality(varied), 43);
    const ttEntry *b = hashtable.buckets;
    size_t used = 0;
    for (size_t i = 0; i < size_t(hashtable.entries) * 4; i++) used += b[i].key != 0;
    EXPECT_EQ(used, 0u);
    EXPECT_EQ(hashtable.age, 0);
    int afterChange;
    uint64_t nodesAfterChange = search(MIDDLEGAME, 4, &afterChange);

    // The same search again, with the history as it was and every table emptied by hand.
    memcpy(mainTables.his_s, savedS, sizeof mainTables.his_s);
    memcpy(mainTables.his_f, savedF, sizeof mainTables.his_f);
    ttabClear(&hashtable);
    reInitEval();
    int fresh;
    uint64_t nodesFresh = search(MIDDLEGAME, 4, &fresh);
    EXPECT_EQ(nodesAfterChange, nodesFresh);
    EXPECT_EQ(afterChange, fresh);
}

}  // namespace
