// The operating-system services the engine needs, behind plain functions.
// platform.cpp serves POSIX systems, platform_win.cpp Windows; the build picks one.
#pragma once

#include <cstddef>
#include <cstdio>

// Makes standard input and standard output unbuffered.
void platformUnbufferStdio();
// Returns the number of bytes waiting on standard input without blocking (0 on failure).
// Returns -1 when standard input has reached end of file and nothing is waiting.
long platformBytesWaiting();
// Returns a monotonic clock reading in seconds with sub-second resolution.
double platformClock();
// Pauses for about one millisecond.
void platformSleepMs(int ms);
// Returns 1 if a file-status query on the path succeeds, else 0.
int platformFileExists(const char *path);
// Returns 1 if the path names a regular file (no folder, pipe or device), else 0.
int platformIsRegularFile(const char *path);
// Writes the folder of the running program, without a trailing separator, into out
// (size bytes): 1 on success, 0 when it cannot be told or does not fit.
int platformProgramFolder(char *out, size_t size);
// Writes the names of the entries of a folder into names, each in a slot of slot
// bytes (a name that does not fit is left out), at most max of them: returns the
// count, or -1 when the folder cannot be read.
int platformListFolder(const char *folder, char *names, size_t slot, int max);
// Reads at most max bytes from standard input; call only after a non-zero
// platformBytesWaiting(). Returns the count read, 0 at end of file, -1 when
// nothing could be read after all.
long platformReadInput(char *buf, long max);

// The transposition table's memory: bytes on an align-byte boundary (a power of
// two), all zero, null when it cannot be had. The system hands it out zeroed and
// brings each page into memory at its first use. Release it with platformTableFree
// only, giving the same size.
void *platformTableAlloc(size_t bytes, size_t align);
void platformTableFree(void *mem, size_t bytes);


// For the tools that write files and run the search themselves.
// Flushes a file open for writing through to the disk: 1 on success.
int platformCommitFile(FILE *f);
// Renames from to to, replacing a file already called to: 1 on success.
int platformReplaceFile(const char *from, const char *to);
// Gives the search a standard input on which nothing ever waits and a standard
// output nobody reads: 1 on success. platformUnmuteOutput brings the output back.
int platformMuteSearchIo();
void platformUnmuteOutput();
