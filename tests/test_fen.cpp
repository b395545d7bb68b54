#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "check.h"
#include "general.h"
#include "testutil.h"

TEST(Fen, StartPositionFromEmptyText) {
    position a = fenPos(""), b = fenPos("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
    EXPECT_EQ(a.key, 0xc639329148301b12ULL);
    EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0);
    EXPECT_EQ(a.ctm, 0);
    EXPECT_EQ(a.inCheck, 0);
    EXPECT_EQ(a.prev, nullptr);
    EXPECT_EQ(a.lastMove, 0);
    EXPECT_EQ(fenOf(&a), "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w - -");
}

TEST(Fen, WrittenBack) {
    const char *cases[][2] = {
        {"4k3/8/8/8/8/8/8/4K3 w - -", "4k3/8/8/8/8/8/8/4K3 w - -"},
        {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
         "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w - -"},
        {"8/8/8/8/8/8/8/K6k b - - 5 60", "8/8/8/8/8/8/8/K6k b - -"},
        // a short rank is padded, an unknown letter is one empty square
        {"4k/8/8/8/8/8/8/4K3 w - -", "4k3/8/8/8/8/8/8/4K3 w - -"},
        {"4kx2/8/8/8/8/8/8/4K3 w - -", "4k3/8/8/8/8/8/8/4K3 w - -"},
    };
    for (auto &c : cases) {
        position p = fenPos(c[0]);
        EXPECT_EQ(fenOf(&p), c[1]) << c[0];
    }
}

TEST(Fen, CastlingField) {
    struct { const char *fen; uint64_t castle; } cases[] = {
        {"r3k2r/8/8/8/8/8/8/R3K2R w Kq - 0 1", 0xee0000000000006fULL},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", 0x6e0000000000006eULL},
        {"r3k2r/8/8/8/8/8/8/R3K2R w - - 0 1", 0xff000000000000ffULL},
        {"r3k2r/8/8/8/8/8/8/R3K2R w xK?q - 0 1", 0xee0000000000006fULL},
        // a right whose king or rook is not at home is not taken
        {"r3k2r/8/8/8/8/8/8/R4K1R w KQkq - 0 1", 0x6e000000000000ffULL},
        {"1r2k2r/8/8/8/8/8/8/R3K1R1 w KQkq - 0 1", 0x6f000000000000eeULL},
        {"r3k2r/8/8/8/8/8/8/R3K2R w", 0xff000000000000ffULL},
    };
    for (auto &c : cases) EXPECT_EQ(fenPos(c.fen).castle, c.castle) << c.fen;
}

TEST(Fen, EnPassantField) {
    struct { const char *fen; int lastMove; bitboard ep; } cases[] = {
        {"rnbqkbnr/pppp1ppp/8/8/3Pp3/8/PPP1PPPP/RNBQKBNR b KQkq d3 0 2", newMove(D2, D4, 0), 1ULL << D3},
        {"rnbqkbnr/pppp1ppp/8/4p3/3P4/8/PPP1PPPP/RNBQKBNR b KQkq d3 0 2", newMove(D2, D4, 0), 0},
        {"rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3", newMove(F7, F5, 0), 1ULL << F6},
        // fields that do not fit the board count as "-"
        {"rnbqkbnr/pppp1ppp/8/8/3Pp3/8/PPP1PPPP/RNBQKBNR b KQkq d6 0 2", 0, 0},
        {"rnbqkbnr/pppp1ppp/8/8/3Pp3/8/PPP1PPPP/RNBQKBNR b KQkq e3 0 2", 0, 0},
        {"rnbqkbnr/pppp1ppp/8/8/3Pp3/8/PPP1PPPP/RNBQKBNR b KQkq d9 0 2", 0, 0},
        {"rnbqkbnr/pppp1ppp/8/8/3Pp3/8/PPP1PPPP/RNBQKBNR b KQkq i3 0 2", 0, 0},
        {"rnbqkbnr/pppp1ppp/8/8/3Pp3/8/PPPP1PPP/RNBQKBNR b KQkq d3 0 2", 0, 0},   // d2 still full
        {"rnbqkbnr/pppp1ppp/8/8/3Pp3/3N4/PPP1PPPP/R1BQKBNR b KQkq d3 0 2", 0, 0}, // d3 full
        {"rnbqkbnr/pppp1ppp/8/8/3Pp3/8/PPP1PPPP/RNBQKBNR b KQkq d", 0, 0},
        {"rnbqkbnr/pppp1ppp/8/8/3Pp3/8/PPP1PPPP/RNBQKBNR w KQkq d3 0 2", 0, 0},
    };
    for (auto &c : cases) {
        position p = fenPos(c.fen);
        EXPECT_EQ(p.lastMove, c.lastMove) << c.fen;
        EXPECT_EQ(p.epBits, c.ep) << c.fen;
        EXPECT_EQ(p.key, slowHash(&p)) << c.fen;
    }
}

TEST(Fen, InCheckFlag) {
    EXPECT_EQ(fenPos("4k3/8/8/8/8/8/8/4K2r w - - 0 1").inCheck, 1);
    EXPECT_EQ(fenPos("4k3/8/8/8/8/8/8/4K3 w - - 0 1").inCheck, 0);
}

TEST(Fen, BoardsTheEngineCannotHoldAreRefused) {
    const char *cases[] = {
        "8/8/8/8/8/8/8/4K3 w - - 0 1",                      // no black king
        "4k3/8/8/8/8/8/8/4KK2 w - - 0 1",                   // two white kings
        "4k3/8/8/8/8/8/8/8 w - - 0 1",
        "P3k3/8/8/8/8/8/8/4K3 w - - 0 1",                   // pawn on the last rank
        "4k3/8/8/8/8/8/8/p3K3 w - - 0 1",                   // pawn on the first rank
        "4k3/8/8/8/8/P7/PPPPPPPP/4K3 w - - 0 1",            // nine pawns
        "4k3/8/8/8/QQQQ4/QQQQQQQQ/QQQQ4/4K3 w - - 0 1",     // seventeen men
        "4k3/8/8/8/8/8/8/4K2r b - - 0 1",                   // side not to move in check
        "4k3/8/8/8/8/8/8/4K3/8/QQQQ w - - 0 1",             // pieces past the last square
        "4k3/8/8/8/8/8/8/4K3",                              // no side field
        "4k3/8/8/8/8/8/8/4K3 ",
    };
    for (const char *fen : cases) {
        position p = fenPos("");
        position before = p;
        const char *why = nullptr;
        EXPECT_EQ(fenToPosition(&p, fen, &why), 0) << fen;
        EXPECT_NE(why, nullptr) << fen;
        EXPECT_EQ(std::memcmp(&p, &before, sizeof p), 0) << fen;
        EXPECT_EQ(fenToPosition(&p, fen), 0) << fen;   // no reason pointer wanted
    }
}

TEST(FenDeathTest, BadSideToMoveEndsTheProcess) {
    position p;
    EXPECT_EXIT(fenToPosition(&p, "4k3/8/8/8/8/8/8/4K3 x - - 0 1"), ::testing::ExitedWithCode(1),
                "Error in ctm for fen \"4k3/8/8/8/8/8/8/4K3 x - - 0 1\"");
}

TEST(Fen, LongTextIsCutTo254Characters) {
    std::string fen = "4k3/8/8/8/8/8/8/4K3 w - - 0 1 " + std::string(1000, 'x');
    position p;
    EXPECT_EQ(fenToPosition(&p, fen.c_str()), 1);
    // A board field longer than the buffer leaves no side field: refused.
    std::string board(300, '1');
    EXPECT_EQ(fenToPosition(&p, (board + " w - -").c_str()), 0);
}

// Random and mutated texts: the reader must either refuse them or build a sound position.
TEST(Fen, RandomAndMutatedTexts) {
    initEngineTables();
    const char *seeds[] = {
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R b KQkq - 0 1",
        "rnbqkbnr/pppp1ppp/8/8/3Pp3/8/PPP1PPPP/RNBQKBNR b KQkq d3 0 2",
        "8/8/8/K2pP2r/8/8/8/7k w - d6 0 1",
    };
    std::mt19937 rng(7);
    int accepted = 0;
    for (int iter = 0; iter < 4000; iter++) {
        std::string s = seeds[iter % 4];
        mutateText(s, 1 + int(rng() % 6), rng);
        if (iter % 10 == 0) {   // wholly random text
            s.clear();
            for (int n = rng() % 90; n > 0; n--) s += FEN_ALPHABET[rng() % (sizeof FEN_ALPHABET - 1)];
        }
        // The only fatal case is a bad side character right after the board.
        size_t blank = s.find(' ');
        if (blank != std::string::npos && blank + 1 < s.size() && s[blank + 1] != 'w' &&
            s[blank + 1] != 'b' && blank < 254)
            continue;
        // Heap copy of exact size, so that a read past the text is caught by the sanitizer.
        std::unique_ptr<char[]> text(new char[s.size() + 1]);
        std::memcpy(text.get(), s.c_str(), s.size() + 1);
        position p;
        std::memset(&p, 0x5a, sizeof p);
        if (!fenToPosition(&p, text.get())) continue;
        accepted++;
        ASSERT_EQ(p.key, slowHash(&p)) << s;
        ASSERT_EQ(p.pawnKey, slowPsHash(&p)) << s;
        ASSERT_EQ(__builtin_popcountll(p.bb[0][KING]), 1) << s;
        ASSERT_EQ(__builtin_popcountll(p.bb[1][KING]), 1) << s;
        ASSERT_EQ(fastInCheck(&p, sideToMove(&p) ^ 1), 0) << s;
        ASSERT_EQ(p.inCheck, fastInCheck(&p, sideToMove(&p))) << s;
        // A position it accepts must survive a short walk.
        perft(&p, 2);
    }
    EXPECT_GT(accepted, 300);
}

TEST(MoveText, Alg) {
    struct { move m; const char *text; } cases[] = {
        {newMove(E7, E8, MT_PROMO_N), "e7e8n"}, {newMove(E7, E8, MT_PROMO_Q), "e7e8q"},
        {newMove(B2, A1, MT_PROMO_R), "b2a1r"}, {newMove(G7, H8, MT_PROMO_B), "g7h8b"},
        {0, "null"},                            {12550, "e1g1"},
        {16186, "e8c8"},                        {newMove(E5, D6, MT_EP), "e5d6"},
        {newMove(A1, H8, 0), "a1h8"},
    };
    for (auto &c : cases) EXPECT_EQ(moveText(c.m), c.text);
}

TEST(MoveText, AlgMake) {
    position start = fenPos(""), c;
    EXPECT_EQ(algMake(&start, &c, "E2E4"), 1);
    EXPECT_EQ(c.lastMove, newMove(E2, E4, MT_DOUBLE));
    EXPECT_EQ(c.prev, &start);

    position castle = fenPos("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1");
    EXPECT_EQ(algMake(&castle, &c, "e1h1"), 0);
    EXPECT_EQ(algMake(&castle, &c, "e1g1"), 1);
    EXPECT_EQ(c.lastMove, 12550);

    position promo = fenPos("4k3/P7/8/8/8/8/8/4K3 w - - 0 1");
    position untouched;
    std::memset(&untouched, 0x33, sizeof untouched);
    c = untouched;
    EXPECT_EQ(algMake(&promo, &c, "a7a8"), 0);
    EXPECT_EQ(std::memcmp(&c, &untouched, sizeof c), 0);
    EXPECT_EQ(algMake(&promo, &c, "a7a8r"), 1);
    EXPECT_EQ(c.bb[WHITE][ROOK], 1ULL << A8);
    EXPECT_EQ(c.inCheck, 1);   // the new rook checks along the last rank
}

TEST(Text, LowerCaseAndParseString) {
    char t[] = "PoSiTion FEN K7/8";
    lowerCase(t);
    EXPECT_STREQ(t, "position fen k7/8");

    char line[] = "  go\twtime 100 \r\n btime  200\n";
    char *words[8];
    ASSERT_EQ(ParseString(line, words), 5);
    const char *want[] = {"go", "wtime", "100", "btime", "200"};
    for (int i = 0; i < 5; i++) EXPECT_STREQ(words[i], want[i]);
    EXPECT_EQ(words[5], nullptr);

    char empty[] = " \t ";
    EXPECT_EQ(ParseString(empty, words), 0);
    EXPECT_EQ(words[0], nullptr);
}

namespace {

// Returns what displayBoard writes to the log.
std::string picture(const position *p) {
    return loggedBy([&] { displayBoard(p); });
}

}  // namespace

TEST(BoardPicture, StartPosition) {
    position p = fenPos("");
    std::string s = picture(&p);
    EXPECT_NE(s.find("\n-----[ CTM = 0   INCHECK = 0   last: N/A null   rights: KQkq]-----"
                     "\n r n b q k b n r\n v v v v v v v v\n - - - - - - - -"),
              std::string::npos)
        << s;
    EXPECT_NE(s.find("\n ^ ^ ^ ^ ^ ^ ^ ^\n R N B Q K B N R\n\n"), std::string::npos) << s;
}

TEST(BoardPicture, AfterTwoMovesAndWithoutRights) {
    position p = fenPos(""), a, b;
    ASSERT_TRUE(algMake(&p, &a, "e2e4"));
    ASSERT_TRUE(algMake(&a, &b, "e7e5"));
    std::string s = picture(&b);
    EXPECT_NE(s.find("CTM = 2   INCHECK = 0   last: e2e4 e7e5   rights: KQkq]"), std::string::npos) << s;
    EXPECT_NE(s.find("\n - - - - v - - -\n - - - - ^ - - -\n"), std::string::npos) << s;

    position bare = fenPos("4k3/8/8/8/8/8/8/4K3 w - - 0 1");
    EXPECT_NE(picture(&bare).find("rights: -]"), std::string::npos);

    FILE *saved = flog;
    flog = nullptr;
    displayBoard(&bare);   // no log: nothing happens
    flog = saved;
}

// A square claimed by two bitboards shows the first of white pawn, black pawn,
// white knight, black knight, ... in both the FEN and the picture.
TEST(BoardPicture, FirstClaimingBitboardWins) {
    position p = fenPos("");
    p.bb[WHITE][PAWN] |= 1ULL << A8;     // under the black rook
    p.bb[WHITE][KNIGHT] |= 1ULL << E7;   // under a black pawn
    p.bb[WHITE][KING] |= 1ULL << D8;     // under the black queen
    EXPECT_EQ(fenOf(&p), "Pnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w - -");
    EXPECT_NE(picture(&p).find("\n ^ n b q k b n r\n v v v v v v v v\n"), std::string::npos);
}
