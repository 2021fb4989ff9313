#pragma once

#include "ImageFilter.h"
#include "LevelCurve.h"
#include "LevelTables.h"
#include "core/vx_tile_layer.h"

#include <array>

// "Levels": black point, white point and gamma for a master curve and for red, green and blue,
// on 8-bit and 16-bit images, applied to every tile a view renders through lookup tables.
// Its settings are 144 bytes (four channels of mode, black, white, mid and gamma position,
// little-endian) stored in the image's view-state file under "Filter:" + its id.
//
// Use: create (one reference), attach to an image, hand to a view (addFilter); the dialog and
// readState change its settings. Message thread only. Counted: the views holding it keep it.
class LUTFilter : public ImageFilter
{
public:
    static constexpr const char* filterId = "AAF8278D-3551-40AA-BDE1-4D6BCB346BE6";
    static constexpr int channelStateBytes = 36;
    static constexpr int stateBytes = 4 * channelStateBytes;

    LUTFilter() = default;
    ~LUTFilter() override;

    juce::String getName() const override { return "Levels"; }
    juce::String getId() const override { return filterId; }
    bool attach(ImageSize imageSize, ImageSize tileSize, int pixelFormat) override;
    void reset() override;
    int getPriority() const override { return 0; }
    int getPixelFormat() const override { return pixelFormat; }
    int getDisplayMode() const override { return displayMode; }
    void setLevel(const vx_ptr<vx_tile_layer>& newLevel) override { level = newLevel; }
    void setDisplayMode(int mode) override { displayMode = mode; }
    bool apply(imageContainer* container, int column, int row) override;
    bool runDialog(ParamListenerHandler* owner) override;
    bool writeState(vx_stream* stream) override;
    // Non-finite numbers are refused (the neutral value stays) and the others clamped to the
    // image's range, since the bytes come from a file the user can edit. A short stream keeps
    // the channels read completely before it ended.
    bool readState(vx_stream* stream) override;

    bool is16BitImage() const { return pixelFormat == PF_GRAY16 || pixelFormat == PF_RGB48; }
    const vx_ptr<vx_tile_layer>& getLevel() const { return level; }
    const ChannelLevels& getChannel(int index) const;
    // Stores a channel's settings (the dialog's edits); the tables change with setChannel or
    // setTables.
    void setChannelLevels(int index, const ChannelLevels& channel);
    // Copies a channel's curve into the tables.
    void setChannel(const ChannelLevels& channel, int index);
    const LevelTables& getTables() const { return tables; }
    void setTables(LevelTables newTables) { tables = std::move(newTables); }

private:
    LevelTables tables;
    vx_ptr<vx_tile_layer> level;
    int pixelFormat = PF_RGB;
    int displayMode = 3;
    std::array<ChannelLevels, 4> channels {
        ChannelLevels::neutral(false), ChannelLevels::neutral(false), ChannelLevels::neutral(false),
        ChannelLevels::neutral(false)};
};
