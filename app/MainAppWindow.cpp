/*
 * Builds the main window around one MainComponent: the constructor makes it the command manager's
 * first target and adds a key listener, wraps it in the window content, and starts two timers. The
 * destructor takes this apart in reverse order. Files open through a queue that calls the main
 * component and records each success as a recent file. The 20 ms timer relays queued input and
 * auto-scrolls the current document; the 100 ms timer polls the active document and the filmstrip.
 */
#include "MainAppWindow.h"

#include "ForegroundRepair.h"
#include "MainAppComponent.h"
#include "MainComponent.h"
#include "MyViewport.h"
#include "QueuedInputDispatch.h"
#include "UiTrace.h"

namespace
{
const juce::Colour azure(0xfff0ffff);
constexpr int minimumWidth = 576;
constexpr int minimumContentHeight = 400;
} // namespace

MainAppWindow::MainAppWindow()
    : juce::DocumentWindow("Corvane Digital Pathology Viewer - Version 1.3", azure, allButtons)
{
    setResizable(true, false);
    const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect(getBounds());
    // With no display for the window's bounds the monitor rectangle is empty, so the jmax calls
    // make the upper limits equal the lower ones: 576 wide, and 400 plus the title bar high.
    const auto monitor = display != nullptr ? display->totalArea : juce::Rectangle<int>();
    setResizeLimits(minimumWidth, minimumContentHeight + getTitleBarHeight(),
                    juce::jmax(minimumWidth, monitor.getWidth()),
                    juce::jmax(minimumContentHeight + getTitleBarHeight(), monitor.getHeight()));

    commandManager = std::make_unique<juce::ApplicationCommandManager>();
    auto main = std::make_unique<MainComponent>(*this);
    mainComponent = main.get();
    // The target is set before its commands are registered and the default key mappings are built
    // from them; the key listener then turns key presses into those commands.
    commandManager->setFirstCommandTarget(mainComponent);
    commandManager->registerAllCommandsForTarget(mainComponent);
    commandManager->getKeyMappings()->resetToDefaultMappings();
    addKeyListener(commandManager->getKeyMappings());

    content = new MainAppComponent(std::move(main), *commandManager);
    // The window owns content from here; clearContentComponent in the destructor deletes it, and
    // the main component with it.
    setContentOwned(content, false);
    setMenuBar(mainComponent);

    openQueue = std::make_unique<DocumentOpenQueue>(
        [this](const juce::String& name) { return mainComponent->openFile(name); },
        [this](const juce::String& name) { addRecentFile(name); });

    // Image primitives need no processor dispatch set-up: ours are plain vectorised loops.
    startTimer(pollTimer, 100);
    startTimer(autoScrollTimer, 20);
}

MainAppWindow::~MainAppWindow()
{
    // Teardown runs against the constructor's order: queued opens and timer ticks stop, the menu
    // bar drops its model, and documents close while the key mappings and command manager still
    // exist. The command manager goes last, after the content that refers to it.
    openQueue.reset();
    stopTimer(autoScrollTimer);
    stopTimer(pollTimer);
    setMenuBar(nullptr);
    mainComponent->closeAllDocuments(false);
    removeKeyListener(commandManager->getKeyMappings());
    commandManager->setFirstCommandTarget(nullptr);
    clearContentComponent();
    mainComponent = nullptr;
    content = nullptr;
    commandManager.reset();
}

void MainAppWindow::loadSettings(const juce::PropertySet& settings)
{
    recentFiles.load(settings);
    mainComponent->loadSettings(settings);
}

void MainAppWindow::saveSettings(juce::PropertySet& settings) const
{
    recentFiles.save(settings);
    mainComponent->saveSettings(settings);
}

void MainAppWindow::openFiles(const juce::StringArray& names, int limit)
{
    openQueue->add(names, limit);
}

void MainAppWindow::openFilesNow(const juce::StringArray& names)
{
    openQueue->openNow(names);
}

bool MainAppWindow::isOpenableFileName(const juce::String& name)
{
    return name.endsWithIgnoreCase(".tif") || name.endsWithIgnoreCase(".tiff") ||
           name.endsWithIgnoreCase(".svs");
}

void MainAppWindow::closeButtonPressed()
{
    // Ignored while any modal box is up; a document that refuses to close also keeps the window
    // open.
    if (juce::ModalComponentManager::getInstance()->getNumModalComponents() > 0)
        return;
    if (!mainComponent->closeAllDocuments(true))
        return;
    stopTimer(autoScrollTimer);
    stopTimer(pollTimer);
    juce::JUCEApplication::getInstance()->systemRequestedQuit();
}

bool MainAppWindow::isInterestedInFileDrag(const juce::StringArray& files)
{
    for (const auto& name : files)
        if (isOpenableFileName(name))
            return true;
    return false;
}

void MainAppWindow::filesDropped(const juce::StringArray& files, int, int)
{
    openFiles(files);
}

bool MainAppWindow::keyPressed(const juce::KeyPress& key)
{
    if (auto* viewport = mainComponent->getCurrentViewport())
        if (viewport->handleNavigationKey(key))
            return true;
    return juce::DocumentWindow::keyPressed(key);
}

void MainAppWindow::timerCallback(int timerID)
{
    if (timerID == autoScrollTimer)
    {
        // The input handed over may close this window.
        const juce::Component::SafePointer<MainAppWindow> alive(this);
        dispatchQueuedInput();
        if (alive != nullptr)
        {
            repairForeground(*this);
            mainComponent->autoScrollStep();
        }
    }
    else if (timerID == pollTimer)
    {
        mainComponent->pollActiveDocument();
        content->getFilmstrip().pollEntries();
        UiTrace::snapshot();
    }
}
