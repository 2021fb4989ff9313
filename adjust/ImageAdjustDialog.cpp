/*
 * Builds and runs the levels dialog. ImageAdjustDlg holds the controls, a HistogramCollector
 * stepped by its timer, and two copies of the four channel settings: the working ones being edited
 * and the saved ones from opening. Slider moves go through an AsyncUpdater, so several moves
 * become one applyLive, which rebuilds the filter's tables and tells the owner view. confirm or
 * cancel sets finished, after which the guarded actions do nothing, and cancel restores the saved
 * settings and tables. ImageAdjustDialog wraps the content in a modal window, and run turns any
 * result but 1 into a cancel.
 */
#include "ImageAdjustDialog.h"

#include "HistogramPicture.h"

namespace
{
constexpr int firstTickMs = 100;
constexpr int tickMs = 50;

// Modes 0–2 and 7–9 edit one colour channel, paired as 0/7 → 1, 1/8 → 2 and 2/9 → 3; every other
// mode starts on channel 0.
int channelForMode(int displayMode)
{
    switch (displayMode)
    {
    case 0:
    case 7:
        return 1;
    case 1:
    case 8:
        return 2;
    case 2:
    case 9:
        return 3;
    default:
        return 0;
    }
}
} // namespace

// Members are initialised in declaration order, so displayMode, is16Bit and currentChannel are set
// before collector and histogramImage read is16Bit.
ImageAdjustDlg::ImageAdjustDlg(ParamListenerHandler* ownerView, vx_ptr<LUTFilter> levels,
                               std::unique_ptr<HistogramSource> histogramSource,
                               juce::Point<int> outerSize)
    : owner(ownerView), ownerComponent(dynamic_cast<juce::Component*>(ownerView)),
      ownerWatched(ownerComponent != nullptr), filter(std::move(levels)),
      displayMode(filter ? filter->getDisplayMode() : 3),
      is16Bit(displayMode >= 5 && displayMode <= 9), currentChannel(channelForMode(displayMode)),
      hasChannelBox(displayMode == 3 || displayMode == 6), outer(outerSize),
      collector(std::move(histogramSource), is16Bit),
      histogramImage(HistogramPicture::blank(is16Bit))
{
    workingChannels.fill(ChannelLevels::neutral(is16Bit));
    savedChannels.fill(ChannelLevels::neutral(false));
    for (int k = 0; k < 4; ++k)
    {
        savedChannels[static_cast<std::size_t>(k)] = filter->getChannel(k);
        workingChannels[static_cast<std::size_t>(k)] = filter->getChannel(k);
    }
    // A copy of the tables in use, so cancel can put back exactly these instead of rebuilding
    // them.
    savedTables = filter->getTables();

    for (juce::Button* button : {&okButton, &cancelButton, &resetButton, &autoButton})
    {
        button->addListener(this);
        addAndMakeVisible(*button);
    }
    // timerCallback enables this once the histogram is complete, since autoLevels needs finished
    // counts.
    autoButton.setEnabled(false);
    if (hasChannelBox)
    {
        // Item ids are the channel index + 1, because a ComboBox reserves id 0 for no selection;
        // comboBoxChanged subtracts the 1 again.
        channelBox.addItem("Value", 1);
        channelBox.addItem("Red", 2);
        channelBox.addItem("Green", 3);
        channelBox.addItem("Blue", 4);
        channelBox.setSelectedId(1, juce::dontSendNotification);
        channelBox.addListener(this);
        addAndMakeVisible(channelBox);
    }
    histogramView.setImage(histogramImage);
    histogramView.setImagePlacement(juce::RectanglePlacement::stretchToFit);
    histogramView.setInterceptsMouseClicks(false, false);
    addAndMakeVisible(histogramView);
    gammaTitle.setJustificationType(juce::Justification::centredRight);
    gammaValue.setJustificationType(juce::Justification::centredLeft);
    addAndMakeVisible(gammaTitle);
    addAndMakeVisible(gammaValue);
    slider = std::make_unique<LevelSlider>(is16Bit, gammaValue, minField, maxField);
    const int fieldText = (is16Bit ? 80 : 64) - 20;
    minField.setTextBoxStyle(juce::Slider::TextBoxLeft, false, fieldText, 16);
    maxField.setTextBoxStyle(juce::Slider::TextBoxLeft, false, fieldText, 16);
    addAndMakeVisible(minField);
    addAndMakeVisible(maxField);
    addAndMakeVisible(*slider);
    slider->setFromChannel(workingChannels[static_cast<std::size_t>(currentChannel)]);
    // Each move only marks an update as pending; all moves made before the message loop reaches it
    // are applied once by handleAsyncUpdate.
    slider->onLevelsChanged = [this] { triggerAsyncUpdate(); };
    slider->onDragEnded = [this]
    {
        // The last position of a drag is applied for certain, not left to the coalescing.
        cancelPendingUpdate();
        applyLive();
    };
    addAndMakeVisible(progressBar);

    setSize(outer.x, outer.y);
    // A level without tiles is already done, so the finishing branch runs at once instead of
    // waiting for the first tick.
    if (collector.done())
        timerCallback();
    else
        startTimer(firstTickMs);
}

ImageAdjustDlg::~ImageAdjustDlg()
{
    // Timer and AsyncUpdater are base classes, destroyed after the members, so both are stopped
    // here before the collector and the controls go away.
    stopTimer();
    cancelPendingUpdate();
}

void ImageAdjustDlg::resized()
{
    const int W = outer.x, H = outer.y;
    const int w = HistogramPicture::widthFor(is16Bit);
    // The layout uses the window's outer size: with W = 288 and w = 256, the histogram starts at
    // x0 = 16, as it does for 544 and 512.
    const int x0 = (W - w) / 2;
    const int e = is16Bit ? 80 : 64;
    if (hasChannelBox)
        channelBox.setBounds(x0, 16, 80, 24);
    const int c = hasChannelBox ? x0 + 170 : x0 + 80;
    resetButton.setBounds(c - 80, 16, 64, 24);
    autoButton.setBounds(c, 16, 64, 24);
    histogramView.setBounds(x0, 42, w, 101);
    slider->setBounds(x0 - 8, 144, w + 16, 24);
    minField.setBounds(x0, 169, e, 16);
    maxField.setBounds(x0 + w - e, 169, e, 16);
    const juce::Font font = gammaValue.getFont();
    const int titleWidth = font.getStringWidth("Gamma:") + 8;
    const int valueWidth = font.getStringWidth("10.00") + 8;
    const int left = x0 + (w + 16) / 2 - (titleWidth + valueWidth) / 2;
    gammaTitle.setBounds(left, 169, titleWidth, 24);
    gammaValue.setBounds(left + titleWidth, 169, valueWidth, 24);
    okButton.setBounds(x0, H - 64, 64, 24);
    // With W = 288, the bar starts at 88 and is 288 − 16 − 160 = 112 pixels wide, ending before
    // Cancel at 208.
    progressBar.setBounds(x0 + 72, H - 60, W - x0 - 160, 16);
    cancelButton.setBounds(W - 80, H - 64, 64, 24);
}

// ---- histogram ----

void ImageAdjustDlg::timerCallback()
{
    const bool counted = collector.step();
    progress = collector.progress();
    if (!collector.done())
    {
        if (counted)
            histogramView.repaint();
        // The timer is re-armed on each pass, so after the 100 ms first tick the collector steps
        // every 50 ms.
        startTimer(tickMs);
        return;
    }
    // Once the count is complete, the bar goes away, Auto becomes usable and the histogram is
    // drawn for the current channel.
    stopTimer();
    progressBar.setVisible(false);
    autoButton.setEnabled(true);
    showHistogram();
}

void ImageAdjustDlg::showHistogram()
{
    // Before completion the picture stays blank, so a channel switch during counting shows only
    // the grid.
    if (collector.done())
        HistogramPicture::draw(histogramImage, collector.histograms(), currentChannel);
    else
        HistogramPicture::clear(histogramImage, is16Bit);
    histogramView.setImage(histogramImage);
    histogramView.repaint();
}

// ---- applying edits ----

ChannelLevels ImageAdjustDlg::channelFromSlider() const
{
    // Starting from neutral sets the image's depth; the display mode and the four slider values
    // replace the rest before rebuild() is called.
    ChannelLevels channel = ChannelLevels::neutral(is16Bit);
    channel.mode = displayMode;
    channel.black = slider->getBlack();
    channel.white = slider->getWhite();
    channel.mid = slider->getMid();
    channel.gammaPosition = slider->getGammaPosition();
    channel.rebuild();
    return channel;
}

void ImageAdjustDlg::handleAsyncUpdate()
{
    applyLive();
}

void ImageAdjustDlg::applyLive()
{
    // After OK or Cancel, a late slider update must not overwrite the final settings or the
    // restored tables.
    if (finished)
        return;
    const ChannelLevels channel = channelFromSlider();
    workingChannels[static_cast<std::size_t>(currentChannel)] = channel;
    filter->setChannelLevels(currentChannel, channel);
    applyToFilter();
}

void ImageAdjustDlg::applyToFilter()
{
    LevelTables tables;
    // Tables are built fresh each time: single-channel modes carry only the current channel, while
    // modes 3 and 6 carry all four.
    switch (displayMode)
    {
    case 0:
    case 1:
    case 2:
    case 5:
    case 7:
    case 8:
    case 9:
        tables.setChannel(workingChannels[static_cast<std::size_t>(currentChannel)],
                          currentChannel);
        break;
    case 3:
    case 6:
        for (int k = 0; k < 4; ++k)
            tables.setChannel(workingChannels[static_cast<std::size_t>(k)], k);
        break;
    default:
        // Gray 8-bit (mode 4): the settings change, the picture does not.
        break;
    }
    filter->setTables(std::move(tables));
    notifyOwner();
}

// ownerWatched is set only when the owner is a Component, whose SafePointer turns null on
// deletion; an owner that is not a Component is always told.
void ImageAdjustDlg::notifyOwner()
{
    // A view closed while the dialog was up is told nothing.
    if (owner != nullptr && (!ownerWatched || ownerComponent != nullptr))
        owner->updateFilter(filter.get());
}

// ---- buttons ----

void ImageAdjustDlg::buttonClicked(juce::Button* button)
{
    if (button == &okButton)
        confirm();
    else if (button == &cancelButton)
        cancel();
    else if (button == &resetButton)
        resetLevels();
    else if (button == &autoButton)
        autoLevels();
}

void ImageAdjustDlg::comboBoxChanged(juce::ComboBox* box)
{
    if (box == &channelBox)
        selectChannel(channelBox.getSelectedId() - 1);
}

void ImageAdjustDlg::selectChannel(int channel)
{
    // Out-of-range indices and reselecting the current channel are ignored.
    if (channel < 0 || channel > 3 || channel == currentChannel)
        return;
    // A waiting update still holds the old channel's last move. Applying it before currentChannel
    // changes makes that move reach the filter for the old channel.
    flushPending();
    workingChannels[static_cast<std::size_t>(currentChannel)] = channelFromSlider();
    currentChannel = channel;
    slider->setFromChannel(workingChannels[static_cast<std::size_t>(channel)]);
    // The box is updated without notification so that comboBoxChanged is not called again.
    if (hasChannelBox)
        channelBox.setSelectedId(channel + 1, juce::dontSendNotification);
    showHistogram();
}

void ImageAdjustDlg::autoLevels()
{
    if (!collector.done() || finished)
        return;
    flushPending();
    std::vector<int> targets;
    // The master channel of modes 3 and 6 is levelled through red, green and blue, and modes 4 and
    // 5 level channel 0. In any other case targets stays empty and only the tables are rebuilt.
    if (currentChannel >= 1)
        targets = {currentChannel};
    else if (displayMode == 3 || displayMode == 6)
        targets = {1, 2, 3};
    else if (displayMode == 4 || displayMode == 5)
        targets = {0};
    for (const int i : targets)
    {
        const auto [b, g] = collector.histograms().autoLevels(i);
        ChannelLevels& channel = workingChannels[static_cast<std::size_t>(i)];
        channel.is16Bit = is16Bit;
        channel.mode = displayMode;
        channel.black = b;
        channel.white = g;
        // The middle handle keeps the channel's gamma.
        channel.mid = b + (g - b) * channel.gammaPosition;
        // With black 10, white 210 and gamma position 0.5, the middle handle lands on 10 + 200 ×
        // 0.5 = 110 before the curve is rebuilt.
        channel.rebuild();
        // Only the shown channel moves the slider; the others change just in the working copies
        // and the filter.
        if (i == currentChannel)
            slider->setFromChannel(channel);
        filter->setChannelLevels(i, channel);
    }
    applyToFilter();
}

void ImageAdjustDlg::resetLevels()
{
    if (finished)
        return;
    // The pending update is dropped rather than flushed, because every channel is overwritten with
    // neutral values anyway.
    cancelPendingUpdate();
    slider->resetSlider();
    for (int k = 0; k < 4; ++k)
    {
        workingChannels[static_cast<std::size_t>(k)] = ChannelLevels::neutral(is16Bit);
        filter->setChannelLevels(k, workingChannels[static_cast<std::size_t>(k)]);
    }
    applyToFilter();
}

void ImageAdjustDlg::confirm()
{
    if (finished)
        return;
    // The last coalesced move is applied before the settings become final.
    flushPending();
    finished = true;
    stopTimer();
    // The window's handler ends the modal loop with this result.
    if (onFinished)
        onFinished(1);
}

void ImageAdjustDlg::cancel()
{
    if (finished)
        return;
    // The pending edit is dropped, since the restore below replaces everything it would change.
    cancelPendingUpdate();
    finished = true;
    stopTimer();
    // The opening settings and the very tables the view used, so the picture is exactly the
    // one from before the dialog (rebuilding them by display mode could differ from tables
    // read from the settings file).
    for (int k = 0; k < 4; ++k)
    {
        workingChannels[static_cast<std::size_t>(k)] = savedChannels[static_cast<std::size_t>(k)];
        filter->setChannelLevels(k, savedChannels[static_cast<std::size_t>(k)]);
    }
    filter->setTables(savedTables);
    notifyOwner();
    if (onFinished)
        onFinished(0);
}

// ---- the window ----

ImageAdjustDialog::ImageAdjustDialog(ParamListenerHandler* owner, vx_ptr<LUTFilter> filter,
                                     const vx_ptr<vx_tile_layer>& level)
    : juce::DialogWindow("Adjust Image Levels",
                         juce::LookAndFeel::getDefaultLookAndFeel().findColour(
                             juce::ResizableWindow::backgroundColourId),
                         true, true)
{
    // The size follows the filter's image depth; a null filter gets the 8-bit size.
    const juce::Point<int> size = sizeFor(filter && filter->is16BitImage());
    setUsingNativeTitleBar(false);
    content = std::make_unique<ImageAdjustDlg>(
        owner, std::move(filter), histogramSourceFor(chooseHistogramLevel(level)), size);
    content->onFinished = [this](int result) { exitModalState(result); };
    // The window does not own the content: the unique_ptr owns it, and the destructor detaches it
    // before that pointer frees it.
    setContentNonOwned(content.get(), false);
    setResizable(false, false);
    setSize(size.x, size.y);
    // The layout refers to the window's outer size; the content fills what the title bar
    // leaves.
    content->setSize(getWidth(), getHeight() - getTitleBarHeight());
    // A null component centres the window on the screen.
    centreAroundComponent(nullptr, getWidth(), getHeight());
}

ImageAdjustDialog::~ImageAdjustDialog()
{
    clearContentComponent();
}

void ImageAdjustDialog::closeButtonPressed()
{
    // cancel restores the settings and then ends the modal loop with 0 through onFinished.
    content->cancel();
}

bool ImageAdjustDialog::run(ParamListenerHandler* owner, vx_ptr<LUTFilter> filter,
                            const vx_ptr<vx_tile_layer>& level)
{
    // Without a filter there is nothing to edit, so no window is made.
    if (!filter)
        return false;
    ImageAdjustDialog dialog(owner, std::move(filter), level);
    dialog.setVisible(true);
    // The loop runs until onFinished calls exitModalState. After Cancel or the close button,
    // finished is already set, so the cancel below returns at once and nothing is restored twice.
    const int result = dialog.runModalLoop();
    // A loop that ended any other way than "OK" (the application quitting) is a "Cancel".
    if (result != 1)
        dialog.getContent().cancel();
    return result == 1;
}
