// The king-and-pawn-versus-king bitbase: its bits against a plain
// re-derivation of the rules, its draw shares, known endings and the scores
// the evaluation reads from it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "kpkdb.h"
#include "position.h"

namespace {

// ---- a deliberately naive re-derivation of the table, one placement at a
// time, file and rank arithmetic instead of bitboards, whole-table passes ----

int fileOf(int sq) { return sq & 7; }
int rankOf(int sq) { return sq >> 3; }

bool adjacent(int a, int b) {
    return a != b && std::abs(fileOf(a) - fileOf(b)) <= 1 && std::abs(rankOf(a) - rankOf(b)) <= 1;
}

// The pawn moves toward rank 1, so it attacks one rank lower.
bool pawnHits(int pawn, int sq) {
    return rankOf(sq) == rankOf(pawn) - 1 && std::abs(fileOf(sq) - fileOf(pawn)) == 1;
}

int pawnIdx(int pawn) { return 4 * (rankOf(pawn) - 1) + fileOf(pawn); }
int pawnSq(int pi) { return 8 * (pi / 4 + 1) + pi % 4; }

bool distinct(int p, int sk, int wk) { return p != sk && p != wk && sk != wk; }

bool legalStrongToMove(int p, int sk, int wk) {
    return distinct(p, sk, wk) && !adjacent(sk, wk) && !pawnHits(p, wk);
}
bool legalWeakToMove(int p, int sk, int wk) { return distinct(p, sk, wk) && !adjacent(sk, wk); }

struct NaiveTable {
    std::vector<char> strong, weak;  // [pi][sk][wk]
    NaiveTable() : strong(24 * 4096, 0), weak(24 * 4096, 0) {}
    char &s(int p, int sk, int wk) { return strong[pawnIdx(p) * 4096 + sk * 64 + wk]; }
    char &w(int p, int sk, int wk) { return weak[pawnIdx(p) * 4096 + sk * 64 + wk]; }
};

bool strongWins(NaiveTable &t, int p, int sk, int wk) {
    for (int to = 0; to < 64; to++)
        if (adjacent(sk, to) && to != p && !adjacent(to, wk) && to != wk && t.w(p, to, wk)) return true;
    int step = p - 8;
    if (step == sk || step == wk) return false;
    if (rankOf(step) == 0) return !(adjacent(wk, step) && !adjacent(sk, step));
    if (t.w(step, sk, wk)) return true;
    int jump = p - 16;
    return rankOf(p) == 6 && jump != sk && jump != wk && t.w(jump, sk, wk);
}

bool weakLoses(NaiveTable &t, int p, int sk, int wk) {
    int moves = 0;
    for (int to = 0; to < 64; to++) {
        if (!adjacent(wk, to) || to == sk || adjacent(to, sk) || pawnHits(p, to)) continue;
        moves++;
        if (to == p) return false;  // the pawn is taken
        if (!t.s(p, sk, to)) return false;
    }
    return moves > 0;  // no move at all is stalemate
}

void buildNaive(NaiveTable &t) {
    for (bool changed = true; changed;) {
        changed = false;
        for (int pi = 0; pi < 24; pi++) {
            int p = pawnSq(pi);
            for (int sk = 0; sk < 64; sk++)
                for (int wk = 0; wk < 64; wk++) {
                    if (legalStrongToMove(p, sk, wk) && !t.s(p, sk, wk) && strongWins(t, p, sk, wk)) {
                        t.s(p, sk, wk) = 1;
                        changed = true;
                    }
                    if (legalWeakToMove(p, sk, wk) && !t.w(p, sk, wk) && weakLoses(t, p, sk, wk)) {
                        t.w(p, sk, wk) = 1;
                        changed = true;
                    }
                }
        }
    }
}

int tableBit(int i) { return (kpk[i >> 3] >> (i & 7)) & 1; }

// ---- positions built by hand ----

position kpkPosition(int whiteKing, int whitePawn, int blackPawn, int blackKing, int stm) {
    position pos{};
    pos.ctm = stm;
    pos.bb[WHITE][KING] = 1ULL << whiteKing;
    pos.bb[BLACK][KING] = 1ULL << blackKing;
    if (whitePawn >= 0) pos.bb[WHITE][PAWN] = 1ULL << whitePawn;
    if (blackPawn >= 0) pos.bb[BLACK][PAWN] = 1ULL << blackPawn;
    for (int c = 0; c < 2; c++) pos.bb[c][ALL] = pos.bb[c][PAWN] | pos.bb[c][KING];
    return pos;
}

constexpr int NONE = -1;

struct KpkCase {
    const char *name;
    int whiteKing, whitePawn, blackPawn, blackKing, stm;
    int score;  // kpvsk, White's view
};

class Kpk : public ::testing::Test {
protected:
    static void SetUpTestSuite() { initKpk(); }
};

}  // namespace

TEST_F(Kpk, EveryBitFollowsTheRules) {
    NaiveTable t;
    buildNaive(t);
    int wrong = 0;
    for (int pi = 0; pi < 24; pi++) {
        int p = pawnSq(pi);
        for (int sk = 0; sk < 64; sk++)
            for (int wk = 0; wk < 64; wk++) {
                int i = 2 * (pi * 4096 + sk * 64 + wk);
                if (tableBit(i) != t.w(p, sk, wk) || tableBit(i + 1) != t.s(p, sk, wk)) {
                    if (++wrong <= 10) ADD_FAILURE() << "pawn " << p << " strong king " << sk << " weak king " << wk;
                }
            }
    }
    EXPECT_EQ(wrong, 0);
}

// "Legal placement" here: three different squares, kings not next to each
// other, and with the pawn's owner to move the lone king not attacked by the
// pawn (with the lone king to move, standing in the pawn's attack is a check
// and allowed). Counted over the 24 pawn squares of the table; mirroring
// onto files e..h gives the same shares.
TEST_F(Kpk, DrawnSharesOfLegalPlacements) {
    long legalS = 0, drawnS = 0, legalW = 0, drawnW = 0;
    for (int pi = 0; pi < 24; pi++) {
        int p = pawnSq(pi);
        for (int sk = 0; sk < 64; sk++)
            for (int wk = 0; wk < 64; wk++) {
                if (legalStrongToMove(p, sk, wk)) {
                    legalS++;
                    drawnS += !pk_win(sk, p, wk, 0);
                }
                if (legalWeakToMove(p, sk, wk)) {
                    legalW++;
                    drawnW += !pk_win(sk, p, wk, 1);
                }
            }
    }
    double shareS = double(drawnS) / legalS, shareW = double(drawnW) / legalW;
    EXPECT_NEAR(shareS, 0.23, 0.01) << drawnS << " of " << legalS;
    EXPECT_NEAR(shareW, 0.42, 0.01) << drawnW << " of " << legalW;
}

// Scores of the evaluation's ending: 340 + 16 per rank the pawn has made for a
// win, 3 toward the pawn's owner for a draw, negated when Black has the pawn.
// The classic endings were checked with Debian's stockfish 15.1 at depth 28
// (a win shows as a mate score, a draw as 0 or a stalemate).
TEST_F(Kpk, ScoresOfKnownEndings) {
    const KpkCase cases[] = {
        {"won with the move, pawn on rank 2", D3, E2, NONE, E6, WHITE, 356},
        {"Black takes the opposition", D3, E2, NONE, E6, BLACK, 3},
        {"king beside its pawn, blocked", E1, E2, NONE, E3, WHITE, 3},
        {"king beside its pawn, blocked, Black to move", E1, E2, NONE, E3, BLACK, 3},
        {"rook's pawn, king in the corner", A1, A2, NONE, A8, WHITE, 3},
        {"rook's pawn, king in the corner, Black to move", A1, A2, NONE, A8, BLACK, 3},
        {"pawn on rank 7 runs in", E1, E7, NONE, A2, BLACK, 436},
        {"black pawn wins with the move", D1, NONE, E7, E8, BLACK, -356},
        {"black pawn, White to move holds", D1, NONE, E7, E8, WHITE, -3},
        {"g-file pawn through the mirror", G1, G2, NONE, B6, WHITE, 356},
        // Opposition in front of the pawn: whoever must move gives way.
        {"opposition, White to move", E5, E4, NONE, E7, WHITE, 3},
        {"opposition, Black to move", E5, E4, NONE, E7, BLACK, 388},
        // King on a key square of the pawn wins whoever moves.
        {"key square, White to move", D6, D4, NONE, D8, WHITE, 388},
        {"key square, Black to move", D6, D4, NONE, D8, BLACK, 388},
        // Pawn on rank 7 guarded from behind: stalemate with Black to move.
        {"stalemate trap, White to move", E6, E7, NONE, E8, WHITE, 436},
        {"stalemate trap, Black to move", E6, E7, NONE, E8, BLACK, 3},
        // Rook's pawns with the lone king in front hold either way.
        {"rook's pawn on rank 6", B6, A6, NONE, B8, WHITE, 3},
        {"rook's pawn on rank 6, Black to move", B6, A6, NONE, B8, BLACK, 3},
        {"h-pawn, king in the corner", G3, H4, NONE, H8, WHITE, 3},
        {"h-pawn, king in the corner, Black to move", G3, H4, NONE, H8, BLACK, 3},
        // The rule of the square, king far away.
        {"outside the square", H1, A4, NONE, F4, WHITE, 388},
        {"steps into the square", H1, A4, NONE, F4, BLACK, 3},
        {"inside the square after the pawn moves", H1, A4, NONE, E4, WHITE, 3},
        // Only the double step outruns the king on g4 (a3 lets it reach f4).
        {"double step outruns the king", H1, A2, NONE, G4, WHITE, 356},
        {"double step, Black to move", H1, A2, NONE, G4, BLACK, 3},
        {"no double step outruns the king on f4", H1, A2, NONE, F4, WHITE, 3},
    };
    for (const KpkCase &c : cases) {
        position pos = kpkPosition(c.whiteKing, c.whitePawn, c.blackPawn, c.blackKing, c.stm);
        EXPECT_EQ(kpvsk(&pos), c.score) << c.name;
    }
}

// The probe mirrors placements with the pawn on files e..h onto files a..d;
// flag 0 is the strong side to move.
TEST_F(Kpk, ProbeMirrorsAndReadsTheSideToMove) {
    int differ = 0;
    for (int p = 8; p < 56; p++)
        for (int sk = 0; sk < 64; sk++)
            for (int wk = 0; wk < 64; wk++)
                for (int flag = 0; flag < 2; flag++)
                    differ += pk_win(sk, p, wk, flag) != pk_win(sk ^ 7, p ^ 7, wk ^ 7, flag);
    EXPECT_EQ(differ, 0);
    // The stalemate trap in the table's orientation: strong king e3, pawn
    // e2 running to e1, lone king on e1.
    EXPECT_EQ(pk_win(E3, E2, E1, 0), 1);
    EXPECT_EQ(pk_win(E3, E2, E1, 1), 0);
    // Entries that no legal position reads hold 0.
    EXPECT_EQ(pk_win(A5, E2, D1, 0), 0);  // lone king attacked by the pawn
    EXPECT_EQ(pk_win(D2, E2, D1, 1), 0);  // kings side by side
    EXPECT_EQ(pk_win(D2, E2, D1, 0), 0);
}

// A pawn on its first or last rank has no entry (a FEN can still hold one):
// the probe answers a draw instead of reading outside the table.
TEST_F(Kpk, PawnOffTheTableRanksDraws) {
    EXPECT_EQ(pk_win(A1, E1, H8, 0), 0);
    EXPECT_EQ(pk_win(A1, E8, H8, 1), 0);
    position pos = kpkPosition(A1, E8, NONE, H8, WHITE);
    EXPECT_EQ(kpvsk(&pos), 3);
    pos = kpkPosition(A1, NONE, D1, H8, BLACK);
    EXPECT_EQ(kpvsk(&pos), -3);
}
