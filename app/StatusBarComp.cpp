#include "StatusBarComp.h"

StatusBarComp::StatusBarComp() : juce::Component("StatusBar") {}
