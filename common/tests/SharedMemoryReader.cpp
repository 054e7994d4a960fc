// An outside reader of named shared memory: copies the first COUNT bytes of mapping NAME into OUTFILE.
// Exit 0 copied, 2 no such mapping, 3 no view, 4 the file cannot be written, 64 usage.
#include <windows.h>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    if (argc != 4) {
        fputs("usage: shared_memory_reader NAME COUNT OUTFILE\n", stderr);
        return 64;
    }
    const size_t count = (size_t)strtoul(argv[2], nullptr, 10);
    HANDLE mapping = OpenFileMappingA(FILE_MAP_READ, FALSE, argv[1]);
    if (!mapping) return 2;
    const void* view = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, count);
    int result = 3;
    if (view) {
        FILE* out = fopen(argv[3], "wb");
        result = out && fwrite(view, 1, count, out) == count ? 0 : 4;
        if (out) fclose(out);
        UnmapViewOfFile(view);
    }
    CloseHandle(mapping);
    return result;
}
