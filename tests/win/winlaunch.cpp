// winlaunch [-count] PROGRAM [ARG...]: runs PROGRAM with its standard input and
// output on Windows pipes of our own making, as a chess GUI starts an engine,
// and relays our own input and output to them. The exit status is the program's.
// With -count, a last line says how many reads the output came in and how many
// of them ended inside a line (a GUI reading whole lines waits on those).
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

static HANDLE childIn;   // our end of the program's standard input

// Copies our standard input to the program's until ours ends, then closes the
// program's, so that it sees its end of input.
static DWORD WINAPI relayInput(LPVOID) {
    HANDLE from = GetStdHandle(STD_INPUT_HANDLE);
    char buf[4096];
    DWORD got = 0, put = 0;
    while (ReadFile(from, buf, sizeof buf, &got, nullptr) && got > 0)
        if (!WriteFile(childIn, buf, got, &put, nullptr)) break;
    CloseHandle(childIn);
    return 0;
}

static std::string quoted(const char *arg) {
    std::string s = "\"";
    for (const char *p = arg; *p; p++) {
        if (*p == '"') s += '\\';
        s += *p;
    }
    return s + "\"";
}

int main(int argc, char **argv) {
    const bool count = argc > 1 && !strcmp(argv[1], "-count");
    if (count) {
        argc--;
        argv++;
    }
    if (argc < 2) {
        fprintf(stderr, "usage: winlaunch [-count] PROGRAM [ARG...]\n");
        return 2;
    }
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE inRead, outRead, outWrite;
    if (!CreatePipe(&inRead, &childIn, &inherit, 0) || !CreatePipe(&outRead, &outWrite, &inherit, 0)) {
        fprintf(stderr, "winlaunch: cannot make pipes\n");
        return 2;
    }
    SetHandleInformation(childIn, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0);

    std::string cmd = quoted(argv[1]);
    for (int i = 2; i < argc; i++) cmd += " " + quoted(argv[i]);
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = inRead;
    si.hStdOutput = outWrite;
    si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION pi;
    if (!CreateProcessA(nullptr, &cmd[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi)) {
        fprintf(stderr, "winlaunch: cannot start %s (error %lu)\n", argv[1],
                static_cast<unsigned long>(GetLastError()));
        return 2;
    }
    CloseHandle(inRead);
    CloseHandle(outWrite);
    CloseHandle(CreateThread(nullptr, 0, relayInput, nullptr, 0, nullptr));

    HANDLE to = GetStdHandle(STD_OUTPUT_HANDLE);
    static char buf[1 << 16];
    DWORD got = 0, put = 0;
    long reads = 0, cut = 0;
    while (ReadFile(outRead, buf, sizeof buf, &got, nullptr) && got > 0) {
        WriteFile(to, buf, got, &put, nullptr);
        reads++;
        cut += buf[got - 1] != '\n';
    }
    WaitForSingleObject(pi.hProcess, INFINITE);
    if (count) {
        char line[96];
        int n = snprintf(line, sizeof line, "winlaunch: %ld reads, %ld ending inside a line\n", reads, cut);
        WriteFile(to, line, DWORD(n), &put, nullptr);
    }
    DWORD status = 0;
    GetExitCodeProcess(pi.hProcess, &status);
    ExitProcess(status);
}
