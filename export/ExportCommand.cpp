/*
 * Runs the export command as a chain of modal steps. The options dialog yields ExportChoices.
 * chooseTarget then repeats the file chooser until a name passes its checks. Finally MyOutputTask
 * writes the file while the view is marked busy. The settings change only inside chooseTarget,
 * after a file was picked. The view's crop rectangle is removed on every path past the first check
 * in run.
 */
#include "ExportCommand.h"

#include "ExportTarget.h"
#include "FileSaveOptionsDialog.h"
#include "MyOutputTask.h"

#include <iostream>

namespace
{
// The outcome of one round of the file chooser; again sends the caller round the loop once more.
enum class Target
{
    chosen,
    again, // ask for another name
    cancelled,
};

// Asks for the file name until it is one the export may write; the settings follow the choice.
Target chooseTarget(const ExportChoices& choices, ExportSettings& settings,
                    const juce::Array<juce::File>& protectedFiles, juce::File& start,
                    juce::File& target)
{
    // The chooser opens at start. After a refused round, start holds the previous target, so the
    // user sees that name again.
    juce::FileChooser chooser("Choose file to save", start,
                              ExportTarget::patternFor(choices.format));
    if (!chooser.browseForFileToSave(false))
        return Target::cancelled;
    const juce::File chosen = chooser.getResult();
    // An empty File result is treated as a cancel.
    if (chosen == juce::File())
        return Target::cancelled;
    // The settings are stored as soon as a file is picked, even when the checks below then refuse
    // the name.
    settings.lastExportFormat = choices.format;
    settings.lastSaveFolder = chosen.getParentDirectory();
    settings.jpegQuality = choices.quality;
    // The extension comes first: typing "x" must not replace "x.tif" unasked.
    target = ExportTarget::withExtension(chosen, choices.format);
    start = target;
    // The checks run on the name with its extension added, so "slide" and "slide.tif" are judged
    // alike for TIFF.
    if (ExportTarget::isProtected(target, protectedFiles))
    {
        juce::AlertWindow::showMessageBox(juce::MessageBoxIconType::WarningIcon, "Error",
                                          "An open slide or its annotation file cannot be "
                                          "replaced by an export:\n" +
                                              target.getFullPathName());
        return Target::again;
    }
    if (target.isDirectory())
    {
        juce::AlertWindow::showMessageBox(juce::MessageBoxIconType::WarningIcon, "Error",
                                          target.getFullPathName() + " is a folder.");
        return Target::again;
    }
    if (target.exists() &&
        !juce::AlertWindow::showOkCancelBox(juce::MessageBoxIconType::QuestionIcon, "File Exists",
                                            "The file \"" + target.getFileName() +
                                                "\" already exists.\nDo you want to replace it?",
                                            "Replace", "Cancel"))
        return Target::again;
    return Target::chosen;
}

// The crop path is detached from the view before the view's pointer is cleared. The repaint then
// drops the rectangle from the screen.
void removeCropRectangle(ImageView& view)
{
    if (const vx_ptr<AnnotationPath> crop = view.getCropPath())
    {
        crop->detachFromView();
        view.setCropPath(nullptr);
        view.repaint();
    }
}
} // namespace

namespace ExportCommand
{
void run(ImageView& view, ExportSettings& settings, const juce::Array<juce::File>& protectedFiles)
{
    const auto& base = view.getBaseLayer();
    const auto& loader = view.getLoader();
    // Nothing happens without a base layer or a loader, or while an export is already marked busy.
    if (!base || !loader || view.isExportBusy())
        return;
    std::vector<std::pair<int, int>> levels;
    for (const auto& size : view.chainLevelSizes())
        levels.emplace_back(size.x, size.y);
    const int pixelFormat = loader->getPixelFormat(0, view.getImageIndex());
    // The downsample option is offered only when the level-0 format of the image is 16-bit gray or
    // 48-bit RGB.
    const bool sixteenBit = pixelFormat == PF_GRAY16 || pixelFormat == PF_RGB48;

    ExportChoices choices;
    bool accepted = false;
    {
        FileSaveOptionsDialog dialog(levels, base->getLevelSize(), view.getCropPath(), sixteenBit,
                                     settings.lastExportFormat, settings.jpegQuality);
        dialog.setVisible(true);
        // A modal result of 1 means accepted. The choices are read either way but are used only
        // when accepted.
        accepted = dialog.runModalLoop() == 1;
        choices = dialog.getChoices();
    }
    juce::File start = settings.lastSaveFolder;
    juce::File target;
    // A cancelled dialog skips the chooser loop entirely.
    Target outcome = accepted ? Target::again : Target::cancelled;
    while (outcome == Target::again)
        outcome = chooseTarget(choices, settings, protectedFiles, start, target);
    if (outcome == Target::chosen)
    {
        // The busy flag is set around the task, so a call to run while it lasts returns at once.
        view.setExportBusy(true);
        MyOutputTask task(view, choices, target);
        task.runThread();
        view.setExportBusy(false);
        if (task.failed())
        {
            std::cerr << "corvane: export to " << target.getFullPathName()
                      << " failed: " << task.getResult().error << '\n';
            juce::AlertWindow::showMessageBox(juce::MessageBoxIconType::WarningIcon, "Error",
                                              "Error exporting file.\n\n" +
                                                  juce::String(task.getResult().error));
        }
    }
    removeCropRectangle(view);
}
} // namespace ExportCommand
