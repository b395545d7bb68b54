// Walks every node of small perft trees and checks that the picker hands out the
// node's moves completely, the generated ones without repeats, whatever hash move and
// killers it gets.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>
#include "check.h"
#include "testutil.h"

namespace {

struct WalkStats {
    uint64_t nodes = 0, evasionNodes = 0, failures = 0;
    std::vector<std::string> missingEvasions;
};

struct Walker {
    WalkStats st;
    uint64_t seed = 0x9e3779b97f4a7c15ULL;
    move foreign[256];   // moves of the previous node visited, offered as stale killers
    int foreignCount = 0;

    uint64_t rnd() {
        seed ^= seed << 13, seed ^= seed >> 7, seed ^= seed << 17;
        return seed;
    }

    void fail(const position &p, const std::string &why) {
        if (st.failures++ < 10) {
            char fen[128];
            positionToFen(&p, fen);
            ADD_FAILURE() << why << " in " << fen;
        }
    }

    // Runs the picker and returns its moves in order.
    static std::vector<move> pick(const position &p, int mode, move h, move k1, move k2) {
        genContext ctx;
        initGenContext(&p, &ctx, mode, h, k1, k2);
        std::vector<move> out;
        for (move m; (m = nextMove(&ctx));) {
            out.push_back(m);
            if (out.size() > 600) break;
        }
        return out;
    }

    // Each expected move exactly `times` of its count; nothing else.
    void expectSameMoves(const position &p, std::vector<move> got, std::vector<move> want,
                         const char *what) {
        std::sort(got.begin(), got.end());
        std::sort(want.begin(), want.end());
        if (got == want) return;
        std::string diff;
        std::vector<move> extra, missing;
        std::set_difference(got.begin(), got.end(), want.begin(), want.end(),
                            std::back_inserter(extra));
        std::set_difference(want.begin(), want.end(), got.begin(), got.end(),
                            std::back_inserter(missing));
        for (move m : extra) diff += " +" + moveText(m);
        for (move m : missing) diff += " -" + moveText(m);
        fail(p, std::string(what) + ":" + diff);
    }

    // The generated moves come out once each; beyond them only the hash move and the
    // killers, each from its own stage whenever it is a move of the node (en passant
    // aside), and again only when an earlier stage handed it out already.
    void expectStoredMayRepeat(const position &p, move h, move k1, move k2,
                               const std::vector<move> &want) {
        genContext ctx;
        initGenContext(&p, &ctx, 0, h, k1, k2);
        std::vector<move> generated, all;
        bool fromSlot[3] = {false, false, false};
        const move slots[3] = {h, k1, k2};
        for (move m; (m = nextMove(&ctx)) && all.size() < 600;) {
            all.push_back(m);
            const int slot = ctx.stageCode == 1 ? 0 : ctx.stageCode == 3 ? 1 : ctx.stageCode == 4 ? 2 : -1;
            if (slot < 0) {
                if (std::find(generated.begin(), generated.end(), m) != generated.end())
                    fail(p, "generated twice: " + moveText(m));
                for (int i = 0; i < 3; i++)
                    if (fromSlot[i] && slots[i] == m)
                        fail(p, "handed out again after its own stage: " + moveText(m));
                generated.push_back(m);
            } else if (m != slots[slot] || fromSlot[slot]) {
                fail(p, "stage " + std::to_string(ctx.stageCode) + " handed out " + moveText(m));
            } else {
                fromSlot[slot] = true;
            }
        }
        for (int i = 0; i < 3; i++) {
            const bool ours = std::find(want.begin(), want.end(), slots[i]) != want.end();
            if (ours && mvType(slots[i]) != MT_EP && !fromSlot[i])
                fail(p, "stored move not handed out in its stage: " + moveText(slots[i]));
        }
        std::sort(all.begin(), all.end());
        all.erase(std::unique(all.begin(), all.end()), all.end());
        expectSameMoves(p, all, want, "mode 0 with hash and killers");
    }

    void checkNode(const position &p) {
        st.nodes++;
        move all[256];
        int n = genAll(&p, all);
        std::vector<move> want;
        for (int i = 0; i < n; i++)
            if (mvType(all[i]) < MT_PROMO_N) want.push_back(all[i]);

        // Mode 0 without hash move or killers: exactly the pseudo-legal moves.
        expectSameMoves(p, pick(p, 0, 0, 0, 0), want, "mode 0 bare");

        // With a real hash move, killers taken from this node and from another one, and a
        // killer equal to the hash move.
        if (!want.empty()) {
            move h = want[rnd() % want.size()];
            move k1 = want[rnd() % want.size()];
            move k2 = foreignCount ? foreign[rnd() % foreignCount] : 0;
            expectStoredMayRepeat(p, h, k1, k2, want);
            expectStoredMayRepeat(p, h, h, k2, want);
        }
        // Stale moves from elsewhere as hash move and killers must never come out
        // unless they are moves of this node.
        if (foreignCount) {
            move h = foreign[rnd() % foreignCount], k1 = foreign[rnd() % foreignCount];
            move k2 = foreign[rnd() % foreignCount];
            for (int mode = 0; mode < 4; mode++) {
                if (mode == 3 && !p.inCheck) continue;
                for (move m : pick(p, mode, h, k1, k2))
                    if (std::find(want.begin(), want.end(), m) == want.end())
                        fail(p, "mode " + std::to_string(mode) + " handed out " + moveText(m));
            }
        }

        // Mode 3: every legal evasion is offered.
        if (p.inCheck) {
            st.evasionNodes++;
            std::vector<move> got = pick(p, 3, 0, 0, 0);
            const int s = p.ctm & 1;
            for (move m : want) {
                position c;
                make(&p, &c, m);
                if (fasterInCheck(&c, s)) continue;
                if (std::find(got.begin(), got.end(), m) == got.end()) {
                    char fen[128];
                    positionToFen(&p, fen);
                    st.missingEvasions.push_back(std::string(fen) + " " + moveText(m));
                }
            }
        }

        foreignCount = 0;
        for (move m : want) foreign[foreignCount++] = m;
    }

    void walk(const position &p, int depth) {
        checkNode(p);
        if (depth == 0) return;
        move all[256];
        int n = genAll(&p, all);
        const int s = p.ctm & 1;
        for (int i = 0; i < n; i++) {
            position c;
            make(&p, &c, all[i]);
            if (fasterInCheck(&c, s)) continue;
            c.inCheck = fasterInCheck(&c, s ^ 1);
            walk(c, depth - 1);
        }
    }
};

struct WalkCase {
    const char *fen;
    int depth;
};

TEST(PickerWalk, HandsOutEveryMoveAndEveryEvasion) {
    initEngineTables();
    const WalkCase cases[] = {
        {"", 3},
        {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", 2},
        {"8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", 4},
        {"r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1", 3},
        {"rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8", 2},
        // En passant that removes a checking pawn, and one that blocks a bishop's check.
        {"8/8/8/2k5/3Pp3/8/8/4K3 b - d3 0 1", 3},
        {"8/8/8/1k6/3Pp3/8/8/4KB2 b - d3 0 1", 3},
    };
    WalkStats total;
    for (const WalkCase &c : cases) {
        Walker w;
        position p = fenPos(c.fen);
        w.walk(p, c.depth);
        total.nodes += w.st.nodes;
        total.evasionNodes += w.st.evasionNodes;
        for (const std::string &s : w.st.missingEvasions) total.missingEvasions.push_back(s);
        EXPECT_EQ(w.st.failures, 0u) << c.fen;
    }
    std::string missing;
    for (size_t i = 0; i < total.missingEvasions.size() && i < 10; i++)
        missing += "\n  " + total.missingEvasions[i];
    EXPECT_TRUE(total.missingEvasions.empty())
        << total.missingEvasions.size() << " legal evasions not offered in mode 3:" << missing;
    EXPECT_GT(total.nodes, 20000u);
    EXPECT_GT(total.evasionNodes, 500u);
}

}  // namespace
