// The crash record's own INI writer. The profile functions keep one lock for every INI file of the
// process, and a thread inside them may be waiting for the heap that the crashed thread holds; and
// opening a file by its path allocates from the process heap, which the crashed thread may hold for
// good. This writer takes neither: the file is opened by its native path, made from the path given
// in static storage, and read and written in static buffers. The file stays an INI file that the
// profile functions read as usual.
#pragma once

#include <winsock2.h>
#include <windows.h>

// At start-up, before any crash: finds the system's native open (a look-up at crash time would take
// the loader's lock).
void PrepareCrashRecordFile();

// Writes section with its keys and values, in this order, into the INI file at path: in place of a
// section of the same name (matched without regard to case), else added at the end; the file is made
// when it does not exist, but not its folder. One caller at a time: a second waits at most a few
// seconds, then gives up, unless lastResort (the crash path's guard, just before it ends the process),
// which then writes with buffers of its own. false when the file cannot be read or written.
bool WriteCrashRecordSection(const char* path, const char* section, const char* const* keys,
                             const char* const* values, int count, bool lastResort = false);
