// The main program's notice after its first crash, handed to the crash handler at start-up.
#pragma once

// A red report for the report worker, the crash log tool "Wiltan_LOG.exe" started, and the modal
// message box on the crashing thread (the report worker goes on meanwhile).
void ShowCrashNotice();
