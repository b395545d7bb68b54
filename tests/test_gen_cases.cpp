#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "general.h"
#include "testutil.h"

namespace {

// Move texts of a generator's output, with "/type" where the type is not 0.
std::string texts(const move *l, int n) {
    std::string s;
    for (int i = 0; i < n; i++) {
        char t[8];
        alg(l[i], t);
        if (i) s += ' ';
        s += t;
        if (mvType(l[i]) && !mvIsPromo(l[i])) s += "/" + std::to_string(mvType(l[i]));
    }
    return s;
}

typedef int (*generator)(const position *, move *);

std::string run(generator g, const char *fen) {
    position p = fenPos(fen);
    EXPECT_NE(p.bb[WHITE][KING], 0u) << "refused: " << fen;
    move l[MAX_GEN_ALL];
    return texts(l, g(&p, l));
}

move mv(const char *text) {
    return newMove((text[0] - 'a') + 8 * (text[1] - '1'), (text[2] - 'a') + 8 * (text[3] - '1'), 0);
}

}  // namespace

TEST(Generators, OrderOfOutput) {
    struct { generator g; const char *fen, *want; } cases[] = {
        {genAll, "",
         "a2a3 b2b3 c2c3 d2d3 e2e3 f2f3 g2g3 h2h3 b1a3 b1c3 g1f3 g1h3 "
         "a2a4/1 b2b4/1 c2c4/1 d2d4/1 e2e4/1 f2f4/1 g2g4/1 h2h4/1"},
        {genCaps, "", ""},
        {genCaps, "r1r1k3/1P6/8/8/8/8/8/4K3 w - - 0 1", "b7a8q b7c8q b7b8q"},
        {genAll, "r1r1k3/1P6/8/8/8/8/8/4K3 w - - 0 1",
         "b7b8q b7b8n b7b8r b7b8b b7a8q b7a8n b7a8r b7a8b b7c8q b7c8n b7c8r b7c8b "
         "e1d1 e1f1 e1d2 e1e2 e1f2"},
        // en passant only with the square known
        {genCaps, "4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", "e5d6/2"},
        {genCaps, "4k3/8/8/3pP3/8/8/8/4K3 w - - 0 1", ""},
        // bishops and queens together on diagonals, then rooks and queens on lines
        {genCaps, "4k3/8/2p1p3/1p1Q1p2/2p1p3/1B6/R3p3/n3K3 w - - 0 1",
         "b3c4 d5c4 d5e6 d5e4 d5c6 a2a1 a2e2 d5b5 d5f5 e1e2"},
        // black pawn captures: towards the a-file (-9) first, then -7
        {genCaps, "4k3/8/8/8/3p1p2/2N1N1N1/8/4K3 b - - 0 1", "d4c3 f4e3 d4e3 f4g3"},
        // castling after the step promotions; a rook's file before its rank
        {genAll, "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1",
         "e1g1/3 e1c1/3 a1a2 a1a3 a1a4 a1a5 a1a6 a1a7 a1a8 a1b1 a1c1 a1d1 "
         "h1h2 h1h3 h1h4 h1h5 h1h6 h1h7 h1h8 h1f1 h1g1 e1d1 e1f1 e1d2 e1e2 e1f2"},
    };
    for (auto &c : cases) EXPECT_EQ(run(c.g, c.fen), c.want) << c.fen;
}

TEST(Generators, Evasions) {
    struct { const char *fen, *want; } cases[] = {
        // knight check: king moves, then captures of the knight only
        {"4k3/8/8/8/8/3n4/2B5/3QK3 w - - 0 1", "e1f1 e1d2 e1e2 e1f2 c2d3 d1d3"},
        // slider check: captures, then blocks including a double step and a queen promotion
        {"r3K2k/1P6/8/8/8/8/2P5/8 w - - 0 1", "e8d7 e8e7 e8f7 e8d8 e8f8 b7a8q b7b8q"},
        {"7k/8/8/b7/8/8/1PP5/4K3 w - - 0 1", "e1d1 e1f1 e1d2 e1e2 e1f2 c2c3 b2b4/1"},
        // a king capture of the adjacent checker is there twice
        {"4k3/8/8/8/8/8/4q3/4K3 w - - 0 1", "e1d1 e1f1 e1d2 e1e2 e1f2 e1e2"},
    };
    for (auto &c : cases) EXPECT_EQ(run(genOut, c.fen), c.want) << c.fen;
    // King moves come unfiltered; the double check is left to the legality test.
    EXPECT_EQ(run(genOut, "4r2k/8/8/8/8/3n4/8/4K3 w - - 0 1"), "e1d1 e1f1 e1d2 e1e2 e1f2");
}

TEST(Generators, CapturesAndChecks) {
    // No own slider on a line through the king: no discovered-check steps, the king only captures.
    EXPECT_EQ(run(genCapsChecks, "3k4/8/8/6N1/8/2p5/3P4/4K3 w - - 0 1"), "d2c3 g5e6 g5f7");
    std::string withQueen = run(genCapsChecks, "3k4/8/8/8/8/8/3P4/3QK3 w - - 0 1");
    EXPECT_NE(withQueen.find("d2d3 d2d4/1"), std::string::npos) << withQueen;
    // Direct pawn checks by single and double step.
    EXPECT_EQ(run(genCapsChecks, "8/8/8/3k4/8/8/2P1P3/4K3 w - - 0 1"),
              "c2c4/1 e2e4/1");
}

TEST(Attacks, InCheckTests) {
    struct { const char *fen; int black, white; } cases[] = {
        {"4k3/8/8/8/8/8/8/K3R3 b - - 0 1", 1, 0},
        {"4k3/8/8/4p3/8/8/8/K3R3 b - - 0 1", 0, 0},
        {"4k3/3P4/8/8/8/8/8/K7 b - - 0 1", 1, 0},
        {"4k3/8/3N4/8/8/8/8/K7 b - - 0 1", 1, 0},
        {"4k3/8/8/8/8/8/1b6/K7 w - - 0 1", 0, 1},
        {"4k3/8/8/8/8/8/1p6/K7 w - - 0 1", 0, 1},
        {"4k3/8/8/8/8/8/p7/K7 w - - 0 1", 0, 0},
        {"4k3/8/8/8/8/8/8/K6q w - - 0 1", 0, 1},
        {"4k3/8/8/8/8/8/8/K5Nq w - - 0 1", 0, 0},
    };
    for (auto &c : cases) {
        position p = fenPos(c.fen);
        ASSERT_NE(p.bb[WHITE][KING], 0u) << c.fen;
        EXPECT_EQ(fasterInCheck(&p, BLACK), c.black) << c.fen;
        EXPECT_EQ(fasterInCheck(&p, WHITE), c.white) << c.fen;
        EXPECT_EQ(fastInCheck(&p, BLACK), c.black) << c.fen;
        EXPECT_EQ(fastInCheck(&p, WHITE), c.white) << c.fen;
    }
}

TEST(Attacks, AttackBoardOfTheStartPosition) {
    position p = fenPos("");
    EXPECT_EQ(getAttBoard(&p, WHITE), 0xff0000ULL | 0xdf00ULL | 0x56ULL);
    EXPECT_EQ(getAttBoard(&p, BLACK), 0x0000ff0000000000ULL | 0x00df000000000000ULL | 0x5600000000000000ULL);
}

TEST(Attacks, Castling) {
    struct { const char *fen; const char *want; } cases[] = {
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1g1/3 e1c1/3"},
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", "e8g8/3 e8c8/3"},
        {"r3k2r/8/8/8/4r3/8/8/R3K2R w KQkq - 0 1", ""},            // in check
        {"r3k2r/8/8/8/2b5/8/8/R3K2R w KQkq - 0 1", "e1c1/3"},      // f1 attacked
        {"r3k2r/8/8/8/8/8/6n1/R3K2R w KQkq - 0 1", ""},            // knight check
        {"r3k2r/8/8/8/8/n7/8/R3K2R w KQkq - 0 1", "e1g1/3 e1c1/3"}, // b1 attacked: still allowed
        {"r3k2r/8/8/8/8/8/8/RN2K1NR w KQkq - 0 1", ""},            // paths blocked
        {"r3k2r/8/8/8/8/8/8/R3K2R w kq - 0 1", ""},                // no rights
        {"r3k2r/8/8/8/8/8/8/R3K2R w Q - 0 1", "e1c1/3"},
    };
    for (auto &c : cases) {
        position p = fenPos(c.fen);
        move l[2];
        EXPECT_EQ(texts(l, genCastling(&p, sideToMove(&p), l)), c.want) << c.fen;
    }
}

TEST(Attacks, Pslegal) {
    struct { const char *fen; move m; int want; } cases[] = {
        {"", mv("e2e4") | (MT_DOUBLE << 12), 1},
        {"", mv("e2e4"), 0},                                          // a double step needs its type
        {"", mv("e2e3"), 1},
        {"", mv("e3e4"), 0},                                          // empty origin
        {"", mv("a1a2"), 0},                                          // own piece on the destination
        {"", mv("b1c3"), 1},
        {"", mv("c1e3"), 0},                                          // bishop through a pawn
        {"", mv("e7e5") | (MT_DOUBLE << 12), 0},                      // not the side to move
        {"", mv("g1f3") | (MT_DOUBLE << 12), 0},                      // double step by a knight
        {"4k3/8/8/8/8/4p3/4P3/4K3 w - - 0 1", mv("e2e3"), 0},         // step onto a piece
        {"4k3/8/8/4p3/8/8/4P3/4K3 w - - 0 1", mv("e2e4") | (MT_DOUBLE << 12), 1},
        {"4k3/8/8/8/4p3/8/4P3/4K3 w - - 0 1", mv("e2e4") | (MT_DOUBLE << 12), 0},  // onto a piece
        {"4k3/8/8/8/8/4p3/4P3/4K3 w - - 0 1", mv("e2e4") | (MT_DOUBLE << 12), 0},
        {"4k3/8/8/8/8/3p4/4P3/4K3 w - - 0 1", mv("e2d3"), 1},         // diagonal capture
        {"4k3/8/8/8/8/4P3/3n4/4K3 w - - 0 1", mv("e3d2"), 0},         // backwards capture
        {"4k3/8/8/8/3p4/8/4P3/4K3 w - - 0 1", mv("e2d4"), 0},
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", mv("e5d6") | (MT_EP << 12), 0},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", 12550, 1},
        {"r3k2r/8/8/8/2b5/8/8/R3K2R w KQkq - 0 1", 12550, 0},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", mv("a1a8"), 1},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", mv("a1b2"), 0},
        {"4k3/8/8/8/8/8/8/3QK3 w - - 0 1", mv("d1h5"), 1},
        {"4k3/8/8/8/8/8/8/3QK3 w - - 0 1", mv("d1e3"), 0},
        {"", 0, 0},
        {"", mv("b1c3") | 0x12340000, 1},                             // ordering key bits ignored
    };
    for (auto &c : cases) {
        position p = fenPos(c.fen);
        ASSERT_NE(p.bb[BLACK][KING], 0u) << c.fen;
        EXPECT_EQ(pslegal(&p, c.m), c.want) << c.fen << " " << c.m;
    }
}

TEST(Attacks, CouldBeCheck) {
    struct { const char *fen; const char *m; int want; } cases[] = {
        {"4k3/8/8/8/8/8/8/R3K3 w - - 0 1", "a1a8", 1},
        {"4k3/8/8/8/8/8/8/R3K3 w - - 0 1", "a1a7", 0},
        {"4k3/8/8/8/8/8/8/3QK3 w - - 0 1", "d1a4", 1},
        {"4k3/8/8/8/8/8/8/3NK3 w - - 0 1", "d1f2", 0},
        {"4k3/8/8/8/8/2N5/8/4K3 w - - 0 1", "c3d5", 0},
        {"4k3/8/8/8/8/2N5/8/4K3 w - - 0 1", "c3d7", 0},
        {"4k3/8/8/8/8/5N2/8/4K3 w - - 0 1", "f3d4", 0},
        {"4k3/8/8/5N2/8/8/8/4K3 w - - 0 1", "f5d6", 1},
        {"4k3/8/3P4/8/8/8/8/4K3 w - - 0 1", "d6d7", 1},
        // only a discovered check: not seen
        {"4k3/8/8/8/4N3/8/8/4R1K1 w - - 0 1", "e4c3", 0},
        {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", "d1d8", 0},   // no piece on the origin
    };
    for (auto &c : cases) {
        position p = fenPos(c.fen);
        ASSERT_NE(p.bb[BLACK][KING], 0u) << c.fen;
        EXPECT_EQ(couldBeCheck(&p, mv(c.m)), c.want) << c.fen << " " << c.m;
    }
}

TEST(Make, DoubleStepSetsEnPassantOnlyBesideAnEnemyPawn) {
    position p = fenPos(""), c;
    make(&p, &c, newMove(E2, E4, MT_DOUBLE));
    EXPECT_EQ(c.epBits, 0u);
    position q = fenPos("rnbqkbnr/ppp1pppp/8/8/3p4/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
    make(&q, &c, newMove(E2, E4, MT_DOUBLE));
    EXPECT_EQ(c.epBits, 1ULL << E3);
    EXPECT_EQ(c.key, slowHash(&c));
    // A pawn on the other edge does not count as beside h4.
    position r = fenPos("4k3/8/8/8/p7/8/7P/4K3 w - - 0 1");
    make(&r, &c, newMove(H2, H4, MT_DOUBLE));
    EXPECT_EQ(c.epBits, 0u);
}

TEST(Make, Castling) {
    position p = fenPos("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1"), c;
    make(&p, &c, 12550);
    EXPECT_EQ(c.bb[WHITE][ROOK], (1ULL << A1) | (1ULL << F1));
    EXPECT_EQ(c.bb[WHITE][KING], 1ULL << G1);
    EXPECT_EQ(c.castle, p.castle | 0xf0ULL);
    EXPECT_EQ(c.key, slowHash(&c));
    EXPECT_EQ(c.moved, KING);
    make(&p, &c, 12546);
    EXPECT_EQ(c.bb[WHITE][ROOK], (1ULL << D1) | (1ULL << H1));
    position b = fenPos("r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1");
    make(&b, &c, 16186);
    EXPECT_EQ(c.bb[BLACK][ROOK], (1ULL << D8) | (1ULL << H8));
    EXPECT_EQ(c.key, slowHash(&c));
}

TEST(Make, PromotionCaptureAndEnPassant) {
    position p = fenPos("rn2k3/1P6/8/8/8/8/8/4K3 w - - 0 1"), c;
    p.stage = getSTAGE(&p);
    p.sc = getSC(&p);
    make(&p, &c, newMove(B7, A8, MT_PROMO_Q));
    EXPECT_EQ(c.stage, p.stage + 6 - 2);
    EXPECT_EQ(c.captured, ROOK);
    EXPECT_EQ(c.moved, PAWN);
    EXPECT_EQ(c.bb[WHITE][QUEEN], 1ULL << A8);
    EXPECT_EQ(c.bb[WHITE][PAWN], 0u);
    EXPECT_EQ(c.bb[BLACK][ROOK], 0u);
    EXPECT_EQ(c.sc, getSC(&c));
    EXPECT_EQ(c.pawnKey, slowPsHash(&c));

    position e = fenPos("4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1");
    make(&e, &c, newMove(E5, D6, MT_EP));
    EXPECT_EQ(c.captured, 0);
    EXPECT_EQ(c.bb[BLACK][PAWN], 0u);
    EXPECT_EQ(c.bb[WHITE][PAWN], 1ULL << D6);
    EXPECT_EQ(c.key, slowHash(&c));
    EXPECT_EQ(c.pawnKey, slowPsHash(&c));
}

namespace {

std::string logOf(const position *p, move m, position *child) {
    FILE *saved = flog;
    flog = tmpfile();
    make(p, child, m);
    std::string out;
    rewind(flog);
    for (int ch; (ch = fgetc(flog)) != EOF;) out += char(ch);
    fclose(flog);
    flog = saved;
    return out;
}

}  // namespace

TEST(Make, FaultPathsAreLogged) {
    position p = fenPos(""), c;
    uint64_t before = nodecount;
    std::string log = logOf(&p, mv("e4e5"), &c);
    EXPECT_EQ(nodecount, before + 1);
    EXPECT_NE(log.find("\n ILLEGAL MOVE IN SEARCH\n  move in question: e4e5"), std::string::npos) << log;
    EXPECT_NE(log.find("CTM = 0"), std::string::npos) << log;
    EXPECT_EQ(c.moved, NOPIECE);
    // The child is still a sound board: nothing moved, the other side to move.
    EXPECT_EQ(c.ctm, 1);
    EXPECT_EQ(c.key, slowHash(&c));

    // A king capture is reported and carried out.
    position k{};
    std::memset(&k, 0, sizeof k);
    fenToPosition(&k, "4k3/8/8/8/8/8/8/4K2R w - - 0 1");
    k.bb[BLACK][KING] = 1ULL << H8;
    k.bb[BLACK][ALL] = 1ULL << H8;
    k.key = slowHash(&k);
    k.pawnKey = slowPsHash(&k);
    log = logOf(&k, mv("h1h8"), &c);
    EXPECT_NE(log.find("ERROR: king capture here\n"), std::string::npos) << log;
    EXPECT_EQ(c.captured, KING);
    EXPECT_EQ(c.bb[BLACK][ALL], 0u);
}
