// The Windows programs (make windows) run under wine for the end-to-end tests.
//
//   SKIP_WITHOUT_WINE();                       // skips the test, saying why
//   for (const winEngine &w : winEngines())    // yorl64.exe, and yorl32.exe where wine runs it
//       for (const winRoute &r : routes)       // from Unix pipes, or from Windows pipes
//           winStart(&e, w.exe, r);            // as engineStart
//
// From Unix pipes the engine's byte-count query fails, as on a Windows console,
// and its reader thread takes the input over; winlaunch gives it Windows pipes
// of its own making, as a GUI does, on which the query answers.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "e2e.h"

const std::string buildDir = std::string(SOURCE_DIR) + "/build";
const std::string winDir = buildDir + "/win";
const std::string launcher = buildDir + "/cmake-win64/winlaunch.exe";
const std::string probe64 = buildDir + "/cmake-win64/inputprobe.exe";
const std::string probe32 = buildDir + "/cmake-win32/inputprobe.exe";

// How long a Windows engine under wine may take to answer before the test calls it a
// hang: wine stalls for seconds at a time when several of them share two busy cores.
constexpr double WINE_ANSWER_SECONDS = 60.0;

inline bool exists(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

inline std::string shellQuoted(const std::string &s) { return "'" + s + "'"; }

inline std::string wine() {
    static const std::string path = [] {
        const char *p = getenv("PATH");
        std::stringstream dirs(p ? p : "/usr/bin:/bin");
        for (std::string d; std::getline(dirs, d, ':');)
            if (access((d + "/wine").c_str(), X_OK) == 0) return d + "/wine";
        return std::string();
    }();
    return path;
}

// Why the Windows programs cannot be run here, or "" when they can. Every run
// shares one quiet prefix under build/, made once (wine takes many seconds
// over a new one) under a lock, since the tests run in parallel.
inline std::string wineProblem() {
    static const std::string problem = []() -> std::string {
#ifndef YORL_WINE_TESTS
        return "the Windows programs are run beside the release build only";
#endif
        if (wine().empty()) return "wine is not installed (apt-get install wine wine64)";
        for (const std::string &p : {winDir + "/yorl64.exe", winDir + "/yorlbook.exe", launcher, probe64})
            if (!exists(p)) return p + " is missing (make windows)";
        setenv("WINEPREFIX", (buildDir + "/wine").c_str(), 0);
        setenv("WINEDEBUG", "-all", 0);
        setenv("WINEDLLOVERRIDES", "mscoree,mshtml=", 0);
        std::string prefix = getenv("WINEPREFIX"), made = prefix + "/.made";
        if (!exists(made)) {
            std::string cmd = "mkdir -p " + shellQuoted(prefix) + " && flock " + shellQuoted(prefix + "/.lock") +
                              " sh -c '[ -e \"$0\" ] || { wineboot -i && wineserver -w && touch \"$0\"; }' " +
                              shellQuoted(made) + " >/dev/null 2>&1";
            if (system(cmd.c_str()) != 0 || !exists(made)) return "wineboot could not make the prefix " + prefix;
        }
        return "";
    }();
    return problem;
}

#define SKIP_WITHOUT_WINE()                                       \
    do {                                                          \
        if (!wineProblem().empty()) GTEST_SKIP() << wineProblem(); \
    } while (0)

struct winEngine {
    std::string exe;
    const char *id;   // what "id name" says
};

// yorl64.exe, and yorl32.exe when this wine runs 32-bit programs.
inline std::vector<winEngine> winEngines() {
    static const bool have32 = [] {
        if (!exists(winDir + "/yorl32.exe") || !exists(probe32)) {
            printf("yorl32.exe not built: only yorl64.exe is run\n");
            return false;
        }
        engineRun r = runEngine(wine(), "", {probe32});
        if (r.out.rfind("type ", 0) == 0) return true;
        printf("this wine runs no 32-bit program (dpkg --add-architecture i386; apt-get install wine32): "
               "yorl32.exe is not run\n");
        return false;
    }();
    std::vector<winEngine> v = {{winDir + "/yorl64.exe", "Yorl64"}};
    if (have32) v.push_back({winDir + "/yorl32.exe", "Yorl32"});
    return v;
}

struct winRoute {
    const char *name;
    bool launched;   // through winlaunch's Windows pipes
};
const winRoute routes[] = {{"Unix pipes: reader thread", false}, {"Windows pipes: PeekNamedPipe", true}};

// The command line that runs exe by the route: wine's path first.
inline std::vector<std::string> winCommand(const std::string &exe, const winRoute &r) {
    std::vector<std::string> c = {wine()};
    if (r.launched) c.push_back(launcher);
    c.push_back(r.launched ? "Z:" + exe : exe);
    return c;
}

inline bool winStart(engineProc *e, const std::string &exe, const winRoute &r) {
    std::vector<std::string> c = winCommand(exe, r);
    return engineStart(e, c[0], std::vector<std::string>(c.begin() + 1, c.end()));
}
