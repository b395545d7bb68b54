// The search: quiescence, zero-window, PV and root searches, the driver with
// time control, killers, history, reductions and the repetition test.
#pragma once

#include <atomic>
#include <cstdint>
#include "position.h"
#include "threadtables.h"

extern int use_razor, hd1, hd2, use_fut, use_hp;   // command-line settings
extern double logs[256];
extern double starttime, goaltime;
extern char bestMove[32];
extern int exactTime;   // 1 for "go movetime": the hard limit is the budget itself
extern double clockDeadline;   // 0, or the clock reading by which a search on the clock must end
extern int firstime;    // 1 until a search has reset the history and the table
// Set by "stop", the hard time limit or the end of the main thread's search; every search
// thread reads it, only the main thread writes it.
extern std::atomic<int> abortflag;
extern int ponderMode;           // 1 while pondering
// Reads and acts on waiting input: the searches call it every 65,536 nodes and while
// they wait for "stop" or "ponderhit". The protocol handler above the search is
// plugged in at start-up; while it is null nothing is read.
extern void (*pollInput)();

// What "go" asks beyond the clock and the depth: the handler sets it before a search, which
// clears it when it ends.
struct extraLimits {
    uint64_t nodes;      // stop once this many nodes are searched; 0: no limit
    int mate;            // stop once a mate in this many moves or fewer is proven; 0: none
    int mateEnds;        // a proven mate answers at once, though the search is open-ended
    int onlyCount;       // the root searches only the moves in only; 0: every move
    move only[256];
};
extern extraLimits xlimits;
// The "MultiPV" option: lines the root searches in full and reports, 1..MULTI_PV_MAX.
extern int multiPv;
constexpr int MULTI_PV_MAX = 64;

// The "Threads" option: threads that search each root together, 1..THREADS_MAX.
extern int threadCount;
constexpr int THREADS_MAX = 64;
// Starts or ends helper threads until n threads search (clamped to 1..THREADS_MAX); only
// while no search runs. At 1 no helper thread is left.
void setThreads(int n);

#ifdef YORL_FUZZ
// Ends the helpers a fuzz run left searching and goes back to one thread.
void searchFuzzRestart();
#endif
// Fills the reduction table logs.
void initLogs();
// Runs one search for "go": budget in seconds, iteration limit; prints info and bestmove.
int uciBeginSearch(position *pos, double budget, int limit);
// Empties the transposition table, the pawn table and the evaluation cache, and clears the
// history and the killers, as in a fresh engine.
void clearSearchMemory();
// Fills list with the legal moves the root searches (no under-promotion); returns the count.
// The moves it makes are not counted in own's nodecount.
int rootMoves(threadTables *own, const position *pos, move *list);
// Searches the built-in bench positions to the depth (0 = default) and prints
// "<nodes> nodes <nps> nps" last; returns the node count of all threads.
uint64_t runBench(int depth);

// ---- search settings and shared state ----
extern int use_nullmove, use_lmr, lmrnon, lmrpv, smin, smarg, use_cfut, use_ckQ;
extern int razor[8];    // razoring margin by depth - 2
extern int fmarg[12];   // futility margin by depth - 2
extern bitboard dangpp[2];
extern int searchSatisfied;      // the driver stops after the current iteration
// Counts kept for the tests: null moves tried and null-move fail-highs verified.
struct searchCounts {
    uint64_t nullTries, nullVerifies;
};

// Greatest height a search node may have; deeper nodes return the static score, which keeps
// every killer index inside its table.
constexpr int MAX_PLY = 120;
// Iteration limit that marks infinite analysis.
constexpr int INFINITE_LIMIT = 100;

// ---- killers, history, repetition ----
// Halves every history counter of own, never leaving one at 0.
void reduceHis(threadTables *own);
// Clears the history counters of own and passes them once through reduceHis.
void resetHistory(threadTables *own);
// Returns 1 if the position repeats one 2, 4, ..., 40 plies back along its prev chain.
int rep(const position *pos);
// A quiet move tried at a node: kind of the moving piece and destination.
struct quietEntry {
    int8_t kind, to;
};
struct searchThread;
// Records a cut-off by m at the ply: the killers for a quiet move, nothing otherwise.
void cutoffUpdate(searchThread *t, int ply, move m, int quiet, int inCheck);
// Credits the last of the node's quiet moves with the cut-off and the others with a failure,
// in the history of own.
void historyUpdate(threadTables *own, int side, const quietEntry *list, int n);

// ---- the searches ----
// Returns the squares of the opponent's half on which a pawn of the side to move is passed.
bitboard passMask(const position *pos);
// Returns the remaining depth of the null-move search at a node of the given depth.
int nullMoveDepth(int depth);
// Returns the late-move reduction of a zero-window node after n reducible quiet moves.
int nonPvReduction(int n);
// Returns the late-move reduction of a PV node after n reducible quiet moves.
int pvReduction(int n);
// The searches take the node's height, its distance in plies from the root; each is fail-soft
// and returns 0 (to be ignored) once abortflag is set.
int searchQuies(searchThread *t, position *pos, int alpha, int beta, int qdepth, int height,
                move *pv);
int searchNonPv(searchThread *t, position *pos, int beta, int depth, int height, move *pv,
                move excluded);
int searchPv(searchThread *t, position *pos, int alpha, int beta, int depth, int height, move *pv);
int searchRoot(searchThread *t, position *pos, int depth, move *pv);

// ---- the root list and reporting ----
struct rootEntry {
    move m;
    int score;
};
// One of the best lines of an iteration ("MultiPV" of them): its score and its moves.
struct rootLine {
    int score;
    move pv[64];
};

// What one search thread owns. The main thread, which alone reads input and writes
// output, has mainThread; each helper thread of "Threads" has one of its own. Its history,
// node count, pawn table and evaluation cache are its record own, which the searches hand
// down to make, the picker and the evaluation: mainTables, but for a helper one that its
// thread makes when it starts. The transposition table, the options and abortflag are all
// the threads share.
struct searchThread {
    threadTables *own = &mainTables;         // what make, the picker and eval write
    int id;                                  // 0: the main thread
    int32_t ka[128], kb[128], oa[128], ob[128];   // killers by ply; oa, ob in check
    uint32_t tics;                           // node entries, for polling
    searchCounts stats;
    rootEntry lst[256];                      // the root moves, built in iteration 1
    int count;
    position np;                             // the root's child
    rootLine lines[MULTI_PV_MAX];            // the best lines of the last iteration, best first
    int lineCount;
    move easyMove;                           // set after iteration 1
    int root_move_changes;                   // best-move changes in the last iteration
    alignas(64) std::atomic<uint64_t> nodes;   // a helper's node count, for the main thread
    unsigned histGen, cacheGen;              // the resets this helper has made its own
};
extern searchThread mainThread;

// Returns the main thread's root list of the last search and its length.
const rootEntry *rootList(int *n);
// Returns the main thread's best lines of the last iteration searched, best first.
const rootLine *rootLines(int *n);
// Returns the nodes searched by all threads in the running or last search.
uint64_t totalNodes();
// Sorts the root list by score, highest first, and returns the easy move (or 0).
move sortRootList(rootEntry *list, int n);
// Moves the entry holding m to the front of the root list, keeping the others in order.
void moveToFront(rootEntry *list, int n, move m);
// Writes the moves of pv as coordinate text into text and keeps the first in bestMove;
// a line of two moves or more is also remembered as the latest answer to its first move.
void getUciPv(const move *pv, char *text);
// Forgets the lines remembered by getUciPv (each search starts without any).
void forgetReplies();
// Returns the move to ponder on in the position after the best move: the second move of
// the latest line remembered for the best move, else the table's move for the position
// when it is legal there, else 0.
move ponderMove(const position *after);
// Writes the bestmove line, with the ponder move unless ponder is "", to standard output
// and to the log.
void printBestMove(const char *best, const char *ponder);
// Writes the UCI score text ("cp N" or "mate N") of a score into out.
void scoreText(int v, char *out);

// ---- time control ----
struct searchLimits {
    double hard, easy, soft1, soft2;   // seconds after the start
};
// Returns the time points of a search with budget B seconds and iteration limit L.
searchLimits computeLimits(double budget, int limit, int exact);
// Returns 1 when a finished iteration i at t seconds is reason enough to stop.
int softLimitReached(const searchLimits *lim, int iter, double t, move easy, int changes);
