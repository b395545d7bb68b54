// The board's text forms written out: FEN, coordinate move text and the board
// picture in the log; and the small text helpers of the readers.
#pragma once

#include <climits>
#include "position.h"

// The start position; an empty FEN stands for it too.
inline constexpr char START_FEN[] = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

// Writes the short FEN of a position (board, side, " - -") into out.
void positionToFen(const position *pos, char *out);
// Writes the coordinate text of a move into out ("null" for 0).
void alg(move m, char *out);
// Writes a picture of the position to the log.
void displayBoard(const position *pos);

// Turns a text into lower case in place.
void lowerCase(char *text);
// Returns true if two texts are equal but for the case of the letters A to Z.
bool equalsNoCase(const char *a, const char *b);
// Splits a text in place at blanks, tabs and line ends into at most max words
// (words needs room for max + 1 entries; without max, for every word and one more).
// Returns the count, sets words[count] to null and, when more is given, sets *more
// to 1 if words were left over, else to 0.
int ParseString(char *text, char **words, int max = INT_MAX, int *more = nullptr);
