// The main program's notice after its first crash, handed to the crash handler at start-up.
#pragma once

// Readies the notice while nothing is wrong (its text, and the thread that sends its report) and
// hands it to the crash handler: once a crash has begun, a resource, a new thread or the loader may
// be out of reach.
void InstallCrashNotice();
// A red report sent to the webhook, the crash log tool "Wiltan_LOG.exe" started, and the modal
// message box; once it is answered, the report gets a bounded wait.
void ShowCrashNotice();
