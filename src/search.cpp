#include "search.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "attacks.h"
#include "check.h"
#include "eval.h"
#include "general.h"
#include "makemove.h"
#include "movegen.h"
#include "notation.h"
#include "picker.h"
#include "platform.h"
#include "see.h"
#include "setup.h"
#include "strength.h"
#include "transposition.h"
#include "wdl.h"

// ============================================================================
// Settings
// ============================================================================

int use_razor = 0, hd1 = 10, hd2 = 14, use_fut = 12, use_hp = 6;
int use_nullmove = 1;   // null move and the static null-move test
int use_lmr = 1;        // late-move reductions
int lmrnon = 1;         // reducible quiet moves searched in full before reducing (zero window)
int lmrpv = 4;          // the same for PV nodes
int smin = 10;          // least depth of the singular test
int smarg = 80;         // singular margin
int use_cfut = 1;       // delta pruning in quiescence
int use_ckQ = 1;        // checking moves at the first quiescence ply

int razor[8] = {150, 300, 300, 375, 375, 375, 500, 500};
int fmarg[12] = {100, 112, 200, 212, 231, 244, 262, 275, 325, 337, 362, 375};

// The opponent's half of the board, indexed by the opponent's colour.
bitboard dangpp[2] = {0x00000000ffffffffULL, 0xffffffff00000000ULL};

// Every margin and depth threshold of the searches.
constexpr int POLL_MASK = 0xffff;            // poll every 65536 node entries
constexpr int CLOCK_MASK = 0x3ff;            // and read the clock every 1024, for short budgets
constexpr int PONDER_POLL_MASK = 0xfff;      // while pondering, poll every 4096
constexpr int QUIES_FLOOR = -25;             // quiescence plies end below this qdepth
constexpr int DELTA_MARGIN = 60;             // delta pruning slack
constexpr int NULL_MIN_DEPTH = 6;            // null move from this depth on
constexpr int NULL_DEEP_DEPTH = 16;          // from here the null move reduces more
constexpr int NULL_REDUCTION = 8;
constexpr int NULL_DEEP_REDUCTION = 10;
constexpr int NULL_VERIFY_DEPTH = 12;        // null-move fail-highs verified from here
constexpr int NULL_VERIFY_REDUCTION = 10;
constexpr int STATIC_NULL_MARGIN = 16;       // extra margin of the static test at depth 4, 5
constexpr int THREAT_WEIGHT = 20;            // static null move: cost per unit of threat
constexpr int LMR_MIN_DEPTH = 6;
constexpr int LMR_ATTACK_DEPTH = 10;         // from here moves that attack are reduced too
constexpr double NONPV_REDUCTION_BASE = 2.0;
constexpr int IID_MIN_DEPTH = 10;
constexpr int IID_REDUCTION = 4;
constexpr int SINGULAR_REDUCTION = 8;
constexpr int EASY_MARGIN = 150;             // root: lead of the easy move over the second
constexpr int EASY_MIN_ITER = 7;
constexpr int HISTORY_LIMIT = 20000;         // counters are halved past this
constexpr int REP_MAX_PLIES = 40;

constexpr double HARD_FACTOR = 4.0;
constexpr double EASY_FACTOR = 0.064;
constexpr double SOFT1_FACTOR = 0.65;
constexpr double SOFT2_FACTOR = 2.5;

// ============================================================================
// Shared state
// ============================================================================

double logs[256];
double starttime, goaltime;
char bestMove[32] = "0000";
int exactTime;
double clockDeadline;
std::atomic<int> abortflag;
int ponderMode;
void (*pollInput)();
int searchSatisfied;
extraLimits xlimits;
searchThread mainThread;
int threadCount = 1;
int multiPv = 1;

int firstime = 1;
static int benchRunning;   // bench reads no input: a command there would start a search inside it
static uint64_t nodeStop = UINT64_MAX;   // the node count at which the search gives up

// ============================================================================
// Killers, history, reduction table and repetition
// ============================================================================

void initLogs() {
    logs[0] = 0.0;
    for (int i = 1; i < 256; i++) logs[i] = 3.0 * log10(double(i));
}

void reduceHis(threadTables *own) {
    for (int s = 0; s < 2; s++)
        for (int k = PAWN; k <= KING; k++)
            for (int sq = 0; sq < 64; sq++) {
                uint64_t &a = own->his_s[s][k][sq], &b = own->his_f[s][k][sq];
                a = a > 1 ? a / 2 : 1;
                b = b > 1 ? b / 2 : 1;
            }
}

void resetHistory(threadTables *own) {
    memset(own->his_s, 0, sizeof own->his_s);
    memset(own->his_f, 0, sizeof own->his_f);
    reduceHis(own);
}

// Counts the main thread's history resets; each helper follows at its next search.
static unsigned historyGeneration;

static void clearKillers(searchThread *t) {
    memset(t->ka, 0, sizeof t->ka);
    memset(t->kb, 0, sizeof t->kb);
    memset(t->oa, 0, sizeof t->oa);
    memset(t->ob, 0, sizeof t->ob);
}

void clearSearchMemory() {
    clearCaches();
    resetHistory(&mainTables);
    historyGeneration++;
    clearKillers(&mainThread);
}

int rep(const position *pos) {
    const position *q = pos->prev;
    if (!q || q->lastMove == 0) return 0;
    for (int k = 2; k <= REP_MAX_PLIES; k++) {
        q = q->prev;
        if (!q || q->lastMove == 0) return 0;
        if ((k & 1) == 0 && q->key == pos->key) return 1;
    }
    return 0;
}

void cutoffUpdate(searchThread *t, int p, move m, int quiet, int inCheck) {
    if (!quiet) return;
    int32_t *first = inCheck ? t->oa : t->ka, *second = inCheck ? t->ob : t->kb;
    if (m != first[p]) {
        second[p] = first[p];
        first[p] = m;
    }
}

void historyUpdate(threadTables *own, int side, const quietEntry *list, int n) {
    bool over = false;
    for (int i = 0; i < n; i++) {
        uint64_t &c = i == n - 1 ? own->his_s[side][list[i].kind][list[i].to]
                                 : own->his_f[side][list[i].kind][list[i].to];
        if (++c > HISTORY_LIMIT) over = true;
    }
    if (over) reduceHis(own);
}

// ============================================================================
// Helpers of the searches
// ============================================================================

// The helpers' share of the node count, summed by the main thread every 1024 node entries
// while helpers search; the main thread's own share is published as often, for the helpers.
static uint64_t helperNodes;
static int helpersSearching;
static uint64_t sumHelperNodes();
// Under a node limit a helper counts every thread's nodes every 256 node entries of its own
// and, past the limit, waits for the main thread to end the search: the main thread alone
// ends it, and the count cannot run on while the machine keeps the main thread waiting.
constexpr int HELPER_LIMIT_MASK = 0xff;
static void waitPastNodeLimit() {
    while (!abortflag.load(std::memory_order_relaxed) &&
           mainThread.nodes.load(std::memory_order_relaxed) + sumHelperNodes() >= nodeStop)
        platformSleepMs(1);
}

// Returns 1 when the node must give up: the poll found a stop or the hard limit. A helper
// only tells the main thread how far it has got: the main thread alone reads the input and
// the clock, and it ends the helpers' search through abortflag.
static inline int pollAbort(searchThread *t) {
    if (__builtin_expect(t->id != 0, 0)) {
        t->nodes.store(t->own->nodecount, std::memory_order_relaxed);
        if (nodeStop != UINT64_MAX && (++t->tics & HELPER_LIMIT_MASK) == 0) waitPastNodeLimit();
        return abortflag.load(std::memory_order_relaxed);
    }
    // Tested at every node, so a node limit is overrun by at most the moves of one node
    // (and, with helpers, the nodes since the last count of theirs).
    if (t->own->nodecount + helperNodes >= nodeStop && !ponderMode) {
        abortflag = 1;
        return 1;
    }
    if ((++t->tics & CLOCK_MASK) != 0) return 0;
    if (helpersSearching) {
        t->nodes.store(t->own->nodecount, std::memory_order_relaxed);
        helperNodes = sumHelperNodes();
    }
    // 65536 nodes take tens of milliseconds: far too long for a budget of a
    // few, so the clock is read more often than the input. While pondering the
    // engine's own clock starts when the GUI sends "ponderhit" or "stop", so
    // those are read within a millisecond or so.
    if ((t->tics & (ponderMode ? PONDER_POLL_MASK : POLL_MASK)) == 0) {
        if (!benchRunning && pollInput) pollInput();
        if (abortflag && !ponderMode) return 1;
    }
    if (!ponderMode && seconds(CPU) >= goaltime) {
        abortflag = 1;
        return 1;
    }
    return 0;
}

// Makes m into the child and starts fetching what the child reads first: its table
// bucket, then its evaluation cache and pawn-table entries.
static inline void playMove(threadTables *own, const position *pos, position *child, move m) {
    make(own, pos, child, m);
    ttabPrefetch(&hashtable, child->key);
    evalPrefetch(own, child);
}

// Starts fetching the bucket of the move the picker looks at next, so that it is on its
// way while the current move's subtree is searched.
static inline void prefetchNext(const position *pos, const genContext *ctx) {
    if (move next = peekMove(ctx)) ttabPrefetch(&hashtable, keyAfter(pos, next));
}

// Puts m in front of the child's line.
static inline void copyPv(move *pv, move m, const move *child) {
    pv[0] = m;
    for (int i = 1; i < 64; i++) pv[i] = child[i - 1];
    pv[63] = 0;
}

// Captures (en passant included) and queen promotions; everything else is quiet.
static inline int isTactical(const position *pos, move m, int opp) {
    int t = mvType(m);
    return t == MT_EP || t == MT_PROMO_Q || (pos->bb[opp][ALL] & (1ULL << mvTo(m))) != 0;
}

// What a move made at a node calls for.
enum { MOVE_ILLEGAL, MOVE_REPEATS, MOVE_SEARCH };

// Makes m into the child and starts fetching what comes next (also the picker's next move,
// given a picker). Returns -1 when m leaves the mover's king attacked (then it was no
// node), else whether it gives check, which the child keeps in inCheck.
static inline int playLegal(threadTables *own, const position *pos, position *child, move m,
                            const genContext *ctx) {
    playMove(own, pos, child, m);
    if (ctx) prefetchNext(pos, ctx);
    const int side = sideToMove(pos);
    if (fasterInCheck(child, side)) {
        own->nodecount--;
        return -1;
    }
    const int gives = fasterInCheck(child, side ^ 1);
    child->inCheck = gives;
    return gives;
}

// The quiet moves a node has searched, in order, for the history update.
struct quietList {
    quietEntry e[256];
    int n;
};

// What a zero-window or PV node knows of a move once it is made.
struct nodeMove {
    int gives;       // the move checks
    bool tactical;   // capture, en passant or queen promotion
    bool listed;     // the move joined the quiet list
};

// The start of every move of a zero-window or PV node: makes m into the child and, for a
// legal move that does not repeat, tells whether it is tactical and lists it as quiet when
// it is not and the side to move is not in check. Returns a MOVE_ code.
static inline int beginMove(threadTables *own, const position *pos, position *child, move m,
                            const genContext *ctx, int inCheck, quietList *quiet, nodeMove *mv) {
    mv->gives = playLegal(own, pos, child, m, ctx);
    if (mv->gives < 0) return MOVE_ILLEGAL;
    // A repetition counts as quiet for the killers, whatever it takes, but stays out of
    // the quiet list, so its cut-off leaves the history alone.
    mv->tactical = false;
    mv->listed = false;
    if (rep(child)) return MOVE_REPEATS;
    mv->tactical = isTactical(pos, m, sideToMove(pos) ^ 1);
    if (!mv->tactical && !inCheck && quiet->n < 256) {
        quiet->e[quiet->n++] = {int8_t(child->moved), int8_t(mvTo(m))};
        mv->listed = true;
    }
    return MOVE_SEARCH;
}

bitboard passMask(const position *pos) {
    int opp = sideToMove(pos) ^ 1;
    bitboard p = pos->bb[opp][PAWN], a;
    if (opp == WHITE) {
        a = (p << 8) | ((p << 7) & NOT_H_FILE) | ((p << 9) & NOT_A_FILE);
        a |= a << 8;
        a |= a << 16;
        a |= a << 16;
    } else {
        a = (p >> 8) | ((p >> 7) & NOT_A_FILE) | ((p >> 9) & NOT_H_FILE);
        a |= a >> 8;
        a |= a >> 16;
        a |= a >> 16;
    }
    return dangpp[opp] & ~a;
}

int nullMoveDepth(int depth) {
    return depth - (depth < NULL_DEEP_DEPTH ? NULL_REDUCTION : NULL_DEEP_REDUCTION);
}

int nonPvReduction(int n) { return int(logs[n > 255 ? 255 : n] + NONPV_REDUCTION_BASE); }

int pvReduction(int n) { return int(logs[n > 255 ? 255 : n]); }

// ============================================================================
// Quiescence search
// ============================================================================

int searchQuies(searchThread *t, position *pos, int alpha, int beta, int qdepth, int height,
                move *pv) {
    // Step 1: poll.
    if (pollAbort(t)) return 0;
    // Step 2: probe the table for a hash move; it decides the node only at a zero window.
    pv[0] = 0;
    const int alpha0 = alpha;
    const bool zeroWindow = beta == alpha + 1;
    move hashMove = 0;
    ttEntry e;
    if (ttabProbe(&hashtable, pos->key, &e)) {
        hashMove = e.move;
        if (zeroWindow && ttUsable(&e, qdepth, beta)) return from_tt(e.score, height);
    }
    // Step 3: the static score.
    const int stat = eval(t->own, pos);
    const int inCheck = pos->inCheck;
    // Step 4: past the last quiescence ply the static score stands; skipped in check.
    if ((qdepth < QUIES_FLOOR && !inCheck) || height >= MAX_PLY) return stat;

    const int side = sideToMove(pos), opp = side ^ 1;
    genContext ctx;
    int best, legal;
    bool checksOnly = false;
    if (inCheck) {
        // Step 5: in check, every evasion and no stand pat.
        initGenContext(t->own, pos, &ctx, PICK_EVASIONS, hashMove, t->oa[height], t->ob[height]);
        best = NO_SCORE;
        legal = 0;
    } else {
        // Step 6: stand pat (the side to move may decline every capture), then the captures,
        // with the checks at the first ply. The legal count starts at 1: no mate is seen here.
        if (stat >= beta) return stat;
        if (stat > alpha) alpha = stat;
        best = stat;
        legal = 1;
        if (qdepth == 0 && use_ckQ) {
            initGenContext(t->own, pos, &ctx, PICK_CAPS_CHECKS, hashMove, 0, 0);
            checksOnly = true;
        } else {
            initGenContext(t->own, pos, &ctx, PICK_CAPS, hashMove, 0, 0);
        }
    }

    // Step 7: the moves.
    position child;
    move childPv[64];
    while (move m = nextMove(&ctx)) {
        // 7a: delta pruning, when even the victim outright cannot reach alpha; skipped in
        // check, for promotions and castling, and for moves that may give check.
        if (use_cfut && !inCheck && mvType(m) <= MT_EP && !couldBeCheck(pos, m)) {
            if (stat + maxPceVals[kindOn(pos, opp, mvTo(m))] + DELTA_MARGIN < alpha) {
                t->own->nodecount++;
                continue;
            }
        }
        // 7b: make the move; one that leaves the king attacked is dropped.
        // 7c: count it legal and note in the child whether it gives check.
        const int gives = playLegal(t->own, pos, &child, m, &ctx);
        if (gives < 0) continue;
        legal++;
        // 7d: with checks on, a quiet move that does not give check is skipped.
        if (checksOnly && !gives && !isTactical(pos, m, opp)) continue;
        // 7e: search the child one quiescence ply deeper.
        int v = -searchQuies(t, &child, -beta, -alpha, qdepth - 2, height + 1, childPv);
        if (abortflag) return 0;
        // 7f: keep the best; a move above alpha takes the line; beta ends the loop.
        if (v > best) {
            if (v > alpha) {
                copyPv(pv, m, childPv);
                alpha = v;
            }
            best = v;
            if (v >= beta) break;
        }
    }
    // Step 8: with no legal move (only possible in check) the side to move is mated.
    if (abortflag) return 0;
    if (legal == 0) best = mated_in(height);
    // Step 9: store, only after a zero window: a bound at depth 0 on the first ply, -2 below.
    if (beta == alpha0 + 1) {
        int d = qdepth < 0 ? -2 : 0;
        if (best < beta)
            ttabPut(&hashtable, pos->key, d, to_tt(best, height), BOUND_UPPER, 0);
        else
            ttabPut(&hashtable, pos->key, d, to_tt(best, height), BOUND_LOWER, pv[0]);
    }
    // Step 10: the result.
    return best;
}

// ============================================================================
// Zero-window search
// ============================================================================

int searchNonPv(searchThread *t, position *pos, int beta, int depth, int height, move *pv,
                move excluded) {
    // Past the greatest height the static score stands, so the killer tables always hold.
    if (height >= MAX_PLY) {
        pv[0] = 0;
        return eval(t->own, pos);
    }
    // The killers every killer test of the node compares with, read before any child runs.
    const move k1 = t->ka[height], k2 = t->kb[height];
    // Step 1: poll.
    if (pollAbort(t)) return 0;
    // Step 2: depth 1 or less belongs to quiescence.
    if (depth <= 1) return searchQuies(t, pos, beta - 1, beta, 0, height, pv);

    // Step 3: the table decides the node or offers its move; skipped with a move excluded.
    pv[0] = 0;
    move hashMove = 0;
    if (!excluded) {
        ttEntry e;
        if (ttabProbe(&hashtable, pos->key, &e)) {
            if (ttUsable(&e, depth, beta)) return from_tt(e.score, height);
            hashMove = e.move;
        }
    }
    // Step 4: the static score.
    const int stat = eval(t->own, pos);
    const int inCheck = pos->inCheck;
    const int side = sideToMove(pos);
    position child;
    move childPv[64];
    genContext ctx;
    bool tryFutile = false;   // step 7 may apply

    // Step 5: null move from depth 6, its static form below; skipped in check, at mate
    // scores, below beta, and where only pawns and knights are left (zugzwang is likely).
    if (use_nullmove && !inCheck && abs(beta) <= MATE_BOUND && stat >= beta && pos->stage > 0) {
        if (depth >= NULL_MIN_DEPTH) {
            t->stats.nullTries++;
            playMove(t->own, pos, &child, 0);
            int v = -searchNonPv(t, &child, 1 - beta, nullMoveDepth(depth), height + 1, childPv, 0);
            if (abortflag) return 0;
            // A fail-high ends the node; from depth 12 only once a shallower search agrees.
            if (abs(v) <= MATE_BOUND && v >= beta) {
                if (depth < NULL_VERIFY_DEPTH) return beta;
                t->stats.nullVerifies++;
                int w = searchNonPv(t, pos, beta, depth - NULL_VERIFY_REDUCTION, height, childPv, 0);
                if (abortflag) return 0;
                if (w >= beta) return beta;
            }
        } else {
            int margin = depth >= 4 ? beta + STATIC_NULL_MARGIN : beta;
            if (stat - THREAT_WEIGHT * threatExists(pos) >= margin) return beta;
            tryFutile = true;
        }
    } else {
        // Step 6: razoring, tried only where step 5 is not; off unless the command line asks
        // for it, skipped at mate scores, with a hash move, after a null move and with a
        // pawn on the seventh.
        if (use_razor && abs(beta) <= MATE_BOUND && depth < use_razor &&
            stat < beta - razor[depth - 2] && !hashMove && pos->lastMove != 0 &&
            !(pos->bb[side][PAWN] & rnk7[side])) {
            int v = searchQuies(t, pos, beta - 1, beta, 0, height, childPv);
            if (abortflag) return 0;
            if (v < beta - razor[depth - 2]) return v;
        }
        tryFutile = depth <= 5;
    }

    int best, legal;
    // Step 7: a futile node searches only captures and checks, standing on its static score;
    // skipped above depth 5, in check, and when the static score and margin reach beta.
    if (tryFutile && depth < use_fut && !inCheck && stat + fmarg[depth - 2] < beta) {
        initGenContext(t->own, pos, &ctx, PICK_CAPS_CHECKS, hashMove, k1, k2);
        best = stat;
        legal = 1;
    } else {
        // Step 8: all moves, or the evasions in check.
        if (inCheck)
            initGenContext(t->own, pos, &ctx, PICK_EVASIONS, hashMove, t->oa[height],
                           t->ob[height]);
        else
            initGenContext(t->own, pos, &ctx, PICK_ALL, hashMove, k1, k2);
        best = NO_SCORE;
        legal = 0;
    }

    // Step 9: node set-up: the passed squares, the count of reducible quiet moves, the
    // futility value (computed once, when first needed) and the quiet list.
    const bitboard passSquares = passMask(pos);
    int n = 0;
    int fv = 0;
    bool fvKnown = false;
    quietList quiet;
    quiet.n = 0;
    bool quietCut = false;   // the loop ended on a cut-off by a move of the quiet list

    // Step 10: the moves.
    while (move m = nextMove(&ctx)) {
        // 10a: the excluded move is not searched.
        if (m == excluded) continue;
        // 10b-e: make, count, repetition, tactical test and quiet list.
        nodeMove mv;
        const int kind = beginMove(t->own, pos, &child, m, &ctx, inCheck, &quiet, &mv);
        if (kind == MOVE_ILLEGAL) continue;
        legal++;
        int v;
        if (kind == MOVE_REPEATS) {
            v = 0;
            childPv[0] = 0;
        } else {
            // 10f: checks and pawn pushes to the seventh extend; those and pushes to a passed
            // square are exempt from pruning and reduction.
            int ext = mv.gives, exempt = inCheck + mv.gives;
            if (child.moved == PAWN) {
                bitboard to = 1ULL << mvTo(m);
                if (to & rnk7[side]) {
                    ext++;
                    exempt++;
                }
                if (to & passSquares) exempt++;
            }
            // 10g: prune a quiet move at shallow depth by move count, then by futility;
            // skipped for exempt and tactical moves.
            if (exempt == 0 && depth < use_fut && !mv.tactical) {
                if (depth < use_hp &&
                    ((depth / 2 == 1 && legal >= hd1) || (depth / 2 == 2 && legal >= hd2)))
                    continue;
                if (!fvKnown) {
                    fv = stat + fmarg[depth - 2];
                    fvKnown = true;
                }
                if (fv < beta) {
                    if (fv > best) best = fv;
                    continue;
                }
            }
            // 10h: count the reducible quiet moves: not killers, not exempt, not tactical.
            const bool killer = m == k1 || m == k2;
            if (!killer && exempt == 0 && !mv.tactical) n++;
            // 10i: late-move reduction; skipped for killers, exempt moves, the first lmrnon
            // reducible ones, shallow nodes and (below depth 10) moves that attack. A
            // reduced move that fails low is done.
            if (exempt == 0 && use_lmr && depth >= LMR_MIN_DEPTH && n > lmrnon && mv.listed &&
                !killer && (depth >= LMR_ATTACK_DEPTH || !attackMv(&child))) {
                int r = nonPvReduction(n);
                v = -searchNonPv(t, &child, 1 - beta, depth + ext - 2 - r, height + 1, childPv, 0);
                if (abortflag) return 0;
                if (v < beta) continue;
            }
            // 10j: the full-depth search.
            v = -searchNonPv(t, &child, 1 - beta, depth + ext - 2, height + 1, childPv, 0);
            if (abortflag) return 0;
        }
        // 10k: keep the best; at beta, take the line, note the killers and stop.
        if (v <= best) continue;
        best = v;
        if (v < beta) continue;
        copyPv(pv, m, childPv);
        cutoffUpdate(t, height, m, !mv.tactical, inCheck);
        quietCut = mv.listed;
        break;
    }
    // Step 11: no legal move is mate in check, stalemate otherwise.
    if (abortflag) return 0;
    if (legal == 0) best = inCheck ? mated_in(height) : 0;
    // Step 12: the history, after a cut-off by a move of the quiet list.
    if (quietCut) historyUpdate(t->own, side, quiet.e, quiet.n);
    // Step 13: store the bound; skipped with a move excluded.
    if (excluded) return best;
    if (best < beta)
        ttabPut(&hashtable, pos->key, depth, to_tt(best, height), BOUND_UPPER, 0);
    else
        ttabPut(&hashtable, pos->key, depth, to_tt(best, height), BOUND_LOWER, pv[0]);
    return best;
}

// ============================================================================
// PV search
// ============================================================================

int searchPv(searchThread *t, position *pos, int alpha, int beta, int depth, int height, move *pv) {
    // Past the greatest height the static score stands, so the killer tables always hold.
    if (height >= MAX_PLY) {
        pv[0] = 0;
        return eval(t->own, pos);
    }
    // The killers the reduction count compares with, read before any child runs.
    const move k1 = t->ka[height], k2 = t->kb[height];
    // Step 1: poll.
    if (pollAbort(t)) return 0;
    // Step 2: depth 1 or less belongs to quiescence.
    if (depth <= 1) return searchQuies(t, pos, alpha, beta, 0, height, pv);

    // Step 3: the table offers its move and its score as stored; it never ends a PV node.
    pv[0] = 0;
    move hashMove = 0;
    int tv = 0;
    ttEntry e;
    if (ttabProbe(&hashtable, pos->key, &e)) {
        hashMove = e.move;
        tv = e.score;
    }
    move tmpPv[64];
    // Step 4: internal iterative deepening finds a first move; skipped with a hash move and
    // below depth 10.
    if (!hashMove && depth >= IID_MIN_DEPTH) {
        searchPv(t, pos, alpha, beta, depth - IID_REDUCTION, height, tmpPv);
        if (abortflag) return 0;
        hashMove = tmpPv[0];
    }

    // Step 5: all moves, or the evasions in check; the killers are read now, after step 4.
    const int inCheck = pos->inCheck;
    const int side = sideToMove(pos);
    genContext ctx;
    if (inCheck)
        initGenContext(t->own, pos, &ctx, PICK_EVASIONS, hashMove, t->oa[height], t->ob[height]);
    else
        initGenContext(t->own, pos, &ctx, PICK_ALL, hashMove, t->ka[height], t->kb[height]);

    // Step 6: node set-up: the window's floor, the count of reducible quiet moves and the
    // quiet list.
    int a = alpha, best = NO_SCORE, legal = 0, n = 0;
    quietList quiet;
    quiet.n = 0;
    bool quietCut = false;
    position child;

    // Step 7: the moves.
    while (move m = nextMove(&ctx)) {
        // 7a-d: make, count, repetition, tactical test and quiet list.
        nodeMove mv;
        const int kind = beginMove(t->own, pos, &child, m, &ctx, inCheck, &quiet, &mv);
        if (kind == MOVE_ILLEGAL) continue;
        legal++;
        int v;
        if (kind == MOVE_REPEATS) {
            v = 0;
            tmpPv[0] = 0;
        } else {
            // 7e: checks extend; then the first of: a pawn push to the seventh, a capture of
            // a piece that loses nothing, the singular test of the hash move (skipped when
            // it checks and below depth smin).
            int ext = mv.gives, exempt = inCheck + mv.gives;
            if (child.moved == PAWN && ((1ULL << mvTo(m)) & rnk7[side])) {
                ext++;
                exempt++;
            } else if (child.moved != PAWN && mv.tactical && !inCheck && mvType(m) == MT_NORMAL &&
                       child.captured != PAWN && see(pos, m, 0) >= 0) {
                ext++;
                exempt = 1;
            } else if (m == hashMove && !mv.gives && depth >= smin) {
                // Does every other move fall clearly short of the table score?
                int vs = searchNonPv(t, pos, tv - smarg, depth - SINGULAR_REDUCTION, height, tmpPv, m);
                if (abortflag) return 0;
                ext = vs <= tv - smarg ? 1 : 0;
            }
            // 7f: count the reducible quiet moves: not killers, not exempt, not tactical.
            if (m != k1 && m != k2 && exempt == 0 && !mv.tactical) n++;

            // 7g: the first legal move gets the full window; a later one a zero window
            // (reduced first, unless exempt, among the first lmrpv, shallow or, below depth
            // 10, attacking; killers too may be reduced) and the full window again when it
            // lands inside.
            const int d = depth + ext - 2;
            if (legal == 1) {
                v = -searchPv(t, &child, -beta, -a, d, height + 1, tmpPv);
                if (abortflag) return 0;
            } else {
                if (exempt == 0 && use_lmr && depth >= LMR_MIN_DEPTH && n > lmrpv && mv.listed &&
                    (depth >= LMR_ATTACK_DEPTH || !attackMv(&child))) {
                    v = -searchNonPv(t, &child, -a, d - pvReduction(n), height + 1, tmpPv, 0);
                    if (abortflag) return 0;
                    if (v <= a) continue;
                }
                v = -searchNonPv(t, &child, -a, d, height + 1, tmpPv, 0);
                if (abortflag) return 0;
                if (a < v && v < beta) {
                    v = -searchPv(t, &child, -beta, -a, d, height + 1, tmpPv);
                    if (abortflag) return 0;
                }
            }
        }
        // 7h: keep the best; above the floor take the line; at beta note the killers, stop.
        if (v <= best) continue;
        if (v > a) {
            copyPv(pv, m, tmpPv);
            a = v;
        }
        best = v;
        if (v >= beta) {
            cutoffUpdate(t, height, m, !mv.tactical, inCheck);
            quietCut = mv.listed;
            break;
        }
    }
    // Step 8: no legal move is mate in check, stalemate otherwise.
    if (abortflag) return 0;
    if (legal == 0) best = inCheck ? mated_in(height) : 0;
    // Step 9: the history, after a cut-off by a move of the quiet list.
    if (quietCut) historyUpdate(t->own, side, quiet.e, quiet.n);
    // Step 10: store: an upper bound at or below alpha, a lower one at beta, else exact.
    if (best <= alpha)
        ttabPut(&hashtable, pos->key, depth, to_tt(best, height), BOUND_UPPER, 0);
    else if (best >= beta)
        ttabPut(&hashtable, pos->key, depth, to_tt(best, height), BOUND_LOWER, pv[0]);
    else
        ttabPut(&hashtable, pos->key, depth, to_tt(best, height), BOUND_EXACT, pv[0]);
    return best;
}

// ============================================================================
// Root search and reporting
// ============================================================================

const rootEntry *rootList(int *n) {
    *n = mainThread.count;
    return mainThread.lst;
}

const rootLine *rootLines(int *n) {
    *n = mainThread.lineCount;
    return mainThread.lines;
}

void scoreText(int v, char *out) {
    if (v > MATE_BOUND)
        sprintf(out, "mate %d", (MATE - v) / 2 + 1);
    else if (v < -MATE_BOUND)
        sprintf(out, "mate %d", -((MATE - 1 + v) / 2) - 1);
    else
        sprintf(out, "cp %d", v);
}

// Room for the text of a line of 64 moves, each at most five letters and a blank.
constexpr int PV_TEXT_SIZE = 64 * 8;
// The text of the line being reported: one buffer for every info line and the log table.
static char lineText[PV_TEXT_SIZE];

// Writes the moves of pv as coordinate text, each followed by a blank.
static void pvText(const move *pv, char *text) {
    char buf[16];
    text[0] = 0;
    int len = 0;
    for (int i = 0; i < 64 && pv[i]; i++) {
        alg(pv[i], buf);
        len += sprintf(text + len, "%s ", buf);
    }
}

// The reply in the latest line reported for each first move, this search.
static struct {
    move first, reply;
} replies[256];
static int replyCount;

void getUciPv(const move *pv, char *text) {
    pvText(pv, text);
    if (pv[0])
        alg(pv[0], bestMove);
    else
        strcpy(bestMove, "ZZZZ");
    if (!pv[0] || !pv[1]) return;
    int k = 0;
    while (k < replyCount && replies[k].first != pv[0]) k++;
    if (k == replyCount && replyCount < 256) replyCount++;
    if (k < replyCount) replies[k] = {pv[0], pv[1]};
}

void forgetReplies() { replyCount = 0; }

move ponderMove(const position *after) {
    const move best = after->lastMove & 0xffff;
    for (int k = 0; k < replyCount; k++)
        if (replies[k].first == best) return replies[k].reply;
    // No reported line answers the move: the table may still know the position after it.
    ttEntry e;
    if (!ttabProbe(&hashtable, after->key, &e) || !e.move) return 0;
    move list[MAX_GEN_ALL];
    int n = genAll(after, list);
    for (int i = 0; i < n; i++) {
        const move m = list[i] & 0xffff;
        if (m != (e.move & 0xffff)) continue;
        position reply;
        make(after, &reply, m);
        return fasterInCheck(&reply, sideToMove(after)) ? 0 : m;
    }
    return 0;
}

// Returns the seconds since the start of the search, never negative.
static double elapsed() {
    double e = seconds(CPU) - starttime;
    return e < 0 ? 0 : e;
}

// Returns the nodes per second of a search that took e seconds, 0 when it took none.
static uint64_t npsOf(uint64_t nodes, double e) { return e > 0 ? uint64_t(double(nodes) / e) : 0; }

// The root's material, for the chances of "UCI_ShowWDL".
static int rootMaterial;

// Prints one info line; a multipv of 0 leaves that field out.
static void printInfoLine(int iter, int multipv, double e, uint64_t nodes, int v,
                          const char *text) {
    char score[64], field[24] = "";
    scoreText(v, score);
    if (showWdl) {
        int wdl[3];
        wdlOf(v, rootMaterial, wdl);
        sprintf(score + strlen(score), " wdl %d %d %d", wdl[0], wdl[1], wdl[2]);
    }
    if (multipv) snprintf(field, sizeof field, "multipv %d ", multipv);
    printf("info depth %d %stime %d nodes %" PRIu64 " score %s nps %" PRIu64 " pv %s\n", iter,
           field, int(e * 1000.0), nodes, score, npsOf(nodes, e), text);
    fflush(stdout);
}

// Prints the info line of a new best move found during an iteration.
static void printInfo(int iter, int v, const move *pv) {
    getUciPv(pv, lineText);
    printInfoLine(iter, 0, elapsed(), totalNodes(), v, lineText);
}

move sortRootList(rootEntry *list, int n) {
    for (int a = 0; a + 1 < n; a++)
        for (int b = a + 1; b < n; b++)
            if (list[b].score > list[a].score) {
                rootEntry t = list[a];
                list[a] = list[b];
                list[b] = t;
            }
    if (n == 0) return 0;
    // A lone move has nothing to be compared with (the slot after it is stale): it is the
    // easiest move of all.
    if (n == 1) return list[0].m;
    return list[0].score - EASY_MARGIN > list[1].score ? list[0].m : 0;
}

void moveToFront(rootEntry *list, int n, move m) {
    for (int k = 1; k < n; k++)
        if (list[k].m == m) {
            rootEntry t = list[k];
            memmove(list + 1, list, k * sizeof(rootEntry));
            list[0] = t;
            return;
        }
}

int rootMoves(threadTables *own, const position *pos, move *list) {
    uint64_t nodes = own->nodecount;
    genContext ctx;
    position child;
    int n = 0;
    initGenContext(own, pos, &ctx, PICK_ALL, 0, 0, 0);
    while (move m = nextMove(&ctx)) {
        make(own, pos, &child, m);
        if (!fasterInCheck(&child, sideToMove(pos)) && n < 256) list[n++] = m;
    }
    own->nodecount = nodes;
    return n;
}

// Returns 1 when the root may search m: any move, unless "go searchmoves" named some.
static int rootAllows(move m) {
    if (!xlimits.onlyCount) return 1;
    for (int i = 0; i < xlimits.onlyCount; i++)
        if (xlimits.only[i] == m) return 1;
    return 0;
}

// Fills list with the moves the root searches, each scored 0: the legal ones, or those of
// them that "go searchmoves" named. Returns the count; the node count is left as it was.
static int buildRootList(threadTables *own, const position *pos, rootEntry *list) {
    move all[256];
    int n = rootMoves(own, pos, all), kept = 0;
    for (int i = 0; i < n; i++)
        if (rootAllows(all[i])) list[kept++] = {all[i], 0};
    return kept;
}

// Makes the root move m into np; for a move to search, *d gets the child's depth.
static int makeRootMove(threadTables *own, position *np, const position *pos, move m, int depth,
                        bitboard passSquares, int *d) {
    const int side = sideToMove(pos);
    const int gives = playLegal(own, pos, np, m, nullptr);
    if (gives < 0) return MOVE_ILLEGAL;
    if (rep(np)) return MOVE_REPEATS;
    // A check extends a full ply here.
    int ext = 2 * gives;
    if (np->moved == PAWN) {
        bitboard to = 1ULL << mvTo(m);
        ext += ((to & rnk7[side]) != 0) + ((to & passSquares) != 0);
        if (ext > 2) ext = 2;
    }
    *d = depth + ext - 2;
    return MOVE_SEARCH;
}

// Returns 1 when v proves a mate within the distance "go mate" asks for.
static bool mateProven(int v) {
    return xlimits.mate && v > MATE_BOUND && (MATE - v) / 2 + 1 <= xlimits.mate;
}

int searchRoot(searchThread *t, position *pos, int depth, move *pv) {
    t->root_move_changes = 0;
    if (pollAbort(t)) return 0;
    pv[0] = 0;
    const int iter = depth / 2;
    rootEntry *lst = t->lst;
    rootLine *lines = t->lines;
    if (iter == 1) {
        t->count = buildRootList(t->own, pos, lst);
        t->own->nodecount = 0;
    }
    const int count = t->count;
    // The first want moves of the list get the full window, every later one a zero window at
    // the score of the last line and the full window above it when it beats that line. With
    // one line that is the plain root: the zero window sits at the best score.
    const int want = multiPv < 1 ? 1 : multiPv > MULTI_PV_MAX ? MULTI_PV_MAX : multiPv;
    const bitboard passSquares = passMask(pos);
    int legal = 0;
    move childPv[64];
    int lineCount = t->lineCount = 0;
    for (int k = 0; k < count; k++) {
        move m = lst[k].m;
        int d;
        const int kind = makeRootMove(t->own, &t->np, pos, m, depth, passSquares, &d);
        if (kind == MOVE_ILLEGAL) continue;
        legal++;
        int v;
        if (kind == MOVE_REPEATS) {
            v = 0;
            childPv[0] = 0;
        } else {
            if (iter == 1 || lineCount < want) {
                v = -searchPv(t, &t->np, NO_SCORE, -NO_SCORE, d, 1, childPv);
            } else {
                const int floor = lines[want - 1].score;
                v = -searchNonPv(t, &t->np, -floor, d, 1, childPv, 0);
                if (!abortflag && v > floor) v = -searchPv(t, &t->np, NO_SCORE, -floor, d, 1, childPv);
            }
            if (abortflag) return 0;
            if (iter == 1) lst[k].score = v;
        }
        if (lineCount == want && v <= lines[want - 1].score) continue;
        // Insert below every line that scores as much: an earlier move keeps a tie.
        int at = lineCount < want ? lineCount++ : want - 1;
        t->lineCount = lineCount;
        for (; at > 0 && lines[at - 1].score < v; at--) lines[at] = lines[at - 1];
        copyPv(lines[at].pv, m, childPv);
        lines[at].score = v;
        if (at == 0) {
            t->root_move_changes++;
            // A single line announces each new best move from iteration 5 on; only the main
            // thread speaks.
            if (want == 1 && iter >= 5 && t->id == 0) printInfo(iter, v, lines[0].pv);
            // The mate "go mate" asks for answers at once, without the rest of the iteration;
            // with several lines the others are still to be searched.
            if (want == 1 && mateProven(v)) break;
        }
    }
    if (abortflag) return 0;
    if (iter == 1) t->easyMove = sortRootList(lst, count);
    // The next iteration starts with this one's lines, best first.
    for (int j = lineCount - 1; j >= 0; j--) moveToFront(lst, count, lines[j].pv[0]);
    if (legal == 0) return pos->inCheck ? mated_in(0) : 0;
    memcpy(pv, lines[0].pv, sizeof lines[0].pv);
    return lines[0].score;
}

// ============================================================================
// Search driver and time control
// ============================================================================

searchLimits computeLimits(double budget, int limit, int exact) {
    searchLimits l;
    l.hard = (exact ? 1.0 : HARD_FACTOR) * budget;
    if (limit <= 0) {
        l.easy = l.soft1 = l.soft2 = l.hard;
    } else {
        l.easy = EASY_FACTOR * budget;
        l.soft1 = SOFT1_FACTOR * budget;
        l.soft2 = SOFT2_FACTOR * budget;
    }
    return l;
}

int softLimitReached(const searchLimits *lim, int iter, double t, move easy, int changes) {
    if (iter >= EASY_MIN_ITER && easy != 0 && t >= lim->easy) return 1;
    if (t > lim->soft1 && changes == 1) return 1;
    if (t > lim->soft2 && changes > 1) return 1;
    return 0;
}

// Returns the first move the root list will hold, or 0 when there is none.
static move firstLegalMove(const position *pos) {
    rootEntry list[256];
    return buildRootList(&mainTables, pos, list) ? list[0].m : 0;
}

// Writes the move to ponder on after bestMove into out, "" for none; the node
// count is left as the search made it.
static void findPonderText(const position *pos, char *out) {
    const uint64_t nodes = mainTables.nodecount;
    out[0] = 0;
    position after;
    if (algMake(pos, &after, bestMove))
        if (move reply = ponderMove(&after)) alg(reply, out);
    mainTables.nodecount = nodes;
}

// The lines of the last finished iteration, for a weaker player's choice.
static weakLine weakLines[MULTI_PV_MAX];
static int weakCount;

static void keepWeakLines(const searchThread *t) {
    weakCount = t->lineCount;
    for (int j = 0; j < t->lineCount; j++) weakLines[j] = {t->lines[j].pv[0], t->lines[j].score};
}

// Returns 1 when deeper iterations can change no line: the one line, or with several every
// line, has a mate score.
static bool linesSettled(const searchThread *t, int v) {
    if (multiPv == 1 || t->lineCount == 0) return abs(v) >= MATE_BOUND;
    for (int j = 0; j < t->lineCount; j++)
        if (abs(t->lines[j].score) < MATE_BOUND) return false;
    return true;
}

// Returns 1 once an infinite or pondering search may report.
static int waitOver(bool infinite) { return infinite ? abortflag != 0 : abortflag || !ponderMode; }

// ============================================================================
// Helper threads
// ============================================================================

// The helpers of "Threads" run the same iterative deepening on the main thread's root,
// each on its own record, and share with it only the transposition table: what they store
// there is what the main thread gains. Between searches they sleep on wake.
struct helperPool {
    std::mutex m;
    std::condition_variable wake, idle;
    unsigned job;          // counts the searches handed out; each helper runs each one once
    int busy;              // helpers still on the current one
    bool quit;             // the helpers are to end
    position *root;        // the current search's root
    int n;
    searchThread *rec[THREADS_MAX];
    std::thread th[THREADS_MAX];
    unsigned seen[THREADS_MAX];   // the last job each helper took
};
// Made at the first helper and never destroyed: a "quit" ends the process while helpers
// sleep in it, and destroying a condition variable that threads wait on never returns.
static helperPool *pool;

// Returns 1 when helper id leaves out iteration iter: spread over phases of one to four
// iterations, the helpers are at different depths, so that they do not all search the same
// tree as the main thread, and half of them run ahead of it.
static int skipIteration(int id, int iter) {
    static const int size[20] = {1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 4, 4, 4, 4, 4, 4, 4, 4};
    static const int phase[20] = {0, 1, 0, 1, 2, 3, 0, 1, 2, 3, 4, 5, 0, 1, 2, 3, 4, 5, 6, 7};
    const int k = (id - 1) % 20;
    return ((iter + phase[k]) / size[k]) % 2;
}

// One helper's search: iteration 1 builds its root list, later ones as the spread allows,
// until abortflag. It prints nothing. The iteration limit is the main thread's: a helper
// that stopped there would sit idle through the main thread's last iteration, the longest,
// where what it stores deeper still helps.
static void helperSearch(searchThread *t, position *root) {
    t->own->nodecount = 0;
    clearKillers(t);
    if (t->histGen != historyGeneration) {
        resetHistory(t->own);
        t->histGen = historyGeneration;
    }
    if (t->cacheGen != cacheGeneration) {
        clearOwnCaches(t->own);
        t->cacheGen = cacheGeneration;
    }
    move pv[64] = {0};
    for (int i = 1; !abortflag; i++) {
        if (i == 1 || !skipIteration(t->id, i)) {
            searchRoot(t, root, 2 * i + 1, pv);
            if (abortflag) break;
        }
        if (i >= INFINITE_LIMIT - 1) break;
    }
    t->nodes.store(t->own->nodecount, std::memory_order_relaxed);
}

#if defined(_WIN32) && !defined(_WIN64)
// Windows starts a thread on a stack aligned to 4 bytes only.
__attribute__((force_align_arg_pointer))
#endif
static void helperMain(searchThread *t, int slot) {
    // Its tables come from its own thread, which is the first to touch them.
    t->own = new threadTables();
    std::unique_lock<std::mutex> lock(pool->m);
    for (;;) {
        pool->wake.wait(lock, [&] { return pool->quit || pool->seen[slot] != pool->job; });
        if (pool->quit) break;
        pool->seen[slot] = pool->job;
        position *root = pool->root;
        lock.unlock();
        helperSearch(t, root);
        lock.lock();
        if (--pool->busy == 0) pool->idle.notify_all();
    }
    lock.unlock();
    delete t->own;
    t->own = nullptr;
}

void setThreads(int n) {
    if (n < 1) n = 1;
    if (n > THREADS_MAX) n = THREADS_MAX;
    threadCount = n;
    if (!pool && n == 1) return;
    if (!pool) pool = new helperPool();
    if (pool->n == n - 1) return;
    {
        std::lock_guard<std::mutex> lock(pool->m);
        pool->quit = true;
    }
    pool->wake.notify_all();
    for (int i = 0; i < pool->n; i++) {
        pool->th[i].join();
        delete pool->rec[i];
    }
    pool->quit = false;
    pool->n = n - 1;
    for (int i = 0; i < pool->n; i++) {
        pool->rec[i] = new searchThread();
        pool->rec[i]->id = i + 1;
        // A fresh helper resets its history and empties its tables at its first search.
        pool->rec[i]->histGen = historyGeneration - 1;
        pool->rec[i]->cacheGen = cacheGeneration - 1;
        pool->seen[i] = pool->job;
        pool->th[i] = std::thread(helperMain, pool->rec[i], i);
    }
}

static int helperCount() { return pool ? pool->n : 0; }

static uint64_t sumHelperNodes() {
    uint64_t sum = 0;
    for (int i = 0; i < helperCount(); i++) sum += pool->rec[i]->nodes.load(std::memory_order_relaxed);
    return sum;
}

uint64_t totalNodes() { return mainTables.nodecount + sumHelperNodes(); }

// Hands the root to every helper.
static void startHelpers(position *root) {
    if (!helperCount()) return;
    mainThread.nodes.store(0, std::memory_order_relaxed);
    for (int i = 0; i < pool->n; i++) pool->rec[i]->nodes.store(0, std::memory_order_relaxed);
    helperNodes = 0;
    // Every thread stores from now on.
    hashtable.pristine = 0;
    {
        std::lock_guard<std::mutex> lock(pool->m);
        pool->root = root;
        pool->busy = pool->n;
        pool->job++;
    }
    helpersSearching = 1;
    pool->wake.notify_all();
}

// Ends the helpers' search and returns once every helper sleeps again; abortflag is as
// the main thread's search left it.
static void stopHelpers() {
    if (!helpersSearching) return;
    const int was = abortflag;
    abortflag = 1;
    {
        std::unique_lock<std::mutex> lock(pool->m);
        pool->idle.wait(lock, [] { return pool->busy == 0; });
    }
    helpersSearching = 0;
    helperNodes = sumHelperNodes();
    abortflag = was;
}

#ifdef YORL_FUZZ
void searchFuzzRestart() {
    // A run that ended inside a search left its helpers searching: end them, and start
    // the next run with one thread as a fresh engine has.
    stopHelpers();
    setThreads(1);
}
#endif

int uciBeginSearch(position *pos, double budget, int limit) {
    // Start: fresh killers; history and table reset only once (or always while the table is
    // off).
    searchSatisfied = 0;
    abortflag = 0;
    clearKillers(&mainThread);
    if (firstime) {
        resetHistory(&mainTables);
        historyGeneration++;
    }
    pos->sc = getSC(pos);
    pos->stage = getSTAGE(pos);
    // The clock runs from here: clearing a large table is part of this move's time.
    starttime = seconds(CPU);
    if (hashMeg != 0) {
        if (firstime) {
            ttabClear(&hashtable);
            firstime = 0;
        }
        ttAge(&hashtable);
    }
    searchLimits lim = computeLimits(budget, limit, exactTime);
    goaltime = starttime + lim.hard;
    // Four budgets may be most of a short clock: never more than the handler allows.
    if (clockDeadline > 0 && goaltime > clockDeadline) goaltime = clockDeadline;

    forgetReplies();
    weakCount = 0;
    rootMaterial = wdlMaterial(pos);
    // Until an iteration finishes, the answer is the first legal move (or the null move).
    move first = firstLegalMove(pos);
    if (first)
        alg(first, bestMove);
    else
        strcpy(bestMove, "0000");
    // The count starts now, so that a node limit is not met by the last search's nodes.
    mainTables.nodecount = 0;
    helperNodes = 0;
    nodeStop = xlimits.nodes ? xlimits.nodes : UINT64_MAX;

    displayBoard(pos);
    logger("DEPTH      TIME         NODES      KNPS    SCORE   PRINCIPAL VARIATION\n");
    logger("-----  --------  ------------  --------  -------   "
           "-------------------------------------------------\n");
    // A root that gives up at its first poll fills nothing, yet pv[0] is read below.
    move pv[64] = {0};
    int v = 0;
    bool proven = false;   // a mate within the "go mate" distance was found
    searchThread *t = &mainThread;
    // A weaker player's levels are measured at one thread: it searches alone.
    if (!weakLevel.on) startHelpers(pos);
    for (int i = 1, depth = 3;; i++, depth += 2) {
        v = searchRoot(t, pos, depth, pv);
        if (pv[0] != t->easyMove) t->easyMove = 0;
        if (abortflag) break;
        uint64_t nodes = totalNodes();
        double e = elapsed();
        // An iteration that kept no line leaves the answer as it was: never "ZZZZ".
        char kept[sizeof bestMove];
        strcpy(kept, bestMove);
        getUciPv(pv, lineText);
        if (!pv[0]) strcpy(bestMove, kept);
        logger("%5d  %8.1f  %12" PRIu64 "  %8.1f  %7.2f   %s\n", i, e, nodes,
               double(nodes) / 1000.0 / (e + 0.01), v / 100.0, lineText);
        if (multiPv > 1 && t->lineCount > 0) {
            for (int j = 0; j < t->lineCount; j++) {
                pvText(t->lines[j].pv, lineText);
                printInfoLine(i, j + 1, e, nodes, t->lines[j].score, lineText);
            }
        } else {
            printInfoLine(i, 0, e, nodes, v, lineText);
        }
        if (weakLevel.on) {
            keepWeakLines(t);
            if (t->own->nodecount >= weakLevel.nodes) break;
        }
        proven = mateProven(v);
        if (softLimitReached(&lim, i, elapsed(), t->easyMove, t->root_move_changes))
            searchSatisfied = 1;
        if (searchSatisfied && !ponderMode) break;
        // "go mate N" looks on past other mates for its own: a shorter one may come deeper.
        if (xlimits.mate ? proven : linesSettled(t, v)) break;
        if (i >= limit) break;
    }

    // A search that ran out of nodes says how many it searched.
    const uint64_t searched = totalNodes();
    if (abortflag && searched >= nodeStop) {
        double e = elapsed();
        printf("info time %d nodes %" PRIu64 " nps %" PRIu64 "\n", int(e * 1000.0), searched,
               npsOf(searched, e));
        fflush(stdout);
    }
    bool mateEnds = xlimits.mateEnds;
    logger("Total move time %8.1f\n", elapsed());
    // Infinite analysis and pondering report only once told to; "go mate" alone is open-ended
    // only until its mate is found.
    const bool infinite = limit == INFINITE_LIMIT && !(proven && mateEnds);
    // The wait is tested before every read: a "stop" read inside the search has
    // ended it already, and the line after it belongs to the next search.
    if (infinite || ponderMode) {
        while (!waitOver(infinite)) {
            if (pollInput) pollInput();
            if (!waitOver(infinite)) platformSleepMs(1);
        }
    }
    if (flog) {
        const uint64_t hits = mainTables.ehits, probes = mainTables.eprobes;
        logger("\nEtable statistics: %12" PRIu64 " hits  %12" PRIu64
               " probes   Rate = %8.3f percent\n",
               hits, probes, probes ? 100.0 * double(hits) / double(probes) : 0.0);
    }
    if (weakLevel.on && weakCount > 0)
        alg(weakLines[weakChoose(weakLines, weakCount, &weakLevel, weakRandom())].m, bestMove);
    char ponderText[16];
    findPonderText(pos, ponderText);
    printBestMove(bestMove, ponderText);
    // The helpers end after the answer, which need not wait for a helper the machine has not
    // run for a while; the handler takes the next line once the main thread is alone again.
    stopHelpers();
    // The limits of a go end with its search.
    nodeStop = UINT64_MAX;
    xlimits = extraLimits{};
    return v;
}

void printBestMove(const char *best, const char *ponder) {
    if (ponder[0]) {
        printf("bestmove %s ponder %s\n", best, ponder);
        logger("bestmove %s ponder %s\n", best, ponder);
    } else {
        printf("bestmove %s\n", best);
        logger("bestmove %s\n", best);
    }
    fflush(stdout);
}

// ============================================================================
// Bench
// ============================================================================

// Openings, middlegames, endgames, promotions, checks, mates, king-and-pawn endings.
static const char *benchFens[] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - -",
    "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq -",
    "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ -",
    "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - -",
    "rnbqkb1r/pp2pppp/3p1n2/8/3NP3/8/PPP2PPP/RNBQKB1R w KQkq -",
    "r1bqkbnr/pppp1ppp/2n5/1B2p3/4P3/5N2/PPPP1PPP/RNBQK2R b KQkq -",
    "rnbqkb1r/ppp2ppp/4pn2/3p4/2PP4/2N5/PP2PPPP/R1BQKBNR w KQkq -",
    "r1bqk2r/pp2bppp/2n1pn2/2pp4/3P4/2PBPN2/PP1N1PPP/R1BQK2R w KQkq -",
    "2r3k1/pp2rppp/3p4/q2P4/1n6/4BP2/PP1Q2PP/R4RK1 b - -",
    "r1b2rk1/2q1bppp/p2ppn2/1p6/3BP3/2N2B2/PPPQ1PPP/2KR3R w - -",
    "3r1rk1/p1q2ppp/1pn1pn2/2b5/2P5/P1N1PN2/1PQ2PPP/R1B2RK1 w - -",
    "r2q1rk1/ppp2ppp/2n1bn2/2b1p3/3pP3/3P1NPP/PPP1NPB1/R1BQ1RK1 b - -",
    "4rrk1/pp1n3p/3q2pQ/2p1pb2/2PP4/2P3N1/P2B2PP/4RRK1 b - -",
    "r3r1k1/2p2ppp/p1p1bn2/8/1q2P3/2NPQN2/PPP3PP/R4RK1 b - -",
    "1r2r1k1/p4p1p/6pB/q7/8/3Q2P1/PbP2PKP/1R3R2 w - -",
    "r1bbk1nr/pp3p1p/2n5/1N4p1/2Np1B2/8/PPP2PPP/2KR1B1R w kq -",
    "r1bqkbnr/pppp1ppp/2n5/4p3/2B1P3/5Q2/PPPP1PPP/RNB1K1NR w KQkq -",
    "r2qkb1r/pp2nppp/3p4/2pNN1B1/2BnP3/3P4/PPP2PPP/R2bK2R w KQkq -",
    "6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - -",
    "8/8/8/4k3/8/8/4P3/4K3 w - -",
    "8/8/4k3/8/2K5/3P4/8/8 w - -",
    "8/k7/3p4/p2P1p2/P2P1P2/8/8/K7 w - -",
    "8/8/8/8/4k3/8/8/R3K3 w - -",
    "1K1k4/1P6/8/8/8/8/r7/2R5 w - -",
    "8/4P1k1/8/8/8/8/1p4K1/8 w - -",
    "2r5/1P4k1/8/8/8/8/6K1/8 w - -",
    "8/8/8/5N2/8/p7/8/2NK3k w - -",
    "5k2/7R/4P2p/5K2/p1r2P1p/8/8/8 b - -",
    "6k1/6p1/6Pp/ppp5/3pn2P/1P3K2/1PP2P2/8 b - -",
    "8/3k4/8/8/8/4B3/4KB2/2B5 w - -",
    "r5rk/5p1p/5R2/4B3/8/8/7P/7K w - -",
    "6k1/pp4p1/2p5/2bp4/8/P5Pb/1P3rrP/2BRRN1K b - -",
};

constexpr int BENCH_DEPTH = 10;

uint64_t runBench(int depth) {
    if (depth <= 0) depth = BENCH_DEPTH;
    // An iteration limit of 100 is infinite analysis, which would wait for "stop".
    if (depth >= INFINITE_LIMIT) depth = INFINITE_LIMIT - 1;
    static position pos;
    uint64_t total = 0;
    int saveExact = exactTime, savePonder = ponderMode, saveLines = multiPv;
    double saveDeadline = clockDeadline;
    // The signature is the plain search: one line, no limit beyond the depth.
    xlimits = extraLimits{};
    exactTime = 0;
    clockDeadline = 0;
    ponderMode = 0;
    multiPv = 1;
    benchRunning = 1;
    // Like "isready" before a game: the table's memory comes in before the clock starts,
    // so that the speed is the search's alone.
    ttabFaultIn(&hashtable, UINT64_MAX);
    double t0 = platformClock();
    for (const char *fen : benchFens) {
        if (!fenToPosition(&pos, fen)) continue;
        // Each position starts from an empty table and history, so the count never depends
        // on what was searched before.
        firstime = 1;
        uciBeginSearch(&pos, 31622400.0, depth);
        total += totalNodes();
    }
    double e = platformClock() - t0;
    benchRunning = 0;
    exactTime = saveExact;
    clockDeadline = saveDeadline;
    ponderMode = savePonder;
    multiPv = saveLines;
    printf("%" PRIu64 " nodes %" PRIu64 " nps\n", total, npsOf(total, e));
    fflush(stdout);
    return total;
}
