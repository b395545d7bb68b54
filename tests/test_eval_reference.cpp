// The evaluation against a slow square-by-square model of the same rules,
// over positions reached by random games: every term is recounted by walking
// squares and rays instead of shifting bitboards.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "check.h"
#include "eval.h"
#include "makemove.h"
#include "movegen.h"
#include "see.h"
#include "testutil.h"

namespace {

// Any square outside 0 to 63 gives false. Callers rely on this to pass the -1 of sqAt, or a square
// one rank off the board, without a test of their own.
inline bool has(bitboard b, int sq) { return sq >= 0 && sq < 64 && ((b >> sq) & 1); }
// Squares are numbered rank * 8 + file from a1 = 0. Square 28 is file 4 and rank 3, which is e4.
inline int fileOf(int sq) { return sq & 7; }
inline int rankOf(int sq) { return sq >> 3; }
inline int sqAt(int f, int r) { return (f < 0 || f > 7 || r < 0 || r > 7) ? -1 : r * 8 + f; }
inline int cnt(bitboard b) {
    int n = 0;
    // Each pass clears the lowest set bit, so the loop runs once per bit.
    for (; b; b &= b - 1) n++;
    return n;
}
inline int dir(int side) { return side == WHITE ? 1 : -1; }
// Rank 0 is the side's own back rank. A black pawn on e7 has rank 6, hence relative rank 1, the
// same as a white pawn on e2.
inline int relRankOf(int side, int sq) { return side == WHITE ? rankOf(sq) : 7 - rankOf(sq); }

// Squares a pawn of side on sq attacks.
bitboard pawnAttackSet(int side, int sq) {
    bitboard b = 0;
    for (int df : {-1, 1}) {
        // For a pawn on an edge file one of the two targets is -1 and is dropped, so no attack
        // wraps round to the other side of the board.
        int t = sqAt(fileOf(sq) + df, rankOf(sq) + dir(side));
        if (t >= 0) b |= bitboard(1) << t;
    }
    return b;
}
bitboard attackSetOfPawns(int side, bitboard pawns) {
    // The result is a union: a square attacked by two pawns is set once. The count of attacked
    // squares in refPawns depends on that.
    bitboard b = 0;
    for (int sq = 0; sq < 64; sq++)
        if (has(pawns, sq)) b |= pawnAttackSet(side, sq);
    return b;
}

bitboard rays(int sq, bitboard occ, const int (*dirs)[2], int n) {
    bitboard b = 0;
    for (int i = 0; i < n; i++) {
        int f = fileOf(sq), r = rankOf(sq);
        for (;;) {
            f += dirs[i][0];
            r += dirs[i][1];
            int t = sqAt(f, r);
            if (t < 0) break;
            b |= bitboard(1) << t;
            // The blocking square is added before the ray stops, whatever the colour of the piece
            // on it. The starting square is never part of the result.
            if (has(occ, t)) break;
        }
    }
    return b;
}
const int diagDirs[4][2] = {{1, 1}, {1, -1}, {-1, 1}, {-1, -1}};
const int orthDirs[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
bitboard steps(int sq, const int (*d)[2], int n) {
    bitboard b = 0;
    // Single jumps for knights and kings; occupancy plays no part, and jumps off the board are
    // dropped.
    for (int i = 0; i < n; i++) {
        int t = sqAt(fileOf(sq) + d[i][0], rankOf(sq) + d[i][1]);
        if (t >= 0) b |= bitboard(1) << t;
    }
    return b;
}
const int knightDirs[8][2] = {{1, 2}, {2, 1}, {2, -1}, {1, -2}, {-1, -2}, {-2, -1}, {-2, 1}, {-1, 2}};
const int kingDirs[8][2] = {{1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}};

int kingSq(const position *p, int side) {
    for (int sq = 0; sq < 64; sq++)
        if (has(p->bb[side][KING], sq)) return sq;
    return -1;
}

// Whether a pawn of `pawns` stands ahead of sq on its file, seen from side (sq itself too when inclusive).
bool pawnAheadOnFile(bitboard pawns, int side, int sq, bool inclusive) {
    // With inclusive the walk begins on sq itself, otherwise one step ahead, and it runs to the
    // far edge in the side's own direction.
    for (int r = rankOf(sq) + (inclusive ? 0 : dir(side)); r >= 0 && r <= 7; r += dir(side))
        if (has(pawns, sqAt(fileOf(sq), r))) return true;
    return false;
}

// Keeps the middlegame and endgame sums in separate wide integers, so the halves of a packed pair
// cannot disturb each other while terms are added. They are packed once, at the end.
struct sideAcc {
    int64_t mid = 0, end = 0;
    void add(scorePair p) {
        mid += getMidVal(p);
        end += getEndVal(p);
    }
};

scorePair pack(const sideAcc &a) { return W2(a.mid, a.end); }

// The pawn-structure rules, square by square.
scorePair refPawns(const position *p, std::vector<int> passersOut[2]) {
    // Both accumulators are filled from each side's own view, and the difference White minus Black
    // is taken on the last line. passersOut is only appended to, so the caller must hand in empty
    // lists.
    sideAcc acc[2];
    for (int S = 0; S < 2; S++) {
        // One bit per file that holds a pawn. Pawns on the a, b and d files give 1 + 2 + 8 = 11 as
        // the index into isle.
        int m = 0;
        for (int sq = 0; sq < 64; sq++)
            if (has(p->bb[S][PAWN], sq)) m |= 1 << fileOf(sq);
        acc[S].add(isle[m]);
    }
    for (int S = 0; S < 2; S++) {
        const int E = S ^ 1;
        const bitboard P = p->bb[S][PAWN], EP = p->bb[E][PAWN];
        const bitboard own = attackSetOfPawns(S, P), enemy = attackSetOfPawns(E, EP);
        int files = 0, pawns = 0;
        for (int f = 0; f < 8; f++) {
            bool any = false;
            for (int r = 0; r < 8; r++)
                if (has(P, sqAt(f, r))) any = true, pawns++;
            files += any;
        }
        // The index is the number of pawns beyond the first on each file. Pawns on a2, a3 and b2
        // are three pawns on two files, so the index is 1.
        acc[S].add(pdoubledA[pawns - files]);
        acc[S].add(predundantA[cnt(own)]);

        auto fileHas = [](bitboard b, int f) {
            for (int r = 0; r < 8; r++)
                if (has(b, sqAt(f, r))) return true;
            return false;
        };
        auto isolated = [&](int sq) {
            int f = fileOf(sq);
            // A neighbouring file that does not exist counts as empty, so an a-pawn is isolated as
            // soon as the b-file has no pawn of its side.
            return !(f > 0 && fileHas(P, f - 1)) && !(f < 7 && fileHas(P, f + 1));
        };
        auto supported = [&](int sq) {
            // A pawn counts as supported when one of its own side stands right beside it or
            // defends it.
            return has(P, sqAt(fileOf(sq) - 1, rankOf(sq))) || has(P, sqAt(fileOf(sq) + 1, rankOf(sq))) ||
                   has(own, sq);
        };
        auto frontSquare = [&](int sq) {
            // Enemy pawns count from the square itself onwards, own pawns only from the next
            // square. The square need not hold a pawn: the backward-pawn count below asks about
            // the empty stop square as well.
            return !pawnAheadOnFile(EP, S, sq, true) && !pawnAheadOnFile(P, S, sq, false);
        };
        // Backward means that every own pawn on the neighbouring files has already gone further
        // ahead. A white pawn on d3 with its only neighbour on c4 qualifies; with the neighbour on
        // c2 it does not.
        auto backwardPawn = [&](int sq) {
            if (isolated(sq) || supported(sq)) return false;
            for (int df : {-1, 1})
                for (int r = 0; r < 8; r++) {
                    int t = sqAt(fileOf(sq) + df, r);
                    if (t >= 0 && has(P, t) && relRankOf(S, t) <= relRankOf(S, sq)) return false;
                }
            return true;
        };
        auto passedPawn = [&](int sq) {
            if (!frontSquare(sq)) return false;
            // On the neighbouring files the search starts one rank ahead, so an enemy pawn
            // standing level does not stop a pawn from being passed.
            for (int df : {-1, 1}) {
                int t = sqAt(fileOf(sq) + df, rankOf(sq));
                if (t >= 0 && pawnAheadOnFile(EP, S, t, false)) return false;
            }
            return true;
        };

        int isoh = 0, isoo = 0, sup = 0, bk = 0, bo = 0;
        for (int sq = 0; sq < 64; sq++) {
            if (!has(P, sq)) continue;
            // An isolated pawn goes into one of two tallies, depending on whether the enemy has
            // any pawn on the same file, in front or behind.
            if (isolated(sq)) (fileHas(EP, fileOf(sq)) ? isoh : isoo)++;
            if (supported(sq)) sup++;
            if (backwardPawn(sq)) {
                int stop = sq + 8 * dir(S);
                // One pawn can enter both tallies. Take white pawns on c4 and d3 and a black one
                // on e5: d4 is attacked, so bk rises, and if the rest of the d-file is clear of
                // pawns, bo rises too.
                if (has(P | EP, stop) || has(enemy, stop)) bk++;
                if (has(enemy, stop) && frontSquare(stop)) bo++;
            }
        }
        acc[S].add(isohA[isoh]);
        acc[S].add(isooA[isoo]);
        acc[S].add(duofendedA[sup]);
        acc[S].add(pbkwdA[bk]);
        acc[S].add(blockedopenA[bo]);

        const int kw = kingSq(p, WHITE), kb = kingSq(p, BLACK);
        auto dist = [](int a, int b) {
            int df = std::abs(fileOf(a) - fileOf(b)), dr = std::abs(rankOf(a) - rankOf(b));
            // The larger of the two differences is the number of moves a king needs on an empty
            // board.
            return df > dr ? df : dr;
        };
        for (int sq = 0; sq < 64; sq++) {
            if (!has(P, sq)) continue;
            if (passedPawn(sq)) {
                // Only passers from the side's fifth rank on are reported. They are appended in
                // ascending square order, for Black as well, and the pawn test compares the lists
                // in that order.
                if (relRankOf(S, sq) >= 4) passersOut[S].push_back(sq);
                int stop = sq + 8 * dir(S);
                // Both kings are scored for each passer, whoever owns it: each side gets the value
                // for its own king's distance to the square in front of the pawn.
                acc[WHITE].add(distBon[dist(kw, stop)]);
                acc[BLACK].add(distBon[dist(kb, stop)]);
                acc[S].add(pp[S][sq]);
            } else if (supported(sq) && frontSquare(sq)) {
                // Counts enemy pawns ahead on the two neighbouring files. The pawn has a clear
                // file but is not passed, so there is at least one, and the limit below lets
                // through exactly one.
                int inhib = 0;
                for (int df : {-1, 1}) {
                    int t = sqAt(fileOf(sq) + df, rankOf(sq));
                    if (t < 0) continue;
                    for (int r = rankOf(sq) + dir(S); r >= 0 && r <= 7; r += dir(S))
                        if (has(EP, sqAt(fileOf(t), r))) inhib++;
                }
                if (inhib <= 1) acc[S].add(cpp[S][sq]);
            }
        }
    }
    for (int S = 0; S < 2; S++) {
        const int K = kingSq(p, S), K2 = kingSq(p, S ^ 1);
        for (int sq = 0; sq < 64; sq++) {
            if (!has(p->bb[S][PAWN], sq)) continue;
            // Three files always count around a king. On the a-file they are a, b and c, on the
            // h-file f, g and h, because the extra conditions make up for the file missing at the
            // edge.
            if (std::abs(fileOf(sq) - fileOf(K)) <= 1 || (fileOf(K) == 0 && fileOf(sq) == 2) ||
                (fileOf(K) == 7 && fileOf(sq) == 5)) {
                acc[S].add(ksDef[relRankOf(S, sq)]);
                // A pawn on the king's own file is counted a second time for shelter. The term for
                // pawns facing the enemy king has no such doubling.
                if (fileOf(sq) == fileOf(K)) acc[S].add(ksDef[relRankOf(S, sq)]);
            }
            if (std::abs(fileOf(sq) - fileOf(K2)) <= 1 || (fileOf(K2) == 0 && fileOf(sq) == 2) ||
                (fileOf(K2) == 7 && fileOf(sq) == 5))
                acc[S].add(ksAtt[relRankOf(S, sq)]);
        }
        if (relRankOf(S, K) == 0) {
            bool walled = true;
            for (int df = -1; df <= 1; df++) {
                // Squares off the board are passed over, so a king on g1 needs pawns on f2, g2 and
                // h2, while one on h1 needs only g2 and h2.
                int t = sqAt(fileOf(K) + df, rankOf(K) + dir(S));
                if (t >= 0 && !has(p->bb[S][PAWN], t)) walled = false;
            }
            if (walled) acc[S].add(luftp);
        }
    }
    return spSub(pack(acc[WHITE]), pack(acc[BLACK]));
}

// The evaluation rules, square by square, after the pawn table.
int refEval(const position *p) {
    std::vector<int> passers[2];
    // This call must come first, as it also fills the passer lists that the piece loop reads.
    const scorePair P = refPawns(p, passers);
    // Index 0 of a side's boards is used as the set of all its pieces, next to the sets for each
    // kind.
    const bitboard occ = p->bb[0][0] | p->bb[1][0];
    const bitboard pawns = p->bb[0][PAWN] | p->bb[1][PAWN];
    int stage = getSTAGE(p);
    // INT32_MIN marks king and pawn against king, which this model does not score. Callers that
    // can meet such a position must check for it. Knights are tested separately from the stage.
    if (stage == 0 && !(p->bb[0][KNIGHT] | p->bb[1][KNIGHT]) && cnt(pawns) == 1) return INT32_MIN;

    sideAcc acc[2];
    int units[2] = {0, 0};
    for (int S = 0; S < 2; S++) {
        const int E = S ^ 1;
        // The squares around the enemy king, without the king's own square.
        const bitboard zone = steps(kingSq(p, E), kingDirs, 8);
        const bitboard eAtt = attackSetOfPawns(E, p->bb[E][PAWN]);
        bitboard safe = 0;
        for (int sq = 0; sq < 64; sq++) {
            // A square attacked by an enemy pawn still counts when an enemy piece other than a
            // pawn stands on it. Squares of own pawns never count, but squares of other own pieces
            // do.
            bool ok = !has(eAtt, sq) || (has(p->bb[E][0], sq) && !has(p->bb[E][PAWN], sq));
            if (ok && !has(p->bb[S][PAWN], sq)) safe |= bitboard(1) << sq;
        }
        int attackUnits = 0, rooks = 0;
        const int nP = cnt(p->bb[S][PAWN]);
        for (int q : passers[S]) {
            int t = q + 8 * dir(S);
            // A passer gets the lower-placed choice, ppm10, when its next square is occupied or
            // when the exchange there loses material. The exchange is worked out only if the
            // square is free.
            bool bad = has(occ, t) || see(p, newMove(q, t, 0), 0) < 0;
            acc[S].add(bad ? ppm10[S][q] : pp40[S][q]);
        }
        for (int sq = 0; sq < 64; sq++) {
            if (!has(p->bb[S][0], sq)) continue;
            if (has(p->bb[S][KNIGHT], sq)) {
                bitboard a = steps(sq, knightDirs, 8);
                acc[S].add(n_mob_x[cnt(a & safe)]);
                // A piece adds its attack units once, however many squares next to the king it
                // reaches.
                if (a & zone) attackUnits += 9;
                // The unit values are 24, 28, 40 and 72 for knight, bishop, rook and queen. Only
                // the bishop's is not a multiple of 8, which the opposite-bishops test below makes
                // use of.
                units[S] += 24;
                acc[S].add(nwpA[nP]);
            } else if (has(p->bb[S][BISHOP], sq)) {
                bitboard a = rays(sq, occ, diagDirs, 4);
                units[S] += 28;
                if (a & zone) attackUnits += 4;
                acc[S].add(b_mob_x[cnt(a & safe)]);
                int same = 0, other = 0;
                // Own pawns are split by whether they stand on the bishop's square colour, found
                // from the parity of file plus rank. Each count has its own table.
                for (int t = 0; t < 64; t++)
                    if (has(p->bb[S][PAWN], t)) ((fileOf(t) + rankOf(t)) % 2 == (fileOf(sq) + rankOf(sq)) % 2 ? same : other)++;
                acc[S].add(NbwpA[same]);
                acc[S].add(bwpA[other]);
            } else if (has(p->bb[S][ROOK], sq)) {
                bitboard a = rays(sq, occ, orthDirs, 4);
                units[S] += 40;
                if (a & zone) attackUnits += 6;
                rooks++;
                acc[S].add(rwpA[nP]);
                bool ownOn = false, enemyOn = false;
                // A rook's file is looked at over its full length, behind the rook as well. An own
                // pawn anywhere on it rules out both bonuses.
                for (int r = 0; r < 8; r++) {
                    ownOn |= has(p->bb[S][PAWN], sqAt(fileOf(sq), r));
                    enemyOn |= has(p->bb[E][PAWN], sqAt(fileOf(sq), r));
                }
                if (!ownOn) acc[S].add(enemyOn ? rhalf : ropen);
                acc[S].add(r_mob_x[cnt(a & safe)]);
            } else if (has(p->bb[S][QUEEN], sq)) {
                bitboard d = rays(sq, occ, diagDirs, 4), o = rays(sq, occ, orthDirs, 4);
                units[S] += 72;
                if ((d | o) & zone) attackUnits += 5;
                // The diagonal and straight sets share no square, so the sum of the two counts is
                // the queen's number of usable squares.
                acc[S].add(q_mob_x[cnt(d & safe) + cnt(o & safe)]);
            }
        }
        if (rooks >= 2) acc[S].add(rpair);
        if (p->bb[S][QUEEN] && rooks) acc[S].add(qpair);
        // The total of attack units is capped, which keeps the table index at 95 or below when
        // many pieces bear on the king.
        acc[S].add(kstab[attackUnits > 95 ? 95 : attackUnits]);

        const bitboard ownAtt = attackSetOfPawns(S, p->bb[S][PAWN]);
        int threats = 0, outposts = 0, blocked = 0, behind = 0;
        for (int sq = 0; sq < 64; sq++) {
            if (has(p->bb[E][0], sq) && has(ownAtt, sq)) threats++;
            if (has(p->bb[S][KNIGHT] | p->bb[S][BISHOP] | p->bb[S][ROOK], sq)) {
                bool chased = false;
                // Looks at the piece's square and all squares ahead of it on the file. A black
                // pawn on e7 attacks d6, so a white knight on d5 is chased; one on e5 attacks d4,
                // behind the knight, and does not count.
                for (int r = rankOf(sq); r >= 0 && r <= 7; r += dir(S)) chased |= has(eAtt, sqAt(fileOf(sq), r));
                if (!chased) outposts++;
            }
            // Credits this side for enemy pawns that cannot step forward, whichever colour the
            // blocking piece has.
            if (has(p->bb[E][PAWN], sq) && has(occ, sq + 8 * dir(E))) blocked++;
            if (has(p->bb[S][KNIGHT] | p->bb[S][BISHOP], sq) && has(p->bb[S][PAWN], sq + 8 * dir(S))) behind++;
        }
        acc[S].add(pthreatA[threats]);
        acc[S].add(outpostA[outposts]);
        acc[S].add(pmobA[blocked]);
        acc[S].add(minorbehindA[behind]);
        if (cnt(p->bb[S][BISHOP]) >= 2) acc[S].add(bpair);
    }

    // The piece terms, the material and square sum from getSC, and the pawn terms are joined while
    // still packed, and only then split into the middlegame and endgame values.
    scorePair T = spAdd(spAdd(spSub(pack(acc[WHITE]), pack(acc[BLACK])), getSC(p)), P);
    int32_t m = getMidVal(T), n = getEndVal(T);
    // Promotions can raise the stage above 24. Without the cap the endgame weight 24 - st would
    // turn negative.
    int st = stage < 24 ? stage : 24;
    double f = 1.0;
    bitboard bishops = p->bb[0][BISHOP] | p->bb[1][BISHOP];
    bool light = false, dark = false;
    for (int sq = 0; sq < 64; sq++)
        if (has(bishops, sq)) ((fileOf(sq) + rankOf(sq)) % 2 ? light : dark) = true;
    // A bishop adds 28, which leaves 4 when divided by 8, and the other pieces leave nothing. A
    // remainder of 4 therefore means an odd number of bishops. Exactly 28 on both sides is a lone
    // bishop each, which halves the score.
    if (units[0] % 8 == 4 && units[1] % 8 == 4 && light && dark)
        f = (units[0] == 28 && units[1] == 28) ? 0.5 : stage <= 13 ? 0.9 : 1.0;
    // The blend is still 24 times too large here. Each scaling step cuts off towards zero, and the
    // order of the steps matters, because the tests compare for exact equality.
    int64_t v = int64_t(std::trunc(double(int32_t(int64_t(m) * st + int64_t(n) * (24 - st))) * f));
    // In these units a rook is 5 and a bishop 3, since 28 / 8 drops the fraction. Without pawns,
    // rook against bishop differs by 2 with a total of 8 and is scaled by 0.1; rook against bare
    // king differs by 5 and is scaled by 0.4.
    int w = units[0] / 8, b = units[1] / 8;
    if (w + b == 0 && pawns)
        v = int64_t(std::trunc(v * 1.3));
    else if (!pawns)
        v = int64_t(std::trunc(v * ((w - b >= -3 && w - b <= 3 && w + b < 13) ? 0.1 : 0.4)));
    else {
        static const double dc[5] = {0.4, 0.55, 0.7, 0.8, 0.9};
        // The pawns counted are those of the side that is ahead. A leading side with two pawns
        // keeps 0.7 of its score, one with five or more keeps all of it.
        int k = cnt(p->bb[v >= 0 ? WHITE : BLACK][PAWN]);
        if (k < 5) v = int64_t(std::trunc(v * dc[k]));
    }
    // Removes the factor of 24, rounding halves away from zero on both sides so that mirrored
    // positions stay equal.
    v = v >= 0 ? int64_t(std::trunc(v / 24.0 + 0.5)) : -int64_t(std::trunc(-v / 24.0 + 0.5));
    // Up to here v is White's view. Now it becomes the view of the side to move, which also
    // receives the bonus for its stage.
    v = (p->ctm & 1) == WHITE ? v + spb[st] : spb[st] - v;
    // Divides by 10 and rounds halves away from zero: 14 gives 1, 15 gives 2 and -15 gives -2.
    v = v >= 0 ? (v + 5) / 10 : -((5 - v) / 10);
    return int(v > EVAL_BAND ? EVAL_BAND : v < -EVAL_BAND ? -EVAL_BAND : v);
}

// Positions from seeded random games, with promotions to every kind left in.
std::vector<position> randomGamePositions(const char *fen, int games, int plies, uint32_t seed) {
    std::vector<position> out;
    uint32_t x = seed;
    auto rnd = [&x]() {
        // The generator state carries on from game to game, so the games differ while the whole
        // run repeats exactly. The seed must not be zero, because these shifts would then yield
        // zero for ever.
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        return x;
    };
    for (int g = 0; g < games; g++) {
        position cur = fenPos(fen);
        // The sums are set from scratch at the root, since make carries sc and stage along from
        // one position to the next.
        cur.sc = getSC(&cur);
        cur.stage = getSTAGE(&cur);
        cur.prev = nullptr;
        for (int ply = 0; ply < plies; ply++) {
            move list[MAX_GEN_ALL];
            int n = genAll(&cur, list);
            move legal[MAX_GEN_ALL];
            int k = 0;
            for (int i = 0; i < n; i++) {
                position c;
                make(&cur, &c, list[i] & 0xffff);
                if (!fasterInCheck(&c, sideToMove(&cur))) legal[k++] = list[i] & 0xffff;
            }
            // No legal move means mate or stalemate, so a game can end before its full number of
            // plies.
            if (!k) break;
            position next;
            make(&cur, &next, legal[rnd() % k]);
            // The link is cleared before the copy, so no stored position refers to a variable that
            // is overwritten on the next ply.
            next.prev = nullptr;
            cur = next;
            out.push_back(cur);
        }
    }
    return out;
}

std::string positionText(const position *p) {
    char buf[128];
    positionToFen(p, buf);
    return buf;
}

}  // namespace

TEST(EvalReference, PawnStructureMatchesTheSquareBySquareRules) {
    initEngineTables();
    const char *starts[] = {"", "r3k2r/pp1p1ppp/8/2pPp3/1P2P1P1/8/P1P2P1P/R3K2R w KQkq - 0 1",
                            "4k3/ppp2ppp/8/3pp3/2PP4/8/PP3PPP/4K3 w - - 0 1"};
    int checked = 0;
    for (int i = 0; i < 3; i++)
        for (const position &p : randomGamePositions(starts[i], 30, 120, 1234u + i)) {
            std::vector<int> want[2];
            scorePair ref = refPawns(&p, want);
            pawnEntry *e;
            // Clearing the key of this position's slot forces pawnStructure to work the entry out
            // instead of returning a stored one.
            mainTables.ph[p.pawnKey & (PH_SIZE - 1)].key = 0;
            scorePair got = pawnStructure(&mainTables, &p, &e);
            ASSERT_EQ(got, ref) << positionText(&p);
            for (int s = 0; s < 2; s++)
                for (int j = 0; j < 8; j++)
                    ASSERT_EQ(e->passers[s][j], j < int(want[s].size()) ? want[s][j] : 0) << positionText(&p);
            checked++;
        }
    // At most 3 * 30 * 120 = 10800 positions can come up. The lower bound makes the test fail if
    // the games break off early and little is compared.
    EXPECT_GT(checked, 5000);
}

TEST(EvalReference, EvalMatchesTheSquareBySquareRules) {
    initEngineTables();
    const char *starts[] = {"", "r1bqk2r/pp2bppp/2n1pn2/2pp4/3P4/2PBPN2/PP1N1PPP/R1BQK2R w KQkq - 0 1",
                            "2r2rk1/pp1bqppp/2n1pn2/8/2BP4/2N2N2/PP2QPPP/2RR2K1 w - - 0 1",
                            "4k3/pppppppp/8/8/8/8/PPPPPPPP/4K3 w - - 0 1",
                            "2r1k2r/1b6/3n4/8/8/4B3/2N5/R3K2R w KQk - 0 1",   // no pawns
                            "4k3/1p6/8/8/8/8/P7/4K1N1 w - - 0 1"};
    // Both copies of the evaluation: the plain one, and the one that counts bits with the
    // processor's instruction where this processor has it.
    const std::vector<int> paths = bitCountPaths();
    int checked = 0;
    for (int i = 0; i < 6; i++)
        for (const position &p : randomGamePositions(starts[i], 30, 160, 777u + i)) {
            int want = refEval(&p);
            if (want == INT32_MIN) continue;
            for (int hw : paths) {
                cpuBitCount = hw;
                // Both stored results have to go before each run, or the second path would only
                // return what the first one had left in the tables.
                mainTables.eca[p.key & EC_MASK].key = 0;
                mainTables.ph[p.pawnKey & (PH_SIZE - 1)].key = 0;
                int got = eval(&p);
                // The switch is reset before the comparison, because a failed ASSERT leaves the
                // test at once.
                cpuBitCount = 0;
                ASSERT_EQ(got, want) << positionText(&p) << (hw ? " (bit-count instruction)" : "");
            }
            checked++;
        }
    EXPECT_GT(checked, 5000);
}

// ---- the data file of evaluations ----

namespace {

const char *const EVAL_DATA = SOURCE_DIR "/tests/data/evals.epd";

// The weight sets of the file's columns: the built-in weights and two personality files.
const struct { const char *column, *file; } weightSets[] = {
    {"default", nullptr},
    {"varied", SOURCE_DIR "/tests/data/personality_varied.txt"},
    {"x30", SOURCE_DIR "/tests/data/personality_material_x30.txt"},
};
constexpr int WEIGHT_SETS = sizeof weightSets / sizeof weightSets[0];

void useWeights(int set) {
    // A set without a file stands for the built-in weights. For the others the reader has to
    // report 43, so a file that is read only in part is noticed.
    if (!weightSets[set].file)
        restoreDefaultWeights();
    else
        ASSERT_EQ(readPersonality(weightSets[set].file), 43) << weightSets[set].file;
}

// The scores stand in the order of weightSets, and the same index k is used for reading, writing
// and comparing.
struct evalRow {
    std::string fen;
    int score[WEIGHT_SETS];
};

// Reads "FEN ;default n ;varied n ;x30 n" lines; "#" starts a comment line.
std::vector<evalRow> readEvalData(const char *path) {
    std::vector<evalRow> rows;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        evalRow r;
        size_t at = line.find(" ;");
        r.fen = line.substr(0, at);
        for (int k = 0; k < WEIGHT_SETS; k++) {
            // The name is searched together with its leading " ;" and trailing space, so the
            // columns may come in any order. For "varied" that is 9 characters, and atoi starts
            // right after them and stops at the next space.
            std::string field = " ;" + std::string(weightSets[k].column) + " ";
            size_t f = line.find(field);
            EXPECT_NE(f, std::string::npos) << line;
            r.score[k] = f == std::string::npos ? 0 : atoi(line.c_str() + f + field.size());
        }
        rows.push_back(r);
    }
    return rows;
}

// The opening sample's positions and positions reached from them by seeded games that
// take something more often than not, so that every phase down to bare endings comes up.
std::vector<position> sampledPositions(const char *sample) {
    std::vector<position> out;
    std::ifstream in(sample);
    // A fixed seed, so the same sample file leads to the same positions on every run.
    uint32_t x = 20261224u;
    auto rnd = [&x]() {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        return x;
    };
    int n = 0;
    for (std::string line; std::getline(in, line);) {
        // Takes the lines with index 0, 5, 10 and so on. Each gives its own position and up to
        // four more, after plies 15, 30, 45 and 60.
        if (n++ % 5) continue;
        std::string fen = line.substr(0, line.find(" c0"));
        position cur = fenPos(fen.c_str());
        cur.sc = getSC(&cur);
        cur.stage = getSTAGE(&cur);
        out.push_back(cur);
        for (int ply = 1; ply <= 60; ply++) {
            move list[MAX_GEN_ALL], legal[MAX_GEN_ALL], takes[MAX_GEN_ALL];
            int k = 0, t = 0, count = genAll(&cur, list);
            for (int i = 0; i < count; i++) {
                position c;
                make(&cur, &c, list[i] & 0xffff);
                if (fasterInCheck(&c, sideToMove(&cur))) continue;
                legal[k++] = list[i] & 0xffff;
                if (c.captured) takes[t++] = list[i] & 0xffff;
            }
            if (!k) break;
            position next;
            // When captures exist, two draws out of three pick among them. The remaining third
            // picks from all legal moves, where a capture may still come up.
            make(&cur, &next, t && rnd() % 3 ? takes[rnd() % t] : legal[rnd() % k]);
            next.prev = nullptr;
            cur = next;
            if (ply % 15 == 0) out.push_back(cur);
        }
    }
    return out;
}

}  // namespace

// Writes the data file from the model, checking on the way that the engine agrees.
// Run it only to rebuild the file after a deliberate change of the evaluation.
TEST(EvalReference, WriteTheDataFile) {
    // Without the environment variable the test is skipped, so a normal run never touches the data
    // file.
    if (!getenv("YORL_WRITE_EVAL_DATA"))
        GTEST_SKIP() << "YORL_WRITE_EVAL_DATA=1 rewrites " << EVAL_DATA << " from the model";
    initEngineTables();
    std::vector<position> positions = sampledPositions(SOURCE_DIR "/openings/8moves_v3-sample.epd");
    ASSERT_GT(positions.size(), 200u);
    std::vector<evalRow> rows;
    for (const position &p : positions) {
        if (refEval(&p) == INT32_MIN) continue;   // king and pawn against king: the bitbase's
        rows.push_back({positionText(&p), {}});
    }
    for (int k = 0; k < WEIGHT_SETS; k++) {
        useWeights(k);
        for (evalRow &r : rows) {
            position p = evalPos(r.fen.c_str());
            r.score[k] = refEval(&p);
            // All rows are compared under all weight sets before the output file is opened, so a
            // disagreement ends the test with the old file still in place.
            ASSERT_EQ(eval(&p), r.score[k]) << weightSets[k].column << " " << r.fen;
        }
    }
    // The weights are shared with the other tests in the process, so the built-in ones are put
    // back.
    restoreDefaultWeights();
    std::ofstream out(EVAL_DATA);
    out << "# Static evaluations (centipawns, side to move) written by the square-by-square model\n"
           "# of the evaluation: positions of the opening sample and positions reached from them.\n"
           "# Columns: the built-in weights, personality_varied.txt, personality_material_x30.txt.\n";
    for (const evalRow &r : rows) {
        out << r.fen;
        for (int k = 0; k < WEIGHT_SETS; k++) out << " ;" << weightSets[k].column << " " << r.score[k];
        out << "\n";
    }
}

// The engine and the model both give every position of the data file its score under
// each weight set: a slip in a weight, a table or a rebuild shows as a wrong number.
TEST(EvalReference, DataFileScores) {
    initEngineTables();
    std::vector<evalRow> rows = readEvalData(EVAL_DATA);
    // A file that is missing or cut short yields too few rows and fails here, instead of passing
    // with nothing compared.
    ASSERT_GE(rows.size(), 200u);
    for (int k = 0; k < WEIGHT_SETS; k++) {
        useWeights(k);
        int wrong = 0;
        for (const evalRow &r : rows) {
            position p = evalPos(r.fen.c_str());
            int model = refEval(&p), engine = eval(&p);
            // The engine and the model are each held against the stored number, so a change made
            // to both in the same way still shows up.
            if (engine == r.score[k] && model == r.score[k]) continue;
            // Only the first ten mismatches of a weight set are printed, but all of them are
            // counted for the check after the loop.
            if (wrong++ < 10)
                ADD_FAILURE() << weightSets[k].column << " " << r.fen << ": file " << r.score[k]
                              << ", engine " << engine << ", model " << model;
        }
        EXPECT_EQ(wrong, 0) << weightSets[k].column;
    }
    restoreDefaultWeights();
}
