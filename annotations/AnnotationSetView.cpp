// The view side of an annotation set: which regions are components of the view, the index of
// every region's outline, and drawing and clicking through it.
#include "AnnotationLabel.h"
#include "AnnotationNumbers.h"
#include "AnnotationSet.h"
#include "AnnotationTransform.h"

#include <algorithm>
#include <cmath>

namespace
{
// Outlines smaller than this many view pixels both ways are drawn as dots.
constexpr float dotBelowPixels = 3.0f;
constexpr int dotSize = 2;
// More labels than this in view would cover the slide: none are drawn then.
constexpr size_t maxOverlayLabels = 500;
// How far outside its outline a region draws: its stroke and handles, and a label or ruler
// label beside it (view pixels).
constexpr float strokeReach = 12.0f;
constexpr float labelReach = 260.0f;
constexpr int outlineMargin = 8;

juce::Colour cropGrey()
{
    return {80, 80, 80};
}

juce::Rectangle<float> entryBounds(const RegionIndex::Entry& e)
{
    return {e.left, e.top, e.right - e.left, e.bottom - e.top};
}
} // namespace

// ---- Components ---------------------------------------------------------------------------

int AnnotationSet::positionRegions(juce::Component& viewComponent)
{
    if (view.getComponent() != &viewComponent)
    {
        detachAll();
        view = &viewComponent;
        viewListeners = dynamic_cast<ParamListenerHandler*>(&viewComponent);
    }
    const size_t before = attached.size();
    syncAttachments();
    return static_cast<int>(attached.size() - std::min(before, attached.size()));
}

void AnnotationSet::attach(const vx_ptr<AnnotationPath>& region)
{
    auto* component = view.getComponent();
    if (component == nullptr || region->getParentComponent() == component)
        return;
    region->setImageSize(imageWidth, imageHeight);
    region->setViewOffset(viewOffsetX, viewOffsetY);
    if (painted)
    {
        region->rotationChanged(lastGeometry.rotation);
        region->zoomChanged(lastGeometry.zoomPercent, lastGeometry.zoomPercent);
    }
    if (viewListeners != nullptr)
        viewListeners->addListener(region.get());
    component->addAndMakeVisible(region.get());
    // Its parameters may have matched before it had a parent: lay it out now.
    region->recomputeBounds();
    attached.push_back(region);
}

void AnnotationSet::detach(AnnotationPath& region)
{
    region.detachFromView();
    // Edited while it was a component: the index learns its new outline.
    if (indexValid && region.getGeometryStamp() != region.indexedStamp)
    {
        for (size_t position = 0; position < layers.size(); ++position)
        {
            const auto& regions = std::as_const(*layers[position]).getRegions();
            const auto it = std::find_if(regions.begin(), regions.end(),
                                         [&](const auto& r) { return r.get() == &region; });
            if (it != regions.end())
            {
                indexRegion(region, (static_cast<uint64_t>(position) << 32) |
                                        static_cast<uint64_t>(it - regions.begin()));
                break;
            }
        }
    }
}

void AnnotationSet::detachAll()
{
    for (const auto& region : attached)
        detach(*region);
    attached.clear();
}

void AnnotationSet::syncAttachments()
{
    // Regions no longer selected, or no longer in a layer, leave the view.
    for (auto it = attached.begin(); it != attached.end();)
    {
        auto& region = **it;
        if (region.getParentComponent() == nullptr || !region.isSelected())
        {
            detach(region);
            it = attached.erase(it);
        }
        else
            ++it;
    }
    if (view.getComponent() == nullptr)
        return;
    for (const auto& layer : layers)
        for (const auto& region : std::as_const(*layer).getRegions())
            if (region->isSelected() && attached.size() < maxRegionComponents &&
                region->getParentComponent() == nullptr)
                attach(region);
}

void AnnotationSet::setViewOffset(int x, int y)
{
    viewOffsetX = x;
    viewOffsetY = y;
    for (const auto& region : attached)
        region->setViewOffset(x, y);
}

void AnnotationSet::detachRegions()
{
    detachAll();
    view = nullptr;
    viewListeners = nullptr;
}

// ---- Index --------------------------------------------------------------------------------

void AnnotationSet::noteIndexed() const
{
    indexedVersions.clear();
    for (const auto& layer : layers)
        indexedVersions.emplace_back(layer.get(), layer->getVersion());
}

void AnnotationSet::ensureIndex() const
{
    bool current = indexValid && indexedVersions.size() == layers.size() &&
                   index.addedCount() <= std::max<size_t>(1024, index.size() / 8);
    for (size_t i = 0; current && i < layers.size(); ++i)
        current = indexedVersions[i].first == layers[i].get() &&
                  indexedVersions[i].second == layers[i]->getVersion();
    if (!current)
        rebuildIndex();
}

void AnnotationSet::rebuildIndex() const
{
    std::vector<RegionIndex::Entry> entries;
    for (size_t position = 0; position < layers.size(); ++position)
    {
        const auto& regions = std::as_const(*layers[position]).getRegions();
        for (size_t i = 0; i < regions.size(); ++i)
        {
            auto& region = *regions[i];
            const auto bounds = region.getImagePath().getBounds();
            region.indexedStamp = region.getGeometryStamp();
            entries.push_back({bounds.getX(), bounds.getY(), bounds.getRight(), bounds.getBottom(),
                               &region, (static_cast<uint64_t>(position) << 32) | i,
                               region.indexedStamp});
        }
    }
    index.rebuild(std::move(entries));
    indexValid = true;
    noteIndexed();
}

void AnnotationSet::indexRegion(AnnotationPath& region, uint64_t order) const
{
    const auto bounds = region.getImagePath().getBounds();
    region.indexedStamp = region.getGeometryStamp();
    index.add({bounds.getX(), bounds.getY(), bounds.getRight(), bounds.getBottom(), &region, order,
               region.indexedStamp});
}

uint64_t AnnotationSet::orderOfNew(const AnnotationLayer& layer) const
{
    for (size_t position = 0; position < layers.size(); ++position)
        if (layers[position].get() == &layer)
            return (static_cast<uint64_t>(position) << 32) | layer.getRegions().size();
    return ~uint64_t {0};
}

template <class Visit>
void AnnotationSet::visitWithin(juce::Rectangle<float> area, Visit&& visit) const
{
    ensureIndex();
    candidates.clear();
    index.query(area.getX(), area.getY(), area.getRight(), area.getBottom(),
                [&](const RegionIndex::Entry& entry)
                {
                    // An entry older than its region's latest is left for the newer one.
                    if (entry.stamp == entry.region->indexedStamp)
                        candidates.push_back(&entry);
                });
    std::sort(candidates.begin(), candidates.end(),
              [](const auto* a, const auto* b) { return a->order < b->order; });
    for (const auto* entry : candidates)
        visit(*entry);
}

std::vector<AnnotationPath*> AnnotationSet::regionsWithin(juce::Rectangle<float> imageArea) const
{
    std::vector<AnnotationPath*> found;
    visitWithin(imageArea, [&](const RegionIndex::Entry& entry) { found.push_back(entry.region); });
    return found;
}

// ---- Clicks and drawing -------------------------------------------------------------------

bool AnnotationSet::selectRegionAt(juce::Point<float> viewComponentPoint)
{
    // Clicks are judged against what was drawn last; before that nothing can have been hit.
    if (!painted)
        return false;
    const auto toView = AnnotationTransform::imageToView(
        lastGeometry.zoomPercent, lastGeometry.rotation, imageWidth, imageHeight);
    const auto viewPoint =
        viewComponentPoint - juce::Point<int>(lastGeometry.marginX, lastGeometry.marginY).toFloat();
    const auto imagePoint = viewPoint.transformedBy(toView.inverted());
    const float reach = strokeReach / static_cast<float>(lastGeometry.zoomPercent / 100.0);
    AnnotationPath* hit = nullptr;
    visitWithin({imagePoint.x - reach, imagePoint.y - reach, 2 * reach, 2 * reach},
                [&](const RegionIndex::Entry& entry)
                {
                    if (hit == nullptr && entry.region->hasRegionXml() &&
                        entry.region->isHitAt(viewPoint, toView))
                        hit = entry.region;
                });
    if (hit == nullptr)
        return false;
    selectOnly(hit->getSerial());
    return true;
}

namespace
{
void drawRulerLabel(juce::Graphics& g, const AnnotationPath& region, juce::Colour colour,
                    const juce::AffineTransform& imageToView)
{
    const double microns = region.lengthMicrons();
    if (microns == 0.0)
        return;
    const juce::Font font(14.0f);
    g.setFont(font);
    const auto text = AnnotationNumbers::formatOneDecimal(microns) + " um";
    const int w = std::min(220, static_cast<int>(std::ceil(font.getStringWidthFloat(text))));
    const int h = static_cast<int>(std::ceil(font.getHeight()));
    const auto middle =
        ((region.getPoint1() + region.getPoint2()) / 2.0).toFloat().transformedBy(imageToView);
    const int x = static_cast<int>(juce::jlimit(-1.0e9f, 1.0e9f, middle.x));
    const int y = static_cast<int>(juce::jlimit(-1.0e9f, 1.0e9f, middle.y));

    g.setColour(colour);
    g.fillRect(x - 1, y - 1, w + 2, h + 2);
    g.setColour(juce::Colours::black);
    g.drawRect(x - 2, y - 2, w + 4, h + 4, 1);
    g.drawText(text, x, y, w, h, juce::Justification::centredLeft, false);
}
} // namespace

void AnnotationSet::drawRulerLabels(juce::Graphics& g,
                                    const juce::AffineTransform& imageToView) const
{
    const juce::Graphics::ScopedSaveState saved(g);
    for (const auto& layer : layers)
        for (const auto& region : std::as_const(*layer).getRegions())
            if (region->type() == AnnotationPath::ruler)
                drawRulerLabel(g, *region, layer->getColour(), imageToView);
}

void AnnotationSet::paintOverlay(juce::Graphics& g, const ViewGeometry& geometry) const
{
    lastGeometry = geometry;
    painted = true;
    if (!(geometry.zoomPercent > 0.0) || !std::isfinite(geometry.zoomPercent))
        return;
    const juce::Graphics::ScopedSaveState saved(g);
    g.setOrigin(geometry.marginX, geometry.marginY);
    const float scale = static_cast<float>(geometry.zoomPercent / 100.0);
    const auto toView = AnnotationTransform::imageToView(geometry.zoomPercent, geometry.rotation,
                                                         imageWidth, imageHeight);
    const auto clip = g.getClipBounds().toFloat();
    // Outlines reach a little past their bounds, labels a good way.
    const auto area = clip.expanded(labelReach).transformedBy(toView.inverted());

    // The layer colour of each region, by the layer position in its order.
    std::vector<juce::Colour> layerColours;
    for (const auto& layer : layers)
        layerColours.push_back(layer->getColour());
    const auto colourOf = [&](const RegionIndex::Entry& entry)
    {
        if (entry.region->type() == AnnotationPath::crop)
            return cropGrey();
        const auto position = static_cast<size_t>(entry.order >> 32);
        return position < layerColours.size() ? layerColours[position]
                                              : entry.region->getRegionColour();
    };

    // Ruler labels first, under the outlines, as before the outlines were components painted
    // over the view; region texts last, over them.
    std::vector<const RegionIndex::Entry*> inView;
    visitWithin(area,
                [&](const RegionIndex::Entry& entry)
                {
                    if (entry.region->hasRegionXml())
                        inView.push_back(&entry);
                });
    for (const auto* entry : inView)
        if (entry->region->type() == AnnotationPath::ruler)
            drawRulerLabel(g, *entry->region, colourOf(*entry), toView);

    std::vector<juce::Point<int>> dotPositions;
    std::vector<juce::Colour> dotColours;
    const auto drawable = clip.expanded(strokeReach);
    for (const auto* entry : inView)
    {
        auto& region = *entry->region;
        if (region.getParentComponent() != nullptr)
            continue; // it paints itself
        const auto outline = entryBounds(*entry).transformedBy(toView);
        if (!outline.intersects(drawable))
            continue;
        if (outline.getWidth() < dotBelowPixels && outline.getHeight() < dotBelowPixels)
        {
            const auto centre = outline.getCentre();
            dotPositions.emplace_back(static_cast<int>(std::floor(centre.x)),
                                      static_cast<int>(std::floor(centre.y)));
            dotColours.push_back(colourOf(*entry));
            continue;
        }
        region.drawRegion(g, toView, colourOf(*entry), scale);
    }

    // Dots, many of them at a low zoom: set into one picture and drawn at once.
    if (dotPositions.size() > 256)
    {
        const auto box = g.getClipBounds();
        if (dots.getWidth() != box.getWidth() || dots.getHeight() != box.getHeight())
            dots = juce::Image(juce::Image::ARGB, box.getWidth(), box.getHeight(), true);
        else
            dots.clear(dots.getBounds());
        {
            juce::Image::BitmapData pixels(dots, juce::Image::BitmapData::writeOnly);
            for (size_t i = 0; i < dotPositions.size(); ++i)
                for (int dy = 0; dy < dotSize; ++dy)
                    for (int dx = 0; dx < dotSize; ++dx)
                    {
                        const int x = dotPositions[i].x - box.getX() + dx;
                        const int y = dotPositions[i].y - box.getY() + dy;
                        if (x >= 0 && y >= 0 && x < box.getWidth() && y < box.getHeight())
                            pixels.setPixelColour(x, y, dotColours[i]);
                    }
        }
        g.drawImageAt(dots, box.getX(), box.getY());
    }
    else
    {
        for (size_t i = 0; i < dotPositions.size(); ++i)
        {
            g.setColour(dotColours[i]);
            g.fillRect(dotPositions[i].x, dotPositions[i].y, dotSize, dotSize);
        }
    }

    size_t texts = 0;
    std::vector<std::pair<const RegionIndex::Entry*, juce::String>> textLabels;
    for (const auto* entry : inView)
    {
        auto& region = *entry->region;
        // Selected regions are components and show their own labels.
        if (!region.hasLabel() || region.getParentComponent() != nullptr || !region.hasText())
            continue;
        if (++texts <= maxOverlayLabels)
            textLabels.emplace_back(entry, region.text());
    }
    if (texts > maxOverlayLabels)
        return;
    for (const auto& [entry, text] : textLabels)
    {
        auto found = labelSizes.find(text);
        if (found == labelSizes.end())
        {
            if (labelSizes.size() > 10000)
                labelSizes.clear();
            found = labelSizes.emplace(text, AnnotationLabel::readOnlySizeOf(text, false)).first;
        }
        // Where the region's component would put its label: beside the lower right corner of
        // the outline.
        const auto outline = entryBounds(*entry).transformedBy(toView);
        const int left = static_cast<int>(std::floor(outline.getX()));
        const int top = static_cast<int>(std::floor(outline.getY()));
        const int width = static_cast<int>(std::ceil(outline.getRight())) - left;
        const int height = static_cast<int>(std::ceil(outline.getBottom())) - top;
        const juce::Rectangle<int> bounds(left + width + outlineMargin,
                                          top + std::max(-outlineMargin, height - 12),
                                          found->second.x, found->second.y);
        if (bounds.toFloat().intersects(clip))
            AnnotationLabel::paintReadOnly(g, bounds, text, colourOf(*entry));
    }
}
