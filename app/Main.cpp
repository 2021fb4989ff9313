#include "RAVODudavo.h"

#include <X11/Xlib.h>
#include <cstdlib>
#include <iostream>

// The toolkit assumes a display and fails badly without one; a viewer started where there is
// none says so and ends.
static bool displayAvailable()
{
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return false;
    XCloseDisplay(display);
    return true;
}

JUCE_CREATE_APPLICATION_DEFINE(RAVODudavo)

int main(int argc, char* argv[])
{
    if (!displayAvailable())
    {
        const char* name = std::getenv("DISPLAY");
        std::cerr << "corvane: cannot open the X display "
                  << (name != nullptr && *name != '\0' ? std::string("\"") + name + "\""
                                                       : std::string("(DISPLAY is not set)"))
                  << '\n';
        return 1;
    }
    juce::JUCEApplicationBase::createInstance = &juce_CreateApplication;
    return juce::JUCEApplicationBase::main(argc, const_cast<const char**>(argv));
}
