/*
 * Keeps the layers of regions, the current layer, the selection and an XML template for an
 * Annotations document carrying the microns-per-pixel text. New regions join the current layer,
 * creating a first layer when there is none, take a per-layer id and become the only selection;
 * deletion asks for confirmation and then selects the next region in the layer. The
 * microns-per-pixel value is resolved from the file text, the slide value or a fallback, and
 * pushed into every region. Edits set modified, and selection changes end with syncAttachments.
 */
#include "AnnotationSet.h"

#include "AnnotationLoader.h"
#include "AnnotationNumbers.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace
{
bool askDeleteAnnotation()
{
    // With no callback the box runs modally and returns true only when Yes is pressed.
    return juce::AlertWindow::showOkCancelBox(
        juce::MessageBoxIconType::QuestionIcon, "Delete Annotation",
        "Do you want to delete the selected annotation?", "Yes", "No", nullptr, nullptr);
}
} // namespace

// confirmDelete defaults to the dialog and can be replaced; deleteSelectedRegion falls back to the
// dialog if it is empty.
AnnotationSet::AnnotationSet() : confirmDelete(askDeleteAnnotation)
{
    reset();
}

AnnotationSet::~AnnotationSet()
{
    detachAll();
}

void AnnotationSet::reset()
{
    // Also clears attached regions and layers and rebuilds the template from the current mppText;
    // currentLayerId of -1 means no layer, so the next addRegion creates one.
    loaderToken.reset();
    loader.reset();
    detachAll();
    layers.clear();
    indexValid = false;
    changed();
    fileRootAttributes.reset();
    fileRootChildren.reset();
    rebuildTemplate();
    currentLayerId = -1;
}

void AnnotationSet::rebuildTemplate()
{
    // Built as an element rather than spliced into text, so no microns-per-pixel text from a
    // file can change its shape.
    templateDocument = std::make_unique<juce::XmlElement>("Annotations");
    templateDocument->setAttribute("MicronsPerPixel", mppText);
}

double AnnotationSet::useSlideMicronsPerPixel(double slideValue)
{
    // Only a finite positive slide value replaces the stored one; when the value did not come from
    // a file, the template text follows the slide value.
    if (std::isfinite(slideValue) && slideValue > 0.0)
        slideMicronsPerPixel = slideValue;
    if (!mppFromFile && slideMicronsPerPixel > 0.0)
    {
        mppText = AnnotationNumbers::formatDouble(slideMicronsPerPixel);
        rebuildTemplate();
    }
    applyMicronsPerPixel();
    return micronsPerPixel;
}

void AnnotationSet::applyMicronsPerPixel()
{
    // Precedence: file text, then slide value, then mppText parsed, then the fixed fallback; file
    // text "0" with slide 0.25 gives 0.25, and the negated comparisons also reject NaN.
    double value = 0.0;
    if (mppFromFile)
        value = AnnotationNumbers::parseDouble(mppText).value_or(0.0);
    if (!(value > 0.0))
        value = slideMicronsPerPixel;
    if (!(value > 0.0))
        value = AnnotationNumbers::parseDouble(mppText).value_or(0.0);
    if (!(value > 0.0))
        value = 0.466667;
    micronsPerPixel = value;
    for (const auto& layer : layers)
        for (const auto& region : layer->getRegions())
            region->setMicronsPerPixel(value);
}

template <class Ids> int AnnotationSet::nextId(const Ids& ids)
{
    // Usually the largest id plus one: {1, 2, 5} gives 6 and an empty list gives 1, since the
    // search starts at 0.
    int largest = 0;
    for (const int id : ids)
        largest = std::max(largest, id);
    if (largest < INT_MAX)
        return largest + 1;
    // A file may hold the largest id there is: take the smallest free one instead.
    std::vector<int> used(ids.begin(), ids.end());
    std::sort(used.begin(), used.end());
    // Sorted {-3, 1, 1, 2, INT_MAX} yields 3: ids below the candidate and duplicates are skipped,
    // and the gap stops the loop.
    int candidate = 1;
    for (const int id : used)
    {
        if (id > candidate)
            break;
        if (id == candidate)
            ++candidate;
    }
    return candidate;
}

AnnotationLayer* AnnotationSet::addLayer()
{
    std::vector<int> ids;
    for (const auto& layer : layers)
        ids.push_back(layer->getId());
    const int id = nextId(ids);
    layers.push_back(std::make_unique<AnnotationLayer>(id));
    // The new layer becomes current.
    currentLayerId = id;
    return layers.back().get();
}

AnnotationLayer* AnnotationSet::findLayer(int layerId) const
{
    for (const auto& layer : layers)
        if (layer->getId() == layerId)
            return layer.get();
    return nullptr;
}

bool AnnotationSet::setCurrentLayerId(int layerId)
{
    if (findLayer(layerId) == nullptr)
        return false;
    currentLayerId = layerId;
    return true;
}

bool AnnotationSet::removeLayer(int layerId)
{
    const auto it = std::find_if(layers.begin(), layers.end(),
                                 [&](const auto& layer) { return layer->getId() == layerId; });
    if (it == layers.end())
        return false;
    layers.erase(it);
    // Attached regions left without a parent component are dropped from attached.
    std::erase_if(attached,
                  [](const auto& region) { return region->getParentComponent() == nullptr; });
    indexValid = false;
    modified = true;
    // Regions drawn next must not vanish into a layer that no longer exists.
    if (currentLayerId == layerId)
        currentLayerId = layers.empty() ? -1 : layers.front()->getId();
    return true;
}

bool AnnotationSet::addRegion(const vx_ptr<AnnotationPath>& region)
{
    if (region == nullptr)
        return false;
    if (layers.empty())
        addLayer();
    AnnotationLayer* layer = findLayer(currentLayerId);
    if (layer == nullptr)
        return false;

    std::vector<int> ids;
    for (const auto& existing : layer->getRegions())
        ids.push_back(existing->layerRegionId());
    region->setLayerRegionId(nextId(ids));
    // The lambda yields the version recorded for this layer, or one that cannot match if none is
    // recorded, so the region is indexed at once only while the index is valid and matches the
    // layer's version.
    const bool wasIndexed = indexValid && layer->getVersion() == [&]
    {
        for (const auto& [indexed, version] : indexedVersions)
            if (indexed == layer)
                return version;
        return layer->getVersion() + 1;
    }();
    // Taken before the region joins the layer's list.
    const uint64_t order = orderOfNew(*layer);
    layer->editRegions().push_back(region);
    // Crop regions are always grey; others take the layer's colour.
    region->setColour(region->type() == AnnotationPath::crop ? juce::Colour(80, 80, 80)
                                                             : layer->getColour());
    region->setImageSize(imageWidth, imageHeight);
    if (wasIndexed)
    {
        indexRegion(*region, order);
        noteIndexed();
    }
    changed();
    selectOnly(region->getSerial());
    modified = true;
    return true;
}

void AnnotationSet::selectOnly(int serial)
{
    // First pass deselects every other selected region, committing pending label text; the second
    // selects the target, and a serial that matches nothing leaves nothing selected.
    for (const auto& layer : layers)
    {
        for (const auto& region : layer->getRegions())
        {
            if (region->getSerial() != serial && region->isSelected())
            {
                if (region->commitLabelText())
                    modified = true;
                region->setSelected(false);
                region->showLabel(false);
            }
        }
    }
    for (const auto& layer : layers)
    {
        for (const auto& region : layer->getRegions())
        {
            if (region->getSerial() == serial)
            {
                region->setSelected(true);
                region->showLabel(true);
            }
        }
    }
    syncAttachments();
}

// Returns the first selected region in layer order; the out-pointers are written only on a match
// and must not be null.
vx_ptr<AnnotationPath> AnnotationSet::findSelected(AnnotationLayer** layerOut,
                                                   size_t* indexOut) const
{
    for (const auto& layer : layers)
    {
        const auto& regions = layer->getRegions();
        for (size_t i = 0; i < regions.size(); ++i)
        {
            if (regions[i]->isSelected())
            {
                *layerOut = layer.get();
                *indexOut = i;
                return regions[i];
            }
        }
    }
    return nullptr;
}

bool AnnotationSet::deleteSelectedRegion()
{
    AnnotationLayer* layer = nullptr;
    size_t index = 0;
    const auto selected = findSelected(&layer, &index);
    if (selected == nullptr)
        return false;
    if (!(confirmDelete ? confirmDelete() : askDeleteAnnotation()))
        return false;

    const auto& regions = layer->getRegions();
    // The following region in the same layer is selected before removal; deleting the last region
    // leaves nothing selected.
    if (index + 1 < regions.size())
    {
        regions[index + 1]->setSelected(true);
        regions[index + 1]->showLabel(true);
    }
    layer->removeRegion(selected->getSerial());
    modified = true;
    syncAttachments();
    return true;
}

bool AnnotationSet::removeRegionBySerial(int serial)
{
    // Stops at the first layer whose removeRegion reports success.
    for (const auto& layer : layers)
    {
        if (layer->removeRegion(serial))
        {
            modified = true;
            syncAttachments();
            return true;
        }
    }
    return false;
}

void AnnotationSet::commitSelectedTexts()
{
    // Only a label that was ever made can hold an edit.
    for (const auto& layer : layers)
        for (const auto& region : layer->getRegions())
            if (region->hasLabelEditor() && region->isSelected() && region->commitLabelText())
                modified = true;
}
