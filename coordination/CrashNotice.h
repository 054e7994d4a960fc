// The main program's notice after its first crash, handed to the crash handler at start-up.
#pragma once

// A red report sent to the webhook by a thread of its own, the crash log tool "Wiltan_LOG.exe"
// started, and the modal message box; once it is answered, the report gets a bounded wait.
void ShowCrashNotice();
