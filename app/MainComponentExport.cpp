// The export command of the document area.
#include "AnnotationSet.h"
#include "ExportCommand.h"
#include "MainComponent.h"
#include "MyViewport.h"

void MainComponent::exportCurrentView()
{
    // Export needs a current view that holds an image.
    if (!viewHasImage())
        return;
    // No export may replace a slide that is open, or its annotation file.
    juce::Array<juce::File> protectedFiles;
    for (int d = 0; d < getNumDocuments(); ++d)
        if (auto* viewport = viewportOf(getDocument(d)))
            if (auto* view = viewport->getImageView(); view != nullptr)
            {
                const juce::String path = view->getFilePath();
                // Web slides have no local file, so they are skipped.
                if (path.isEmpty() || path.startsWithIgnoreCase("http://") ||
                    path.startsWithIgnoreCase("https://"))
                    continue;
                const auto here = juce::File::getCurrentWorkingDirectory();
                // Relative paths are resolved against the working directory; an absolute path
                // gives its own file.
                protectedFiles.add(here.getChildFile(path));
                protectedFiles.add(here.getChildFile(AnnotationSet::annotationFileFor(path)));
            }
    // The export dialog works on a copy of the last format, folder and quality; the copy is
    // written back afterwards, so the next export starts from these choices.
    ExportSettings exportSettings {settings.lastExportFormat, settings.lastSaveFolder,
                                   settings.jpegQuality};
    ExportCommand::run(*currentViewport->getImageView(), exportSettings, protectedFiles);
    settings.lastExportFormat = exportSettings.lastExportFormat;
    settings.lastSaveFolder = exportSettings.lastSaveFolder;
    settings.jpegQuality = exportSettings.jpegQuality;
    refreshCommandStates();
}
