// The book table: probing, loading, the negamax walk over studied positions
// and the report, on books the tests write themselves.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "book.h"
#include "bookmaker.h"
#include "testutil.h"

namespace {

// Returns the position after a line of coordinate moves from the start.
position after(const char *moves) {
    static position chain[128];
    chain[0] = fenPos("");
    int n = 0;
    char buf[512];
    snprintf(buf, sizeof buf, "%s", moves);
    for (char *w = strtok(buf, " "); w; w = strtok(nullptr, " ")) {
        EXPECT_TRUE(algMake(&chain[n], &chain[n + 1], w)) << w;
        n++;
    }
    position p = chain[n];
    p.prev = nullptr;
    return p;
}

// Puts a record for the key where a probe finds it.
void put(bookTable *book, uint64_t key, int score, int depth) {
    bookRecord *r = probeBook(book, key);
    ASSERT_NE(r, nullptr);
    r->key = key;
    r->score = int16_t(score);
    r->depth = uint16_t(depth);
    r->used = 1;
}

struct StudiedLine {
    const char *moves;
    int score, depth;
};

// Writes a book of the given positions to path.
void writeBook(const std::string &path, const StudiedLine *lines, int n) {
    bookTable book = {0, -1, nullptr};
    ASSERT_TRUE(newBook(&book));
    for (int i = 0; i < n; i++) put(&book, after(lines[i].moves).key, lines[i].score, lines[i].depth);
    char err[ERROR_SIZE];
    ASSERT_TRUE(saveBook(&book, path.c_str(), err)) << err;
    freeBook(&book);
}

// Runs the report on a file and returns what it printed and its status.
std::string report(const std::string &path, int *status) {
    testing::internal::CaptureStdout();
    *status = book_report(path.c_str());
    fflush(stdout);
    return testing::internal::GetCapturedStdout();
}

std::string rootSearch(bookTable *book, const position *pos, int *best, move *line) {
    testing::internal::CaptureStdout();
    *best = book_root_search(book, pos, line);
    fflush(stdout);
    return testing::internal::GetCapturedStdout();
}

}  // namespace

TEST(BookProbe, SharedHomeSlotEmptySlotAndWrapAround) {
    bookTable book = {0, -1, nullptr};
    ASSERT_TRUE(newBook(&book));
    const uint64_t a = 0x1234500000000007ULL, b = 0x9876500000000007ULL;   // same home slot 7
    put(&book, a, 1, 1);
    put(&book, b, 2, 1);
    EXPECT_EQ(probeBook(&book, a), &book.records[7]);
    EXPECT_EQ(probeBook(&book, b), &book.records[8]);
    EXPECT_EQ(probeBook(&book, b)->score, 2);

    // A key whose home is 7 but that sits behind an empty slot is never reached.
    const uint64_t c = 0x5555500000000007ULL;
    book.records[10] = bookRecord{c, 3, 1, 1, 0};
    EXPECT_EQ(probeBook(&book, c), &book.records[9]);
    EXPECT_EQ(probeBook(&book, c)->used, 0);

    // The last slot's successor is slot 0.
    const uint64_t last = 0xabc00000000fffffULL, next = 0xdef00000000fffffULL;
    put(&book, last, 4, 1);
    put(&book, next, 5, 1);
    EXPECT_EQ(probeBook(&book, last), &book.records[BOOK_ENTRIES - 1]);
    EXPECT_EQ(probeBook(&book, next), &book.records[0]);
    freeBook(&book);
}

TEST(BookProbe, FullTableStopsAfterOneTurn) {
    bookTable book = {0, -1, nullptr};
    ASSERT_TRUE(newBook(&book));
    for (int i = 0; i < BOOK_ENTRIES; i++) book.records[i] = bookRecord{uint64_t(i) * 2 + 1, 0, 0, 1, 0};
    EXPECT_EQ(probeBook(&book, 2), nullptr);
    EXPECT_EQ(probeBook(&book, 7), &book.records[3]);
    EXPECT_EQ(markKnown(&book, 2), -1);
    // Neither the walk nor the report hangs on it.
    position start = fenPos("");
    move line[BOOK_LINE];
    EXPECT_EQ(book_search(&book, &start, -32001, 32001, line), -32001);
    EXPECT_EQ(line[0], 0);
    freeBook(&book);
    bookTable empty = {0, -1, nullptr};
    EXPECT_EQ(probeBook(&empty, 1), nullptr);
}

TEST(BookLoad, RefusesMissingShortAndLongFiles) {
    TempDir dir;
    bookTable book = {0, -1, nullptr};
    char why[BOOK_REASON_SIZE];
    EXPECT_FALSE(loadBookIntoMemory(&book, dir.file("none.book").c_str(), why));
    EXPECT_NE(strstr(why, "cannot open"), nullptr) << why;
    EXPECT_EQ(book.records, nullptr);

    for (long size : {0L, 16L, BOOK_BYTES - 16, BOOK_BYTES + 1}) {
        std::string path = dir.file("odd.book");
        FILE *f = fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        if (size > 0) {
            fseek(f, size - 1, SEEK_SET);
            fputc(0, f);
        }
        fclose(f);
        EXPECT_FALSE(loadBookIntoMemory(&book, path.c_str(), why)) << size;
        EXPECT_NE(strstr(why, "16777216"), nullptr) << why;
        EXPECT_EQ(book.entries, 0);
        int status = 0;
        EXPECT_EQ(report(path, &status), "") << size;
        EXPECT_EQ(status, -1);
    }
    int status = 0;
    EXPECT_EQ(report(dir.file("none.book"), &status), "");
    EXPECT_EQ(status, -1);
    // A folder where the book should be cannot be read as one.
    ASSERT_EQ(mkdir(dir.file("dir.book").c_str(), 0755), 0);
    EXPECT_FALSE(loadBookIntoMemory(&book, dir.file("dir.book").c_str(), why));
    EXPECT_STREQ(why, (std::string("cannot read ") + dir.file("dir.book")).c_str());
    EXPECT_EQ(book.records, nullptr);
}

// A file of the right size is a book only when every record is used or empty and
// a probe from each record's home slot reaches it; anything else is refused with
// the first record that is wrong.
TEST(BookLoad, RefusesAFileThatHoldsNoBook) {
    TempDir dir;
    const uint32_t last = BOOK_ENTRIES - 1;
    const struct {
        const char *name;
        std::function<void(bookRecord *)> lay;
        int slot;   // the record named in the reason, -1 for a sound book
    } cases[] = {
        {"empty", [](bookRecord *) {}, -1},
        {"a chain around the end", [&](bookRecord *r) {
             r[last] = bookRecord{last, 0, 0, 1, 0};
             r[0] = bookRecord{(uint64_t(9) << 20) | last, 0, 1, 1, 0};
             r[1] = bookRecord{1, 0, 0, 1, 0};
         }, -1},
        {"full", [](bookRecord *r) {
             for (int i = 0; i < BOOK_ENTRIES; i++) r[i] = bookRecord{uint64_t(i) * 2 + 1, 0, 0, 1, 0};
         }, -1},
        {"all ones", [](bookRecord *r) { memset(r, 0xff, size_t(BOOK_BYTES)); }, 0},
        {"used is 2", [](bookRecord *r) { r[77] = bookRecord{77, 0, 0, 2, 0}; }, 77},
        {"reserved set", [](bookRecord *r) { r[5] = bookRecord{5, 0, 0, 1, 1}; }, 5},
        {"past a hole", [](bookRecord *r) {
             r[10] = bookRecord{10, 0, 0, 1, 0};
             r[12] = bookRecord{10 | (uint64_t(1) << 40), 0, 0, 1, 0};
         }, 12},
        {"past a hole around the end", [&](bookRecord *r) { r[0] = bookRecord{last - 1, 0, 0, 1, 0}; }, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        bookTable book = {0, -1, nullptr};
        ASSERT_TRUE(newBook(&book));
        c.lay(book.records);
        std::string path = dir.file("test.book");
        char err[ERROR_SIZE];
        ASSERT_TRUE(saveBook(&book, path.c_str(), err)) << err;
        freeBook(&book);
        char why[BOOK_REASON_SIZE] = "";
        EXPECT_EQ(loadBookIntoMemory(&book, path.c_str(), why), c.slot < 0) << why;
        if (c.slot < 0) {
            EXPECT_NE(book.records, nullptr);
        } else {
            EXPECT_EQ(book.records, nullptr);
            EXPECT_NE(strstr(why, (" record " + std::to_string(c.slot) + " ").c_str()), nullptr) << why;
            int status = 0;
            EXPECT_EQ(report(path, &status), "");
            EXPECT_EQ(status, -1);
        }
        freeBook(&book);
    }
}

TEST(BookReport, OnlyTheStartPosition) {
    TempDir dir;
    const StudiedLine lines[] = {{"", 0, 0}};
    writeBook(dir.file("yorl.book"), lines, 1);
    int status = 1;
    EXPECT_EQ(report(dir.file("yorl.book"), &status),
              "   Total book size:        1\nPositions searched:        0\n\n");
    EXPECT_EQ(status, 0);
}

TEST(BookReport, ValuesAreTheNegatedChildScoresBestFirst) {
    TempDir dir;
    const StudiedLine lines[] = {{"", 0, 0}, {"d2d4", -10, 8}, {"e2e4", -20, 8}, {"g1f3", 0, 0}};
    writeBook(dir.file("yorl.book"), lines, 4);
    int status = 1;
    EXPECT_EQ(report(dir.file("yorl.book"), &status),
              "   Total book size:        4\nPositions searched:        2\n\n"
              "   20  e2e4 \n"
              "   10  d2d4 \n");
    EXPECT_EQ(status, 0);
}

TEST(BookSearch, NegamaxOverADeeperTree) {
    bookTable book = {0, -1, nullptr};
    ASSERT_TRUE(newBook(&book));
    const StudiedLine lines[] = {
        {"", 0, 0},
        {"e2e4", 5, 6},            // its children decide its value
        {"e2e4 e7e5", -30, 6},     // ... and so do this one's
        {"e2e4 e7e5 g1f3", 40, 6}, // leaf: worth -40 to white after e5
        {"e2e4 c7c5", 10, 6},      // leaf: worth -10 to black
        {"e2e4 d7d5", 999, 0},     // known only: never counts
        {"d2d4", 50, 6},           // leaf: worth -50 to white
        {"d2d4 d7d5", 7, 0},
    };
    for (const StudiedLine &l : lines) put(&book, after(l.moves).key, l.score, l.depth);

    // After 1. e4 black picks e5 (40 > -10), and white's e4 is then worth -40.
    position e4 = after("e2e4");
    move line[BOOK_LINE];
    EXPECT_EQ(book_search(&book, &e4, -32001, 32001, line), 40);
    char text[BOOK_LINE * 6 + 1];
    getUciPv(line, text);
    EXPECT_STREQ(text, "e7e5 g1f3 ");

    position start = fenPos("");
    int best = 0;
    EXPECT_EQ(rootSearch(&book, &start, &best, line), "  -40  e2e4 e7e5 g1f3 \n  -50  d2d4 \n");
    EXPECT_EQ(best, -40);
    getUciPv(line, text);
    EXPECT_STREQ(text, "e2e4 e7e5 g1f3 ");
    EXPECT_EQ(book_search(&book, &start, -32001, 32001, line), -40);
    freeBook(&book);
}

TEST(BookSearch, ALineBackToAnEarlierPositionEnds) {
    bookTable book = {0, -1, nullptr};
    ASSERT_TRUE(newBook(&book));
    // 1. Nf3 Nf6 2. Ng1 Ng8 is the start position again.
    const StudiedLine lines[] = {
        {"", 4, 1}, {"g1f3", 1, 1}, {"g1f3 g8f6", 2, 1}, {"g1f3 g8f6 f3g1", 3, 1},
    };
    for (const StudiedLine &l : lines) put(&book, after(l.moves).key, l.score, l.depth);
    position start = fenPos("");
    move line[BOOK_LINE];
    int best = 0;
    EXPECT_EQ(rootSearch(&book, &start, &best, line), "   -3  g1f3 g8f6 f3g1 \n");
    EXPECT_EQ(best, -3);
    freeBook(&book);
}

// Returns 1 if some legal move of the position leads to a position in the
// book, or to the key when one is given.
static int hasChild(bookTable *book, const position *pos, uint64_t key = 0) {
    move list[256];
    int count = legalMoves(pos, list);
    position child;
    for (int i = 0; i < count; i++) {
        make(pos, &child, list[i]);
        if (key && child.key == key) return 1;
        bookRecord *r = probeBook(book, child.key);
        if (!key && r && r->used) return 1;
    }
    return 0;
}

TEST(BookSearch, ALongLineCountsToItsEndButPrintsItsFirstMoves) {
    bookTable book = {0, -1, nullptr};
    ASSERT_TRUE(newBook(&book));
    // A studied line of 90 moves with no move between its positions other than
    // the line's own: the last legal move that keeps it so (pawns, then the
    // kings walk about).
    static position chain[100];
    chain[0] = fenPos("");
    put(&book, chain[0].key, 0, 1);
    int n = 0;
    for (; n < 90; n++) {
        move list[256];
        int i = legalMoves(&chain[n], list) - 1;
        for (; i >= 0; i--) {
            make(&chain[n], &chain[n + 1], list[i]);
            bookRecord *r = probeBook(&book, chain[n + 1].key);
            if (!r || r->used || hasChild(&book, &chain[n + 1])) continue;
            int reachedBefore = 0;
            for (int k = 0; k < n && !reachedBefore; k++)
                reachedBefore = hasChild(&book, &chain[k], chain[n + 1].key);
            if (!reachedBefore) break;
        }
        if (i < 0) break;
        put(&book, chain[n + 1].key, n, 1);
    }
    ASSERT_EQ(n, 90);
    move line[BOOK_LINE];
    int best = 0;
    std::string out = rootSearch(&book, &chain[0], &best, line);
    int words = 0;
    for (size_t i = 7; i < out.size(); i++) words += out[i] == ' ';
    EXPECT_EQ(words, BOOK_LINE - 1) << out;
    EXPECT_EQ(line[BOOK_LINE - 1], 0);
    EXPECT_NE(line[BOOK_LINE - 2], 0);
    // The whole line counts: the last position, 90 moves down, is worth 89 to the side
    // to move there, and so to White at the start.
    EXPECT_EQ(best, 89) << out;
    EXPECT_EQ(out.substr(0, 7), "   89  ");
    EXPECT_EQ(book_search(&book, &chain[0], -32001, 32001, line), 89);
    EXPECT_EQ(line[BOOK_LINE - 1], 0);

    // A walk held to fewer moves values the node at its bound by that node's own score
    // and says so; one held to the line's length walks it all, silently.
    const struct { int plies, value; const char *said; } bounds[] = {
        {40, 39, "info string book line deeper than 40 moves: valued at that depth\n"},
        {1, 0, "info string book line deeper than 1 moves: valued at that depth\n"},
        {0, -32001, "info string book line deeper than 0 moves: valued at that depth\n"},
        {90, 89, ""},
    };
    for (const auto &b : bounds) {
        testing::internal::CaptureStdout();
        int v = bookWalk(&book, &chain[0], line, b.plies);
        fflush(stdout);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), b.said) << b.plies;
        EXPECT_EQ(v, b.value) << b.plies;
    }
    freeBook(&book);
}

TEST(BookSearch, EveryRootMoveIsListedPastTwentyOne) {
    bookTable book = {0, -1, nullptr};
    ASSERT_TRUE(newBook(&book));
    position pos = fenPos("4k3/8/8/8/8/8/8/R3K2R w KQ - 0 1");
    move list[256];
    int count = legalMoves(&pos, list);
    ASSERT_GT(count, 21);
    position child;
    for (int i = 0; i < count; i++) {
        make(&pos, &child, list[i]);
        put(&book, child.key, -i, 3);   // the later the move, the better for white
    }
    move line[BOOK_LINE];
    int best = 0;
    std::string out = rootSearch(&book, &pos, &best, line);
    EXPECT_EQ(best, count - 1);
    EXPECT_EQ(line[0], list[count - 1]);
    int printed = 0, last = 1 << 30;
    for (size_t at = 0; at < out.size();) {
        size_t end = out.find('\n', at);
        int v = atoi(out.substr(at, 5).c_str());
        EXPECT_LT(v, last);
        last = v;
        printed++;
        at = end + 1;
    }
    EXPECT_EQ(printed, count);
    freeBook(&book);
}

TEST(BookPlay, ChoosesTheBestOrAMoveWithinTheVariety) {
    bookTable book = {0, -1, nullptr};
    ASSERT_TRUE(newBook(&book));
    const StudiedLine lines[] = {
        {"", 0, 0},
        {"e2e4", -20, 4}, {"b1c3", -20, 4},   // the best two, equal
        {"d2d4", 99, 4}, {"d2d4 d7d5", 15, 4},   // 15 through its studied reply
        {"c2c4", -10, 4},
        {"g1f3", 50, 4},                      // 70 below the best
        {"h2h3", -90, 0},                     // known only: never chosen
    };
    for (const StudiedLine &l : lines) put(&book, after(l.moves).key, l.score, l.depth);
    position start = fenPos("");
    move line[BOOK_LINE];
    int best = 0;
    rootSearch(&book, &start, &best, line);
    const std::string top = moveText(line[0]);
    ASSERT_TRUE(top == "e2e4" || top == "b1c3") << top;

    const struct {
        int variety;
        std::set<std::string> moves;
    } cases[] = {
        {0, {top}},
        {4, {"e2e4", "b1c3"}},
        {5, {"e2e4", "b1c3", "d2d4"}},
        {10, {"e2e4", "b1c3", "d2d4", "c2c4"}},
        {69, {"e2e4", "b1c3", "d2d4", "c2c4"}},
        {70, {"e2e4", "b1c3", "d2d4", "c2c4", "g1f3"}},
        {100, {"e2e4", "b1c3", "d2d4", "c2c4", "g1f3"}},
    };
    const std::map<std::string, int> values = {{"e2e4", 20}, {"b1c3", 20}, {"d2d4", 15}, {"c2c4", 10}, {"g1f3", -50}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.variety);
        std::set<std::string> seen;
        for (uint32_t random : {0u, 1u, 2u, 3u, 4u, 5u, 6u, 7u, 0xffffffffu, 0x80000001u}) {
            bookPick pick{};
            ASSERT_TRUE(chooseBookMove(&book, &start, c.variety, random, &pick));
            std::string m = moveText(pick.m);
            EXPECT_EQ(pick.v, values.at(m)) << m;
            EXPECT_EQ(moveText(pick.reply), m == "d2d4" ? "d7d5" : "null") << m;
            seen.insert(m);
        }
        EXPECT_EQ(seen, c.moves);
    }

    // Nothing studied after the position: no book move.
    bookPick pick{};
    position d4 = after("d2d4 d7d5");
    EXPECT_FALSE(chooseBookMove(&book, &d4, 100, 0, &pick));
    position h3 = after("h2h3");
    EXPECT_FALSE(chooseBookMove(&book, &h3, 100, 0, &pick));
    freeBook(&book);
}
