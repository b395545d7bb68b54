// Where the tuner's data comes from: the openings it starts from, runs split
// into shards, games against another engine, and another engine's scores.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "testutil.h"
#include "tuner.h"

namespace {

commandRun runTune(const TempDir &dir, const std::string &args) {
    return runCommand(std::string("'") + YORLTUNE_PATH + "' " + args, dir.file("tune.err"));
}

std::vector<std::string> linesOf(const std::string &path) {
    std::ifstream f(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(f, line);)
        if (!line.empty()) lines.push_back(line);
    return lines;
}

const std::string tuneOpenings = std::string(SOURCE_DIR) + "/openings/8moves_v3-tune.epd";

// A fake UCI engine: a shell script that answers the greeting and then does
// what the case says when asked to move.
std::string fakeEngine(const TempDir &dir, const char *name, const char *onGo) {
    const std::string path = dir.file(name);
    std::ofstream(path) << "#!/bin/sh\n"
                           "while read line; do\n"
                           "  case \"$line\" in\n"
                           "    uci) echo 'id name fake'; echo uciok ;;\n"
                           "    isready) echo readyok ;;\n"
                           "    go*) " << onGo << " ;;\n"
                           "    quit) exit 0 ;;\n"
                           "  esac\n"
                           "done\n";
    chmod(path.c_str(), 0755);
    return path;
}

// The tuning part is every third line of the sample and the measuring part
// the others; each tool starts from its own part when given none.
TEST(TunerOpenings, TheSampleSplitsIntoTuningAndMeasuring) {
    const std::string folder = std::string(SOURCE_DIR) + "/openings/";
    std::vector<std::string> sample = linesOf(folder + "8moves_v3-sample.epd"), tune, measure;
    for (size_t i = 0; i < sample.size(); i++) ((i + 1) % 3 == 0 ? tune : measure).push_back(sample[i]);
    ASSERT_EQ(sample.size(), 354u);
    EXPECT_EQ(linesOf(folder + "8moves_v3-tune.epd"), tune);
    EXPECT_EQ(linesOf(folder + "8moves_v3-measure.epd"), measure);
    EXPECT_EQ(tune.size(), 118u);

    // From a folder without them, each tool names the part it looked for.
    TempDir dir;
    const std::string in = std::string("cd '") + dir.path + "' && '";
    commandRun gen = runCommand(in + YORLTUNE_PATH + "' gen -o out.txt -games 1 -depth 1", dir.file("e1"));
    EXPECT_EQ(gen.status, 2);
    EXPECT_EQ(gen.err, "yorltune: openings/8moves_v3-tune.epd cannot be read\n");
    commandRun match = runCommand(in + YORLMATCH_PATH + "' -e1 " + YORL64_PATH + " -e2 " + YORL64_PATH +
                                      " -games 2 -depth 1", dir.file("e2"));
    EXPECT_EQ(match.status, 2);
    EXPECT_EQ(match.err, "yorlmatch: openings/8moves_v3-measure.epd cannot be read\n");
}

// The shards of a run, one after the other, are the run's file byte for
// byte, however many processes each used; so is the run itself with any
// number of processes. Against another engine too.
TEST(TunerShards, ConcatenatedShardsAreTheWholeRun) {
    struct shardCase {
        const char *what;
        std::string opponent;
    };
    const shardCase cases[] = {
        {"self-play", ""},
        {"against yorl64", std::string(" -opponent '") + YORL64_PATH + "' -opponent-depth 1"},
    };
    for (const shardCase &c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string args = " -games 7 -depth 2 -seed 4 -openings '" + tuneOpenings + "'" + c.opponent;
        commandRun whole = runTune(dir, "gen -o '" + dir.file("whole.txt") + "' -jobs 2" + args);
        ASSERT_EQ(whole.status, 0) << whole.err;
        const std::string all = slurp(dir.file("whole.txt"));
        EXPECT_GT(all.size(), 2000u);
        EXPECT_EQ(all.find("# yorltune gen: 7 games"), 0u) << all.substr(0, 200);
        ASSERT_EQ(runTune(dir, "gen -o '" + dir.file("one.txt") + "' -jobs 1" + args).status, 0);
        EXPECT_EQ(slurp(dir.file("one.txt")), all);

        std::string joined;
        for (int k = 1; k <= 3; k++) {
            const std::string part = dir.file(("shard" + std::to_string(k) + ".txt").c_str());
            commandRun shard = runTune(dir, "gen -o '" + part + "' -jobs " + std::to_string(k) + " -shard " +
                                                std::to_string(k) + "/3" + args);
            ASSERT_EQ(shard.status, 0) << shard.err;
            // 7 games in three blocks: 2, 2 and 3.
            const char *games[] = {"", "games 1 to 2 of 7", "games 3 to 4 of 7", "games 5 to 7 of 7"};
            EXPECT_NE(shard.out.find(games[k]), std::string::npos) << shard.out;
            const std::string text = slurp(part);
            EXPECT_EQ(text.find("# yorltune"), k == 1 ? 0 : std::string::npos);
            joined += text;
        }
        EXPECT_EQ(joined, all);
        // Nothing of the workers is left behind.
        commandRun left = runCommand(std::string("ls '") + dir.path + "'", dir.file("ls.err"));
        EXPECT_EQ(left.out.find("part"), std::string::npos) << left.out;
    }
}

TEST(TunerShards, ShardsThatDoNotExist) {
    TempDir dir;
    for (const char *shard : {"0/2", "3/2", "1/0", "1/2x", "1"}) {
        commandRun r = runTune(dir, "gen -o '" + dir.file("x.txt") + "' -games 2 -depth 1 -shard " + shard);
        EXPECT_EQ(r.status, 2) << shard;
        EXPECT_NE(r.err.find("usage: yorltune gen"), std::string::npos) << shard;
    }
}

// Against another engine only yorl's positions are kept, every one quiet:
// yorl has White in game 1 and Black in game 2. The engines of Debian are
// tried too where they are installed.
TEST(TunerOpponent, KeepsYorlsQuietPositionsOnly) {
    std::vector<std::string> opponents = {YORL64_PATH};
    for (const char *name : {"glaurung", "toga2", "ethereal-chess"}) {
        std::string path;
        if (runShell(std::string("PATH=$PATH:/usr/games command -v ") + name, &path) == 0 && !path.empty())
            opponents.push_back(path.substr(0, path.find('\n')));
    }
    for (const std::string &opponent : opponents) {
        SCOPED_TRACE(opponent);
        TempDir dir;
        const std::string args = " -games 2 -depth 4 -max-plies 120 -seed 2 -openings '" + tuneOpenings +
                                 "' -opponent '" + opponent + "' -opponent-depth 2";
        for (int game = 1; game <= 2; game++) {
            const std::string data = dir.file(game == 1 ? "white.txt" : "black.txt");
            commandRun gen = runTune(dir, "gen -o '" + data + "' -shard " + std::to_string(game) + "/2" + args);
            ASSERT_EQ(gen.status, 0) << gen.err;
            std::vector<trainingPosition> positions;
            std::vector<std::string> header;
            std::string err;
            ASSERT_TRUE(readTrainingData(data, &positions, &header, &err)) << err;
            EXPECT_GT(positions.size(), 5u);
            for (trainingPosition &t : positions) {
                EXPECT_EQ(sideToMove(&t.pos), game == 1 ? WHITE : BLACK) << fenOf(&t.pos);
                t.pos.sc = getSC(&t.pos);
                EXPECT_TRUE(isQuiet(&t.pos)) << fenOf(&t.pos);
            }
            if (game == 1) {
                ASSERT_FALSE(header.empty());
                EXPECT_NE(header[0].find(", against " + opponent + " at depth 2"), std::string::npos) << header[0];
            }
        }
    }
}

// An opponent that fails spoils only its games: they leave nothing behind and
// are counted; one that fails three games in a row ends the run, and one that
// does not start ends it before the first.
TEST(TunerOpponent, AnOpponentThatFails) {
    TempDir dir;
    struct failCase {
        const char *name, *onGo;
        int games, status;
        const char *says;
    };
    const failCase cases[] = {
        {"crash", "exit 3", 2, 0, "gen: 2 games dropped: the opponent failed in them\n"},
        {"illegal", "echo 'bestmove a1a1'", 2, 0, "gen: 2 games dropped: the opponent failed in them\n"},
        {"crash3", "exit 3", 3, 1, "a worker process failed"},
        {"silent", nullptr, 1, 2, "/bin/true does not start as a UCI engine"},
    };
    for (const failCase &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string engine = c.onGo ? fakeEngine(dir, c.name, c.onGo) : "/bin/true";
        const std::string data = dir.file("data.txt");
        commandRun r = runTune(dir, "gen -o '" + data + "' -games " + std::to_string(c.games) +
                                        " -depth 2 -jobs 1 -openings '" + tuneOpenings + "' -opponent " + engine);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_NE((r.status == 0 ? r.out : r.err).find(c.says), std::string::npos) << r.out << r.err;
        if (c.status == 0) {
            EXPECT_NE(r.err.find("gen: game 1 dropped: " + engine + " crashed, hung or played an illegal move "
                                 "(its errors: " + data + ".game1.err)"),
                      std::string::npos) << r.err;
            EXPECT_TRUE(std::ifstream(data + ".game2.err").good());
            EXPECT_FALSE(std::ifstream(data + ".part0.err").good());
            std::vector<trainingPosition> positions;
            std::string err;
            ASSERT_TRUE(readTrainingData(data, &positions, nullptr, &err)) << err;
            EXPECT_TRUE(positions.empty());
        }
    }
}

// Another engine's scores go onto the built-in weights' scale: an engine that
// reports every score twice as large gets the same labels. The file keeps the
// positions, results and comments, and does not depend on the jobs.
TEST(TunerLabel, AnEnginesScoresOnTheWeightsScale) {
    TempDir dir;
    const std::string data = dir.file("data.txt");
    commandRun gen = runTune(dir, "gen -o '" + data + "' -games 4 -depth 3 -seed 3 -openings '" + tuneOpenings + "'");
    ASSERT_EQ(gen.status, 0) << gen.err;
    const std::string doubled = dir.file("doubled");
    std::ofstream(doubled) << "#!/bin/sh\n'" << YORL64_PATH << "' | while IFS= read -r line; do\n"
                              "  case \"$line\" in\n"
                              "    *' score cp '*) rest=${line#* score cp }; v=${rest%% *}\n"
                              "      echo \"${line%% score cp *} score cp $((2 * v))${rest#\"$v\"}\" ;;\n"
                              "    *) printf '%s\\n' \"$line\" ;;\n"
                              "  esac\n"
                              "done\n";
    chmod(doubled.c_str(), 0755);
    struct run {
        const char *name, *args;
    } runs[] = {
        {"one.txt", "-jobs 1 -block 7"},
        {"three.txt", "-jobs 3 -block 7"},
        {"doubled.txt", "-jobs 2 -block 7"},
    };
    for (const run &r : runs) {
        const std::string engine = std::string(r.name) == "doubled.txt" ? doubled : YORL64_PATH;
        commandRun label = runTune(dir, "label '" + data + "' -o '" + dir.file(r.name) + "' -engine '" + engine +
                                            "' -depth 2 " + r.args);
        ASSERT_EQ(label.status, 0) << r.name << ": " << label.err;
        EXPECT_EQ(label.out.find("label: "), 0u) << label.out;
    }
    EXPECT_EQ(linesOf(dir.file("one.txt")), linesOf(dir.file("three.txt")));

    std::vector<trainingPosition> given, one, twice;
    std::vector<std::string> givenHeader, header;
    std::string err;
    ASSERT_TRUE(readTrainingData(data, &given, &givenHeader, &err)) << err;
    ASSERT_TRUE(readTrainingData(dir.file("one.txt"), &one, &header, &err)) << err;
    ASSERT_TRUE(readTrainingData(dir.file("doubled.txt"), &twice, nullptr, &err)) << err;
    ASSERT_GT(given.size(), 20u);
    ASSERT_EQ(one.size(), given.size());
    ASSERT_EQ(twice.size(), given.size());
    ASSERT_EQ(header.size(), givenHeader.size() + 1);
    EXPECT_TRUE(std::equal(givenHeader.begin(), givenHeader.end(), header.begin()));
    EXPECT_EQ(header.back().find(" yorltune label: the scores of " + std::string(YORL64_PATH) + " at depth 2 on the "
                                 "built-in weights' scale ("), 0u) << header.back();
    int sameSign = 0, signed200 = 0;
    for (size_t i = 0; i < given.size(); i++) {
        SCOPED_TRACE(fenOf(&given[i].pos));
        EXPECT_EQ(fenOf(&one[i].pos), fenOf(&given[i].pos));
        EXPECT_EQ(one[i].result, given[i].result);
        ASSERT_TRUE(one[i].searched);
        // Within the cap a doubled score is the same label, but for rounding.
        if (std::abs(one[i].score) < 1000) EXPECT_LE(std::abs(one[i].score - twice[i].score), 1);
        if (std::abs(given[i].score) >= 200) {
            signed200++;
            sameSign += (given[i].score > 0) == (one[i].score > 0);
        }
    }
    // From White's side, as gen's own deeper scores are.
    EXPECT_GT(signed200, 5);
    EXPECT_EQ(sameSign, signed200);
    std::vector<int> labels, own;
    for (auto &t : one) labels.push_back(t.score);
    evaluateAll(one, &own);
    EXPECT_NEAR(fitScale(one, labels), fitScale(one, own), 0.02 * fitScale(one, own));
}

// An engine that fails on a position ends the run and writes nothing; one that
// does not start, or data that cannot be read, ends it before any work.
TEST(TunerLabel, AnEngineThatFails) {
    TempDir dir;
    const std::string data = dir.file("data.txt");
    std::ofstream(data) << "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 20 1/2-1/2\n"
                           "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq - 15 1-0\n";
    struct failCase {
        const char *name, *onGo;
        int status;
        const char *says;
    };
    const failCase cases[] = {
        {"crash", "exit 3", 1, "crashed, hung or gave no score on position 1"},
        {"noscore", "echo 'bestmove a7a6'", 1, "crashed, hung or gave no score on position 1"},
        {"silent", nullptr, 2, "/bin/true does not start as a UCI engine"},
        {"nodata", "echo 'info depth 1 score cp 10'; echo 'bestmove a7a6'", 2, "missing.txt cannot be read"},
    };
    for (const failCase &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string engine = c.onGo ? fakeEngine(dir, c.name, c.onGo) : "/bin/true";
        const std::string in = std::string(c.name) == "nodata" ? dir.file("missing.txt") : data;
        const std::string out = dir.file((std::string(c.name) + ".txt").c_str());
        commandRun r = runTune(dir, "label '" + in + "' -o '" + out + "' -engine " + engine + " -depth 3");
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_FALSE(std::ifstream(out).good());
    }
}

}  // namespace
