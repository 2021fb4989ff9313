#include "MyOutputTask.h"

#include <csignal>
#include <cstdlib>

namespace
{
// Cancelling waits this long for the export to stop between tiles before giving up on it.
constexpr int cancelTimeoutMs = 30000;

// For tests: every tile takes at least this long, so that an export can be cancelled half-way.
int tileDelayFromEnvironment()
{
    const char* text = std::getenv("CORVANE_EXPORT_TILE_DELAY_MS");
    return text != nullptr ? juce::jlimit(0, 10000, juce::String(text).getIntValue()) : 0;
}
} // namespace

MyOutputTask::MyOutputTask(ImageView& view, const ExportChoices& choices, const juce::File& target)
    : juce::ThreadWithProgressWindow("Exporting...", true, true, cancelTimeoutMs, "Cancel",
                                     view.getTopLevelComponent()),
      loader(view.getLoader()), imageIndex(view.getImageIndex())
{
    // The default colours draw the bar's filled part in the window's own colour.
    if (auto* window = getAlertWindow())
        for (auto* child : window->getChildren())
            if (auto* bar = dynamic_cast<juce::ProgressBar*>(child))
            {
                bar->setColour(juce::ProgressBar::backgroundColourId, juce::Colours::darkgrey);
                bar->setColour(juce::ProgressBar::foregroundColourId, juce::Colour(0xff42a2c8));
            }
    request.outputPath = target.getFullPathName().toStdString();
    request.format = choices.format;
    request.quality = choices.quality;
    request.chainLevel = choices.region.chainLevel;
    request.x = choices.region.cropX;
    request.y = choices.region.cropY;
    request.width = choices.region.cropWidth;
    request.height = choices.region.cropHeight;
    request.quarterTurns = choices.useRotation ? view.getRotation() & 3 : 0;
    request.displayMode = view.getDisplayMode();
    request.channelAsGray = view.getChannelAsGray();
    request.downsample = choices.downsample;
    request.tileDelayMs = tileDelayFromEnvironment();
    if (choices.applyColour)
        filters = view.getFilters();
    if (!filters.empty())
        request.filter = [this](imageContainer& tile, int32_t column, int32_t row)
        {
            const std::lock_guard guard(filterLock);
            for (const auto& filter : filters)
                if (!filter->apply(&tile, column, row))
                    return false;
            return true;
        };
    result.outcome = RegionExportResult::failed;
    result.error = "the export did not run";
}

void MyOutputTask::run()
{
    // Past the file size limit a write should fail (and be reported), not end the viewer.
    std::signal(SIGXFSZ, SIG_IGN);
    if (!loader)
    {
        result.error = "no image";
        return;
    }
    RegionExportControl control;
    control.onProgress = [this, &control](double share)
    {
        setProgress(share);
        if (threadShouldExit())
            control.cancel();
    };
    result = vx_exportRegion(*loader, imageIndex, request, control);
}
