/*
 * Places the main window's five children: computeLayout turns a content size and a filmstrip width
 * into rectangles, and resized applies them. A listener on the filmstrip reruns the layout
 * whenever the filmstrip is shown or hidden. The constructor also hands the status bar, filmstrip
 * and file label to the main component, which updates them from then on.
 */
#include "MainAppComponent.h"

MainAppComponent::Layout MainAppComponent::computeLayout(int w, int h, int f, bool filmstripVisible)
{
    // Worked example with w 800, h 600 and f 170: areaTop is 64 and areaHeight is 496. The
    // document spans x 171 to 800 and y 64 to 560, right under the file label (48 to 64) and right
    // above the status bar (560 to 576), leaving 24 pixels at the bottom.
    constexpr int l = fileLabelHeight;
    Layout layout;
    const int areaTop = l + 48;
    const int areaHeight = h - 2 * l - 72;
    layout.document = filmstripVisible ? juce::Rectangle<int>(f + 1, areaTop, w - f - 1, areaHeight)
                                       : juce::Rectangle<int>(1, areaTop, w - 1, areaHeight);
    layout.toolbar = {1, 8, w - 24, 40};
    layout.filmstrip = {1, areaTop, f, areaHeight};
    layout.fileLabel = {1, 48, w - 2, l};
    layout.statusBar = {1, h - l - 24, w - 6, l};
    return layout;
}

MainAppComponent::MainAppComponent(std::unique_ptr<MainComponent> main,
                                   juce::ApplicationCommandManager& commandManager)
    : mainComponent(std::move(main)), toolbar(commandManager), fileLabel("FileLabel", {})
{
    addAndMakeVisible(*mainComponent);
    addAndMakeVisible(toolbar);
    addAndMakeVisible(filmstrip);
    addAndMakeVisible(fileLabel);
    addAndMakeVisible(statusBar);

    // The window's background shows through the label; the look-and-feel's default text colour
    // is meant for dark backgrounds.
    fileLabel.setColour(juce::Label::textColourId, juce::Colours::black);
    filmstrip.setCellSize(160);
    filmstrip.addComponentListener(this);
    mainComponent->setChildren(&statusBar, &filmstrip, &fileLabel);
}

MainAppComponent::~MainAppComponent()
{
    filmstrip.removeComponentListener(this);
}

int MainAppComponent::getFilmstripWidth()
{
    return filmstrip.getCellSize() + getLookAndFeel().getDefaultScrollbarWidth();
}

void MainAppComponent::resized()
{
    const auto layout =
        computeLayout(getWidth(), getHeight(), getFilmstripWidth(), filmstrip.isVisible());
    mainComponent->setBounds(layout.document);
    toolbar.setBounds(layout.toolbar);
    filmstrip.setBounds(layout.filmstrip);
    fileLabel.setBounds(layout.fileLabel);
    statusBar.setBounds(layout.statusBar);
}

void MainAppComponent::componentVisibilityChanged(juce::Component& component)
{
    if (&component == &filmstrip)
        resized();
}
