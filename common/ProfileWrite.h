// Writes to a private-profile file ("Config.ini") that a kill or a power cut cannot leave half done.
#pragma once

#include <winsock2.h>
#include <windows.h>

// WritePrivateProfileStringA's contract (a null value deletes the key, a null key the section, all
// null flushes), with the file never seen or left in part: the edited text goes to a copy beside it
// ("<file>.new"), which is flushed to the disk and then put in the file's place in one step.
// The system's own write empties the file and writes it again whole, so a kill in its middle leaves the
// file empty, and with it the shop's login, printers and wait numbers. One writer at a
// time per file, across processes: the program's own writers take turns, and another program's writer
// that holds the lock past a quarter of a second is not waited for (said at WARN). An edit that changes nothing takes no lock and writes nothing.
// Where the copy cannot be made or put in place (a folder that takes no new file, a file that another
// program holds open), the write goes to the file itself, said at WARN. Where the disk has no room
// for the copy, the write is refused (FALSE, ERROR_DISK_FULL or ERROR_HANDLE_DISK_FULL, said at
// ERROR) and the file is left as it was: the system's write in place would empty it and write what fits.
BOOL WriteProfileWhole(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR path);

// The lock every writer of the file at path takes for its write (a mutex shared across processes,
// not taken yet); null when it cannot be made.
HANDLE OpenProfileWriteLock(LPCSTR path);
