#include "RAVODudavo.h"

START_JUCE_APPLICATION(RAVODudavo)
