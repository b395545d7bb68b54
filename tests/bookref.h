// The book walk without memory, for the tests to hold the engine's walk to: a
// plain recursive negamax over the studied positions that walks a position again
// for every way into it. It leaves a line when a move comes back to a position of
// the line (the game's before the start as well), and at its depth bound values the
// node by its own score. It gives up after maxMoves moves, so that books with many
// transpositions, which it walks in factorial time, can be tried with it too.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "book.h"
#include "check.h"
#include "makemove.h"
#include "movegen.h"
#include "notation.h"
#include "picker.h"
#include "search.h"

struct plainWalk {
    long maxMoves;
    long moves = 0;
    bool cut = false;      // the depth bound was met
    bool gaveUp = false;
};

// Makes m into child; returns the child's record when the walk goes there: the move
// is legal, the child studied and not already on the line.
inline const bookRecord *plainChild(bookTable *book, const position *pos, move m, position *child) {
    make(pos, child, m);
    if (fasterInCheck(child, sideToMove(pos))) return nullptr;
    const bookRecord *r = probeBook(book, child->key);
    if (!r || !r->used || !r->depth) return nullptr;
    for (const position *p = pos; p; p = p->prev)
        if (p->key == child->key) return nullptr;
    child->inCheck = fasterInCheck(child, sideToMove(child));
    return r;
}

// Returns the value of pos with its line (BOOK_LINE entries, ended by 0), or -32001
// when no studied move follows; pliesLeft is how many moves the walk may still go down.
inline int plainBookValue(bookTable *book, const position *pos, int pliesLeft, move *line, plainWalk *w) {
    for (int i = 0; i < BOOK_LINE; i++) line[i] = 0;
    int best = -32001;
    genContext ctx;
    initGenContext(pos, &ctx, 0, 0, 0, 0);
    for (move m; !w->gaveUp && (m = nextMove(&ctx)) != 0;) {
        position child;
        const bookRecord *r = plainChild(book, pos, m, &child);
        if (!r) continue;
        if (++w->moves > w->maxMoves) {
            w->gaveUp = true;
            break;
        }
        if (pliesLeft == 0) {
            w->cut = true;
            for (int i = 0; i < BOOK_LINE; i++) line[i] = 0;
            return -32001;
        }
        move childLine[BOOK_LINE];
        int v = plainBookValue(book, &child, pliesLeft - 1, childLine, w);
        v = v == -32001 ? -r->score : -v;
        if (v > best) {
            best = v;
            line[0] = m;
            for (int i = 1; i < BOOK_LINE - 1; i++) line[i] = childLine[i - 1];
        }
    }
    return best;
}

// The text of a line as the report prints it: each move and a blank.
inline std::string plainLineText(const move *line) {
    std::string s;
    for (int i = 0; i < BOOK_LINE && line[i]; i++) {
        char t[8];
        alg(line[i], t);
        s += std::string(t) + " ";
    }
    return s;
}

// The studied moves of pos as the report lists them: for each root move the value
// and the line text, keyed by the move; best and bestLine as the report returns them
// (the first of equal values). Empty when the walk gave up.
struct plainRoot {
    std::map<std::string, std::pair<int, std::string>> moves;
    int best = -32001;
    std::string bestLine;
    bool cut = false;
    bool gaveUp = false;
};

inline plainRoot plainBookRoot(bookTable *book, const position *pos, long maxMoves) {
    plainRoot out;
    plainWalk w{maxMoves};
    genContext ctx;
    initGenContext(pos, &ctx, 0, 0, 0, 0);
    for (move m; !w.gaveUp && (m = nextMove(&ctx)) != 0;) {
        position child;
        const bookRecord *r = plainChild(book, pos, m, &child);
        if (!r) continue;
        move childLine[BOOK_LINE], line[BOOK_LINE] = {m};
        int v = plainBookValue(book, &child, BOOK_WALK_PLIES - 1, childLine, &w);
        v = v == -32001 ? -r->score : -v;
        for (int i = 1; i < BOOK_LINE - 1; i++) line[i] = childLine[i - 1];
        line[BOOK_LINE - 1] = 0;
        std::string text = plainLineText(line);
        out.moves[text.substr(0, text.find(' '))] = {v, text};
        if (v > out.best) {
            out.best = v;
            out.bestLine = text;
        }
    }
    out.cut = w.cut;
    out.gaveUp = w.gaveUp;
    if (w.gaveUp) out.moves.clear();
    return out;
}

// Puts a record of the key, studied (depth 1) or only known, with a score drawn
// from the key within -spread..spread.
inline void putStudied(bookTable *book, uint64_t key, int spread, bool studied = true) {
    bookRecord *r = probeBook(book, key);
    uint64_t h = key * 0x9e3779b97f4a7c15ULL;
    if (r) *r = bookRecord{key, int16_t(int((h >> 40) % uint64_t(2 * spread + 1)) - spread), uint16_t(studied), 1, 0};
}

// Puts in the book every position that the allowed moves (coordinate texts) reach
// from start within plies moves, start included, by putStudied; known only where
// unstudied says so. The positions go to reached when it is given. Returns their number.

template <class Unstudied>
int putReachable(bookTable *book, const position &start, const std::set<std::string> &allowed, int plies,
                 int spread, Unstudied unstudied, std::vector<position> *reached = nullptr) {
    std::vector<position> level{start};
    level[0].prev = nullptr;
    std::set<uint64_t> seen{start.key};
    int count = 0;
    for (int d = 0;; d++) {
        std::vector<position> next;
        for (const position &p : level) {
            putStudied(book, p.key, spread, !unstudied(p.key));
            if (reached) reached->push_back(p);
            count++;
            if (d == plies) continue;
            move list[256];
            int n = genAll(&p, list);
            for (int i = 0; i < n; i++) {
                char t[8];
                alg(list[i], t);
                if (!allowed.count(t)) continue;
                position c;
                make(&p, &c, list[i]);
                if (fasterInCheck(&c, sideToMove(&p)) || !seen.insert(c.key).second) continue;
                c.prev = nullptr;
                next.push_back(c);
            }
        }
        if (next.empty() || d == plies) return count;
        level.swap(next);
    }
}

inline int putReachable(bookTable *book, const position &start, const std::set<std::string> &allowed, int plies,
                        int spread) {
    return putReachable(book, start, allowed, plies, spread, [](uint64_t) { return false; });
}

// Single pawn pushes on the first files files for both sides: every order of them
// transposes into every other.
inline std::set<std::string> pawnPushes(int files) {
    std::set<std::string> s;
    for (int f = 0; f < files; f++) {
        s.insert(std::string(1, char('a' + f)) + "2" + char('a' + f) + "3");
        s.insert(std::string(1, char('a' + f)) + "7" + char('a' + f) + "6");
    }
    return s;
}

// The moves with the king's knights out to f3 and f6 and back added.
inline std::set<std::string> withKnightTrips(std::set<std::string> s) {
    for (const char *m : {"g1f3", "f3g1", "g8f6", "f6g8"}) s.insert(m);
    return s;
}

// The value of pos in a book without cycles, each position valued once; -32001
// when no studied move follows.
inline int acyclicBookValue(bookTable *book, const position *pos, std::map<uint64_t, int> *known) {
    auto at = known->find(pos->key);
    if (at != known->end()) return at->second;
    int best = -32001;
    move list[256];
    int n = genAll(pos, list);
    for (int i = 0; i < n; i++) {
        position c;
        make(pos, &c, list[i]);
        if (fasterInCheck(&c, sideToMove(pos))) continue;
        const bookRecord *r = probeBook(book, c.key);
        if (!r || !r->used || !r->depth) continue;
        int v = acyclicBookValue(book, &c, known);
        v = v == -32001 ? -r->score : -v;
        if (v > best) best = v;
    }
    return (*known)[pos->key] = best;
}

// The value of the move m from pos by acyclicBookValue, as its parent counts it.
inline int acyclicMoveValue(bookTable *book, const position *pos, move m, std::map<uint64_t, int> *known) {
    position c;
    make(pos, &c, m);
    int v = acyclicBookValue(book, &c, known);
    return v == -32001 ? -probeBook(book, c.key)->score : -v;
}

// Games of coordinate moves, one a line: 1. e4 e5, then each side moves one of its
// king's knight, queen's knight and king's bishop out or back, drawn by a fixed
// generator, to plies moves in all. Added with --plies plies and studied, they make
// a book of 66 positions whose every line runs through cycles: far too many ways
// through them for a walk to the end of every line.
inline std::string shufflingGames(int games, int plies) {
    const char *const homes[2][3] = {{"g1", "b1", "f1"}, {"g8", "b8", "f8"}};
    const char *const outs[2][3] = {{"f3", "c3", "e2"}, {"f6", "c6", "e7"}};
    uint32_t s = 12345;
    std::string text;
    for (int g = 0; g < games; g++) {
        bool out[2][3] = {};
        text += "e2e4 e7e5";
        for (int i = 2; i < plies; i++) {
            s = s * 1103515245u + 12345u;
            int side = i & 1, piece = int((s >> 16) % 3);
            bool &o = out[side][piece];
            text += std::string(" ") + (o ? outs : homes)[side][piece] + (o ? homes : outs)[side][piece];
            o = !o;
        }
        text += "\n";
    }
    return text;
}
