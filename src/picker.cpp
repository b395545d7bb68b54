#include "picker.h"

#include "movegen.h"
#include "see.h"

// The stages of each mode (one row per pickMode, in its order), run left to right.
int32_t mvStageTable[4][10] = {
    {ST_HASH, ST_CAPS, ST_KILLER1, ST_KILLER2, ST_QUIET, ST_DEFERRED, ST_END},
    {ST_HASH, ST_CAPS_CHECKS, ST_END},
    {ST_HASH, ST_CAPS, ST_END},
    {ST_EVASIONS, ST_DEFERRED, ST_END},
};

// Ordering keys, larger first.
constexpr int KEY_HASH = 30000;
constexpr int KEY_PROMO = 29998;
constexpr int KEY_EP = 14;
constexpr int KEY_EVADE_KILLER1 = 2;
constexpr int KEY_EVADE_KILLER2 = 1;
constexpr int HISTORY_SCALE = 2048;

void initGenContext(const threadTables *own, const position *pos, genContext *ctx, int mode,
                    move hashMove, move killer1, move killer2) {
    ctx->pos = pos;
    ctx->own = own;
    ctx->mode = mode;
    ctx->hashMove = hashMove;
    ctx->killer1 = killer1;
    ctx->killer2 = killer2;
    ctx->stageIdx = 0;
    ctx->stageCode = 0;
    ctx->end = 0;
    ctx->next = 0;
    ctx->badCount = 0;
    ctx->triedCount = 0;
}

// Most valuable victim first, then least valuable attacker.
static inline int pickCaptureKey(const position *pos, move m) {
    const int s = pos->ctm & 1;
    return 2 * (8 * kindOn(pos, s ^ 1, mvTo(m)) - kindOn(pos, s, mvFrom(m)));
}

// Stable insertion sort by descending key (the entry's upper half, signed).
static void pickSort(int32_t *list, int n) {
    for (int i = 1; i < n; i++) {
        int32_t e = list[i];
        int key = e >> 16;
        int j = i - 1;
        for (; j >= 0 && (list[j] >> 16) < key; j--) list[j + 1] = list[j];
        list[j + 1] = e;
    }
}

// A move that arrives from outside the generators (table or killer slot) and is
// about to be played here. Beyond pslegal, a pawn move must promote exactly when
// it reaches the last rank: a killer from a sibling that was a piece move onto the
// last rank can match a pawn standing on the same square here, and making it as a
// plain move would leave a pawn on the last rank.
static int pickStoredMoveFits(const position *pos, move m) {
    if (!pslegal(pos, m)) return 0;
    const int s = pos->ctm & 1;
    const bool pawn = (pos->bb[s][PAWN] >> mvFrom(m)) & 1;
    const bool lastRank = ((bitboard(1) << mvTo(m)) & 0xff000000000000ffULL) != 0;
    return (pawn && lastRank) == mvIsPromo(m);
}

static inline bool pickTried(const genContext *ctx, int e) {
    for (int i = 0; i < ctx->triedCount; i++)
        if (ctx->tried[i] == e) return true;
    return false;
}

// Keys every capture of the first n entries: hash move, promotions, en passant, victim and attacker.
static void pickKeyCaptures(genContext *ctx, int n) {
    const position *pos = ctx->pos;
    for (int i = 0; i < n; i++) {
        move m = ctx->list[i];
        int key;
        if (m == ctx->hashMove) key = KEY_HASH;
        else if (mvType(m) >= MT_PROMO_Q) key = KEY_PROMO;
        else if (mvType(m) == MT_EP) key = KEY_EP;
        else key = pickCaptureKey(pos, m);
        ctx->list[i] = m | key << 16;
    }
}

// Keys a list that mixes captures with quiet moves (evasions, captures and checks).
static void pickKeyMixed(genContext *ctx, int n, bool killers) {
    const position *pos = ctx->pos;
    const bitboard enemy = pos->bb[(pos->ctm & 1) ^ 1][0];
    for (int i = 0; i < n; i++) {
        move m = ctx->list[i];
        int key = 0;
        if (mvType(m) == MT_EP) key = KEY_EP;
        else if (m == ctx->hashMove) key = KEY_HASH;
        else if (mvType(m) >= MT_PROMO_Q) key = KEY_PROMO;
        else if ((enemy >> mvTo(m)) & 1) key = pickCaptureKey(pos, m);
        else if (killers && m == ctx->killer1) key = KEY_EVADE_KILLER1;
        else if (killers && m == ctx->killer2) key = KEY_EVADE_KILLER2;
        ctx->list[i] = m | key << 16;
    }
}

// Keys the moves from index `from` to n, all made by pieces of one kind.
static inline void pickKeyHistory(const threadTables *own, move *l, int from, int n, int s,
                                  int kind) {
    const uint64_t *hs = own->his_s[s][kind], *hf = own->his_f[s][kind];
    for (int i = from; i < n; i++) {
        int to = mvTo(l[i]);
        l[i] |= int(hs[to] * HISTORY_SCALE / (hs[to] + hf[to] + 1)) << 16;
    }
}

// Builds the quiet moves, keyed by how often each (piece, destination) has cut off.
// Each generator moves one kind of piece, so the kind is known without a lookup.
static int pickQuiets(genContext *ctx) {
    const position *pos = ctx->pos;
    const threadTables *own = ctx->own;
    const int s = pos->ctm & 1;
    move *l = ctx->list;
    int n = genCastling(pos, s, l), m;
    pickKeyHistory(own, l, 0, n, s, KING);
    m = n, n += genPawn1(pos, s, l + n);
    pickKeyHistory(own, l, m, n, s, PAWN);
    m = n, n += genKnightsNc(pos, s, l + n);
    pickKeyHistory(own, l, m, n, s, KNIGHT);
    m = n, n += genBishopsNc(pos, s, l + n);
    pickKeyHistory(own, l, m, n, s, BISHOP);
    m = n, n += genRooksNc(pos, s, l + n);
    pickKeyHistory(own, l, m, n, s, ROOK);
    m = n, n += genQueensNc(pos, s, l + n);
    pickKeyHistory(own, l, m, n, s, QUEEN);
    m = n, n += genKingsNc(pos, s, l + n);
    pickKeyHistory(own, l, m, n, s, KING);
    m = n, n += genPawn2(pos, s, l + n);
    pickKeyHistory(own, l, m, n, s, PAWN);
    if (n > 1) pickSort(l, n);
    return n;
}

// Whether a capture, check or evasion loses material by exchange. Taking a piece
// worth at least the taker can never come out negative (the opponent may only
// improve on it by declining to recapture), so the exchange is skipped then.
static inline bool pickLoses(const position *pos, move m) {
    const int s = pos->ctm & 1;
    const bitboard to = bitboard(1) << mvTo(m);
    if (pos->bb[s ^ 1][0] & to) {
        int victim = exchValSee[kindOn(pos, s ^ 1, mvTo(m))];
        if (victim >= exchValSee[kindOn(pos, s, mvFrom(m))]) return false;
    }
    return see(pos, m, 0) < 0;
}

// Offers a hash move or killer once: recorded as tried whether or not it fits here.
// Returns the move, or 0 to go on.
static move pickStored(genContext *ctx, int32_t *slot) {
    move m = *slot;
    if (m == 0) return 0;
    if (mvType(m) == MT_EP) {
        // En passant only ever comes from the generators.
        *slot = 0;
        return 0;
    }
    // Killers are compared with nothing: one that takes something here, and that the
    // capture stage has already handed out, comes out a second time.
    ctx->tried[ctx->triedCount++] = m;
    return pickStoredMoveFits(ctx->pos, m) ? m : 0;
}

move nextMove(genContext *ctx) {
    for (;;) {
        if (ctx->next < ctx->end) {
            const int code = ctx->stageCode;
            if (code == ST_DEFERRED) {
                move e = ctx->bad[ctx->next++];
                if (!pickTried(ctx, e)) return e;
                continue;
            }
            move e = ctx->list[ctx->next++] & 0xffff;
            if (pickTried(ctx, e)) continue;
            // A capture or check that loses material waits for the deferred stage.
            if (code != ST_QUIET && mvType(e) <= MT_DOUBLE && pickLoses(ctx->pos, e)) {
                ctx->bad[ctx->badCount++] = e;
                continue;
            }
            return e;
        }
        ctx->stageCode = mvStageTable[ctx->mode][ctx->stageIdx++];
        ctx->next = ctx->end = 0;
        move m;
        switch (ctx->stageCode) {
        case ST_HASH:
            if ((m = pickStored(ctx, &ctx->hashMove))) return m;
            break;
        case ST_KILLER1:
            if ((m = pickStored(ctx, &ctx->killer1))) return m;
            break;
        case ST_KILLER2:
            if ((m = pickStored(ctx, &ctx->killer2))) return m;
            break;
        case ST_CAPS:
            ctx->end = genCaps(ctx->pos, ctx->list);
            ctx->badCount = 0;
            pickKeyCaptures(ctx, ctx->end);
            pickSort(ctx->list, ctx->end);
            break;
        case ST_QUIET:
            ctx->end = pickQuiets(ctx);
            break;
        case ST_EVASIONS:
            ctx->end = genOut(ctx->pos, ctx->list);
            ctx->badCount = 0;
            pickKeyMixed(ctx, ctx->end, true);
            pickSort(ctx->list, ctx->end);
            break;
        case ST_CAPS_CHECKS:
            ctx->end = genCapsChecks(ctx->pos, ctx->list);
            ctx->badCount = 0;
            pickKeyMixed(ctx, ctx->end, false);
            pickSort(ctx->list, ctx->end);
            break;
        case ST_DEFERRED:
            ctx->end = ctx->badCount;
            break;
        case ST_END:
            // Stay on the end stage, so a finished context keeps answering 0.
            ctx->stageIdx--;
            return 0;
        default:
            break;
        }
    }
}
