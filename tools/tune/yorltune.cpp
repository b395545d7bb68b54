// Training data and a weight fit for personality files.
//
//   yorltune gen -o DATA [-games N] [-depth D] [-jobs N] [-openings FILE]
//                [-random-plies N] [-skip N] [-max-plies N] [-seed N] [-hash MB]
//                [-shard K/N] [-opponent CMD] [-opponent-depth D] [-opponent-option NAME=VALUE]...
//   yorltune fit DATA -o FILE [-iterations N] [-from FILE] [-fix NAME,NAME...]
//                [-hold PERCENT] [-pull X] [-quiet 1] [-method coordinate|descent]
//                [-rate X] [-steps N] [-blend SHARE]
//   yorltune error DATA [-from FILE]
//   yorltune label DATA -o OUT -engine CMD [-depth D] [-jobs N] [-block N] [-engine-option NAME=VALUE]...
//
// gen plays self-play games with the engine's own search at a fixed depth, or
// games against another UCI engine, and writes yorl's quiet positions with the
// games' results; fit fits the 43 weights
// to them and writes a personality file; error prints the fitted scale and the
// error of a personality file (the defaults without -from) on the data; label
// puts another engine's scores into a data file, for fit's -blend.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>

#include "startup.h"
#include "tuner.h"

static void usage() {
    fprintf(stderr,
            "usage: yorltune gen -o DATA [-games N] [-depth D] [-jobs N] [-openings FILE]\n"
            "                    [-random-plies N] [-skip N] [-max-plies N] [-seed N] [-hash MB]\n"
            "                    [-shard K/N] [-opponent CMD] [-opponent-depth D] [-opponent-option NAME=VALUE]...\n"
            "       yorltune fit DATA -o FILE [-iterations N] [-from FILE] [-fix NAME,NAME...]\n"
            "                    [-hold PERCENT] [-pull X] [-quiet 1] [-method coordinate|descent]\n"
            "                    [-rate X] [-steps N] [-blend SHARE]\n"
            "       yorltune error DATA [-from FILE]\n"
            "       yorltune label DATA -o OUT -engine CMD [-depth D] [-jobs N] [-block N]\n"
            "                    [-engine-option NAME=VALUE]...\n");
    exit(2);
}

static bool loadFrom(const std::string &from) {
    if (from.empty()) return true;
    if (readPersonality(from.c_str()) >= 0) return true;
    fprintf(stderr, "yorltune: %s cannot be read as a personality file\n", from.c_str());
    return false;
}

// Reads NAME=VALUE into the list; false without the "=".
static bool addOption(std::vector<std::pair<std::string, std::string>> &list, const char *v) {
    const char *eq = strchr(v, '=');
    if (!eq) return false;
    list.push_back({std::string(v, eq), std::string(eq + 1)});
    return true;
}

static int runGen(int argc, char **argv) {
    genSettings s;
    for (int i = 2; i < argc; i += 2) {
        std::string a = argv[i];
        if (i + 1 >= argc) usage();
        const char *v = argv[i + 1];
        if (a == "-o") s.out = v;
        else if (a == "-games") s.games = atoi(v);
        else if (a == "-depth") s.depth = atoi(v);
        else if (a == "-jobs") s.jobs = atoi(v);
        else if (a == "-openings") s.openings = v;
        else if (a == "-random-plies") s.randomPlies = atoi(v);
        else if (a == "-skip") s.skipPlies = atoi(v);
        else if (a == "-max-plies") s.maxPlies = atoi(v);
        else if (a == "-seed") s.seed = unsigned(strtoul(v, nullptr, 10));
        else if (a == "-hash") s.hashMeg = atoi(v);
        else if (a == "-shard") {
            char tail;
            if (sscanf(v, "%d/%d%c", &s.shard, &s.shards, &tail) != 2 || s.shards < 1 || s.shard < 1 ||
                s.shard > s.shards)
                usage();
        } else if (a == "-opponent") s.opponent = v;
        else if (a == "-opponent-depth") s.opponentDepth = atoi(v);
        else if (a == "-opponent-option") {
            if (!addOption(s.opponentOptions, v)) usage();
        } else usage();
    }
    if (s.out.empty() || s.games < 1 || s.depth < 1 || s.depth >= 100 || s.opponentDepth < 0 ||
        s.opponentDepth >= 100)
        usage();
    std::string err;
    int dropped = 0;
    long n = generateData(s, &err, &dropped);
    if (n < 0) {
        fprintf(stderr, "yorltune: %s\n", err.c_str());
        return n == -2 ? 2 : 1;
    }
    int first, end;
    shardGames(s, &first, &end);
    printf("gen: %ld positions from %d games in %s", n, end - first, s.out.c_str());
    if (s.shards > 1) printf(" (shard %d/%d: games %d to %d of %d)", s.shard, s.shards, first + 1, end, s.games);
    printf("\n");
    if (dropped) printf("gen: %d games dropped: the opponent failed in them\n", dropped);
    return 0;
}

static int runLabel(int argc, char **argv) {
    if (argc < 3) usage();
    labelSettings s;
    s.data = argv[2];
    for (int i = 3; i < argc; i += 2) {
        std::string a = argv[i];
        if (i + 1 >= argc) usage();
        const char *v = argv[i + 1];
        if (a == "-o") s.out = v;
        else if (a == "-engine") s.engine = v;
        else if (a == "-depth") s.depth = atoi(v);
        else if (a == "-jobs") s.jobs = atoi(v);
        else if (a == "-block") s.block = atoi(v);
        else if (a == "-engine-option") {
            if (!addOption(s.engineOptions, v)) usage();
        } else usage();
    }
    if (s.out.empty() || s.engine.empty() || s.depth < 1 || s.depth >= 100 || s.jobs < 1 || s.block < 1) usage();
    std::string err;
    double engineScale = 0, ownScale = 0;
    long n = labelData(s, &err, &engineScale, &ownScale);
    if (n < 0) {
        fprintf(stderr, "yorltune: %s\n", err.c_str());
        return n == -2 ? 2 : 1;
    }
    printf("label: %ld positions scored by %s at depth %d in %s (scale %.4f for its scores, %.4f for the "
           "built-in weights)\n", n, s.engine.c_str(), s.depth, s.out.c_str(), engineScale, ownScale);
    return 0;
}

static int runFit(int argc, char **argv, bool fit) {
    if (argc < 3) usage();
    std::string data = argv[2], out, from;
    fitSettings s;
    double blend = 0;   // the search score's share of the target
    for (int i = 3; i < argc; i += 2) {
        std::string a = argv[i];
        if (i + 1 >= argc) usage();
        const char *v = argv[i + 1];
        if (a == "-o" && fit) out = v;
        else if (a == "-iterations" && fit) s.iterations = atoi(v);
        else if (a == "-from") from = v;
        else if (a == "-fix" && fit) {
            std::stringstream names(v);
            for (std::string n; std::getline(names, n, ',');) s.fixed.push_back(n);
        } else if (a == "-quiet" && fit) s.progress = strcmp(v, "1") != 0;
        else if (a == "-hold" && fit) s.holdPercent = atoi(v);
        else if (a == "-pull" && fit) s.pull = atof(v);
        else if (a == "-method" && fit && (!strcmp(v, "coordinate") || !strcmp(v, "descent")))
            s.descent = !strcmp(v, "descent");
        else if (a == "-rate" && fit && atof(v) > 0) s.descentRate = atof(v);
        else if (a == "-steps" && fit && atoi(v) > 0) s.descentSteps = atoi(v);
        else if (a == "-blend" && fit && atof(v) >= 0 && atof(v) <= 1) blend = atof(v);
        else usage();
    }
    if (fit && out.empty()) usage();
    initEngineTables();
    for (auto &name : s.fixed) {
        bool known = false;
        for (const weightName &w : weightNames) known |= name == w.name;
        if (!known) {
            fprintf(stderr, "yorltune: no weight is called %s\n", name.c_str());
            return 2;
        }
    }
    // A file named here that cannot be opened ends the run before any work.
    if (!loadFrom(from)) return 2;
    if (!std::ifstream(data)) {
        fprintf(stderr, "yorltune: %s cannot be read\n", data.c_str());
        return 2;
    }
    std::vector<trainingPosition> positions;
    std::vector<std::string> header;
    std::string err;
    if (!readTrainingData(data, &positions, &header, &err)) {
        fprintf(stderr, "yorltune: %s\n", err.c_str());
        return 1;
    }
    if (positions.empty()) {
        fprintf(stderr, "yorltune: no positions in %s\n", data.c_str());
        return 1;
    }
    if (!fit) {
        std::vector<int> scores;
        evaluateAll(positions, &scores);
        double k = fitScale(positions, scores);
        printf("error: %zu positions, scale %.4f, error %.6f\n", positions.size(), k, meanError(positions, scores, k));
        return 0;
    }
    if (blend > 0) {
        // The scale of the starting weights turns the search scores into
        // expected scores.
        std::vector<int> scores;
        evaluateAll(positions, &scores);
        if (!blendTargets(positions, blend, fitScale(positions, scores))) {
            fprintf(stderr, "yorltune: %s has positions without a search score: no blend\n", data.c_str());
            return 1;
        }
    }
    fitResult r = fitWeights(positions, s);
    std::vector<std::string> comments;
    char t[256];
    time_t now = time(nullptr);
    strftime(t, sizeof t, "%Y-%m-%d %H:%M UTC", gmtime(&now));
    comments.push_back(std::string("fitted by yorltune fit on ") + t);
    comments.push_back("data: " + data + ", " + std::to_string(positions.size()) + " positions");
    for (auto &h : header) comments.push_back("data:" + h);
    comments.push_back("start: " + (from.empty() ? std::string("the built-in weights") : from));
    std::string fixedText;
    for (auto &f : s.fixed) fixedText += (fixedText.empty() ? "" : ",") + f;
    snprintf(t, sizeof t, "scale %.4f, %d passes (at most %d), %d lanes moved, fixed: %s", r.scale, r.passes,
             s.iterations, r.moved, fixedText.empty() ? "none" : fixedText.c_str());
    comments.push_back(t);
    if (s.descent) {
        snprintf(t, sizeof t, "gradient descent: %d steps a pass, rate %g", s.descentSteps, s.descentRate);
        comments.push_back(t);
    }
    snprintf(t, sizeof t, "error %.6f at the start, %.6f fitted", r.startError, r.error);
    comments.push_back(t);
    if (r.held) {
        snprintf(t, sizeof t, "held out: the last %d %% (%zu positions), error %.6f at the start, %.6f for pass %d",
                 s.holdPercent, r.held, r.holdStartError, r.holdError, r.keptPass);
        comments.push_back(t);
    }
    if (blend > 0) {
        snprintf(t, sizeof t, "target: %g of the search score blended with %g of the result", blend, 1 - blend);
        comments.push_back(t);
    }
    if (s.pull > 0) {
        snprintf(t, sizeof t, "pull towards the start %g", s.pull);
        comments.push_back(t);
    }
    if (!writePersonality(out, r.weights, comments)) {
        fprintf(stderr, "yorltune: %s cannot be written\n", out.c_str());
        return 1;
    }
    printf("fit: error %.6f -> %.6f, %d lanes moved, written to %s\n", r.startError, r.error, r.moved, out.c_str());
    return 0;
}

int main(int argc, char **argv) {
    if (argc < 2) usage();
    std::string cmd = argv[1];
    if (cmd == "gen") return runGen(argc, argv);
    if (cmd == "fit") return runFit(argc, argv, true);
    if (cmd == "error") return runFit(argc, argv, false);
    if (cmd == "label") return runLabel(argc, argv);
    usage();
}
