// The launcher's own build: the update run's steps go by without a stop.
#include "UpdateRunStep.h"

void UpdateRunStep(const char*, const char*) {}
