#include "FilePropertiesDialog.h"

#include "ImageView.h"
#include "loaders/flat_tiff_loader.h"

FilePropertiesDlg::FilePropertiesDlg(int titleBar) : titleBarHeight(titleBar)
{
    addAndMakeVisible(tabs);
    addAndMakeVisible(okButton);
    okButton.onClick = [this]
    {
        if (auto* dialog = findParentComponentOfClass<juce::DialogWindow>())
            dialog->exitModalState(0);
    };
    setSize(400, 400);
}

void FilePropertiesDlg::resized()
{
    const int w = getWidth(), h = getHeight();
    tabs.setBounds(8, 4, w - 16, h - 72);
    okButton.setBounds(16, h - titleBarHeight - 36, 60, 24);
}

FilePropertiesDialog::FilePropertiesDialog()
    : juce::DialogWindow("File Properties", juce::Colours::white, true, true)
{
    setUsingNativeTitleBar(true);
    setTitleBarButtonsRequired(closeButton, false);
    setResizable(false, false);
    content = new FilePropertiesDlg(getTitleBarHeight());
    setContentOwned(content, false);
    centreWithSize(640, 480);
}

void FilePropertiesDialog::closeButtonPressed()
{
    exitModalState(0);
}

void FilePropertiesDialog::show(ImageView* view)
{
    if (view == nullptr || !view->getLayer())
        return;
    // A flat strip TIFF's tiles and reduced levels are made up by its loader: they are no facts
    // of the file. A tiled slide with one stored level keeps its real tile size and level row.
    auto* loader = view->getLoader().get();
    const bool virtualTiles = dynamic_cast<TIFFVirtualTileLoader*>(loader) != nullptr;
    auto* dialog = new FilePropertiesDialog();
    dialog->getContent().getTabs().fillProperties(view->getFilePath(), view->getImageIndex(),
                                                  loader, virtualTiles);
    dialog->setVisible(true);
    dialog->enterModalState(true, nullptr, true);
}
