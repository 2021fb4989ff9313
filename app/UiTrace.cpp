/*
 * Writes a dump of every visible component on the desktop as JSON lines to the file named by an
 * environment variable. traceFile reads the variable once. describe walks each window depth-first,
 * reading title, state, tooltip and text through accessibility, Button, TooltipClient,
 * TraceDescribed and Label. snapshot compares the new dump with the last one written and replaces
 * the file through a sibling temporary only when they differ.
 */
#include "UiTrace.h"

#include <cstdlib>
#include <cxxabi.h>
#include <typeinfo>

namespace
{
const juce::File& traceFile()
{
    // A function-local static, so the environment is read on the first call only; setting the
    // variable later in the run has no effect. An unset or empty variable gives the default File,
    // which enabled() reads as off.
    static const juce::File file = []
    {
        const char* path = std::getenv("CORVANE_TRACE_UI");
        return path != nullptr && *path != '\0' ? juce::File(path) : juce::File();
    }();
    return file;
}

juce::String className(const juce::Component& component)
{
    const char* mangled = typeid(component).name();
    int status = 0;
    // __cxa_demangle allocates its result with malloc, hence the std::free below. When demangling
    // fails (status not 0), the raw mangled name is kept.
    char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    juce::String name =
        status == 0 && demangled != nullptr ? juce::String(demangled) : juce::String(mangled);
    std::free(demangled);
    return name;
}

juce::String quoted(const juce::String& text)
{
    // A string var is written quoted and escaped, so quotes or newlines in a name cannot break the
    // one-object-a-line format.
    return juce::JSON::toString(juce::var(text), true);
}

void describe(juce::Component& component, int window, int depth, juce::String& out)
{
    // An invisible component is skipped together with its whole subtree, even when some of its
    // children are visible themselves.
    if (!component.isVisible())
        return;
    const juce::String type = className(component);
    juce::String title = component.getTitle();
    bool enabled = component.isEnabled();
    bool ticked = false;
    if (auto* handler = component.getAccessibilityHandler())
    {
        if (title.isEmpty())
            title = handler->getTitle();
        ticked = handler->getCurrentState().isChecked();
        // A pop-up menu item that cannot be triggered is left to screen readers as ignored.
        if (type.contains("PopupMenu") && type.contains("ItemComponent"))
            enabled = handler->getRole() != juce::AccessibilityRole::ignored;
    }
    // For a button, its toggle state replaces the accessible checked state read above, and its
    // text is used as the title only when no title was found.
    if (auto* button = dynamic_cast<juce::Button*>(&component))
    {
        ticked = button->getToggleState();
        if (title.isEmpty())
            title = button->getButtonText();
    }
    juce::String tip;
    if (auto* client = dynamic_cast<juce::TooltipClient*>(&component))
        tip = client->getTooltip();
    juce::String text;
    // TraceDescribed is tried first, so a component that is also a Label reports its own
    // description.
    if (auto* described = dynamic_cast<const TraceDescribed*>(&component))
        text = described->describeForTrace();
    else if (auto* label = dynamic_cast<juce::Label*>(&component))
        text = label->getText();
    const auto bounds = component.getScreenBounds();
    out << "{\"window\": " << window << ", \"depth\": " << depth << ", \"class\": " << quoted(type)
        << ", \"name\": " << quoted(component.getName()) << ", \"title\": " << quoted(title)
        << ", \"text\": " << quoted(text) << ", \"tip\": " << quoted(tip)
        << ", \"enabled\": " << (enabled ? 1 : 0) << ", \"ticked\": " << (ticked ? 1 : 0)
        << ", \"x\": " << bounds.getX() << ", \"y\": " << bounds.getY()
        << ", \"w\": " << bounds.getWidth() << ", \"h\": " << bounds.getHeight() << "}\n";
    for (auto* child : component.getChildren())
        describe(*child, window, depth + 1, out);
}
} // namespace

bool UiTrace::enabled()
{
    return traceFile() != juce::File();
}

juce::String UiTrace::describeDesktop()
{
    juce::String out;
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* window = desktop.getComponent(i))
            describe(*window, i, 0, out);
    return out;
}

void UiTrace::snapshot()
{
    if (!enabled())
        return;
    // This static survives between calls, so an unchanged tree causes no write.
    static juce::String last;
    const juce::String now = describeDesktop();
    if (now == last)
        return;
    last = now;
    const juce::File& file = traceFile();
    const juce::File temporary = file.getSiblingFile(file.getFileName() + ".new");
    // The dump is written whole to "<name>.new" and then moved over the target. If the write
    // fails, the target stays as it was, and last already holds this dump, so it is written only
    // once the tree changes again.
    if (temporary.replaceWithText(now, false, false, "\n"))
        temporary.moveFileTo(file);
}
