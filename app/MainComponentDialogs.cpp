// The commands that open a dialog or hand the view to another program.
#include "ClipboardOwner.h"
#include "FilePropertiesDialog.h"
#include "LockListDialog.h"
#include "MainComponent.h"
#include "MyViewport.h"
#include "ViewClipboard.h"
#include "ViewPrefsDialog.h"

#include <iostream>

void MainComponent::copyToClipboard()
{
    // Copy needs a current viewport.
    if (currentViewport == nullptr)
        return;
    // The clipboard owner is made on first use and kept for later copies.
    if (clipboard == nullptr)
        clipboard = std::make_unique<ClipboardOwner>();
    juce::String error;
    if (ViewClipboard::copy(*currentViewport, *clipboard, error))
        return;
    // A failed copy is written to the error stream as well as shown in a warning box.
    std::cerr << "corvane: copy to clipboard: " << error << '\n';
    juce::AlertWindow::showMessageBoxAsync(juce::MessageBoxIconType::WarningIcon,
                                           "Copy to Clipboard",
                                           "Unable to copy the view to the clipboard:\n" + error);
}

void MainComponent::showFileProperties()
{
    if (currentViewport != nullptr)
        FilePropertiesDialog::show(currentViewport->getImageView());
}

void MainComponent::showViewerPreferences()
{
    // Nothing opens until the application settings file has been set.
    if (appSettings != nullptr)
        ViewPrefsDialog::show(*appSettings);
}

void MainComponent::showLockDialog()
{
    std::vector<MyViewport*> documents;
    // The lock dialog gets every document's viewport and the active one; the active one is null
    // when there is no document.
    for (int d = 0; d < getNumDocuments(); ++d)
        if (auto* viewport = viewportOf(getDocument(d)))
            documents.push_back(viewport);
    LockListDialog::show(viewportOf(getActiveDocument()), documents);
}
