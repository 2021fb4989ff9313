// The toolkit's X declarations, which it offers to code that talks to the display, and its
// event loop's entry for running one connection's handler.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "QueuedInputDispatch.h"

#include <juce_events/juce_events.h>
#include <juce_events/native/juce_linux_EventLoopInternal.h>
#include <juce_gui_basics/juce_gui_basics.h>

void dispatchQueuedInput()
{
    auto* system = juce::XWindowSystem::getInstanceWithoutCreating();
    if (system == nullptr || !system->isX11Available())
        return;
    auto* display = system->getDisplay();
    auto* x = juce::X11Symbols::getInstance();
    int connection = -1;
    {
        // The handler takes this lock itself.
        const juce::XWindowSystemUtilities::ScopedXLock lock;
        if (x->xEventsQueued(display, QueuedAlready) == 0)
            return;
        connection = x->xConnectionNumber(display);
    }
    juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd(connection);
}
