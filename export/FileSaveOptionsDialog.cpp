/*
 * Builds the export options window in two parts. FileSaveOptionsDlg holds the controls and turns
 * their state into ExportChoices. FileSaveOptionsDialog wraps it in a modal window tied to the
 * view's crop path. The wrapper listens to the crop path and passes each change, clipped to the
 * image, to the content. The content rebuilds its size list through exportSizeChoices, and also
 * rebuilds it when the format or the crop toggle changes. OK and Cancel reach the wrapper through
 * onClose. That handler ends the modal loop with 1 or 0, but an accepted close ends it only once
 * collect has filled the choices.
 */
#include "FileSaveOptionsDialog.h"

namespace
{
// These format ids are both the combo item ids and the format value that ExportCommand stores in
// the settings.
constexpr int formatJpeg = 7;
constexpr int formatTiff = 1;
constexpr int formatTiffLzw = 5;
constexpr int margin = 10;
constexpr int rowHeight = 24;
// The window is this wide beside the crop rectangle, and starts this far above the screen's
// middle.
constexpr int besideWidth = 340;
constexpr int aboveMiddle = 150;

// Copies the rectangle field by field; an empty rectangle gives width 0, meaning no crop.
ExportCrop cropOf(juce::Rectangle<int> r)
{
    return {r.getX(), r.getY(), r.getWidth(), r.getHeight()};
}
} // namespace

FileSaveOptionsDlg::FileSaveOptionsDlg(std::vector<std::pair<int, int>> levelSizes, ExportCrop crop,
                                       bool sixteenBit, int lastFormat, int quality)
    : levels(std::move(levelSizes)), cropRect(crop)
{
    addAndMakeVisible(formatLabel);
    formatCombo.addItem("JPEG", formatJpeg);
    formatCombo.addItem("Flat Tiff Uncompressed", formatTiff);
    formatCombo.addItem("Flat Tiff LZW", formatTiffLzw);
    // A saved format other than LZW or JPEG falls back to uncompressed TIFF, so 0 or 3 opens on
    // "Flat Tiff Uncompressed".
    formatCombo.setSelectedId(lastFormat == formatTiffLzw || lastFormat == formatJpeg ? lastFormat
                                                                                      : formatTiff,
                              juce::dontSendNotification);
    formatCombo.onChange = [this] { formatChanged(); };
    addAndMakeVisible(formatCombo);

    // All three toggles start on. No notification is sent, so no handler runs yet.
    for (auto* toggle : {&rotationToggle, &colourToggle, &cropToggle})
    {
        toggle->setToggleState(true, juce::dontSendNotification);
        addAndMakeVisible(*toggle);
    }
    cropToggle.onClick = [this] { fillSizeList(); };
    // Without 16-bit data the pointer stays null, nothing is laid out for it, and collect reports
    // downsample as false.
    if (sixteenBit)
    {
        downsampleToggle = std::make_unique<juce::ToggleButton>("Downsample to 8 bit");
        addAndMakeVisible(*downsampleToggle);
    }

    addAndMakeVisible(qualityLabel);
    qualitySlider.setRange(20, 100, 1);
    qualitySlider.setTextBoxStyle(juce::Slider::TextBoxRight, false, 50, rowHeight);
    // A saved quality outside 20..100 is clamped to the slider's range, so 10 becomes 20.
    qualitySlider.setValue(juce::jlimit(20, 100, quality), juce::dontSendNotification);
    addAndMakeVisible(qualitySlider);
    addAndMakeVisible(sizeLabel);
    addAndMakeVisible(sizeCombo);

    // The buttons only report through onClose; while it is unset, a click does nothing.
    cancelButton.onClick = [this]
    {
        if (onClose)
            onClose(false);
    };
    okButton.onClick = [this]
    {
        if (onClose)
            onClose(true);
    };
    addAndMakeVisible(cancelButton);
    addAndMakeVisible(okButton);
    // Called once directly so the quality controls and the size list match the first format, since
    // setSelectedId above sent no notification.
    formatChanged();
    setSize(contentWidth, contentHeight);
}

void FileSaveOptionsDlg::formatChanged()
{
    const bool jpeg = formatCombo.getSelectedId() == formatJpeg;
    qualitySlider.setEnabled(jpeg);
    qualityLabel.setEnabled(jpeg);
    // JPEG is 8-bit whatever the toggle says.
    if (downsampleToggle)
        downsampleToggle->setEnabled(!jpeg);
    fillSizeList();
}

// An identical rectangle is ignored, so repeated listener calls do not rebuild the list.
void FileSaveOptionsDlg::setCropRect(ExportCrop crop)
{
    if (crop.x == cropRect.x && crop.y == cropRect.y && crop.width == cropRect.width &&
        crop.height == cropRect.height)
        return;
    cropRect = crop;
    fillSizeList();
}

void FileSaveOptionsDlg::fillSizeList()
{
    // A previous selection is kept if its id survives the rebuild; otherwise the first entry is
    // chosen. With no entries OK is disabled, so an accepted close always has a size.
    const int previous = sizeCombo.getSelectedId();
    sizeCombo.clear(juce::dontSendNotification);
    const auto choices = exportSizeChoices(levels, cropRect, cropToggle.getToggleState(),
                                           formatCombo.getSelectedId() == formatJpeg);
    for (const auto& choice : choices)
        sizeCombo.addItem(juce::String(choice.width) + " x " + juce::String(choice.height),
                          choice.id);
    if (previous != 0 && sizeCombo.indexOfItemId(previous) >= 0)
        sizeCombo.setSelectedId(previous, juce::dontSendNotification);
    else if (sizeCombo.getNumItems() > 0)
        sizeCombo.setSelectedItemIndex(0, juce::dontSendNotification);
    okButton.setEnabled(sizeCombo.getNumItems() > 0);
}

juce::StringArray FileSaveOptionsDlg::sizeTexts() const
{
    juce::StringArray texts;
    for (int i = 0; i < sizeCombo.getNumItems(); ++i)
        texts.add(sizeCombo.getItemText(i));
    return texts;
}

// result is filled only when the selected id names a level. On false result is left untouched, and
// the onClose handler keeps the window open.
bool FileSaveOptionsDlg::collect(ExportChoices& result) const
{
    ExportChoices made;
    made.format = formatCombo.getSelectedId();
    made.quality = static_cast<int>(qualitySlider.getValue());
    made.useRotation = rotationToggle.getToggleState();
    made.applyColour = colourToggle.getToggleState();
    made.downsample = downsampleToggle != nullptr && downsampleToggle->getToggleState();
    if (!exportRegionFor(levels, sizeCombo.getSelectedId(), cropRect, cropToggle.getToggleState(),
                         made.region))
        return false;
    result = made;
    return true;
}

void FileSaveOptionsDlg::resized()
{
    // row takes strips of the given height from the top, leaving 6 pixels between them.
    auto area = getLocalBounds().reduced(margin);
    const auto row = [&area](int height = rowHeight)
    {
        auto taken = area.removeFromTop(height);
        area.removeFromTop(6);
        return taken;
    };
    auto formatRow = row();
    formatLabel.setBounds(formatRow.removeFromLeft(60));
    formatCombo.setBounds(formatRow);
    rotationToggle.setBounds(row());
    colourToggle.setBounds(row());
    cropToggle.setBounds(row());
    if (downsampleToggle)
        downsampleToggle->setBounds(row());
    qualityLabel.setBounds(row());
    qualitySlider.setBounds(row());
    sizeLabel.setBounds(row());
    sizeCombo.setBounds(row());
    // The buttons are placed from the bottom of the full area, apart from the stacked rows.
    auto buttons = getLocalBounds().reduced(margin).removeFromBottom(rowHeight + 4);
    okButton.setBounds(buttons.removeFromRight(90));
    buttons.removeFromRight(margin);
    cancelButton.setBounds(buttons.removeFromRight(90));
}

FileSaveOptionsDialog::FileSaveOptionsDialog(std::vector<std::pair<int, int>> levels,
                                             ImageSize size, const vx_ptr<AnnotationPath>& region,
                                             bool sixteenBit, int lastFormat, int quality,
                                             bool onDesktop)
    : juce::DialogWindow("File Output Options",
                         juce::LookAndFeel::getDefaultLookAndFeel().findColour(
                             juce::ResizableWindow::backgroundColourId),
                         true, onDesktop),
      fullSize(size), cropRegion(region)
{
    // The crop from the path is clipped to the full-resolution image, so a rectangle dragged past
    // an edge shrinks to the image.
    const juce::Rectangle<int> image(0, 0, size.width, size.height);
    juce::Rectangle<int> crop;
    juce::Rectangle<int> regionOnScreen;
    if (cropRegion)
    {
        // The geometry follows the vertices as they are now.
        cropRegion->recomputeBounds();
        crop = cropRegion->vertexBounds().getIntersection(image);
        // A hidden path leaves regionOnScreen empty, and placeBeside then works from a zero
        // rectangle at the origin.
        if (cropRegion->isShowing())
            regionOnScreen = cropRegion->getScreenBounds();
        // Registering as a listener here pairs with the removal in the destructor.
        cropRegion->addPathListener(this);
    }
    auto dlg = std::make_unique<FileSaveOptionsDlg>(std::move(levels), cropOf(crop), sixteenBit,
                                                    lastFormat, quality);
    content = dlg.get();
    // An accepted close whose choices cannot be collected returns without leaving the modal state,
    // so the window stays open.
    content->onClose = [this](bool accepted)
    {
        if (accepted && !content->collect(choices))
            return;
        exitModalState(accepted ? 1 : 0);
    };
    // The window takes ownership of the content. content keeps a raw pointer that is valid as long
    // as the window lives.
    setContentOwned(dlg.release(), true);
    setUsingNativeTitleBar(true);
    setResizable(true, true);
    setResizeLimits(330, 360, 1000, 1500);
    placeBeside(regionOnScreen);
}

FileSaveOptionsDialog::~FileSaveOptionsDialog()
{
    if (cropRegion)
        cropRegion->removePathListener(this);
}

void FileSaveOptionsDialog::placeBeside(juce::Rectangle<int> region)
{
    // With no primary display, a 1920x1080 screen is assumed.
    const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    const juce::Rectangle<int> screen =
        display != nullptr ? display->userArea : juce::Rectangle<int>(0, 0, 1920, 1080);
    int x;
    // The window goes on the side of the region with more room, clamped to stay on screen. With
    // screen 0..1920 and region 200..600, there are 1320 pixels on the right against 200 on the
    // left, so x = min(600, 1580) = 600.
    if (screen.getRight() - region.getRight() > region.getX() - screen.getX())
        x = juce::jmin(region.getRight(), screen.getRight() - besideWidth);
    else
        x = juce::jmax(region.getX() - besideWidth, 0);
    setTopLeftPosition(x, screen.getCentreY() - aboveMiddle);
}

// Rectangles from the listener are clipped to the image, as the first crop was, before they reach
// the content.
void FileSaveOptionsDialog::cropRectangleChanged(juce::Rectangle<int> rectangle)
{
    content->setCropRect(
        cropOf(rectangle.getIntersection({0, 0, fullSize.width, fullSize.height})));
}

void FileSaveOptionsDialog::closeButtonPressed()
{
    exitModalState(0);
}

// The crop rectangle stays editable while the dialog is up.
bool FileSaveOptionsDialog::canModalEventBeSentToComponent(const juce::Component* target)
{
    // With no crop path, or no target, modal events go to no component outside the dialog.
    if (!cropRegion || target == nullptr)
        return false;
    const juce::Component* region = cropRegion.get();
    // Lets through the crop path, its children, and the edit tool with its children when there is
    // one.
    return target == region || region->isParentOf(target) ||
           (cropRegion->getEditTool() != nullptr &&
            (target == cropRegion->getEditTool() || cropRegion->getEditTool()->isParentOf(target)));
}
