// A UCI engine as a child process behind two pipes, for the tools that play
// games (yorlmatch, soak): start it, write lines, read lines with a deadline,
// and end it.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

extern char **environ;

// Makes the folder and any parent it lacks; returns false, with the reason on
// standard error, when it cannot be had (every engine's log would then be lost
// and every game would count as a crash).
inline bool makeLogFolder(const std::string &path, const char *tool) {
    for (size_t i = 1; i <= path.size(); i++) {
        if (i < path.size() && path[i] != '/') continue;
        std::string part = path.substr(0, i);
        if (mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) break;
    }
    struct stat st;
    if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && access(path.c_str(), W_OK) == 0) return true;
    fprintf(stderr, "%s: cannot make the log folder %s (give another with -logdir)\n", tool, path.c_str());
    return false;
}

// Returns a steady clock in seconds.
inline double clockNow() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

struct uciProcess {
    pid_t pid = -1;
    int in = -1, out = -1;
    std::string buf;
    std::string errPath;   // where its standard error goes
    bool dead = false;
    int status = 0;
};

// Starts the program args[0] with the arguments after it, standard error into errPath.
inline bool procStartArgs(uciProcess &e, const std::vector<std::string> &args,
                          const std::string &errPath) {
    if (args.empty()) return false;
    std::vector<char *> argv;
    for (auto &a : args) argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    int toChild[2], fromChild[2];
    if (pipe2(toChild, O_CLOEXEC)) return false;
    if (pipe2(fromChild, O_CLOEXEC)) {
        close(toChild[0]);
        close(toChild[1]);
        return false;
    }
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, toChild[0], 0);
    posix_spawn_file_actions_adddup2(&fa, fromChild[1], 1);
    posix_spawn_file_actions_addopen(&fa, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int rc = posix_spawnp(&e.pid, argv[0], &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    close(toChild[0]);
    close(fromChild[1]);
    e.in = toChild[1];
    e.out = fromChild[0];
    e.errPath = errPath;
    e.buf.clear();
    e.dead = false;
    if (rc != 0) {
        close(e.in);
        close(e.out);
        e.pid = -1;
        return false;
    }
    return true;
}

// Starts the command (words split at blanks) with standard error into errPath.
inline bool procStart(uciProcess &e, const std::string &command, const std::string &errPath) {
    std::istringstream words(command);
    std::vector<std::string> args;
    for (std::string w; words >> w;) args.push_back(w);
    return procStartArgs(e, args, errPath);
}

// Writes text at once, as one write when the pipe takes it.
inline bool procSendText(uciProcess &e, const std::string &s) {
    size_t done = 0;
    while (done < s.size()) {
        ssize_t n = write(e.in, s.data() + done, s.size() - done);
        if (n <= 0) return false;
        done += size_t(n);
    }
    return true;
}

inline bool procSend(uciProcess &e, const std::string &line) { return procSendText(e, line + "\n"); }

// Reads what the engine has written so far without waiting; false at end of output.
inline bool procReadWaiting(uciProcess &e) {
    for (;;) {
        pollfd p{e.out, POLLIN, 0};
        int r = poll(&p, 1, 0);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return true;
        char chunk[4096];
        ssize_t n = read(e.out, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        e.buf.append(chunk, size_t(n));
    }
}

// Reads one line; 1 on success, 0 when the deadline passed, -1 at end of output.
inline int procReadLine(uciProcess &e, std::string &line, double deadline) {
    for (;;) {
        size_t nl = e.buf.find('\n');
        if (nl != std::string::npos) {
            line = e.buf.substr(0, nl);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            e.buf.erase(0, nl + 1);
            return 1;
        }
        double left = deadline - clockNow();
        if (left <= 0) return 0;
        pollfd p{e.out, POLLIN, 0};
        int r = poll(&p, 1, int(left * 1000) + 1);
        if (r <= 0) continue;
        char chunk[4096];
        ssize_t n = read(e.out, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return -1;
        e.buf.append(chunk, size_t(n));
    }
}

// Waits up to wait seconds for the process to end.
inline bool procReap(uciProcess &e, double wait) {
    double end = clockNow() + wait;
    for (;;) {
        if (waitpid(e.pid, &e.status, WNOHANG) == e.pid) {
            e.dead = true;
            return true;
        }
        if (clockNow() > end) return false;
        usleep(2000);
    }
}

// Ends the process: "quit", then a kill when it does not go.
inline void procStop(uciProcess &e) {
    if (e.pid < 0) return;
    if (!e.dead) {
        procSend(e, "quit");
        if (!procReap(e, 3.0)) {
            kill(e.pid, SIGKILL);
            procReap(e, 3.0);
        }
    }
    close(e.in);
    close(e.out);
    e.pid = -1;
}

// Waits for a line equal to want; 1, 0 on time-out, -1 when the engine is gone.
inline int procWaitFor(uciProcess &p, const std::string &want, double seconds) {
    double dl = clockNow() + seconds;
    std::string line;
    int r;
    while ((r = procReadLine(p, line, dl)) == 1)
        if (line == want) return 1;
    return r;
}

// Reads a score from an info line into v (centipawns, mates far beyond any).
inline bool procInfoScore(const std::string &line, int *v) {
    size_t at = line.find(" score ");
    if (at == std::string::npos) return false;
    char kind[8];
    int n;
    if (sscanf(line.c_str() + at + 7, "%7s %d", kind, &n) != 2) return false;
    if (!strcmp(kind, "cp"))
        *v = n;
    else if (!strcmp(kind, "mate"))
        *v = n > 0 ? 100000 - n : -100000 - n;
    else
        return false;
    return true;
}
