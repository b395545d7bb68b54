// The operating-system services the engine needs, behind plain functions.
#pragma once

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
