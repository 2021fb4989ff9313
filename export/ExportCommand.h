#pragma once

#include "ImageView.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The settings the export command reads and updates (kept by the application).
struct ExportSettings
{
    int lastExportFormat = 1;
    juce::File lastSaveFolder;
    int jpegQuality = 50;
};

// The "Export to file..." command on one view: the "File Output Options" dialog, the file
// chooser, the extension the format needs, the question before an existing file is replaced,
// the refusal of the open slides and their annotation files as targets, the export behind its
// progress window, and the error box when it failed. Whatever happened, the view's crop
// rectangle is removed at the end.
//
// Message thread only; runs modal loops and returns when the command is over.
namespace ExportCommand
{
// `protectedFiles`: files an export must never replace (the open slides and their annotation
// files). `settings` takes the format, folder and quality once a file was chosen.
void run(ImageView& view, ExportSettings& settings, const juce::Array<juce::File>& protectedFiles);
} // namespace ExportCommand
