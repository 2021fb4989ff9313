#pragma once

#include "cli_support.h"

// corvane-slide overview FILE --size B [--image I] -o OUT
int runOverview(const CommandLine& line, Diagnostics& diagnostics);
