// The book walk's memory of positions it has valued: the same values and lines as
// a walk without memory on books with transpositions, cycles, game history and
// depth bounds, and a book whose move orders transpose without end walked at once.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <sstream>

#include "bookmaker.h"
#include "bookref.h"
#include "testutil.h"

namespace {

constexpr long PLAIN_MOVES = 20000000;   // far more than any book below needs without memory

// The report's lines, keyed by their first move: value and line text.
std::map<std::string, std::pair<int, std::string>> parseReport(const std::string &out) {
    std::map<std::string, std::pair<int, std::string>> m;
    std::stringstream s(out);
    for (std::string l; std::getline(s, l);) {
        if (l.compare(0, 12, "info string ") == 0) continue;
        std::string text = l.substr(7);
        m[text.substr(0, text.find(' '))] = {atoi(l.substr(0, 5).c_str()), text};
    }
    return m;
}

std::string captured(const std::function<void()> &f) {
    testing::internal::CaptureStdout();
    f();
    fflush(stdout);
    return testing::internal::GetCapturedStdout();
}

// A book table that frees itself.
struct ownBook {
    bookTable t = {0, -1, nullptr};
    ownBook() { EXPECT_TRUE(newBook(&t)); }
    ~ownBook() { freeBook(&t); }
};

// Returns the position after a line of coordinate moves from the start.
position after(const char *moves) {
    static position chain[64];
    chain[0] = fenPos("");
    int n = 0;
    std::stringstream s(moves);
    for (std::string w; s >> w; n++) EXPECT_TRUE(algMake(&chain[n], &chain[n + 1], w.c_str())) << w;
    position p = chain[n];
    p.prev = nullptr;
    return p;
}

std::set<std::string> knightMoves() {
    std::set<std::string> s;
    // Every knight move of either side from any square: the generator filters.
    for (int from = 0; from < 64; from++)
        for (int to = 0; to < 64; to++) {
            int df = abs(from % 8 - to % 8), dr = abs(from / 8 - to / 8);
            if (df * dr == 2) {
                char t[5] = {char('a' + from % 8), char('1' + from / 8), char('a' + to % 8), char('1' + to / 8), 0};
                s.insert(t);
            }
        }
    return s;
}

}  // namespace

// Each book is walked from its start by the report, by play and by walks held to a
// few moves, and every value, line and "deeper than" notice is held to the walk
// without memory. The books come one after another into tables at the same slots,
// so memory left from one walk would show in the next.
TEST(BookWalk, ValuesAndLinesAreThoseOfAWalkWithoutMemory) {
    // 1. Nf3 Nf6 2. Ng1: the start position is in the game behind it.
    static position game[4];
    game[0] = fenPos("");
    ASSERT_TRUE(algMake(&game[0], &game[1], "g1f3"));
    ASSERT_TRUE(algMake(&game[1], &game[2], "g8f6"));
    ASSERT_TRUE(algMake(&game[2], &game[3], "f3g1"));
    auto studiedEvery = [](int every) {
        return [every](uint64_t key) { return every && (key * 0xff51afd7ed558ccdULL >> 32) % uint64_t(every) == 0; };
    };
    const struct {
        const char *name;
        std::function<void(bookTable *)> fill;
        const position *from;
    } books[] = {
        {"pawn orders, all studied",
         [](bookTable *t) { putReachable(t, game[0], pawnPushes(4), 8, 60); }, &game[0]},
        {"pawn orders, some only known",
         [&](bookTable *t) { putReachable(t, game[0], pawnPushes(5), 10, 60, studiedEvery(3)); }, &game[0]},
        // Cycles everywhere: either side's knight goes out and back at any time.
        {"pawn orders with knight trips",
         [](bookTable *t) { putReachable(t, game[0], withKnightTrips(pawnPushes(3)), 10, 60); }, &game[0]},
        // A cycle from each position with White to move, none from the others: the
        // positions with Black to move are kept, their lines through the cycles whole.
        {"pawn orders with a knight trip from every other position",
         [](bookTable *t) {
             std::vector<position> reached;
             putReachable(t, game[0], pawnPushes(4), 8, 60, [](uint64_t) { return false; }, &reached);
             for (const position &p : reached) {
                 if (sideToMove(&p) != WHITE) continue;
                 position trip[4] = {p};
                 const char *moves[] = {"g1f3", "g8f6", "f3g1"};
                 for (int i = 0; i < 3 && algMake(&trip[i], &trip[i + 1], moves[i]); i++)
                     putStudied(t, trip[i + 1].key, 60);
             }
         },
         &game[0]},
        // After 1. e3 the knights go out and back, Nf6 Nf3 Ng8 Ng1; the position before
        // the last move also comes from 1. Nf3 Nf6 2. e3 Ng8. Reached that way, the
        // cycle is cut one move earlier, and 1. e3's value is another.
        {"a cycle entered from two sides",
         [](bookTable *t) {
             const struct { const char *line; int score; } lines[] = {
                 {"e2e3", 0}, {"e2e3 g8f6", 0}, {"e2e3 g8f6 g1f3", 30}, {"e2e3 g8f6 g1f3 f6g8", 50},
                 {"g1f3", 0}, {"g1f3 g8f6", 0}, {"g1f3 g8f6 e2e3", 0},
             };
             for (const auto &l : lines) {
                 putStudied(t, after(l.line).key, 0);
                 probeBook(t, after(l.line).key)->score = int16_t(l.score);
             }
         },
         &game[0]},
        {"knight moves", [&](bookTable *t) { putReachable(t, game[0], knightMoves(), 4, 60, studiedEvery(4)); },
         &game[0]},
        {"knight moves after a game",
         [&](bookTable *t) { putReachable(t, game[0], knightMoves(), 4, 60, studiedEvery(4)); }, &game[3]},
        // e3 e6 is reached in two moves and, through a knight out and back on either
        // side, in six: a walk held to seven moves must value it afresh the second time.
        {"one position two and six moves down",
         [](bookTable *t) {
             for (const char *line : {"", "e2e3", "e2e3 e7e6", "e2e3 e7e6 g1f3", "e2e3 e7e6 g1f3 b8c6", "g1f3",
                                      "g1f3 g8f6", "g1f3 g8f6 f3g1", "g1f3 g8f6 f3g1 e7e6", "g1f3 g8f6 f3g1 e7e6 e2e3"})
                 putStudied(t, after(line).key, 60);
         },
         &game[0]},
    };
    for (const auto &b : books) {
        SCOPED_TRACE(b.name);
        ownBook book;
        b.fill(&book.t);
        const position *pos = b.from;

        plainRoot want = plainBookRoot(&book.t, pos, PLAIN_MOVES);
        ASSERT_FALSE(want.gaveUp);
        ASSERT_GT(want.moves.size(), 1u);
        move line[BOOK_LINE];
        int best = 0;
        std::string out = captured([&] { best = book_root_search(&book.t, pos, line); });
        EXPECT_EQ(parseReport(out), want.moves) << out;
        EXPECT_EQ(best, want.best);
        EXPECT_EQ(plainLineText(line), want.bestLine);

        bookPick pick{};
        ASSERT_EQ(chooseBookMove(&book.t, pos, 0, 0, &pick), 1);
        EXPECT_EQ(pick.v, want.best);
        std::stringstream words(want.bestLine);
        std::string first, second;
        words >> first >> second;
        EXPECT_EQ(moveText(pick.m), first);
        EXPECT_EQ(moveText(pick.reply), second.empty() ? "null" : second);

        // Held to a few moves, the walk values the nodes at the bound by their own
        // scores, and memory from deeper up must not stand in for them.
        for (int plies : {0, 1, 2, 3, 5, 6, 7, BOOK_WALK_PLIES}) {
            SCOPED_TRACE(plies);
            plainWalk w{PLAIN_MOVES};
            move plainLine[BOOK_LINE];
            int v = plainBookValue(&book.t, pos, plies, plainLine, &w);
            ASSERT_FALSE(w.gaveUp);
            int got = 0;
            std::string said = captured([&] { got = bookWalk(&book.t, pos, line, plies); });
            EXPECT_EQ(got, v);
            EXPECT_EQ(plainLineText(line), plainLineText(plainLine));
            EXPECT_EQ(said, w.cut ? "info string book line deeper than " + std::to_string(plies) +
                                        " moves: valued at that depth\n"
                                  : "");
        }
    }
}

// Every order of the sixteen single pawn pushes: 24310 positions, reached by
// 8! * 8! move orders at the end. Without memory the walk would take hours.
TEST(BookWalk, MoveOrdersThatTransposeAreWalkedOnce) {
    ownBook book;
    const position start = fenPos("");
    ASSERT_EQ(putReachable(&book.t, start, pawnPushes(8), 16, 3000), 24310);
    plainRoot plain = plainBookRoot(&book.t, &start, 2000000);
    EXPECT_TRUE(plain.gaveUp);

    // The values by a walk that may keep every value: the book has no cycle.
    std::map<uint64_t, int> known;
    auto value = [&](const position *p) { return acyclicBookValue(&book.t, p, &known); };

    move line[BOOK_LINE];
    int best = 0;
    std::string out = captured([&] { best = book_root_search(&book.t, &start, line); });
    EXPECT_EQ(best, value(&start));
    auto listed = parseReport(out);
    ASSERT_EQ(listed.size(), 8u);
    for (const auto &l : listed) {
        move m;
        ASSERT_EQ(sanToMove(&start, l.first.c_str(), &m), SAN_OK);
        EXPECT_EQ(l.second.first, acyclicMoveValue(&book.t, &start, m, &known)) << l.first;
    }
    // The best line is best at every move, to its end or its sixty-third move.
    position p[BOOK_LINE];
    p[0] = start;
    int moves = 0;
    for (; moves < BOOK_LINE && line[moves]; moves++) {
        EXPECT_EQ(acyclicMoveValue(&book.t, &p[moves], line[moves], &known), value(&p[moves])) << moveText(line[moves]);
        make(&p[moves], &p[moves + 1], line[moves]);
    }
    EXPECT_EQ(moves, 16);

    // Play walks each position once: about 25 moves tried in each.
    bookPick pick{};
    ASSERT_EQ(chooseBookMove(&book.t, &start, 0, 0, &pick), 1);
    EXPECT_EQ(pick.v, value(&start));
    EXPECT_EQ(moveText(pick.m), moveText(line[0]));
    EXPECT_LT(pick.nodes, 30L * 24310);

    // Held to fewer moves, or to almost no time, play gives up and says how far it got;
    // the next walk starts afresh.
    ASSERT_EQ(chooseBookMove(&book.t, &start, 0, 0, &pick, 1000), -1);
    EXPECT_EQ(pick.nodes, 1001);
    ASSERT_EQ(chooseBookMove(&book.t, &start, 0, 0, &pick, BOOK_PLAY_NODES, 1e-9), -1);
    EXPECT_LE(pick.nodes, 1024);
    ASSERT_EQ(chooseBookMove(&book.t, &start, 0, 0, &pick), 1);
    EXPECT_EQ(pick.v, value(&start));
}

// The same on seven files, with a knight out and back from every position where
// White is to move: the positions on those cycles are walked again each time they
// are reached, the others once. Without memory this takes over a minute.
TEST(BookWalk, CyclesAmongTranspositionsAreWalkedAtOnce) {
    ownBook book;
    const position start = fenPos("");
    std::vector<position> reached;
    int n = putReachable(&book.t, start, pawnPushes(7), 14, 3000, [](uint64_t) { return false; }, &reached);
    for (const position &p : reached) {
        if (sideToMove(&p) != WHITE) continue;
        position trip[4] = {p};
        const char *moves[] = {"g1f3", "g8f6", "f3g1"};
        for (int i = 0; i < 3 && algMake(&trip[i], &trip[i + 1], moves[i]); i++, n++) putStudied(&book.t, trip[i + 1].key, 3000);
    }
    ASSERT_EQ(n, 9999);
    bookPick pick{};
    ASSERT_EQ(chooseBookMove(&book.t, &start, 0, 0, &pick), 1);
    EXPECT_LT(pick.nodes, 60L * n);
    move line[BOOK_LINE];
    int best = 0;
    captured([&] { best = book_root_search(&book.t, &start, line); });
    EXPECT_EQ(pick.v, best);
    EXPECT_EQ(pick.m, line[0]);
}
