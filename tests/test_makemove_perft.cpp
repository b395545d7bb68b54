#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "check.h"
#include "testutil.h"

namespace {

struct PerftCase {
    std::string fen;
    std::vector<uint64_t> counts;   // counts[d - 1] for depth d
};

std::vector<PerftCase> readEpd(const char *path) {
    std::vector<PerftCase> cases;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::stringstream ss(line);
        PerftCase c;
        std::getline(ss, c.fen, ';');
        while (!c.fen.empty() && c.fen.back() == ' ') c.fen.pop_back();
        std::string field;
        while (std::getline(ss, field, ';')) {
            unsigned d;
            unsigned long long n;
            if (sscanf(field.c_str(), " D%u %llu", &d, &n) == 2) {
                if (c.counts.size() < d) c.counts.resize(d);
                c.counts[d - 1] = n;
            }
        }
        cases.push_back(c);
    }
    return cases;
}

}  // namespace

// Every position of the suite, each to the deepest depth of at most a million leaves.
TEST(Perft, PublishedSuite) {
    std::vector<PerftCase> cases = readEpd(SOURCE_DIR "/tests/data/perft.epd");
    ASSERT_GE(cases.size(), 130u);
    for (int hw : bitCountPaths()) {
        cpuBitCount = hw;
        for (const PerftCase &c : cases) {
            position p = fenPos(c.fen.c_str());
            for (size_t d = 1; d <= c.counts.size() && c.counts[d - 1] <= 1000000; d++)
                ASSERT_EQ(perft(&p, int(d)), c.counts[d - 1]) << c.fen << " depth " << d << " path " << hw;
        }
    }
    cpuBitCount = 0;
}

// Positions for what the suite covers thinly; counts from an independent engine.
TEST(Perft, SpecialMoves) {
    struct { const char *fen; uint64_t counts[5]; } cases[] = {
        // castling through an attacked square, next to an attacked b1, out of check
        {"r3k2r/8/8/8/2b5/8/8/R3K2R w KQkq - 0 1", {23, 726, 16883, 509679, 12086463}},
        {"r3k2r/8/8/8/8/n7/8/R3K2R w KQkq - 0 1", {21, 502, 10900, 274578, 6210543}},
        {"r3k2r/8/8/8/4r3/8/8/R3K2R w KQkq - 0 1", {4, 156, 3360, 118391, 2608812}},
        {"r3k2r/8/8/8/8/8/5N2/R3K2R b KQkq - 0 1", {26, 674, 16626, 429876, 10542782}},
        // en passant that would expose the king along a rank
        {"8/8/8/K2pP2r/8/8/8/7k w - d6 0 1", {6, 78, 528, 8288, 55203}},
        {"8/8/8/8/k2Pp2Q/8/8/3K4 b - d3 0 1", {6, 136, 863, 20471, 117741}},
        // en passant that blocks a bishop's check, and one that takes the checking pawn
        {"8/8/8/5k2/2pP4/8/8/1B2K3 b - d3 0 1", {6, 72, 495, 6478, 43702}},
        {"8/8/8/2k5/3Pp3/8/8/4K3 b - d3 0 1", {9, 50, 379, 2369, 17879}},
        {"8/2k5/8/2pP4/8/8/8/4K2B w - c6 0 1", {9, 70, 810, 5070, 63445}},
        // promotions that give check
        {"4k3/1P6/8/8/8/8/8/4K3 w - - 0 1", {9, 40, 497, 2821, 42599}},
        {"r3k3/1P6/8/8/8/8/6p1/4K2R b K - 0 1", {23, 334, 6012, 100370, 1887391}},
        // double check, and knight checks in positions with no last move
        {"4r2k/8/8/8/8/3n4/8/4K3 w - - 0 1", {3, 72, 222, 4966, 24840}},
        {"4k3/8/8/8/8/3n4/8/4K3 w - - 0 1", {4, 52, 264, 3138, 18197}},
        {"4k3/8/8/8/8/8/4p3/3K1n2 w - - 0 1", {4, 44, 191, 2580, 14228}},
    };
    for (auto &c : cases) {
        position p = fenPos(c.fen);
        for (int d = 1; d <= 5 && c.counts[d - 1] <= 3000000; d++)
            EXPECT_EQ(perft(&p, d), c.counts[d - 1]) << c.fen << " depth " << d;
    }
}

// Counting at the last ply without making the moves must agree with making every move:
// pins along lines and diagonals, pinned pawns that step or take their pinner,
// promotions, en passant beside the king and castling.
TEST(Perft, BulkCountMatchesMakingEveryMove) {
    const char *fens[] = {
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
        "8/8/8/K2pP2r/8/8/8/7k w - d6 0 1",
        "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
        "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
        "7k/8/8/1b6/8/3P4/2P5/1K2R2r w - - 0 1",
        "4k3/8/8/8/8/2b5/3P4/4K3 w - - 0 1",
        "3qk3/8/8/7b/2b5/3P1P2/4K3/8 w - - 0 1",
        "4k3/2b5/8/8/4q3/4P3/1rP1K3/8 w - - 0 1",
        "rnbqk2r/pppp1ppp/8/4p3/1b2P3/2NP4/PPP2PPP/R1BQKBNR w KQkq - 0 1",
        "1r2k3/P1P5/8/8/8/8/8/4K3 w - - 0 1",
    };
    for (int hw : bitCountPaths())
    for (const char *fen : fens) {
        cpuBitCount = hw;
        initEngineTables();
        position p{};
        ASSERT_TRUE(fenToPosition(&p, fen)) << fen;
        position c;
        move l[MAX_GEN_ALL];
        int n = genAll(&p, l);
        for (int i = 0; i < n; i++) {
            make(&p, &c, l[i]);
            if (fasterInCheck(&c, sideToMove(&p))) continue;
            move l2[MAX_GEN_ALL];
            uint64_t slow = 0;
            position g;
            for (int j = 0, m = genAll(&c, l2); j < m; j++) {
                make(&c, &g, l2[j]);
                slow += !fasterInCheck(&g, sideToMove(&c));
            }
            EXPECT_EQ(perft(&c, 1), slow) << fen << " after " << l[i] << " path " << hw;
        }
        cpuBitCount = 0;
    }
}

// Boards with a few pieces scattered at random hold pins, discovered and double checks,
// en passant beside the king and promotions with check far more often than the suite
// or played games do. Each is counted to depth 2 both ways, by making every move and by
// counting the last ply, on each code path.
TEST(Perft, BulkCountMatchesMakingEveryMoveOnScatteredBoards) {
    initEngineTables();
    uint64_t seed = 2026;
    auto next = [&seed]() {
        seed ^= seed << 13, seed ^= seed >> 7, seed ^= seed << 17;
        return seed;
    };
    std::function<uint64_t(const position *, int)> slowPerft = [&](const position *p, int d) {
        if (d == 0) return uint64_t(1);
        move l[MAX_GEN_ALL];
        uint64_t total = 0;
        position c;
        for (int i = 0, n = genAll(p, l); i < n; i++) {
            make(p, &c, l[i]);
            if (fasterInCheck(&c, sideToMove(p))) continue;
            c.inCheck = fasterInCheck(&c, sideToMove(&c));
            total += slowPerft(&c, d - 1);
        }
        return total;
    };
    const char *men = "PPPNBRQpppnbrq";
    const std::vector<int> paths = bitCountPaths();
    int boards = 0;
    for (int tries = 0; boards < 4000 && tries < 20000; tries++) {
        char board[64] = {};
        // Half of the boards keep kings and rooks at home, for castling.
        if (next() & 1) {
            board[4] = 'K', board[60] = 'k', board[0] = board[7] = 'R', board[56] = board[63] = 'r';
        } else {
            int wk = int(next() % 64), bk = int(next() % 64);
            if (wk == bk) continue;
            board[wk] = 'K', board[bk] = 'k';
        }
        for (int i = 0, n = 3 + int(next() % 10); i < n; i++) {
            int sq = int(next() % 64);
            char man = men[next() % 14];
            if (board[sq] || ((man == 'P' || man == 'p') && (sq < 8 || sq >= 56))) continue;
            board[sq] = man;
        }
        const bool white = next() & 1;
        // Half of them have a pawn that has just stepped two beside one that may take it.
        const int epFile = int(next() % 8);
        if (next() & 1) {
            const int arrival = (white ? 32 : 24) + epFile;
            const int taker = arrival + ((epFile == 0 || (epFile < 7 && (next() & 1))) ? 1 : -1);
            if (!board[arrival] && !board[taker]) board[arrival] = white ? 'p' : 'P', board[taker] = white ? 'P' : 'p';
        }
        std::string fen;
        for (int r = 7; r >= 0; r--) {
            int empty = 0;
            for (int f = 0; f < 8; f++) {
                char man = board[r * 8 + f];
                if (!man) {
                    empty++;
                    continue;
                }
                if (empty) fen += char('0' + empty);
                empty = 0;
                fen += man;
            }
            if (empty) fen += char('0' + empty);
            if (r) fen += '/';
        }
        // An en-passant square that fits nowhere is read as "-".
        fen += white ? " w KQkq " : " b KQkq ";
        fen += std::string(1, char('a' + epFile)) + (white ? "6" : "3") + " 0 1";
        position p{};
        if (!fenToPosition(&p, fen.c_str())) continue;
        boards++;
        for (int d = 1; d <= 2; d++) {
            const uint64_t slow = slowPerft(&p, d);
            for (int hw : paths) {
                cpuBitCount = hw;
                EXPECT_EQ(perft(&p, d), slow) << fen << " depth " << d << " path " << hw;
            }
            cpuBitCount = 0;
        }
        if (HasFailure()) return;
    }
    EXPECT_EQ(boards, 4000);
}
