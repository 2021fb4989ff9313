#pragma once

#include "TileMap.h"

#include <deque>
#include <juce_graphics/juce_graphics.h>

// What a view shows in cells that have no picture yet: the pictures it showed before a zoom,
// level or rotation change, turned and scaled onto the present image, and beneath them the
// slide's overview picture.
//
// The stand-in for the visible part of the image is composed once per change of geometry or
// scroll position, by nearest-neighbour sampling through per-row and per-column tables, and
// each paint then only copies it into its holes: a level change costs one cheap composition
// instead of a resampled stand-in per cell, and no paint draws through a transform.
//
// Message thread only; holds pictures and nothing of the decoders.
class TileBackdrop
{
public:
    // Keeps what the map's visible cells show, as one picture: the view they were drawn for
    // has `level` at `zoomPercent` and `rotation`.
    void capture(const TileMap& map, const LevelGeometry& level, int zoomPercent, int rotation);
    // The overview of the whole image (level orientation, unturned, 24-bit); null to drop it.
    void setOverview(const juce::Image& picture);
    bool hasOverview() const { return overview.isValid(); }
    // Drops the earlier pictures (the view is complete again); the overview stays.
    void clear();
    bool isEmpty() const { return shots.empty() && !overview.isValid(); }

    // Draws into `holes` (component pixels) of the image of `imageSize` (view pixels, turned by
    // `rotation`) whose origin lies at `origin`; `visible` is the part of the image on screen
    // (view pixels relative to the origin), the part composed. Returns the component area it
    // covered (empty when it drew nothing).
    juce::Rectangle<int> draw(juce::Graphics& g, const juce::RectangleList<int>& holes,
                              juce::Point<int> origin, ImageSize imageSize, int rotation,
                              juce::Rectangle<int> visible);

private:
    // The pictures of one earlier view, gathered into one: `picture` (ARGB, transparent where a
    // cell had none) lies at `at` in the view pixels of an image of `imageSize` at `rotation`.
    struct Shot
    {
        juce::Image picture;
        juce::Point<int> at;
        ImageSize imageSize;
        int rotation = 0;
        bool opaque = false; // every cell had a picture
    };
    // What the composition was made for; a change of any part makes it again.
    struct Frame
    {
        ImageSize imageSize;
        int rotation = 0;
        juce::Rectangle<int> area;
        int generation = 0;
        bool operator==(const Frame&) const = default;
    };
    void compose(const Frame& frame);

    // Older first; a third change drops the oldest.
    std::deque<Shot> shots;
    juce::Image overview;
    // Bumped whenever shots or the overview change.
    int generation = 0;
    juce::Image composed; // RGB, white where nothing stands in
    Frame composedFor;
};
