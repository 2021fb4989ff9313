#pragma once

#include <atomic>
#include <juce_gui_extra/juce_gui_extra.h>
#include <memory>

class MainAppWindow;
class InstanceHandover;
class QuitSignals;

// The application object: runs start-up (settings, main window, splash, the command line's
// files), hands later launches' command lines to the window and saves the settings at
// shut-down. One instance per user: a second launch passes its files to the first and ends.
//
// Created by the toolkit; initialise, shutdown and anotherInstanceStarted run on the message
// thread. Owns the main window, the application settings file and the hand-over socket.
class RAVODudavo : public juce::JUCEApplication
{
public:
    RAVODudavo();
    ~RAVODudavo() override;

    juce::ApplicationCommandTarget* getNextCommandTarget() override;
    void initialise(const juce::String& commandLine) override;
    void shutdown() override;
    const juce::String getApplicationName() override { return "Velaxis Viewer"; }
    const juce::String getApplicationVersion() override { return "1.0"; }
    bool moreThanOneInstanceAllowed() override;
    void anotherInstanceStarted(const juce::String& commandLine) override;

    MainAppWindow* getMainWindow() { return mainWindow.get(); }

private:
    void showSplash();

    // Hand-overs received but not yet taken by the message thread; more are dropped.
    static constexpr int maxWaitingHandovers = 8;
    std::shared_ptr<std::atomic<int>> waitingHandovers = std::make_shared<std::atomic<int>>(0);

    std::unique_ptr<MainAppWindow> mainWindow;
    std::unique_ptr<juce::PropertiesFile> applicationProperties;
    // The splash deletes itself after its time; the pointer clears when it does.
    juce::Component::SafePointer<juce::SplashScreen> splash;
    // Repaints the main window where the splash was, once it has gone.
    std::unique_ptr<juce::ComponentListener> splashWatcher;
    std::unique_ptr<InstanceHandover> handover;
    std::unique_ptr<QuitSignals> quitSignals;
};
