// What a match's results say: the Elo difference with its 95 % error and the
// log-likelihood ratio of a sequential probability ratio test.
#pragma once

#include <algorithm>
#include <cmath>

struct matchCount {
    int wins = 0, draws = 0, losses = 0;
    int games() const { return wins + draws + losses; }
    double score() const { return games() ? (wins + 0.5 * draws) / games() : 0.5; }
};

// Returns the Elo difference that an expected score s means.
inline double eloOfScore(double s) {
    if (s <= 0) return -INFINITY;
    if (s >= 1) return INFINITY;
    return -400.0 * std::log10(1.0 / s - 1.0);
}

// Returns the expected score of an Elo difference.
inline double scoreOfElo(double elo) { return 1.0 / (1.0 + std::pow(10.0, -elo / 400.0)); }

// Returns the variance of one game's score (1, 0.5 or 0).
inline double gameVariance(const matchCount &c) {
    const int n = c.games();
    if (n == 0) return 0;
    const double s = c.score();
    return (c.wins * (1 - s) * (1 - s) + c.draws * (0.5 - s) * (0.5 - s) + c.losses * s * s) / n;
}

// Returns the Elo difference and half the width of its 95 % interval.
inline void eloWithError(const matchCount &c, double *elo, double *error) {
    const int n = c.games();
    const double s = c.score();
    *elo = eloOfScore(s);
    if (n == 0 || s <= 0 || s >= 1) {
        *error = INFINITY;
        return;
    }
    const double margin = 1.959964 * std::sqrt(gameVariance(c) / n);
    *error = (eloOfScore(s + margin) - eloOfScore(s - margin)) / 2;
}

// Returns the log-likelihood ratio of "elo1" against "elo0" after the games so far
// (the normal approximation of the game score). The variance counts half a win and half
// a loss beyond the games: from a few games of one result alone it would be near 0, and
// three lost games would decide. A long run of one result still decides.
inline double sprtLlr(const matchCount &c, double elo0, double elo1) {
    const int n = c.games();
    if (n == 0) return 0;
    const double s = c.score();
    const double var = ((c.wins + 0.5) * (1 - s) * (1 - s) + c.draws * (0.5 - s) * (0.5 - s) +
                        (c.losses + 0.5) * s * s) / (n + 1);
    const double s0 = scoreOfElo(elo0), s1 = scoreOfElo(elo1);
    return n * (s1 - s0) * (2 * s - s0 - s1) / (2 * var);
}

// The bounds of the test for error rates alpha and beta.
inline double sprtLower(double alpha, double beta) { return std::log(beta / (1 - alpha)); }
inline double sprtUpper(double alpha, double beta) { return std::log((1 - beta) / alpha); }
