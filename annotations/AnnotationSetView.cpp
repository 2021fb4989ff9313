// The view side of an annotation set: which regions are components of the view, the index of
// every region's outline, and drawing and clicking through it.
#include "AnnotationLabel.h"
#include "AnnotationNumbers.h"
#include "AnnotationSet.h"
#include "AnnotationTransform.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
// Outlines smaller than this many view pixels both ways are drawn as dots.
constexpr float dotBelowPixels = 3.0f;
constexpr int dotSize = 2;
// More labels than this in view would cover the slide: none are drawn then.
constexpr size_t maxOverlayLabels = 500;
// With more regions than this in view no label is looked for: they could not be read.
constexpr size_t maxLabelledInView = 20000;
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
    region->setShownSize(shownSize);
    if (painted)
    {
        region->rotationChanged(lastGeometry.rotation);
        region->zoomChanged(lastGeometry.zoomPercent, lastGeometry.zoomPercent);
    }
    if (viewListeners != nullptr)
        viewListeners->addListener(region.get());
    region->setEditRecorder(this);
    component->addAndMakeVisible(region.get());
    // Its parameters may have matched before it had a parent: lay it out now.
    region->recomputeBounds();
    attached.push_back(region);
    markAttached(*region, true);
}

void AnnotationSet::markAttached(AnnotationPath& region, bool isAttached) const
{
    if (auto* entry = index.at(region.indexSlot); entry != nullptr && entry->region == &region)
        entry->attached = isAttached;
    changed();
}

void AnnotationSet::detach(AnnotationPath& region)
{
    region.setEditRecorder(nullptr);
    region.detachFromView();
    markAttached(region, false);
    // Edited while it was a component: the index learns its new outline.
    if (indexValid && region.getGeometryStamp() != region.indexedStamp)
    {
        for (size_t position = 0; position < layers.size(); ++position)
        {
            const auto& regions = layers[position]->getRegions();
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
    changed();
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
        for (const auto& region : layer->getRegions())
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

void AnnotationSet::setShownSize(juce::Point<double> size)
{
    shownSize = size;
    for (const auto& region : attached)
        region->setShownSize(size);
}

juce::Point<double> AnnotationSet::shownFor(double zoomPercent) const
{
    return AnnotationTransform::shownOrScaled(shownSize, zoomPercent, imageWidth, imageHeight);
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
        const auto& regions = layers[position]->getRegions();
        for (size_t i = 0; i < regions.size(); ++i)
        {
            auto& region = *regions[i];
            const auto bounds = region.getImagePath().getBounds();
            region.indexedStamp = region.getGeometryStamp();
            RegionIndex::Entry entry {
                bounds.getX(),      bounds.getY(), bounds.getRight(),
                bounds.getBottom(), &region,       (static_cast<uint64_t>(position) << 32) | i};
            entry.attached = region.getParentComponent() != nullptr;
            entries.push_back(entry);
        }
    }
    index.rebuild(std::move(entries));
    indexValid = true;
    noteIndexed();
    changed();
}

void AnnotationSet::indexRegion(AnnotationPath& region, uint64_t order) const
{
    const auto bounds = region.getImagePath().getBounds();
    region.indexedStamp = region.getGeometryStamp();
    RegionIndex::Entry entry {bounds.getX(),      bounds.getY(), bounds.getRight(),
                              bounds.getBottom(), &region,       order};
    entry.attached = region.getParentComponent() != nullptr;
    index.add(entry);
    changed();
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
                [&](const RegionIndex::Entry& entry) { candidates.push_back(&entry); });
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
        lastGeometry.zoomPercent, lastGeometry.rotation, shownFor(lastGeometry.zoomPercent));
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

void AnnotationSet::drawRulerLabel(juce::Graphics& g, const AnnotationPath& region,
                                   juce::Colour colour, const juce::AffineTransform& imageToView)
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

void AnnotationSet::drawRulerLabels(juce::Graphics& g,
                                    const juce::AffineTransform& imageToView) const
{
    const juce::Graphics::ScopedSaveState saved(g);
    for (const auto& layer : layers)
        for (const auto& region : layer->getRegions())
            if (region->type() == AnnotationPath::ruler)
                drawRulerLabel(g, *region, layer->getColour(), imageToView);
}

namespace
{
// In view pixels either way round, whatever the rotation.
bool isDot(const RegionIndex::Entry& entry, float scale)
{
    return (entry.right - entry.left) * scale < dotBelowPixels &&
           (entry.bottom - entry.top) * scale < dotBelowPixels;
}

// Sets a dot for each entry into the picture, whose top-left is at `origin` in view pixels.
template <class Entries, class ColourOf>
void setDots(juce::Image& picture, juce::Point<int> origin, const Entries& entries,
             const juce::AffineTransform& toView, ColourOf&& colourOf)
{
    juce::Image::BitmapData pixels(picture, juce::Image::BitmapData::readWrite);
    const int width = picture.getWidth();
    const int height = picture.getHeight();
    for (const RegionIndex::Entry* entry : entries)
    {
        const auto centre = juce::Point<float>((entry->left + entry->right) * 0.5f,
                                               (entry->top + entry->bottom) * 0.5f)
                                .transformedBy(toView);
        const int x0 = static_cast<int>(std::floor(centre.x)) - origin.x;
        const int y0 = static_cast<int>(std::floor(centre.y)) - origin.y;
        const juce::PixelARGB colour = colourOf(*entry).getPixelARGB();

        for (int y = std::max(0, y0); y < std::min(height, y0 + dotSize); ++y)
            for (int x = std::max(0, x0); x < std::min(width, x0 + dotSize); ++x)
                reinterpret_cast<juce::PixelARGB*>(pixels.getPixelPointer(x, y))->set(colour);
    }
}

// The box of the dots' centres in view pixels. The transform only scales and turns by quarters,
// so the turned box of the centres is the box of the turned centres: one pass without a
// transform per region (with every region of a cell detector in view, that pass was a third of
// the picture's cost).
template <class Entries>
juce::Rectangle<float> centresBox(const Entries& entries, const juce::AffineTransform& toView)
{
    float left = std::numeric_limits<float>::max(), top = left;
    float right = std::numeric_limits<float>::lowest(), bottom = right;
    for (const RegionIndex::Entry* entry : entries)
    {
        const float x = (entry->left + entry->right) * 0.5f;
        const float y = (entry->top + entry->bottom) * 0.5f;
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
    }
    return juce::Rectangle<float>::leftTopRightBottom(left, top, right, bottom)
        .transformedBy(toView);
}

void sortByOrder(std::vector<const RegionIndex::Entry*>& list)
{
    std::sort(list.begin(), list.end(),
              [](const auto* a, const auto* b) { return a->order < b->order; });
}
} // namespace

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
                                                         shownFor(geometry.zoomPercent));
    const auto clip = g.getClipBounds().toFloat();
    ensureIndex();

    std::vector<juce::Colour> layerColours;
    DotsKey key {geometry.zoomPercent, geometry.rotation, drawStamp, {}};
    for (const auto& layer : layers)
    {
        layerColours.push_back(layer->getColour());
        key.colours.push_back(layer->getColour().getARGB());
    }
    // Dots take their layer's colour from the index alone; outlines and labels look at the
    // region (a crop rectangle among a layer's regions is grey).
    const auto layerColour = [&](const RegionIndex::Entry& entry)
    {
        const auto position = static_cast<size_t>(entry.order >> 32);
        return position < layerColours.size() ? layerColours[position] : juce::Colour(0, 255, 0);
    };
    const auto colourOf = [&](const RegionIndex::Entry& entry)
    { return entry.region->type() == AnnotationPath::crop ? cropGrey() : layerColour(entry); };

    // Sorts what may reach into `area` (image pixels) into dots, outlines, rulers and texts.
    // Dots are told from the index alone: with every region in view, touching each one would
    // cost more than drawing them all.
    std::vector<const RegionIndex::Entry*> dotEntries, outlines, rulers, texts;
    const auto sortOut = [&](juce::Rectangle<float> area)
    {
        candidates.clear();
        index.query(area.getX(), area.getY(), area.getRight(), area.getBottom(),
                    [&](const RegionIndex::Entry& entry)
                    {
                        if (!isDot(entry, scale))
                            candidates.push_back(&entry);
                        else if (!entry.attached)
                            dotEntries.push_back(&entry);
                    });
        // Labels only where they can be read: with more regions than this in view, none.
        const bool withLabels = candidates.size() + dotEntries.size() <= maxLabelledInView;
        if (withLabels)
            for (const auto* entry : dotEntries)
                candidates.push_back(entry);
        for (const auto* entry : candidates)
        {
            auto& region = *entry->region;
            const bool dot = isDot(*entry, scale);
            if (!region.hasRegionXml())
                continue;
            if (withLabels && region.type() == AnnotationPath::ruler)
                rulers.push_back(entry);
            if (entry->attached)
                continue; // it paints itself and its label
            if (withLabels && region.hasLabel() && region.hasText())
                texts.push_back(entry);
            if (!dot)
                outlines.push_back(entry);
        }
        sortByOrder(outlines);
        sortByOrder(rulers);
        sortByOrder(texts);
    };

    // A whole view small enough (the fitted slide, where every region is a dot) is sorted out
    // once and its dots kept in a picture: tiles arriving repaint it many times.
    const auto viewSize =
        AnnotationTransform::turnedSize(geometry.rotation, shownFor(geometry.zoomPercent));
    const bool keepWholeView = viewSize.x * viewSize.y <= 4.0e6;
    if (keepWholeView)
    {
        if (!(dotsKey == key))
        {
            sortOut({-1.0e9f, -1.0e9f, 2.0e9f, 2.0e9f});
            // A picture just large enough for the dots.
            dots = juce::Image();
            if (!dotEntries.empty())
            {
                const auto box = centresBox(dotEntries, toView);
                dotsOrigin = juce::Point<int>(static_cast<int>(std::floor(box.getX())) - dotSize,
                                              static_cast<int>(std::floor(box.getY())) - dotSize);
                dots = juce::Image(
                    juce::Image::ARGB, static_cast<int>(std::ceil(box.getWidth())) + 3 * dotSize,
                    static_cast<int>(std::ceil(box.getHeight())) + 3 * dotSize, true);
                setDots(dots, dotsOrigin, dotEntries, toView, layerColour);
            }
            keptOutlines = std::move(outlines);
            keptRulers = std::move(rulers);
            keptTexts = std::move(texts);
            dotsKey = key;
        }
        // Only those near the clip.
        const auto near = [&](const std::vector<const RegionIndex::Entry*>& all, float reach)
        {
            std::vector<const RegionIndex::Entry*> kept;
            const auto reachable = clip.expanded(reach);
            for (const auto* entry : all)
                if (entryBounds(*entry).transformedBy(toView).intersects(reachable))
                    kept.push_back(entry);
            return kept;
        };
        outlines = near(keptOutlines, strokeReach);
        rulers = near(keptRulers, labelReach);
        texts = near(keptTexts, labelReach);
        dotEntries.clear();
    }
    else
        sortOut(clip.expanded(labelReach).transformedBy(toView.inverted()));

    // Ruler labels first, under the outlines (as when the outlines were components painted
    // over the view); region texts last, over everything.
    for (const auto* entry : rulers)
        drawRulerLabel(g, *entry->region, colourOf(*entry), toView);
    if (keepWholeView)
    {
        if (dots.isValid())
            g.drawImageAt(dots, dotsOrigin.x, dotsOrigin.y);
    }
    else if (!dotEntries.empty())
    {
        const auto box = g.getClipBounds();
        if (clipDots.getWidth() != box.getWidth() || clipDots.getHeight() != box.getHeight())
            clipDots = juce::Image(juce::Image::ARGB, box.getWidth(), box.getHeight(), true);
        else
            clipDots.clear(clipDots.getBounds());
        setDots(clipDots, box.getPosition(), dotEntries, toView, layerColour);
        g.drawImageAt(clipDots, box.getX(), box.getY());
    }
    const auto drawable = clip.expanded(strokeReach);
    for (const auto* entry : outlines)
        if (entryBounds(*entry).transformedBy(toView).intersects(drawable))
            entry->region->drawRegion(g, toView, colourOf(*entry), scale);

    // More labels than this would cover the slide.
    if (texts.size() > maxOverlayLabels)
        return;
    for (const auto* entry : texts)
    {
        const auto text = entry->region->text();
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
