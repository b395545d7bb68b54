// Weight tuning: training data from self-play, and a fit of the evaluation's
// weights to the results of the games (Texel's method).
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "eval.h"
#include "position.h"

// ---- training data ----
//
// A text file, one position a line: the four FEN fields (board, side to move,
// castling, en passant), the score of gen's search in centipawns from White's
// side (older files lack it) and the game's result from White's side, "1-0",
// "1/2-1/2" or "0-1" (1, 0.5 and 0 are read too). Lines starting with "#" are
// comments; gen writes its settings there.

struct trainingPosition {
    position pos;
    float result;      // White's score: 1, 0.5 or 0 (or the blend below)
    bool searched;     // the line gave the score of gen's search
    int score;         // that score, centipawns from White's side
};

// Makes each position's target the blend (1 - share) x result + share x the
// expected score of its search score at the scale k; false when a position
// has no search score.
bool blendTargets(std::vector<trainingPosition> &data, double share, double k);

// Reads a data file; false with the reason in err (file and line) when a line
// cannot be read. The comment lines go to header.
bool readTrainingData(const std::string &path, std::vector<trainingPosition> *out,
                      std::vector<std::string> *header, std::string *err);

// Returns whether the position is quiet: not in check, and the quiescence
// search returns its static score.
bool isQuiet(const position *pos);

struct genSettings {
    std::string out;
    std::string openings = "openings/8moves_v3-tune.epd";
    int games = 100;
    int depth = 4;          // iterations of the engine's search per move
    int randomPlies = 4;    // random legal moves after the opening
    int skipPlies = 8;      // positions this near the start are not kept
    int maxPlies = 400;     // a draw after this many plies
    int jobs = 1;           // processes
    int hashMeg = 8;
    unsigned seed = 1;
    // This run plays the shard-th of shards equal blocks of the game numbers
    // 0 .. games - 1; the files of the blocks, one after the other, are the file
    // of the whole run.
    int shard = 1, shards = 1;
    // Another UCI engine (a command line) that plays one side, at opponentDepth
    // (0: depth); yorl has White in the even-numbered games. Only the positions
    // where yorl moves are kept.
    std::string opponent;
    int opponentDepth = 0;
    std::vector<std::pair<std::string, std::string>> opponentOptions;   // "setoption" name and value
};

// Returns the game numbers of this run's shard: first, and one past the last.
void shardGames(const genSettings &s, int *first, int *end);

// Plays the games and writes the quiet positions with their results, game
// after game in the order of their numbers; the file does not depend on jobs.
// Returns the number of positions written, or with the reason in err -2 when the
// openings or the opponent cannot be had and -1 for any other failure. Games the
// opponent spoilt (a crash, a hang, an illegal move) leave nothing in the file
// and are counted in dropped.
long generateData(const genSettings &s, std::string *err, int *dropped = nullptr);

// ---- another engine's scores ----

struct labelSettings {
    std::string data, out;
    std::string engine;     // a UCI engine's command line
    int depth = 8;          // "go depth"
    int jobs = 1;           // processes
    // Positions one engine scores in a row, keeping its tables (neighbours in a
    // game share much of their search), before it is started afresh: the file
    // then does not depend on the jobs.
    int block = 2000;
    std::vector<std::pair<std::string, std::string>> engineOptions;   // "setoption" name and value
};

// Writes the data file again with the engine's score of each position at the
// depth in place of gen's, on the scale of the built-in weights: the engine's
// score times the scale that best fits its scores to the results, over the
// one that best fits the built-in evaluation (both are returned). Results and
// comments stay; the file does not depend on jobs. Returns the number of
// positions, or with the reason in err -2 when the data or the engine cannot
// be had and -1 for any other failure (the engine failing on a position).
long labelData(const labelSettings &s, std::string *err, double *engineScale, double *ownScale);

// ---- the fit ----

// One lane of one weight: mid-game (lane 0) or end-game (lane 1).
struct weightVector {
    int v[WEIGHT_COUNT][2];
};

// Returns the weights the evaluation uses now.
weightVector currentWeights();
// Writes a personality file of the weights, comment lines first; false when
// the file cannot be written.
bool writePersonality(const std::string &path, const weightVector &w, const std::vector<std::string> &comments);
// Puts the weights into the evaluation through a personality file, exactly as
// the "personalityFile" option would.
void applyWeights(const weightVector &w);

// Returns the evaluation of every position from White's side, with the weights
// the evaluation uses now.
void evaluateAll(std::vector<trainingPosition> &data, std::vector<int> *whiteScores);
// Returns the mean squared error between the results and the logistic curve
// 1 / (1 + 10^(-k x / 400)) of the scores.
double meanError(const std::vector<trainingPosition> &data, const std::vector<int> &whiteScores, double k);
// Returns the k that fits the scores best.
double fitScale(const std::vector<trainingPosition> &data, const std::vector<int> &whiteScores);

struct fitSettings {
    int iterations = 20;        // passes over every lane, at most
    std::vector<std::string> fixed;   // weights that keep their values
    bool progress = true;       // a line on standard error after each pass
    // The last holdPercent % of the positions (whole games but one, as gen
    // writes them game after game) are not fitted: the fit keeps the weights
    // of the pass that did best on them, and stops after three passes without
    // a gain there.
    int holdPercent = 0;
    // Each lane's move from its start costs pull * (move / (|start| + 100))^2
    // on top of the error, so that what the data barely supports stays put.
    double pull = 0;
    // Gradient descent on all lanes at once in place of the coordinate search:
    // each pass fits a linear model of the evaluation (its terms as features,
    // taken at the weights of the pass) by descentSteps steps of Adam, each
    // lane moving about descentRate of (|start| + 100) a step, and keeps the
    // rounded weights when the engine's own evaluation gives a lower error.
    bool descent = false;
    double descentRate = 0.002;
    int descentSteps = 200;
};

struct fitResult {
    weightVector weights;
    double scale = 0;
    double startError = 0, error = 0;
    int passes = 0, moved = 0;   // passes run, lanes that ended away from their start
    size_t held = 0;             // positions held out
    double holdStartError = 0, holdError = 0;   // on them, at the start and for the weights kept
    int keptPass = 0;            // the pass whose weights were kept (0: the start)
};

// Fits the weights, starting from the ones in use, by a coordinate search with
// shrinking steps or by gradient descent; leaves the fitted weights in use.
fitResult fitWeights(std::vector<trainingPosition> &data, const fitSettings &s);

// The evaluation from White's side as a linear function of the 86 lanes near
// the weights in use: score = base + sum of coefficient x (lane - its value now).
// A lane's coefficient comes from the rows of the evaluation's terms that its
// weight scales; the side-to-move bonus from the stage.
constexpr int LANE_COUNT = 2 * WEIGHT_COUNT;   // lane 2i mid-game, 2i + 1 end-game of weight i
struct linearEval {
    std::vector<float> base;           // by position: the score now
    std::vector<uint32_t> first;       // by position, and one more: where its coefficients start
    std::vector<uint8_t> lane;         // the lanes with a coefficient, position after position
    std::vector<float> coefficient;
};
void linearise(std::vector<trainingPosition> &data, linearEval *out);
