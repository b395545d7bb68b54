// A small harness that runs the real engine binary and speaks to it over pipes.
//
//   engineProc e;
//   ASSERT_TRUE(engineStart(&e, YORL64_PATH));          // optional: args, working directory
//   engineSend(&e, "uci");                              // adds the line feed
//   std::string line;
//   ASSERT_TRUE(engineWaitFor(&e, "uciok", 10, &line));  // first line starting with a prefix
//   engineReadLine(&e, &line, 5);                       // next line, false on timeout / EOF
//   engineCloseInput(&e);                               // end of input
//   EXPECT_EQ(engineWait(&e, 10), 0);                   // exit status, -1 on timeout
//   e.err                                               // everything written to stderr so far
//
// One-shot form, like `printf '...' | yorl64`:
//   engineRun r = runEngine(YORL64_PATH, "uci\nquit\n");   // r.out, r.err, r.status
//
// The process is killed and reaped when the engineProc goes out of scope.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <regex>
#include <string>
#include <vector>

inline double e2eNow() {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

struct engineProc {
    pid_t pid = -1;
    int in = -1;           // engine's standard input (we write)
    int out = -1;          // engine's standard output (we read)
    int errFd = -1;        // engine's standard error (we read)
    int status = -1;       // exit status once reaped
    bool reaped = false;
    std::string pending;   // stdout bytes not yet returned as lines
    std::string err;       // all of stderr read so far
    std::vector<std::string> lines;   // every stdout line returned so far
    std::string dropReply;   // a reply to a line the harness sent itself, kept from the test
    engineProc() = default;
    engineProc(const engineProc &) = delete;
    engineProc &operator=(const engineProc &) = delete;
    ~engineProc() {
        if (in >= 0) close(in);
        if (pid > 0 && !reaped) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        if (out >= 0) close(out);
        if (errFd >= 0) close(errFd);
    }
};

// Starts the binary with the arguments (argv[0] is the path) in directory cwd (null: ours).
inline bool engineStart(engineProc *e, const std::string &path,
                        const std::vector<std::string> &args = {}, const char *cwd = nullptr) {
    signal(SIGPIPE, SIG_IGN);
    int pin[2], pout[2], perr[2];
    // Close-on-exec, so that engines started from other threads do not hold these pipes open.
    if (pipe2(pin, O_CLOEXEC) || pipe2(pout, O_CLOEXEC) || pipe2(perr, O_CLOEXEC)) return false;
    pid_t pid = fork();
    if (pid < 0) return false;
    if (pid == 0) {
        dup2(pin[0], 0);
        dup2(pout[1], 1);
        dup2(perr[1], 2);
        close(pin[0]); close(pin[1]);
        close(pout[0]); close(pout[1]);
        close(perr[0]); close(perr[1]);
        if (cwd && chdir(cwd) != 0) _exit(126);
        std::vector<char *> argv;
        argv.push_back(const_cast<char *>(path.c_str()));
        for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        execv(path.c_str(), argv.data());
        _exit(127);
    }
    close(pin[0]);
    close(pout[1]);
    close(perr[1]);
    e->pid = pid;
    e->in = pin[1];
    e->out = pout[0];
    e->errFd = perr[0];
    fcntl(e->out, F_SETFL, O_NONBLOCK);
    fcntl(e->errFd, F_SETFL, O_NONBLOCK);
#ifdef YORL64_PATH
    // YORL_E2E_THREADS=N runs every engine of the tests with N search threads (make tsan):
    // the option goes first, and its reply never reaches the test.
    const char *threads = getenv("YORL_E2E_THREADS");
    if (threads && *threads && path == YORL64_PATH && (args.empty() || args[0] != "bench")) {
        std::string set = "setoption name Threads value " + std::string(threads) + "\n";
        if (write(e->in, set.data(), set.size()) == ssize_t(set.size()))
            e->dropReply = "info string Threads set to " + std::string(threads) + "\n";
    }
#endif
    return true;
}

// Writes raw bytes to the engine's input; false when the engine no longer reads.
inline bool engineWrite(engineProc *e, const std::string &bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        if (e->in < 0) return false;
        ssize_t w = write(e->in, bytes.data() + done, bytes.size() - done);
        if (w < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += size_t(w);
    }
    return true;
}

// Writes one line (a line feed is added).
inline bool engineSend(engineProc *e, const std::string &line) { return engineWrite(e, line + "\n"); }

// Closes the engine's standard input (end of input).
inline void engineCloseInput(engineProc *e) {
    if (e->in >= 0) close(e->in);
    e->in = -1;
}

// Reads what is waiting on both output pipes for up to timeout seconds; false at EOF of stdout.
inline bool e2ePump(engineProc *e, double timeout) {
    struct pollfd p[2] = {{e->out, POLLIN, 0}, {e->errFd, POLLIN, 0}};
    int ms = timeout <= 0 ? 0 : int(timeout * 1000) + 1;
    if (poll(p, e->errFd >= 0 ? 2 : 1, ms) <= 0) return true;
    char buf[65536];
    bool open = true;
    if (e->errFd >= 0 && p[1].revents) {
        ssize_t r;
        while ((r = read(e->errFd, buf, sizeof buf)) > 0) e->err.append(buf, size_t(r));
        if (r == 0) {
            close(e->errFd);
            e->errFd = -1;
        }
    }
    if (p[0].revents) {
        ssize_t r;
        while ((r = read(e->out, buf, sizeof buf)) > 0) e->pending.append(buf, size_t(r));
        if (r == 0) open = false;
        if (!e->dropReply.empty() && e->pending.compare(0, e->dropReply.size(), e->dropReply) == 0) {
            e->pending.erase(0, e->dropReply.size());
            e->dropReply.clear();
        }
    }
    return open;
}

// Returns the next stdout line (without its line feed) within timeout seconds; false on
// timeout or when the engine's output has ended.
inline bool engineReadLine(engineProc *e, std::string *line, double timeout) {
    double end = e2eNow() + timeout;
    for (;;) {
        size_t nl = e->pending.find('\n');
        if (nl != std::string::npos) {
            *line = e->pending.substr(0, nl);
            e->pending.erase(0, nl + 1);
            e->lines.push_back(*line);
            return true;
        }
        double left = end - e2eNow();
        if (left <= 0) return false;
        if (!e2ePump(e, left)) {
            // Output ended: hand out a last unterminated line if there is one.
            size_t more = e->pending.find('\n');
            if (more != std::string::npos) continue;
            if (e->pending.empty()) return false;
            *line = e->pending;
            e->pending.clear();
            e->lines.push_back(*line);
            return true;
        }
    }
}

// Reads lines until one starts with prefix (true, *line set) or the timeout passes (false).
// The lines passed over are kept in e->lines like every other line.
inline bool engineWaitFor(engineProc *e, const std::string &prefix, double timeout,
                          std::string *line = nullptr) {
    double end = e2eNow() + timeout;
    std::string l;
    while (engineReadLine(e, &l, end - e2eNow())) {
        if (l.compare(0, prefix.size(), prefix) == 0) {
            if (line) *line = l;
            return true;
        }
    }
    return false;
}

// Waits up to timeout seconds for the engine to end. Returns its exit status (0..255),
// 128 + signal when a signal ended it, or -1 on timeout (the engine is then killed).
inline int engineWait(engineProc *e, double timeout) {
    if (e->reaped) return e->status;
    double end = e2eNow() + timeout;
    for (;;) {
        int st;
        pid_t r = waitpid(e->pid, &st, WNOHANG);
        if (r == e->pid) {
            e->reaped = true;
            e->status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
            // Collect what is left in the pipes.
            for (int i = 0; i < 100 && e2ePump(e, 0.05); i++) {
            }
            return e->status;
        }
        if (e2eNow() > end) {
            kill(e->pid, SIGKILL);
            waitpid(e->pid, nullptr, 0);
            e->reaped = true;
            e->status = -1;
            return -1;
        }
        e2ePump(e, 0.01);
    }
}

// Returns every stdout line that has arrived, waiting briefly for more (reads to EOF when the
// engine has ended).
inline std::vector<std::string> engineDrain(engineProc *e, double timeout) {
    std::string l;
    while (engineReadLine(e, &l, timeout)) {
    }
    return e->lines;
}

// The word after name in a line ("bestmove e2e4 ponder e7e5": goField(line, "ponder") is
// "e7e5"), or "" when the line has none.
inline std::string goField(const std::string &line, const std::string &name) {
    std::smatch m;
    if (!std::regex_search(line, m, std::regex("(?:^| )" + name + " (\\S+)"))) return "";
    return m[1];
}

// Everything a search printed, from "go" to its bestmove.
struct goAnswer {
    std::vector<std::string> info;     // "info depth" lines
    std::vector<std::string> other;    // every other line before the bestmove
    std::string bestmove, ponder;      // the moves of the bestmove line
    bool done = false;                 // a bestmove came
    double seconds = 0;                // from "go" to the bestmove
};

// Reads what follows a go until the bestmove, or until timeout seconds pass.
inline goAnswer readGoAnswer(engineProc *e, double timeout = 60) {
    goAnswer a;
    const double t0 = e2eNow();
    std::string line;
    while (engineReadLine(e, &line, timeout - (e2eNow() - t0))) {
        if (line.rfind("bestmove ", 0) == 0) {
            a.bestmove = goField(line, "bestmove");
            a.ponder = goField(line, "ponder");
            a.done = true;
            break;
        }
        (line.rfind("info depth ", 0) == 0 ? a.info : a.other).push_back(line);
    }
    a.seconds = e2eNow() - t0;
    return a;
}

struct engineRun {
    std::string out;    // all of stdout
    std::string err;    // all of stderr
    int status;         // as engineWait
    std::vector<std::string> lines;   // stdout split into lines
};

// Starts the engine, writes the whole input, closes it and collects everything.
inline engineRun runEngine(const std::string &path, const std::string &input,
                           const std::vector<std::string> &args = {}, const char *cwd = nullptr,
                           double timeout = 30) {
    engineRun r{"", "", -1, {}};
    engineProc e;
    if (!engineStart(&e, path, args, cwd)) return r;
    engineWrite(&e, input);
    engineCloseInput(&e);
    double end = e2eNow() + timeout;
    while (e2eNow() < end && e2ePump(&e, end - e2eNow())) {
    }
    r.status = engineWait(&e, end - e2eNow() > 1 ? end - e2eNow() : 1);
    r.out = e.pending;
    r.err = e.err;
    size_t s = 0, nl;
    while ((nl = r.out.find('\n', s)) != std::string::npos) {
        r.lines.push_back(r.out.substr(s, nl - s));
        s = nl + 1;
    }
    if (s < r.out.size()) r.lines.push_back(r.out.substr(s));
    return r;
}

#ifdef SOURCE_DIR
// The names the "Personality" option offers for the tree's personalities/, as the end of
// its line: " var NAME" for each file NAME.txt, in order of name.
inline std::string treePersonas() {
    std::vector<std::string> names;
    if (DIR *d = opendir(SOURCE_DIR "/personalities")) {
        while (dirent *e = readdir(d)) {
            std::string n = e->d_name;
            if (n.size() > 4 && n.compare(n.size() - 4, 4, ".txt") == 0) names.push_back(n.substr(0, n.size() - 4));
        }
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    std::string out;
    for (const std::string &n : names) out += " var " + n;
    return out;
}
#define TREE_PERSONAS treePersonas()
#else
#define TREE_PERSONAS ""
#endif

// The lines that answer "uci" and then "isready", from the engine whose "id name" is name
// and which found the personality files named in personas (" var NAME" each).
inline std::vector<std::string> uciReadyAnswer(const std::string &name,
                                               const std::string &personas = TREE_PERSONAS) {
    return {
        "id name " + name + " 10.0044",
        "id author Mirel Okaro",
        "option name Ponder type check default true",
        "option name Hash type spin default 32 min 0 max 4096",
        "option name personalityFile type string default <empty>",
        // Our own options follow the three above.
        "option name MultiPV type spin default 1 min 1 max 64",
        "option name Threads type spin default 1 min 1 max 64",
        "option name Clear Hash type button",
        "option name OwnBook type check default false",
        "option name BookFile type string default yorl.book",
        "option name BookVariety type spin default 0 min 0 max 100",
        "option name Personality type combo default default var default" + personas,
        "option name UCI_LimitStrength type check default false",
        "option name UCI_Elo type spin default 1350 min 1350 max 2200",
        "option name UCI_ShowWDL type check default false",
        "option name Move Overhead type spin default 0 min 0 max 5000",
        "option name UCI_Chess960 type check default false",
        "uciok",
        "readyok",
    };
}

// The engines to test end to end: yorl64 always, yorl32 where it was built.
struct engineBuild {
    const char *path;
    const char *name;   // what "id name" says
};

#ifdef YORL64_PATH
inline std::vector<engineBuild> engineBuilds() {
    std::vector<engineBuild> v = {{YORL64_PATH, "Yorl64"}};
    if (YORL32_PATH[0] && access(YORL32_PATH, X_OK) == 0) v.push_back({YORL32_PATH, "Yorl32"});
    return v;
}
#endif
