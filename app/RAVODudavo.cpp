#include "RAVODudavo.h"

#include "CommandLineNames.h"
#include "InstanceHandover.h"
#include "MainAppComponent.h"
#include "MainAppWindow.h"
#include "QuitSignals.h"
#include "SettingsFiles.h"
#include "SplashLogo.h"

#include <climits>
#include <iostream>

namespace
{
constexpr int splashMilliseconds = 4000;

// Without a compositing window manager nothing keeps what lay under a closed window, and the
// main window is not always told to paint it again: the splash's picture would stay on it.
class RepaintWhenClosed : public juce::ComponentListener
{
public:
    explicit RepaintWhenClosed(juce::Component& beneath) : target(&beneath) {}

    void componentBeingDeleted(juce::Component& closing) override
    {
        closing.removeComponentListener(this);
        juce::MessageManager::callAsync(
            [target = target]
            {
                if (target != nullptr)
                    target->repaint();
            });
    }

private:
    juce::Component::SafePointer<juce::Component> target;
};

void requestQuit()
{
    juce::MessageManager::callAsync(
        []
        {
            if (auto* app = juce::JUCEApplicationBase::getInstance())
                app->systemRequestedQuit();
        });
}
} // namespace

RAVODudavo::RAVODudavo() = default;
RAVODudavo::~RAVODudavo() = default;

juce::ApplicationCommandTarget* RAVODudavo::getNextCommandTarget()
{
    return mainWindow != nullptr ? &mainWindow->getMainComponent() : nullptr;
}

// Single instance is enforced by InstanceHandover before any window exists. The toolkit's own
// check would, on Linux, end a second launch without passing its files on, and its lock file
// is shared by every user and every settings folder of the machine.
bool RAVODudavo::moreThanOneInstanceAllowed()
{
    return true;
}

void RAVODudavo::initialise(const juce::String& commandLine)
{
    handover = std::make_unique<InstanceHandover>(InstanceHandover::defaultSocketPath(
        SettingsFiles::settingsFolder().getFullPathName().toStdString()));
    const auto forwarded = CommandLineNames::joinCommandLine(
        CommandLineNames::namesToOpen(commandLine, juce::File::getCurrentWorkingDirectory()));
    switch (handover->claim(forwarded.toStdString()))
    {
    case InstanceHandover::Role::handedOver:
        quit();
        return;
    case InstanceHandover::Role::failed:
        std::cerr << "corvane: a running viewer did not answer; not starting a second one\n";
        setApplicationReturnValue(1);
        quit();
        return;
    case InstanceHandover::Role::standalone:
        std::cerr << "corvane: cannot reach other instances; later launches open new windows\n";
        break;
    case InstanceHandover::Role::primary:
        break;
    }

    quitSignals = std::make_unique<QuitSignals>(requestQuit);

    applicationProperties = SettingsFiles::openApplicationSettings();
    mainWindow = std::make_unique<MainAppWindow>();
    mainWindow->getMainComponent().setApplicationSettings(applicationProperties.get());
    mainWindow->setUsingNativeTitleBar(true);
    mainWindow->loadSettings(*applicationProperties);
    mainWindow->setTitleBarTextCentred(false);
    mainWindow->centreWithSize(1048, 720);
    mainWindow->setFullScreen(true);
    mainWindow->setVisible(true);
    showSplash();
    mainWindow->openFilesNow(
        CommandLineNames::namesToOpen(commandLine, juce::File::getCurrentWorkingDirectory()));

    // Hand-overs wait for the message thread; a flood of them is not let to pile up there.
    handover->startServing(
        [waiting = waitingHandovers](std::string received)
        {
            if (waiting->load() >= maxWaitingHandovers)
            {
                std::cerr << "corvane: too many hand-overs at once; one was dropped\n";
                return;
            }
            ++*waiting;
            juce::MessageManager::callAsync(
                [waiting,
                 text = juce::String::fromUTF8(received.data(), static_cast<int>(received.size()))]
                {
                    --*waiting;
                    if (auto* app = juce::JUCEApplicationBase::getInstance())
                        app->anotherInstanceStarted(text);
                });
        });
}

void RAVODudavo::shutdown()
{
    if (handover != nullptr)
        handover->stop();
    delete splash.getComponent();
    splashWatcher.reset();

    if (mainWindow != nullptr && applicationProperties != nullptr)
    {
        mainWindow->saveSettings(*applicationProperties);
        if (!applicationProperties->saveIfNeeded())
            std::cerr << "corvane: cannot save the settings to "
                      << applicationProperties->getFile().getFullPathName() << '\n';
    }
    if (mainWindow != nullptr)
        mainWindow->getMainComponent().setApplicationSettings(nullptr);
    applicationProperties.reset();
    mainWindow.reset();
    quitSignals.reset();
    handover.reset();
}

void RAVODudavo::anotherInstanceStarted(const juce::String& commandLine)
{
    if (mainWindow == nullptr)
        return;
    if (mainWindow->isMinimised())
        mainWindow->setMinimised(false);
    mainWindow->toFront(true);
    // One turn of the message loop per name, and only so many names per hand-over.
    mainWindow->openFiles(
        CommandLineNames::namesToOpen(commandLine, juce::File::getCurrentWorkingDirectory()),
        MainAppWindow::maxHandedOverFiles);
}

void RAVODudavo::showSplash()
{
    const auto logo = juce::ImageFileFormat::loadFrom(SplashLogo::png, SplashLogo::pngSize);
    if (!logo.isValid())
        return;
    splash = new juce::SplashScreen("Corvane Digital Pathology Viewer", logo, true);
    if (mainWindow != nullptr)
    {
        splashWatcher = std::make_unique<RepaintWhenClosed>(*mainWindow);
        splash->addComponentListener(splashWatcher.get());
    }
    splash->deleteAfterDelay(juce::RelativeTime::milliseconds(splashMilliseconds), false);
}
