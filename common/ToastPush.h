// Failure reports for the report worker, queued through a hook that the main program sets.
#pragma once

// Puts (type, text) on the report queue; 1 when the queue took it, 0 when it refused it.
typedef int (*ToastPushHandler)(int type, const char* text);

// Set once by the main program at start-up; null removes the handler (pushes are then refused).
void SetToastPushHandler(ToastPushHandler push);

// Formats the text (printf rules) and pushes it with type; logs whether the queue took it.
// Never throws and never blocks; without a handler the push counts as refused.
void ToastPush(int type, const char* format, ...) __attribute__((format(gnu_printf, 2, 3)));
