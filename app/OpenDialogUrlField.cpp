/*
 * Works as the preview component inside the toolkit's file-chooser dialog. Once it is placed in
 * that dialog, it finds the browser's file-name box and the dialog's Open button and wraps their
 * callbacks. An http or https address ends the dialog through exitModalState(0) and is kept for
 * takeTypedUrl; any other text goes to the original handlers. SafePointers keep the hooked parts
 * from being used after they are deleted.
 */
#include "OpenDialogUrlField.h"

#include "net/http_url.h"

namespace
{
template <class Type> Type* findChild(juce::Component& parent)
{
    // Only the direct children are searched, and the first match wins.
    for (auto* child : parent.getChildren())
        if (auto* found = dynamic_cast<Type*>(child))
            return found;
    return nullptr;
}

// The dialog's Open button: a button of its content whose text is the open mode's.
juce::Button* findOpenButton(juce::Component& root)
{
    // Depth-first search for a TextButton whose text equals the translated "Open".
    for (auto* child : root.getChildren())
    {
        if (auto* button = dynamic_cast<juce::TextButton*>(child);
            button && button->getButtonText() == TRANS("Open"))
            return button;
        if (auto* found = findOpenButton(*child))
            return found;
    }
    return nullptr;
}
} // namespace

OpenDialogUrlField::OpenDialogUrlField()
{
    // The component only paints a hint and lets mouse clicks pass by.
    setSize(170, 200);
    setInterceptsMouseClicks(false, false);
}

juce::String OpenDialogUrlField::takeTypedUrl()
{
    // std::exchange empties the stored address, so a second call returns empty.
    return std::exchange(typedUrl, {});
}

juce::String OpenDialogUrlField::typedText() const
{
    // The text is trimmed, so surrounding spaces do not stop an address from being recognised.
    return nameBox != nullptr ? nameBox->getText().trim() : juce::String();
}

void OpenDialogUrlField::accept()
{
    typedUrl = typedText();
    if (dialog != nullptr)
        dialog->exitModalState(0);
}

void OpenDialogUrlField::parentHierarchyChanged()
{
    auto* browser = findParentComponentOfClass<juce::FileBrowserComponent>();
    auto* box = findParentComponentOfClass<juce::FileChooserDialogBox>();
    // Both parent types must be present. A set nameBox means the hooks are already in place, so a
    // later hierarchy change does not wrap the callbacks twice.
    if (browser == nullptr || box == nullptr || nameBox != nullptr)
        return;
    nameBox = findChild<juce::TextEditor>(*browser);
    openButton = findOpenButton(*box);
    dialog = box;
    if (nameBox == nullptr || openButton == nullptr)
        return;
    const auto isUrl = [this] { return HttpUrl::isRemote(typedText().toStdString()); };
    // The previous handlers are captured by value and still run for text that is not an address,
    // so ordinary file names work as before.
    auto returnKey = nameBox->onReturnKey;
    nameBox->onReturnKey = [this, isUrl, returnKey]
    {
        if (isUrl())
            accept();
        else if (returnKey)
            returnKey();
    };
    // The dialog turns its button off for a name that is no existing file; an address is fine.
    auto textChange = nameBox->onTextChange;
    nameBox->onTextChange = [this, isUrl, textChange]
    {
        // The original handler runs first because it may disable the button; the button is then
        // turned back on for an address.
        if (textChange)
            textChange();
        if (isUrl() && openButton != nullptr)
            openButton->setEnabled(true);
    };
    auto click = openButton->onClick;
    openButton->onClick = [this, isUrl, click]
    {
        if (isUrl())
            accept();
        else if (click)
            click();
    };
}

void OpenDialogUrlField::paint(juce::Graphics& g)
{
    g.setColour(findColour(juce::Label::textColourId));
    g.setFont(13.0f);
    // The hint is fitted to at most 8 lines.
    g.drawFittedText("A slide on a web server: type its address (http://... or https://...) "
                     "as the file name.",
                     getLocalBounds().reduced(8), juce::Justification::topLeft, 8);
}
