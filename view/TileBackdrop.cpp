#include "TileBackdrop.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{
constexpr size_t maxShots = 2;

// Where the destination pixels of one axis sample a source picture. A pixel of the present
// view, turned back by the quarter turns between the two views, lands at a fraction of the
// earlier view's width or height; that fraction times the earlier size, less the picture's
// offset, is the source column or row (-1 outside the picture).
struct Sampling
{
    // One table per destination axis; each feeds either the source column or the source row.
    std::vector<int> byX, byY;
    bool xFeedsColumn = true; // else x feeds the row and y the column
};

// Source pixel index along one source axis for destination coordinates [from, from + count)
// on an axis of `destSize` pixels, read mirrored when `flip`.
std::vector<int> axisTable(int from, int count, int destSize, bool flip, int sourceSize, int offset,
                           int limit)
{
    std::vector<int> table(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
    {
        const double u = (from + i + 0.5) / destSize;
        const double f = flip ? 1.0 - u : u;
        const int s = static_cast<int>(f * sourceSize) - offset;
        table[static_cast<size_t>(i)] = s >= 0 && s < limit ? s : -1;
    }
    return table;
}

// The present view's rectangle `area` of an image `size` turned `rotation`, sampling a picture
// of `pictureW` x `pictureH` at `at` in an image `sourceSize` turned `sourceRotation`.
Sampling samplingFor(juce::Rectangle<int> area, ImageSize size, int rotation, ImageSize sourceSize,
                     int sourceRotation, juce::Point<int> at, int pictureW, int pictureH)
{
    // Turning the present view back by `turns` quarter turns gives the source's orientation:
    // 0: (u, v); 1: (v, 1 - u); 2: (1 - u, 1 - v); 3: (1 - v, u).
    const int turns = ((rotation - sourceRotation) % 4 + 4) % 4;
    Sampling s;
    switch (turns)
    {
    case 0:
    case 2:
        s.xFeedsColumn = true;
        s.byX = axisTable(area.getX(), area.getWidth(), size.width, turns == 2, sourceSize.width,
                          at.x, pictureW);
        s.byY = axisTable(area.getY(), area.getHeight(), size.height, turns == 2, sourceSize.height,
                          at.y, pictureH);
        break;
    default:
        s.xFeedsColumn = false;
        // Turn 1: source column from v, row from 1 - u. Turn 3: column from 1 - v, row from u.
        s.byX = axisTable(area.getX(), area.getWidth(), size.width, turns == 1, sourceSize.height,
                          at.y, pictureH);
        s.byY = axisTable(area.getY(), area.getHeight(), size.height, turns == 3, sourceSize.width,
                          at.x, pictureW);
        break;
    }
    return s;
}

// Samples `source` into `dest` (RGB, the composed area) by the tables; with `keyed`, source
// pixels of alpha 0 leave the destination as it is.
void sample(const juce::Image& source, const Sampling& s, juce::Image& dest, bool keyed)
{
    const juce::Image::BitmapData in(source, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData out(dest, juce::Image::BitmapData::readWrite);
    const int ps = in.pixelStride;
    const bool argb = source.getFormat() == juce::Image::ARGB;
    const int w = dest.getWidth(), h = dest.getHeight();
    const auto put = [&](const uint8_t* p, uint8_t* q)
    {
        if (keyed && p[juce::PixelARGB::indexA] == 0)
            return;
        if (argb)
        {
            q[juce::PixelRGB::indexR] = p[juce::PixelARGB::indexR];
            q[juce::PixelRGB::indexG] = p[juce::PixelARGB::indexG];
            q[juce::PixelRGB::indexB] = p[juce::PixelARGB::indexB];
        }
        else
            std::memcpy(q, p, 3);
    };
    for (int y = 0; y < h; ++y)
    {
        const int ty = s.byY[static_cast<size_t>(y)];
        if (ty < 0)
            continue;
        uint8_t* to = out.getLinePointer(y);
        if (s.xFeedsColumn)
        {
            const uint8_t* row = in.getLinePointer(ty);
            for (int x = 0; x < w; ++x)
            {
                const int c = s.byX[static_cast<size_t>(x)];
                if (c < 0)
                    continue;
                put(row + c * ps, to + x * 3);
            }
        }
        else
        {
            const int c = ty; // y feeds the source column
            for (int x = 0; x < w; ++x)
            {
                const int r = s.byX[static_cast<size_t>(x)];
                if (r < 0)
                    continue;
                put(in.getLinePointer(r) + c * ps, to + x * 3);
            }
        }
    }
}
} // namespace

void TileBackdrop::capture(const TileMap& map, const LevelGeometry& level, int zoomPercent,
                           int rotation)
{
    juce::Rectangle<int> bounds;
    bool opaque = true;
    for (const auto& [key, entry] : map.cells())
    {
        if (!entry.visible)
            continue;
        const auto at =
            ViewGeometry::tileOrigin(level, zoomPercent, rotation, entry.col, entry.row);
        const ImageSize size =
            ViewGeometry::displayTileSize(level, zoomPercent, rotation, entry.col, entry.row);
        bounds = bounds.getUnion({at.x, at.y, size.width, size.height});
        opaque = opaque && entry.hasImage();
    }
    const ImageSize imageSize = ViewGeometry::imageSize(level, zoomPercent, rotation);
    // A change that came before anything was drawn leaves the older pictures in place.
    if (bounds.isEmpty() || imageSize.width <= 0 || imageSize.height <= 0)
        return;
    Shot shot;
    shot.picture = juce::Image(juce::Image::ARGB, bounds.getWidth(), bounds.getHeight(), true,
                               juce::SoftwareImageType());
    shot.at = bounds.getPosition();
    shot.imageSize = imageSize;
    shot.rotation = rotation;
    shot.opaque = opaque;
    bool any = false;
    {
        juce::Graphics g(shot.picture);
        for (const auto& [key, entry] : map.cells())
            if (entry.visible && entry.hasImage())
            {
                const auto at =
                    ViewGeometry::tileOrigin(level, zoomPercent, rotation, entry.col, entry.row);
                g.drawImageAt(entry.image, at.x - bounds.getX(), at.y - bounds.getY());
                any = true;
            }
    }
    if (!any)
        return;
    shots.push_back(std::move(shot));
    while (shots.size() > maxShots)
        shots.pop_front();
    ++generation;
}

void TileBackdrop::setOverview(const juce::Image& picture)
{
    overview = picture;
    ++generation;
}

void TileBackdrop::clear()
{
    if (shots.empty())
        return;
    shots.clear();
    ++generation;
}

void TileBackdrop::compose(const Frame& frame)
{
    composedFor = frame;
    const juce::Rectangle<int> area = frame.area;
    if (!composed.isValid() || composed.getWidth() != area.getWidth() ||
        composed.getHeight() != area.getHeight())
        composed = juce::Image(juce::Image::RGB, area.getWidth(), area.getHeight(), false,
                               juce::SoftwareImageType());
    // The newest earlier view that covers the whole area hides everything beneath it.
    size_t first = 0;
    bool covered = false;
    for (size_t i = shots.size(); i-- > 0;)
    {
        const Shot& shot = shots[i];
        const Sampling s =
            samplingFor(area, frame.imageSize, frame.rotation, shot.imageSize, shot.rotation,
                        shot.at, shot.picture.getWidth(), shot.picture.getHeight());
        const bool inside = std::none_of(s.byX.begin(), s.byX.end(), [](int v) { return v < 0; }) &&
                            std::none_of(s.byY.begin(), s.byY.end(), [](int v) { return v < 0; });
        if (shot.opaque && inside)
        {
            first = i;
            covered = true;
            break;
        }
    }
    if (!covered)
    {
        composed.clear(composed.getBounds(), juce::Colours::white);
        if (overview.isValid())
        {
            const ImageSize size {overview.getWidth(), overview.getHeight()};
            sample(overview,
                   samplingFor(area, frame.imageSize, frame.rotation, size, 0, {}, size.width,
                               size.height),
                   composed, false);
        }
    }
    for (size_t i = first; i < shots.size(); ++i)
    {
        const Shot& shot = shots[i];
        sample(shot.picture,
               samplingFor(area, frame.imageSize, frame.rotation, shot.imageSize, shot.rotation,
                           shot.at, shot.picture.getWidth(), shot.picture.getHeight()),
               composed, true);
    }
}

juce::Rectangle<int> TileBackdrop::draw(juce::Graphics& g, const juce::RectangleList<int>& holes,
                                        juce::Point<int> origin, ImageSize imageSize, int rotation,
                                        juce::Rectangle<int> visible)
{
    const juce::Rectangle<int> area =
        visible.getIntersection({0, 0, imageSize.width, imageSize.height});
    if (holes.isEmpty() || isEmpty() || area.isEmpty())
        return {};
    const Frame frame {imageSize, rotation, area, generation};
    if (!(composedFor == frame) || !composed.isValid())
        compose(frame);
    const juce::Rectangle<int> placed = area + origin;
    const juce::Graphics::ScopedSaveState state(g);
    if (g.reduceClipRegion(holes))
        g.drawImageAt(composed, placed.getX(), placed.getY());
    return placed;
}
