// The staged move picker: hands out a node's moves one at a time, best first,
// generating each stage only when it is reached.
#pragma once

#include <cstdint>
#include "position.h"
#include "threadtables.h"

// Modes, one per kind of node: the row of mvStageTable it runs.
enum pickMode {
    PICK_ALL = 0,           // full width: hash move, captures, killers, quiet moves, deferred
    PICK_CAPS_CHECKS = 1,   // quiescence with checks: hash move, captures and checks
    PICK_CAPS = 2,          // quiescence: hash move, captures
    PICK_EVASIONS = 3       // in check: the evasions, then the deferred ones
};
// Stage codes, the entries of mvStageTable; 0 and any other code are skipped.
enum pickStage {
    ST_HASH = 1, ST_CAPS = 2, ST_KILLER1 = 3, ST_KILLER2 = 4, ST_QUIET = 5,
    ST_EVASIONS = 6, ST_CAPS_CHECKS = 7, ST_DEFERRED = 8, ST_END = 9
};
// Per-node state of the picker. list entries: move word in bits 0..15, ordering key
// in bits 16..31. Moves set aside by the exchange test live in their own array, so
// no later stage can overwrite them.
struct genContext {
    const position *pos;
    const threadTables *own;   // whose history orders the quiet moves
    int32_t mode;        // a pickMode
    int32_t stageIdx;    // next column of mvStageTable to run
    int32_t stageCode;   // stage now being handed out
    int32_t end;         // one past the last entry of the stage's list
    int32_t next;        // next entry to hand out
    int32_t hashMove;
    int32_t killer1, killer2;
    int32_t list[256];
    int32_t badCount;
    int32_t bad[256];    // deferred moves, in the order they were set aside
    int32_t tried[4];    // hash move and killers already handed out
    int32_t triedCount;
};

extern int32_t mvStageTable[4][10];

// Prepares a node's picker, which orders the quiet moves by the history counters of own
// (his_s, his_f); nothing is generated until the first nextMove.
void initGenContext(const threadTables *own, const position *pos, genContext *ctx, int mode,
                    move hashMove, move killer1, move killer2);
inline void initGenContext(const position *pos, genContext *ctx, int mode, move hashMove,
                           move killer1, move killer2) {
    initGenContext(&mainTables, pos, ctx, mode, hashMove, killer1, killer2);
}
// Returns the next pseudo-legal move of the node, or 0 when none is left (and from
// then on).
move nextMove(genContext *ctx);
// Returns the move that nextMove will look at next within the current stage, or 0;
// nextMove may still skip it. For fetching memory ahead, nothing else.
inline move peekMove(const genContext *ctx) {
    if (ctx->next >= ctx->end) return 0;
    // The deferred moves have their own array.
    return (ctx->stageCode == ST_DEFERRED ? ctx->bad[ctx->next] : ctx->list[ctx->next]) & 0xffff;
}
