#pragma once

#include "AnnotationPath.h"
#include "AnnotationPathListener.h"
#include "ExportSizeList.h"
#include "core/vx_image_container_format.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <memory>

// What the "File Output Options" dialog hands to the export.
struct ExportChoices
{
    int format = 7; // 7 JPEG, 1 TIFF, 5 TIFF with LZW
    int quality = 70;
    bool useRotation = true;
    bool applyColour = true;
    bool downsample = false;
    ExportLevelRegion region;
};

// The dialog's content: format, rotation, colour, crop and downsampling choices, the JPEG
// quality and the output size (one entry per level, scaled by the crop).
//
// Built by FileSaveOptionsDialog; message thread only.
class FileSaveOptionsDlg : public juce::Component
{
public:
    static constexpr int contentWidth = 330;
    static constexpr int contentHeight = 350;

    // levels: the chain's level sizes, full resolution first; crop: the crop rectangle in
    // full-resolution pixels, already inside the image (width 0 for none).
    FileSaveOptionsDlg(std::vector<std::pair<int, int>> levels, ExportCrop crop, bool sixteenBit,
                       int lastFormat, int quality);

    // A new crop rectangle (full-resolution pixels, inside the image).
    void setCropRect(ExportCrop crop);
    const ExportCrop& getCropRect() const { return cropRect; }
    // The entries of the size list as shown, e.g. "1000 x 700".
    juce::StringArray sizeTexts() const;
    // Fills `result` from the controls; false when no size is listed.
    bool collect(ExportChoices& result) const;

    std::function<void(bool accepted)> onClose;

    void resized() override;

private:
    void fillSizeList();
    void formatChanged();

    std::vector<std::pair<int, int>> levels;
    ExportCrop cropRect;
    juce::Label formatLabel {{}, "Format"};
    juce::ComboBox formatCombo {"Formats"};
    juce::ToggleButton rotationToggle {"Use Current Rotation"};
    juce::ToggleButton colourToggle {"Apply Color Adjustments"};
    juce::ToggleButton cropToggle {"Crop output (Use mouse to adjust)"};
    std::unique_ptr<juce::ToggleButton> downsampleToggle; // 16-bit slides only
    juce::Label qualityLabel {{}, "JPEG Compression Quality"};
    juce::Slider qualitySlider {"Quality"};
    juce::Label sizeLabel {{}, "Output Size"};
    juce::ComboBox sizeCombo {"Combo"};
    juce::TextButton cancelButton {"Cancel"};
    juce::TextButton okButton {"OK"};
};

// The "File Output Options" window: modal, placed beside the crop rectangle, and while it runs
// the crop rectangle still takes the mouse so the user can adjust it; its edits reach the size
// list as they happen.
//
// Use: construct with the view's crop region (may be null), runModalLoop (1 for OK), then
// getChoices. Unregisters from the region when destroyed. Message thread only.
class FileSaveOptionsDialog : public juce::DialogWindow, public AnnotationPathListener
{
public:
    // onDesktop false keeps the window off the screen (for tests).
    FileSaveOptionsDialog(std::vector<std::pair<int, int>> levels, ImageSize fullSize,
                          const vx_ptr<AnnotationPath>& cropRegion, bool sixteenBit, int lastFormat,
                          int quality, bool onDesktop = true);
    ~FileSaveOptionsDialog() override;

    const ExportChoices& getChoices() const { return choices; }
    FileSaveOptionsDlg& getContent() { return *content; }

    void cropRectangleChanged(juce::Rectangle<int> rectangle) override;
    void closeButtonPressed() override;
    bool canModalEventBeSentToComponent(const juce::Component* target) override;

private:
    void placeBeside(juce::Rectangle<int> regionOnScreen);

    ImageSize fullSize;
    vx_ptr<AnnotationPath> cropRegion;
    FileSaveOptionsDlg* content = nullptr; // owned by the window
    ExportChoices choices;
};
