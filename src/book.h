// The opening book file and the book report.
#pragma once

#include <cstdint>
#include "position.h"

// A book record, 16 bytes, kept in memory exactly as it lies in the file
// (little-endian fields, no padding, no header before the first record):
//
//   byte 0                8       10      12      14      16
//       +-----------------+-------+-------+-------+-------+
//       |       key       | score | depth | used  |   0   |
//       +-----------------+-------+-------+-------+-------+
//
// key:   Zobrist key of the position
// score: signed value for the side to move in the position
// depth: study depth; 0 = known (reached by a game) but not studied
// used:  0 = empty slot, 1 = taken; records are never deleted, so an empty
//        slot ends every probe
struct bookRecord {
    uint64_t key;
    int16_t score;
    uint16_t depth;
    uint16_t used;
    uint16_t reserved;
};
static_assert(sizeof(bookRecord) == 16, "a book record is 16 bytes");

// The table: 2^20 records in hash order, the home slot of a key being key & mask.
struct bookTable {
    int32_t entries;
    int32_t mask;
    bookRecord *records;   // owned; null while nothing is loaded
};

constexpr int BOOK_ENTRIES = 1 << 20;
constexpr long BOOK_BYTES = long(BOOK_ENTRIES) * long(sizeof(bookRecord));
constexpr int BOOK_LINE = 64;          // entries of a book line, the last always 0
constexpr int BOOK_WALK_PLIES = 4096;  // the walk's depth bound, far past any real line
constexpr int BOOK_REASON_SIZE = 160;  // room for the reason a load failed
constexpr long BOOK_PLAY_NODES = 1L << 23;  // moves a walk in play may make: about a second
constexpr long BOOK_REPORT_NODES = 1L << 26;   // moves a walk of the report may make
constexpr int BOOK_ROOT_MOVES = 256;           // more than any position has legal moves

// Reads a whole book file into the table. Returns 1, or 0 with the table left
// empty and, when why is given, the reason written into it (BOOK_REASON_SIZE bytes).
int loadBookIntoMemory(bookTable *book, const char *path, char *why = nullptr);
// Releases the table's records and leaves it empty.
void freeBook(bookTable *book);
// Returns the record of the key, or the empty slot where it would go; null when
// the table is empty or full without the key (the probe stops after one turn).
bookRecord *probeBook(bookTable *book, uint64_t key);
// Returns the record of the position, or the empty slot where it would go (null as above).
bookRecord *getBookRecord(bookTable *book, const position *pos);
// Returns the negamax value of the position over the studied book tree with its
// best line (BOOK_LINE entries, ended by 0); NO_SCORE when no studied move follows.
int book_search(bookTable *book, const position *pos, int alpha, int beta, move *line);
// The same walk, going at most maxPlies moves below the position: a node that deep
// counts with its own score, and an "info string" says that the walk was cut.
int bookWalk(bookTable *book, const position *pos, move *line, int maxPlies);
// Prints every studied book move of the position with its value and line, best
// first, and returns the best value; the best line goes to line. A walk that would
// make more than BOOK_REPORT_NODES moves values the lines only as deep as a walk
// within that bound goes, and one "info string" says so.
int book_root_search(bookTable *book, const position *pos, move *line);
// A book move chosen for play: the move, its value for the side to move, the
// studied reply the line behind it expects (0 when none), and the moves the walk made.
struct bookPick {
    move m;
    int v;
    move reply;
    long nodes;
};
// The studied moves of a position with their values and the replies the lines
// behind them expect (0 when none), in the walk's order, as one walk found them.
struct bookMoves {
    int count;
    long nodes;   // the moves the walk made
    bool cut;     // a line went deeper than the walk goes
    move m[BOOK_ROOT_MOVES];
    int v[BOOK_ROOT_MOVES];
    move reply[BOOK_ROOT_MOVES];
};
// Why a walk gave up: its bound of moves, its time, or a "stop" it read.
enum { BOOK_MOVE_BOUND = -1, BOOK_CLOCK_BOUND = -2, BOOK_TOLD_TO_STOP = -3 };
// Values the studied moves of the position into out as the report's walk does, giving
// up after maxNodes moves or seconds on the clock (0: no such bound). With listen, the
// walk reads input as a search does (pollInput) and ends on abortflag. Returns 1, or
// the reason it gave up with no move in out.
int walkBookMoves(bookTable *book, const position *pos, bookMoves *out, long maxNodes, double seconds,
                  bool listen);
// Chooses among the moves of a walk: the best, or with variety > 0 any move within
// variety of the best, drawn by random; says so when the walk cut a line. Returns 1;
// 0 when there is no studied move.
int pickBookMove(const bookMoves *moves, int variety, uint32_t random, bookPick *pick);
// Chooses a studied move of the position: the best by the walk's values, or with
// variety > 0 any move within variety of the best, drawn by random. The walk values
// as the report's does and gives up after maxNodes moves or seconds on the clock
// (0: no such bound). Returns 1; 0 when the position has no studied move; -1 when
// the walk gave up, with the moves it made in pick->nodes.
int chooseBookMove(bookTable *book, const position *pos, int variety, uint32_t random,
                   bookPick *pick, long maxNodes = BOOK_PLAY_NODES, double seconds = 0);
// Prints the number of positions in the table and of those studied, as the report does.
void printBookSize(const bookTable *book);
// Prints the book report of the file; returns the process exit status.
int book_report(const char *path);
