// Tells how standard input answers the byte-count query: "peek ok" or
// "peek failed <error>", after its file type.
#include <windows.h>

#include <cstdio>

int main() {
    HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    DWORD n = 0;
    printf("type %lu ", static_cast<unsigned long>(GetFileType(in)));
    if (PeekNamedPipe(in, nullptr, 0, nullptr, &n, nullptr))
        printf("peek ok\n");
    else
        printf("peek failed %lu\n", static_cast<unsigned long>(GetLastError()));
    return 0;
}
