#include "MainComponent.h"

#include "ImageViewList.h"
#include "MainAppWindow.h"

#include <iostream>

MainComponent::MainComponent(MainAppWindow& window) : mainWindow(window)
{
    setLayoutMode(MaximisedWindowsWithTabs);
    setBackgroundColour(juce::Colours::white);
}

MainComponent::~MainComponent() = default;

void MainComponent::setChildren(StatusBarComp* bar, ImageViewList* strip, juce::Label* label)
{
    statusBar = bar;
    filmstrip = strip;
    fileLabel = label;
}

bool MainComponent::openFile(const juce::String& fullName)
{
    const juce::File file =
        juce::File::isAbsolutePath(fullName) ? juce::File(fullName) : juce::File();
    if (file == juce::File() || !file.existsAsFile() || !file.hasReadAccess() ||
        juce::FileInputStream(file).failedToOpen())
    {
        std::cerr << "corvane: cannot open " << fullName << '\n';
        return false;
    }
    if (fileLabel != nullptr)
        fileLabel->setText(file.getFullPathName(), juce::dontSendNotification);
    return true;
}

void MainComponent::loadSettings(const juce::PropertySet& properties)
{
    settings.load(properties);
    if (filmstrip != nullptr)
        filmstrip->setVisible(settings.filmstripVisible);
}

void MainComponent::saveSettings(juce::PropertySet& properties) const
{
    settings.save(properties);
}

void MainComponent::tryToCloseDocumentAsync(juce::Component*, std::function<void(bool)> callback)
{
    callback(true);
}

bool MainComponent::tryToCloseDocument(juce::Component*)
{
    return true;
}

bool MainComponent::isInterestedInFileDrag(const juce::StringArray& files)
{
    return mainWindow.isInterestedInFileDrag(files);
}

void MainComponent::filesDropped(const juce::StringArray& files, int x, int y)
{
    mainWindow.filesDropped(files, x, y);
}
