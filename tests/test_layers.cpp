// The modules of src/ stand in layers: a file includes only its own header and
// the headers of modules below it, so no two modules need each other.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <vector>

namespace {

// Bottom to top; the README lists the same order.
const std::vector<std::string> layers = {
    "position", "threadtables", "platform", "mt", "general", "keys", "notation", "attacks",
    "check", "movegen", "makemove", "see", "picker", "setup", "transposition", "kpkdb", "eval",
    "strength", "wdl", "search", "book", "myargs", "interface", "yorl",
};

std::vector<std::string> sourceFiles() {
    std::vector<std::string> files;
    DIR *d = opendir(SOURCE_DIR "/src");
    if (!d) return files;
    while (dirent *e = readdir(d)) {
        std::string name = e->d_name;
        size_t dot = name.rfind('.');
        if (dot == std::string::npos) continue;
        std::string ext = name.substr(dot);
        if (ext == ".cpp" || ext == ".h") files.push_back(name);
    }
    closedir(d);
    return files;
}

}  // namespace

TEST(Layers, EveryIncludeOfSrcPointsDown) {
    std::map<std::string, int> rank;
    for (size_t i = 0; i < layers.size(); i++) rank[layers[i]] = int(i);
    std::vector<std::string> files = sourceFiles();
    ASSERT_GT(files.size(), 20u);
    const std::regex include("^\\s*#\\s*include\\s*\"([^\"/]+)\\.h\"");
    for (const std::string &file : files) {
        std::string module = file.substr(0, file.rfind('.'));
        // platform_win.cpp is the Windows build's platform module.
        if (module == "platform_win") module = "platform";
        ASSERT_TRUE(rank.count(module)) << file << " belongs to no layer";
        std::ifstream in(SOURCE_DIR "/src/" + file);
        std::string line;
        for (int n = 1; std::getline(in, line); n++) {
            std::smatch m;
            if (!std::regex_search(line, m, include)) continue;
            std::string used = m[1];
            if (used == module) continue;
            ASSERT_TRUE(rank.count(used)) << file << ":" << n << " includes " << used << ".h";
            EXPECT_LT(rank[used], rank[module]) << file << ":" << n << " includes " << used
                                                << ".h, which is not below it";
        }
    }
}
