// The rules of a whole game on top of the engine's move generator.
#include "rules.h"

#include <cstring>
#include <fstream>
#include <sstream>
#include <mutex>

#include "check.h"
#include "makemove.h"
#include "movegen.h"
#include "notation.h"
#include "setup.h"
#include "startup.h"

// make() counts nodes in a global: the tools' threads take turns.
static std::mutex rulesLock;

void initRules() {
    // The done flag in initEngineTables is a plain bool, so this lock is what keeps two threads
    // from building the tables at once.
    std::lock_guard<std::mutex> hold(rulesLock);
    initEngineTables();
}

// The caller must already hold rulesLock. The mutex is not recursive, so functions here that hold
// it call this one and not legalMoveList, which would lock again.
static int legalMovesLocked(const position *pos, move *list) {
    move all[MAX_GEN_ALL];
    int n = genAll(pos, all), k = 0;
    for (int i = 0; i < n; i++) {
        position child;
        make(pos, &child, all[i]);
        // genAll may list moves that leave the mover's own king in check; each is tried on a child
        // position, and the test is for the side that moved, not the side now to move.
        if (!fasterInCheck(&child, sideToMove(pos))) list[k++] = all[i];
    }
    return k;
}

int legalMoveList(const position *pos, move *list) {
    std::lock_guard<std::mutex> hold(rulesLock);
    return legalMovesLocked(pos, list);
}

move findMove(const position *pos, const std::string &text) {
    std::lock_guard<std::mutex> hold(rulesLock);
    move list[MAX_GEN_ALL];
    int n = legalMovesLocked(pos, list);
    for (int i = 0; i < n; i++) {
        char t[8];
        alg(list[i], t);
        if (text == t) return list[i];
    }
    return 0;
}

bool startGame(gameRecord *g, const std::string &fen) {
    std::lock_guard<std::mutex> hold(rulesLock);
    position p{};
    // A refused FEN returns before g is touched, so the old record survives.
    if (!fenToPosition(&p, fen.c_str())) return false;
    p.prev = nullptr;
    p.sc = getSC(&p);
    p.stage = getSTAGE(&p);
    g->pos.clear();
    g->moves.clear();
    g->quiet.clear();
    g->pos.push_back(p);
    // Counting starts at 0 whatever move counters the FEN holds.
    g->quiet.push_back(0);
    return true;
}

void playMove(gameRecord *g, move m) {
    std::lock_guard<std::mutex> hold(rulesLock);
    // The links point into the vector: it must never move its elements.
    if (g->pos.size() == g->pos.capacity()) g->pos.reserve(g->pos.capacity() * 2);
    position child;
    make(&g->pos.back(), &child, m);
    child.inCheck = fasterInCheck(&child, sideToMove(&child));
    g->pos.push_back(child);
    g->moves.push_back(m);
    bool reset = child.moved == PAWN || child.captured != 0;
    g->quiet.push_back(reset ? 0 : g->quiet[g->quiet.size() - 1] + 1);
    // The reserve above can move every element, so all links are rebuilt, not just the newest.
    for (size_t i = 1; i < g->pos.size(); i++) g->pos[i].prev = &g->pos[i - 1];
}

std::string sanText(const position *pos, move m) {
    std::lock_guard<std::mutex> hold(rulesLock);
    const int side = sideToMove(pos), from = mvFrom(m), to = mvTo(m), type = mvType(m);
    const int kind = kindOn(pos, side, from);
    std::string s;
    if (type == MT_CASTLE) {
        // In Chess960 the move is the king taking its rook: the rook's side names the wing.
        s = (chess960 ? to > from : (to & 7) == 6) ? "O-O" : "O-O-O";
    } else {
        // En passant needs its own test because its target square is empty.
        const bool capture = type == MT_EP || (pos->bb[side ^ 1][ALL] >> to & 1);
        if (kind == PAWN) {
            if (capture) s += char('a' + (from & 7));
        } else {
            s += " PNBRQK"[kind];
            move list[MAX_GEN_ALL];
            int n = legalMovesLocked(pos, list);
            bool clash = false, sameFile = false, sameRank = false;
            for (int i = 0; i < n; i++) {
                int f = mvFrom(list[i]);
                if (list[i] == m || mvTo(list[i]) != to || f == from || kindOn(pos, side, f) != kind) continue;
                clash = true;
                sameFile |= (f & 7) == (from & 7);
                sameRank |= (f >> 3) == (from >> 3);
            }
            // The file is preferred and the rank used only when the file does not tell the pieces
            // apart. Knights on b1 and f3 give Nbd2, rooks on a1 and a5 give R1a3, and a queen on
            // h4 with others on h1 and e4 needs both: Qh4e1.
            if (clash && (!sameFile || sameRank)) s += char('a' + (from & 7));
            if (clash && sameFile) s += char('1' + (from >> 3));
        }
        if (capture) s += 'x';
        s += char('a' + (to & 7));
        s += char('1' + (to >> 3));
        if (mvIsPromo(m)) {
            s += '=';
            // Relies on the promotion types being consecutive in the order queen, knight, rook,
            // bishop.
            s += "QNRB"[type - MT_PROMO_Q];
        }
    }
    position child;
    make(pos, &child, m);
    if (fasterInCheck(&child, side ^ 1)) {
        move list[MAX_GEN_ALL];
        s += legalMovesLocked(&child, list) ? '+' : '#';
    }
    return s;
}

// The record does not keep its FEN text, so the caller passes the one it gave startGame.
std::string positionCommand(const std::string &fen, const gameRecord &g) {
    std::string s = "position fen " + fen;
    if (!g.moves.empty()) {
        s += " moves";
        for (move m : g.moves) {
            char t[8];
            alg(m, t);
            s += " ";
            s += t;
        }
    }
    return s;
}

static bool cannotMate(const position *p) {
    bitboard heavy = 0, minors = 0, bishops = 0;
    for (int c = 0; c < 2; c++) {
        heavy |= p->bb[c][PAWN] | p->bb[c][ROOK] | p->bb[c][QUEEN];
        minors |= p->bb[c][KNIGHT] | p->bb[c][BISHOP];
        bishops |= p->bb[c][BISHOP];
    }
    if (heavy) return false;
    // Clearing the lowest set bit leaves zero when there is at most one minor piece on the board.
    if (!(minors & (minors - 1))) return true;
    // Bishops alone, all on squares of one colour.
    const bitboard light = 0x55aa55aa55aa55aaULL;
    // Any knight makes minors differ from bishops. Bishops on c1 and f8 both stand on dark
    // squares, so that is a draw; c1 and c8 differ, so play goes on.
    return minors == bishops && (!(bishops & light) || !(bishops & ~light));
}

gameEnd gameState(const gameRecord *g) {
    std::lock_guard<std::mutex> hold(rulesLock);
    const position &p = g->last();
    move list[MAX_GEN_ALL];
    // Tested first, so a mate delivered on the hundredth quiet ply still counts as mate.
    if (legalMovesLocked(&p, list) == 0) return p.inCheck ? GE_MATE : GE_STALEMATE;
    const size_t last = g->pos.size() - 1;
    const int quiet = g->quiet[last];
    int seen = 1;
    // Steps by two to keep the same side to move, and stops at the last capture or pawn move,
    // beyond which no position can recur. Knights going out and back twice give quiet 8 with
    // matches at 4 and 8, so seen reaches 3.
    for (int back = 2; back <= quiet && back <= int(last); back += 2)
        if (g->pos[last - back].key == p.key && ++seen >= 3) return GE_REPETITION;
    if (quiet >= 100) return GE_FIFTY;
    if (cannotMate(&p)) return GE_MATERIAL;
    return GE_NONE;
}

const char *gameEndText(gameEnd e) {
    switch (e) {
    case GE_MATE: return "checkmate";
    case GE_STALEMATE: return "stalemate";
    case GE_REPETITION: return "threefold repetition";
    case GE_FIFTY: return "fifty moves";
    case GE_MATERIAL: return "insufficient material";
    default: return "";
    }
}

bool readOpenings(const std::string &path, std::vector<std::string> *fens) {
    std::ifstream f(path);
    if (!f) return false;
    for (std::string line; std::getline(f, line);) {
        std::istringstream words(line);
        std::string a, b, c, d;
        // Lines with fewer than four fields are skipped too, and anything after the fourth is
        // dropped.
        if (line.empty() || line[0] == '#' || !(words >> a >> b >> c >> d)) continue;
        fens->push_back(a + " " + b + " " + c + " " + d + " 0 1");
    }
    return true;
}
