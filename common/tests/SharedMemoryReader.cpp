// An outside reader of named shared memory: copies the first COUNT bytes of mapping NAME into OUTFILE
// (COUNT 0: the whole view, in pages, so the text is followed by the zero bytes of its last page).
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
    size_t count = (size_t)strtoul(argv[2], nullptr, 10);
    HANDLE mapping = OpenFileMappingA(FILE_MAP_READ, FALSE, argv[1]);
    if (!mapping) return 2;
    const void* view = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, count);
    int result = 3;
    MEMORY_BASIC_INFORMATION region = {};
    if (view && count == 0 && VirtualQuery(view, &region, sizeof region)) count = region.RegionSize;
    if (view) {
        FILE* out = fopen(argv[3], "wb");
        result = out && fwrite(view, 1, count, out) == count ? 0 : 4;
        if (out) fclose(out);
        UnmapViewOfFile(view);
    }
    CloseHandle(mapping);
    return result;
}
