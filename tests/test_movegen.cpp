#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "check.h"
#include "general.h"
#include "testutil.h"

namespace {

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
        {"r3k2r/8/8/2B5/8/8/8/R3K2R b KQkq - 0 1", "e8c8/3"},       // f8 attacked
        {"r3k2r/8/N7/8/8/8/8/R3K2R b KQkq - 0 1", "e8g8/3 e8c8/3"}, // b8 attacked: still allowed
        {"r3k2r/8/8/8/8/8/3R4/R3K2R b KQkq - 0 1", "e8g8/3"},       // d8 attacked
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
        {"4k3/8/8/8/8/4P3/8/4K3 w - - 0 1", mv("e3e5") | (MT_DOUBLE << 12), 0},  // not from rank 2
        // black pawns move down the board
        {"rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1", mv("e7e5") | (MT_DOUBLE << 12), 1},
        {"rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1", mv("e7e6"), 1},
        {"rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1", mv("e7e5"), 0},
        {"4k3/8/8/8/8/3p4/4P3/4K3 b - - 0 1", mv("d3e2"), 1},
        {"4k3/8/8/8/8/3p4/4P3/4K3 b - - 0 1", mv("d3d2"), 1},
        {"4k3/8/8/8/8/3p4/4P3/4K3 b - - 0 1", mv("d3c2"), 0},
        {"4k3/8/8/8/4N3/3p4/8/4K3 b - - 0 1", mv("d3e4"), 0},         // backwards for black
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
        {"4k3/8/8/8/8/3p4/8/4K3 b - - 0 1", "d3d2", 1},  // a black pawn attacks downwards
        {"4k3/8/8/8/8/8/3p4/7K b - - 0 1", "d2d1", 0},  // the promoted piece is not looked at
    };
    for (auto &c : cases) {
        position p = fenPos(c.fen);
        ASSERT_NE(p.bb[BLACK][KING], 0u) << c.fen;
        EXPECT_EQ(couldBeCheck(&p, mv(c.m)), c.want) << c.fen << " " << c.m;
    }
}

namespace {

std::string runSq(const char *fen, int sq) {
    position p = fenPos(fen);
    move l[MAX_GEN_ALL];
    return texts(l, genCapturesOf(&p, l, sq));
}

std::string runMask(const char *fen, bitboard mask) {
    position p = fenPos(fen);
    move l[MAX_GEN_ALL];
    return texts(l, genMovesToMask(&p, l, mask));
}

typedef int (*colourGenerator)(const position *, int, move *);

std::string runColour(colourGenerator g, const char *fen, int c) {
    position p = fenPos(fen);
    EXPECT_NE(p.bb[WHITE][KING], 0u) << "refused: " << fen;
    move l[MAX_GEN_ALL];
    return texts(l, g(&p, c, l));
}

bitboard squares(std::initializer_list<int> l) {
    bitboard b = 0;
    for (int s : l) b |= 1ULL << s;
    return b;
}

}  // namespace

// Every step of the full generator in one position: step promotions, castling,
// pawn captures by destination, single steps, pieces, king, double steps.
TEST(GeneratorOrder, AllMovesStepByStep) {
    struct { const char *fen, *want; } cases[] = {
        {"r3k3/1P6/8/3p4/2B1P3/Q7/6P1/1N2K2R w K - 0 1",
         "b7b8q b7b8n b7b8r b7b8b e1g1/3 e4d5 b7a8q b7a8n b7a8r b7a8b g2g3 e4e5 b1d2 b1c3 "
         "c4a2 c4b3 c4d5 c4f1 c4e2 c4d3 c4b5 c4a6 h1h2 h1h3 h1h4 h1h5 h1h6 h1h7 h1h8 h1f1 h1g1 "
         "a3b4 a3c5 a3d6 a3e7 a3f8 a3c1 a3b2 a3a1 a3a2 a3a4 a3a5 a3a6 a3a7 a3a8 "
         "a3b3 a3c3 a3d3 a3e3 a3f3 a3g3 a3h3 e1d1 e1f1 e1d2 e1e2 e1f2 g2g4/1"},
        {"r3k3/8/8/8/8/8/8/4K3 b q - 0 1",
         "e8c8/3 a8a1 a8a2 a8a3 a8a4 a8a5 a8a6 a8a7 a8b8 a8c8 a8d8 e8d7 e8e7 e8f7 e8d8 e8f8"},
    };
    for (auto &c : cases) EXPECT_EQ(run(genAll, c.fen), c.want) << c.fen;
}

TEST(GeneratorOrder, PawnGeneratorsForEitherColour) {
    struct { colourGenerator g; const char *fen; int c; const char *want; } cases[] = {
        // towards the a-file first, each direction by destination; no wrap at the edges
        {genPawnCaptures, "4k3/8/8/p1p1p3/1P1P4/7P/8/4K3 w - - 0 1", WHITE, "b4a5 d4c5 b4c5 d4e5"},
        {genPawnCaptures, "4k3/8/8/N6p/p7/1N6/7N/4K3 b - - 0 1", BLACK, "a4b3"},
        {genPawnCaptures, "4k3/8/8/8/8/8/1p6/R1N1K3 b - - 0 1", BLACK,
         "b2a1q b2a1n b2a1r b2a1b b2c1q b2c1n b2c1r b2c1b"},
        {genPromo, "4k3/8/8/8/8/8/1p6/R1N1K3 b - - 0 1", BLACK, "b2b1q b2b1n b2b1r b2b1b"},
        // the colour argument, not the side to move, decides
        {genPawn1, "4k3/pp6/8/1N6/8/2p5/1p6/4K3 w - - 0 1", BLACK, "c3c2 a7a6 b7b6"},
        {genPawn2, "4k3/pp6/8/1N6/8/2p5/1p6/4K3 w - - 0 1", BLACK, "a7a5/1"},
    };
    for (auto &c : cases) EXPECT_EQ(runColour(c.g, c.fen, c.c), c.want) << c.fen;
}

TEST(GeneratorOrder, PieceGeneratorsAndTheirQuietVariants) {
    const char *fen = "4k3/8/8/8/8/p7/2P2n2/RNBQK3 w - - 0 1";
    struct { colourGenerator g; const char *want; } cases[] = {
        {genKnights, "b1d2 b1a3 b1c3"},
        {genKnightsNc, "b1d2 b1c3"},
        {genBishops, "c1d2 c1e3 c1f4 c1g5 c1h6 c1b2 c1a3"},
        {genBishopsNc, "c1d2 c1e3 c1f4 c1g5 c1h6 c1b2"},
        {genRooks, "a1a2 a1a3"},
        {genRooksNc, "a1a2"},
        {genQueens, "d1e2 d1f3 d1g4 d1h5 d1d2 d1d3 d1d4 d1d5 d1d6 d1d7 d1d8"},
        {genQueensNc, "d1e2 d1f3 d1g4 d1h5 d1d2 d1d3 d1d4 d1d5 d1d6 d1d7 d1d8"},
        {genKings, "e1f1 e1d2 e1e2 e1f2"},
        {genKingsNc, "e1f1 e1d2 e1e2"},
    };
    for (auto &c : cases) EXPECT_EQ(runColour(c.g, fen, WHITE), c.want);
}

// Captures and checks, one position per branch of every step.
TEST(GeneratorOrder, CapturesAndChecksStepByStep) {
    struct { const char *fen, *want; } cases[] = {
        // A rook behind the king's file and a bishop on its diagonal: discovered candidates
        // (b2, h2 on a diagonal, e3 on the file), a knight and a rook on a line moving
        // freely, the bishop on the file moving freely, the king on an inner square too.
        {"1B3r2/P1R5/7B/4kp1n/6P1/Q1NPP3/1P2BPKP/4R1N1 w - - 0 1",
         "g4f5 g4h5 d3d4 f2f4/1 b2b3 h2h3 e3e4 b2b4/1 h2h4/1 a7a8q "
         "g1f3 c3b1 c3d1 c3a2 c3a4 c3e4 c3b5 c3d5 "
         "a3c5 a3d6 a3e7 a3f8 a3a1 a3a5 "
         "e2d1 e2f3 e2f1 h6f4 h6g7 h6f8 "
         "c7c4 c7c5 c7c6 c7c8 c7b7 c7d7 c7e7 c7f7 c7g7 c7h7 "
         "g2f1 g2h1 g2f3 g2g3 g2h3"},
        // No own slider on a line through the king: nothing moves freely, en passant
        // captures come first, black's captures towards the a-file lead.
        {"8/1r1N1bk1/2p4R/q5p1/1pPp4/1n2NK2/7p/8 b - c3 0 1",
         "d4c3/2 b4c3/2 d4e3 g5g4 h2h1q b3d2 a5a3 a5a8 a5d5 a5f5 f7c4 f7d5 f7h5 b7d7 g7h6"},
    };
    for (auto &c : cases) EXPECT_EQ(run(genCapsChecks, c.fen), c.want) << c.fen;
}

TEST(GeneratorOrder, EvasionsStepByStep) {
    struct { const char *fen, *want; } cases[] = {
        // pawn check: captures of the pawn (the king's twice), then en passant
        {"7k/8/8/3pP3/1NP1K3/8/8/3R4 w - d6 0 1",
         "e4d3 e4e3 e4f3 e4d4 e4f4 e4d5 e4f5 c4d5 b4d5 e4d5 d1d5 e5d6/2"},
        // two sliders: the diagonal checker first, then the one on the file, each with
        // its captures and then the blocks in interposition order
        {"4r1k1/R7/8/8/1b6/P7/2P4Q/1N2K3 w - - 0 1",
         "e1d1 e1f1 e1d2 e1e2 e1f2 a3b4 c2c3 b1d2 b1c3 h2d2 h2e5 h2e2 a7e7"},
        // an en-passant capture that lands between the checker and the king
        {"8/8/8/5k2/2pP4/8/8/1B2K3 b - d3 0 1",
         "f5e4 f5f4 f5g4 f5e5 f5g5 f5e6 f5f6 f5g6 c4d3/2"},
    };
    for (auto &c : cases) EXPECT_EQ(run(genOut, c.fen), c.want) << c.fen;
}

TEST(GeneratorOrder, CapturesOfOneSquare) {
    // pawns, knights, king, then diagonal and straight sliders with a clear path
    EXPECT_EQ(runSq("B5Q1/8/3K1N2/R2n3R/1NP1P3/8/1k6/3Q4 w - - 0 1", D5),
              "c4d5 e4d5 b4d5 f6d5 d6d5 a8d5 g8d5 d1d5 a5d5 h5d5");
    // a pawn taking on the last rank promotes to a queen
    EXPECT_EQ(runSq("3r4/2P1P3/4N3/8/8/8/8/K6k w - - 0 1", D8), "c7d8q e7d8q e6d8");
}

TEST(GeneratorOrder, MovesToMask) {
    // pawn steps, double steps, knights, diagonal then straight sliders; never the king
    EXPECT_EQ(runMask("3R4/2P5/B7/1N3N2/7R/3P1K2/k3P1P1/6Q1 w - - 0 1",
                      squares({C8, D4, E3, G4})),
              "e2e3 d3d4 c7c8q g2g4/1 b5d4 f5e3 f5d4 g1e3 g1d4 a6c8 h4d4 h4g4 d8d4 d8c8");
}

TEST(GeneratorOrder, EnPassantCaptures) {
    EXPECT_EQ(run(genEP, "4k3/8/8/8/3pPp2/8/8/4K3 b - e3 0 1"), "d4e3/2 f4e3/2");
    EXPECT_EQ(run(genEP, "4k3/8/8/8/3pPp2/8/8/4K3 b - - 0 1"), "");
}

TEST(Attacks, AttackBoardContent) {
    struct { const char *fen; int c; bitboard want; } cases[] = {
        // pawns never wrap; own blockers count for pawns and sliders, not for knight or king (f2)
        {"4k3/8/8/8/8/8/P4B1P/R3K2N w - - 0 1", WHITE,
         squares({A2, B1, C1, D1, E1, F1, G1, D2, E2, B3, E3, G3, D4, H4, C5, B6, A7})},
        {"4k3/p7/8/8/7p/8/8/4K3 w - - 0 1", BLACK, squares({G3, B6, D7, E7, F7, D8, F8})},
    };
    for (auto &c : cases) {
        position p = fenPos(c.fen);
        EXPECT_EQ(getAttBoard(&p, c.c), c.want) << c.fen;
    }
}
