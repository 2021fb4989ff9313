/*
 * Drives the three-step channel choice. start() clears earlier choices and opens the red dialog.
 * Each result comes back through the message loop to chosen(), which opens and tests the file in
 * takeChannel() and then either stops or opens the next dialog in the chosen file's folder. After
 * blue, the three loaders are combined, the slots are released, and the callback runs only when
 * combining gave a loader. A weak reference lets a result that arrives after the object is gone be
 * dropped.
 */
#include "ChannelMerge.h"

#include "loaders/multichannel_loader.h"
#include "loaders/slide_open.h"

#include <iostream>

namespace
{
const char* const titles[3] = {"Choose Red Channel", "Choose Green Channel", "Choose Blue Channel"};

// The box and one line on stderr naming the file.
void warn(const juce::String& title, const juce::String& text, const juce::File& file)
{
    std::cerr << "corvane: " << file.getFullPathName() << ": " << title << ": "
              << text.replaceCharacter('\n', ' ') << '\n';
    juce::AlertWindow::showMessageBoxAsync(juce::MessageBoxIconType::WarningIcon, title, text);
}
} // namespace

ChannelMerge::ChannelMerge(MergedCallback callback) : onMerged(std::move(callback)) {}

ChannelMerge::~ChannelMerge() = default;

juce::String ChannelMerge::documentName(const juce::File& red, const juce::File& green,
                                        const juce::File& blue)
{
    return "MultiChannel::" + red.getFileNameWithoutExtension() + ":" +
           green.getFileNameWithoutExtension() + ":" + blue.getFileNameWithoutExtension();
}

void ChannelMerge::start(const juce::File& firstFolder)
{
    for (auto& loader : loaders)
        loader = nullptr;
    chooseChannel(0, firstFolder);
}

void ChannelMerge::chooseChannel(int channel, const juce::File& folder)
{
    // Each dialog replaces the previous chooser object, so only one is alive at a time; the
    // channel index 0..2 picks the title.
    chooser = std::make_unique<juce::FileChooser>(titles[channel], folder, "*.tif;*.tiff;*.svs");
    chooser->launchAsync(
        juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
        [self = juce::WeakReference<ChannelMerge>(this), channel](const juce::FileChooser& done)
        {
            // The next dialog replaces this chooser: not from inside its own
            // callback.
            juce::MessageManager::callAsync(
                [self, channel, file = done.getResult()]
                {
                    if (self != nullptr)
                        self->chosen(channel, file);
                });
        });
}

void ChannelMerge::chosen(int channel, const juce::File& file)
{
    chooser.reset();
    // A cancelled dialog yields an empty File, which ends the command without a message, as a
    // refused file does.
    if (file == juce::File() || !takeChannel(channel, file))
        return;
    if (channel < 2)
    {
        chooseChannel(channel + 1, file.getParentDirectory());
        return;
    }
    // The slots hold red, green and blue in that order; they are cleared right after, so this
    // object keeps no channel loader between commands.
    auto merged = vx_createMultiChannelLoader(loaders[0].get(), loaders[1].get(), loaders[2].get());
    const juce::String name = documentName(files[0], files[1], files[2]);
    for (auto& loader : loaders)
        loader = nullptr;
    if (merged)
        onMerged(name, merged);
}

bool ChannelMerge::takeChannel(int channel, const juce::File& file)
{
    const SlideOpenResult opened = openSlideFile(file.getFullPathName().toStdString());
    if (!opened.loader)
    {
        warn("Error opening file",
             "Unable to open file " + file.getFileName() + "\n" + juce::String(opened.reason),
             file);
        return false;
    }
    std::string message;
    // The red file is tested with a null first argument and itself as the reference; green and
    // blue are tested with their own loader against the red loader kept in slot 0.
    if (!testChannelFile(channel == 0 ? nullptr : opened.loader.get(),
                         channel == 0 ? opened.loader.get() : loaders[0].get(), &message))
    {
        warn("Bad File Format", juce::String(message), file);
        return false;
    }
    loaders[channel] = opened.loader;
    files[channel] = file;
    return true;
}
