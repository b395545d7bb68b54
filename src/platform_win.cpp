// Windows services: input polling, clock, sleep, file status and the table's memory.
#ifndef _WIN32_WINNT
#define _WIN32_WINNT 0x0600   // condition variables
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <malloc.h>
#include <mmsystem.h>
#include <sys/stat.h>

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform.h"

// Standard input is asked with PeekNamedPipe while that works. On a console,
// and on the Unix pipes that wine hands a program, the query fails: a reader
// thread then takes the input over for good, blocking in ReadFile on its own
// and only filling a buffer, and the poll counts that buffer instead. The
// engine itself stays on one thread.
static struct {
    HANDLE from;
    CRITICAL_SECTION lock;
    CONDITION_VARIABLE room;   // signalled whenever bytes leave the buffer
    char buf[1 << 16];
    long len;                  // bytes waiting in buf
    int ended;                 // the reader has met the end of input (or an error)
} reader;
static int readerOn;

#if defined(__i386__)
// Windows starts a thread on a stack aligned to 4 bytes only.
__attribute__((force_align_arg_pointer))
#endif
static DWORD WINAPI readerMain(LPVOID) {
    char chunk[4096];
    for (;;) {
        EnterCriticalSection(&reader.lock);
        while (reader.len == long(sizeof reader.buf)) SleepConditionVariableCS(&reader.room, &reader.lock, INFINITE);
        long space = long(sizeof reader.buf) - reader.len;
        LeaveCriticalSection(&reader.lock);
        DWORD got = 0;
        DWORD want = DWORD(space < long(sizeof chunk) ? space : long(sizeof chunk));
        BOOL ok = ReadFile(reader.from, chunk, want, &got, nullptr);
        EnterCriticalSection(&reader.lock);
        if (ok && got > 0) {
            memcpy(reader.buf + reader.len, chunk, got);
            reader.len += long(got);
        } else {
            reader.ended = 1;   // end of input, ^Z on a console, or a handle that cannot be read
        }
        LeaveCriticalSection(&reader.lock);
        if (reader.ended) return 0;
    }
}

static int startReader(HANDLE from) {
    reader.from = from;
    InitializeCriticalSection(&reader.lock);
    InitializeConditionVariable(&reader.room);
    HANDLE t = CreateThread(nullptr, 0, readerMain, nullptr, 0, nullptr);
    if (!t) return 0;
    CloseHandle(t);
    readerOn = 1;
    return 1;
}

// Standard output. The C runtime writes an unbuffered stream one byte per
// WriteFile, and on the pipe a GUI gives the engine each of those is a round
// trip. mingw-w64 sends every printf through __mingw_vfprintf, which the build
// wraps (CMakeLists.txt): what goes to standard output gathers here, and each
// run of whole lines leaves in one WriteFile, ended with CR LF as the runtime
// ends them. The start of a line waits for its end. The runtime's own stream
// stays unbuffered, so whatever it writes still leaves in order.
static struct {
    char buf[1 << 16];
    size_t len;
} pending;

static void writeOut(const char *p, size_t n) {
    HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stdout)));
    while (n > 0) {
        DWORD put = 0;
        if (!WriteFile(h, p, DWORD(n), &put, nullptr) || put == 0) return;   // nobody reads: drop it
        p += put;
        n -= put;
    }
}

static void flushOut() {
    writeOut(pending.buf, pending.len);
    pending.len = 0;
}

extern "C" int __real___mingw_vfprintf(FILE *f, const char *format, va_list ap);
extern "C" int __wrap___mingw_vfprintf(FILE *f, const char *format, va_list ap);

extern "C" int __wrap___mingw_vfprintf(FILE *f, const char *format, va_list ap) {
    if (f != stdout) return __real___mingw_vfprintf(f, format, ap);
    char text[8192];
    va_list again;
    va_copy(again, ap);
    int n = vsnprintf(text, sizeof text, format, ap);
    if (n < 0 || size_t(n) >= sizeof text) {
        // Longer than any line the programs print: the runtime writes it.
        flushOut();
        n = __real___mingw_vfprintf(f, format, again);
        va_end(again);
        return n;
    }
    va_end(again);
    for (int i = 0; i < n; i++) {
        if (pending.len + 2 > sizeof pending.buf) flushOut();
        if (text[i] == '\n') pending.buf[pending.len++] = '\r';
        pending.buf[pending.len++] = text[i];
    }
    size_t whole = pending.len;
    while (whole > 0 && pending.buf[whole - 1] != '\n') whole--;
    if (whole > 0) {
        writeOut(pending.buf, whole);
        memmove(pending.buf, pending.buf + whole, pending.len - whole);
        pending.len -= whole;
    }
    return n;
}

void platformUnbufferStdio() {
    setvbuf(stdin, nullptr, _IONBF, 0);
    setvbuf(stdout, nullptr, _IONBF, 0);
    atexit(flushOut);
}

long platformBytesWaiting() {
    if (!readerOn) {
        HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
        if (in == nullptr || in == INVALID_HANDLE_VALUE) return -1;   // no input at all
        DWORD n = 0;
        if (PeekNamedPipe(in, nullptr, 0, nullptr, &n, nullptr)) return long(n);
        if (GetLastError() == ERROR_BROKEN_PIPE) return -1;   // the writer has gone
        if (!startReader(in)) return 0;
    }
    EnterCriticalSection(&reader.lock);
    long n = reader.len > 0 ? reader.len : reader.ended ? -1 : 0;
    LeaveCriticalSection(&reader.lock);
    return n;
}

long platformReadInput(char *buf, long max) {
    if (!readerOn) {
        DWORD got = 0;
        if (!ReadFile(GetStdHandle(STD_INPUT_HANDLE), buf, DWORD(max), &got, nullptr)) return 0;
        return long(got);
    }
    EnterCriticalSection(&reader.lock);
    long n = reader.len < max ? reader.len : max;
    memcpy(buf, reader.buf, size_t(n));
    memmove(reader.buf, reader.buf + n, size_t(reader.len - n));
    reader.len -= n;
    LeaveCriticalSection(&reader.lock);
    WakeConditionVariable(&reader.room);
    return n;
}

// QueryPerformanceCounter rather than the system time: it never steps when the
// clock is set, and it resolves well below the 1 to 16 ms of the file time.
double platformClock() {
    static LARGE_INTEGER freq;
    if (!freq.QuadPart) QueryPerformanceFrequency(&freq);
    LARGE_INTEGER c;
    QueryPerformanceCounter(&c);
    return double(c.QuadPart / freq.QuadPart) + double(c.QuadPart % freq.QuadPart) / double(freq.QuadPart);
}

void platformSleepMs(int ms) {
    // Sleep rounds up to the system's timer period, 15.6 ms unless a program asks
    // for less: ask for 1 ms, for as long as the process lives.
    static int fine;
    if (!fine) fine = timeBeginPeriod(1) == TIMERR_NOERROR ? 1 : -1;
    Sleep(DWORD(ms));
}

int platformFileExists(const char *path) { return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES; }

// The C library's status query, since it tells devices such as NUL and CON from files.
int platformIsRegularFile(const char *path) {
    struct _stat64 st;
    return _stat64(path, &st) == 0 && (st.st_mode & _S_IFMT) == _S_IFREG;
}

void *platformTableAlloc(size_t bytes, size_t align) {
    // Committed pages are zero and take memory only where they are touched. An
    // allocation starts on a 64 KB boundary; a larger alignment is found by reserving
    // more, releasing it and taking the aligned part.
    if (align <= 65536) return VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    if (bytes + align < bytes) return nullptr;
    for (int tries = 0; tries < 8; tries++) {
        void *probe = VirtualAlloc(nullptr, bytes + align, MEM_RESERVE, PAGE_NOACCESS);
        if (!probe) return nullptr;
        uintptr_t first = (uintptr_t(probe) + align - 1) & ~uintptr_t(align - 1);
        VirtualFree(probe, 0, MEM_RELEASE);
        void *mem = VirtualAlloc(reinterpret_cast<void *>(first), bytes, MEM_RESERVE | MEM_COMMIT,
                                 PAGE_READWRITE);
        if (mem) return mem;
    }
    return VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
}

void platformTableFree(void *mem, size_t) {
    if (mem) VirtualFree(mem, 0, MEM_RELEASE);
}

int platformCommitFile(FILE *f) { return fflush(f) == 0 && _commit(_fileno(f)) == 0; }

int platformReplaceFile(const char *from, const char *to) {
    return MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

static int keptOutput = -1;

int platformMuteSearchIo() {
    flushOut();
    fflush(stdout);
    HANDLE r, w;
    int keep = _dup(1), quiet = _open("NUL", _O_WRONLY);
    if (keep < 0 || quiet < 0 || !CreatePipe(&r, &w, nullptr, 0)) {
        if (keep >= 0) _close(keep);
        if (quiet >= 0) _close(quiet);
        return 0;
    }
    // The write end stays open, so the input never reaches its end either.
    SetStdHandle(STD_INPUT_HANDLE, r);
    _dup2(quiet, 1);
    _close(quiet);
    keptOutput = keep;
    return 1;
}

void platformUnmuteOutput() {
    if (keptOutput < 0) return;
    flushOut();
    fflush(stdout);
    _dup2(keptOutput, 1);
    _close(keptOutput);
    keptOutput = -1;
}

int platformProgramFolder(char *out, size_t size) {
    char path[MAX_PATH + 1];
    DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
    if (n == 0 || n >= sizeof path) return 0;
    path[n] = 0;
    char *slash = strrchr(path, '\\');
    if (!slash) return 0;
    *slash = 0;
    if (strlen(path) + 1 > size) return 0;
    strcpy(out, path);
    return 1;
}

int platformListFolder(const char *folder, char *names, size_t slot, int max) {
    char pattern[MAX_PATH + 3];
    if (strlen(folder) + 3 > sizeof pattern) return -1;
    snprintf(pattern, sizeof pattern, "%s\\*", folder);
    WIN32_FIND_DATAA e;
    HANDLE h = FindFirstFileA(pattern, &e);
    if (h == INVALID_HANDLE_VALUE) return -1;
    int n = 0;
    do {
        if (n >= max) break;
        if (strlen(e.cFileName) + 1 > slot) continue;
        strcpy(names + size_t(n++) * slot, e.cFileName);
    } while (FindNextFileA(h, &e));
    FindClose(h);
    return n;
}
