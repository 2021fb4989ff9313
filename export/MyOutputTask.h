#pragma once

#include "FileSaveOptionsDialog.h"
#include "ImageView.h"
#include "write/region_export.h"

#include <juce_gui_basics/juce_gui_basics.h>

// Runs one export of a view's image on a thread of its own behind the "Exporting..." progress
// window: the view's rotation, display mode and colour adjustments as chosen, tiles read through
// a layer chain of the export's own over the view's loader. Cancel stops the export before its
// next tile; the previous file at the target then stays as it was.
//
// Use: construct on the message thread, runThread (modal; returns when the export has ended),
// then getResult. The view must outlive the task; its filters are only read while the modal
// window keeps the user from changing them.
class MyOutputTask : public juce::ThreadWithProgressWindow
{
public:
    MyOutputTask(ImageView& view, const ExportChoices& choices, const juce::File& target);

    void run() override;
    const RegionExportResult& getResult() const { return result; }
    bool failed() const { return result.outcome == RegionExportResult::failed; }

private:
    vx_ptr<vx_tileloader_base> loader;
    int imageIndex = 0;
    RegionExportRequest request;
    RegionExportResult result;
    std::vector<vx_ptr<ImageFilter>> filters;
    std::mutex filterLock; // the filters are not promised to be thread-safe
};
