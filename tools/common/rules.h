// The rules of a whole game for the tools that play games: legal moves, move
// text in both notations, and how a game ends. Built on the engine's own move
// generator, so a tool and the engine never disagree on what is legal.
#pragma once

#include <string>
#include <vector>

#include "position.h"

// How a game stands after its last move.
enum gameEnd {
    GE_NONE,         // still going
    GE_MATE,         // the side to move is mated
    GE_STALEMATE,
    GE_REPETITION,   // the same position a third time
    GE_FIFTY,        // fifty moves of each side without a capture or a pawn move
    GE_MATERIAL      // neither side can mate: kings alone, or one minor piece in all
};

// A game from its start position: every position it went through, each linked
// to the one before (as the engine's repetition test walks them).
struct gameRecord {
    std::vector<position> pos;     // pos[0] the start, pos[i + 1] after moves[i]
    std::vector<move> moves;
    std::vector<int> quiet;        // plies since a capture or a pawn move, per position
    gameRecord() { pos.reserve(2048); }
    const position &last() const { return pos.back(); }
};

// Starts a record from a FEN ("" for the start position); false for a FEN the
// engine refuses.
bool startGame(gameRecord *g, const std::string &fen);
// Plays a legal move onto the record.
void playMove(gameRecord *g, move m);
// Returns the legal moves of a position.
int legalMoveList(const position *pos, move *list);
// Returns the legal move with this coordinate text, or 0.
move findMove(const position *pos, const std::string &text);
// Returns the move in standard algebraic notation, with "+" or "#".
std::string sanText(const position *pos, move m);
// Returns the UCI "position" command of the game: its start FEN and its moves.
std::string positionCommand(const std::string &fen, const gameRecord &g);
// Returns how the game stands after its last move.
gameEnd gameState(const gameRecord *g);
// Returns a short English text for an ending ("checkmate", "fifty moves", ...).
const char *gameEndText(gameEnd e);
// Reads the positions of an opening file, EPD or FEN lines (their first four
// fields, with " 0 1" added); blank lines and lines starting with "#" are skipped.
// False when the file cannot be opened.
bool readOpenings(const std::string &path, std::vector<std::string> *fens);
// Builds the engine's tables once, guarded for use from several threads.
void initRules();
