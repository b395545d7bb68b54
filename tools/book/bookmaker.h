// The book maker: reads games (PGN or plain coordinate-move lines) into a
// book table, studies its positions with the engine's search, and writes the
// table back so that the file on disk is always a complete book.
#pragma once

#include <cstddef>
#include "book.h"
#include "position.h"

constexpr int ERROR_SIZE = 512;       // room for an error message
constexpr int GAME_PLIES = 1024;      // moves kept per game
constexpr int MAX_PLY_LIMIT = 1000;   // largest --plies

// ---- tables ----
// Gives the table 2^20 empty records. Returns 1, or 0 when memory runs out.
int newBook(bookTable *book);
// Writes the table to path through a temporary file and a rename, so that a
// reader never sees half a book. Returns 1, or 0 with the reason in err.
int saveBook(const bookTable *book, const char *path, char *err);
// Marks a position as known. Returns 1 if it was new, 0 if known already, -1
// when the table has no slot left for it.
int markKnown(bookTable *book, uint64_t key);

// ---- moves ----
// Writes the legal moves of the position in generation order; returns the count.
int legalMoves(const position *pos, move *list);
enum { SAN_OK = 1, SAN_NONE = 0, SAN_AMBIGUOUS = -1, SAN_MALFORMED = -2 };
// Finds the legal move a move text names: standard algebraic notation (with
// check marks, annotations and "=Q" style promotions) or coordinate form.
int sanToMove(const position *pos, const char *text, move *m);

// ---- games ----
struct gameRecord {
    int number;              // 1 for the first game of its text
    char white[64], black[64];
    int setUp;               // 1: the game starts from a set-up position (its moves are not read)
    int plies;               // moves read, at most the reader's limit
    move moves[GAME_PLIES];
};

struct gameReader {
    const char *name;        // file name for messages
    const char *text;
    size_t at;
    int lineNo;
    int games;               // games read so far
    int coordinate;          // 1: one game per line of coordinate moves
};

// Starts reading a text; the layout (PGN or coordinate lines) is found from its content.
void startReading(gameReader *r, const char *name, const char *text);
// Reads the next game's main line, keeping at most limit moves (later ones are
// not matched against the board). Returns 1 for a game, 0 at the end, -1 with a message in err.
int readGame(gameReader *r, gameRecord *g, int limit, char *err);

// ---- commands (each returns the process exit status) ----
int bookAdd(const char *path, const char *const *files, int fileCount, int plies);
int bookStudy(const char *path, int depth);
int bookShow(const char *path, const char *fen);
