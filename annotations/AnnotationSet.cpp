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
    return juce::AlertWindow::showOkCancelBox(
        juce::MessageBoxIconType::QuestionIcon, "Delete Annotation",
        "Do you want to delete the selected annotation?", "Yes", "No", nullptr, nullptr);
}

bool askDeleteLayer(const AnnotationLayer& layer)
{
    const auto count = layer.getRegions().size();
    return juce::AlertWindow::showOkCancelBox(
        juce::MessageBoxIconType::QuestionIcon, "Delete Layer",
        "Layer " + juce::String(layer.getId()) + " holds " + juce::String(count) +
            (count == 1 ? " annotation" : " annotations") +
            ". Do you want to delete the layer with all its annotations?",
        "Yes", "No", nullptr, nullptr);
}
} // namespace

AnnotationSet::AnnotationSet()
    : confirmDelete(askDeleteAnnotation), confirmDeleteLayer(askDeleteLayer)
{
    reset();
}

AnnotationSet::~AnnotationSet()
{
    detachAll();
}

void AnnotationSet::reset()
{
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
    history.clear();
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
    int largest = 0;
    for (const int id : ids)
        largest = std::max(largest, id);
    if (largest < INT_MAX)
        return largest + 1;
    // A file may hold the largest id there is: take the smallest free one instead.
    std::vector<int> used(ids.begin(), ids.end());
    std::sort(used.begin(), used.end());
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
    const int selectedBefore = selectedSerial();
    std::vector<int> ids;
    for (const auto& layer : layers)
        ids.push_back(layer->getId());
    const int id = nextId(ids);
    const int previousLayerId = currentLayerId;
    layers.push_back(std::make_unique<AnnotationLayer>(id));
    currentLayerId = id;
    modified = true;
    auto kept = std::make_shared<std::unique_ptr<AnnotationLayer>>();
    const size_t index = layers.size() - 1;
    recordStep(
        selectedBefore,
        [this, kept, id, previousLayerId]
        {
            *kept = takeLayer(id, nullptr);
            currentLayerId = previousLayerId;
        },
        [this, kept, index, id]
        {
            insertLayer(index, std::move(*kept));
            currentLayerId = id;
        });
    return layers.back().get();
}

bool AnnotationSet::renameLayer(int layerId, const juce::String& name)
{
    const int selectedBefore = selectedSerial();
    auto* layer = findLayer(layerId);
    if (layer == nullptr)
        return false;
    const auto before = layer->getName();
    if (!layer->setName(name))
        return false;
    modified = true;
    recordStep(
        selectedBefore, [this, layerId, before] { findLayer(layerId)->setName(before); },
        [this, layerId, name] { findLayer(layerId)->setName(name); });
    return true;
}

bool AnnotationSet::recolourLayer(int layerId, juce::Colour colour)
{
    const int selectedBefore = selectedSerial();
    auto* layer = findLayer(layerId);
    if (layer == nullptr || layer->getColour() == colour)
        return false;
    const auto before = layer->getColour();
    layer->setColour(colour);
    modified = true;
    changed();
    recordStep(
        selectedBefore, [this, layerId, before] { findLayer(layerId)->setColour(before); },
        [this, layerId, colour] { findLayer(layerId)->setColour(colour); });
    return true;
}

void AnnotationSet::regionEdited(AnnotationPath& region, std::unique_ptr<juce::XmlElement> before)
{
    const auto* now = region.getRegionXml();
    if (before == nullptr || now == nullptr)
        return;
    modified = true;
    changed();
    std::shared_ptr<const juce::XmlElement> oldElement(std::move(before));
    auto newElement = std::make_shared<const juce::XmlElement>(*now);
    const vx_ptr<AnnotationPath> kept(&region);
    const int selected = selectedSerial();
    recordStep(
        selected, [kept, oldElement] { kept->buildFromXml(*oldElement); },
        [kept, newElement] { kept->buildFromXml(*newElement); });
}

int AnnotationSet::selectedSerial() const
{
    for (const auto& layer : layers)
        for (const auto& region : layer->getRegions())
            if (region->isSelected())
                return region->getSerial();
    return -1;
}

void AnnotationSet::recordStep(int selectedBefore, std::function<void()> undoStep,
                               std::function<void()> redoStep)
{
    // Selection is part of the file ("Selected"): each step puts back the one it found.
    const int selectedAfter = selectedSerial();
    history.record(
        [this, selectedBefore, undoStep = std::move(undoStep)]
        {
            undoStep();
            selectOnly(selectedBefore);
        },
        [this, selectedAfter, redoStep = std::move(redoStep)]
        {
            redoStep();
            selectOnly(selectedAfter);
        });
}

bool AnnotationSet::undo()
{
    if (!history.undo())
        return false;
    afterReplay();
    return true;
}

bool AnnotationSet::redo()
{
    if (!history.redo())
        return false;
    afterReplay();
    return true;
}

void AnnotationSet::afterReplay()
{
    indexValid = false;
    changed();
    modified = !history.atSaved();
    syncAttachments();
}

std::unique_ptr<AnnotationLayer> AnnotationSet::takeLayer(int layerId, size_t* indexOut)
{
    const auto it = std::find_if(layers.begin(), layers.end(),
                                 [&](const auto& layer) { return layer->getId() == layerId; });
    if (it == layers.end())
        return nullptr;
    if (indexOut != nullptr)
        *indexOut = static_cast<size_t>(it - layers.begin());
    auto layer = std::move(*it);
    layers.erase(it);
    // The layer lives on in the history: its regions leave the view now, not at its end.
    for (const auto& region : layer->getRegions())
        if (region->getParentComponent() != nullptr)
            detach(*region);
    std::erase_if(attached,
                  [](const auto& region) { return region->getParentComponent() == nullptr; });
    indexValid = false;
    changed();
    if (currentLayerId == layerId)
        currentLayerId = layers.empty() ? -1 : layers.front()->getId();
    return layer;
}

void AnnotationSet::insertLayer(size_t index, std::unique_ptr<AnnotationLayer> layer)
{
    if (layer == nullptr)
        return;
    for (const auto& region : layer->getRegions())
        region->setImageSize(imageWidth, imageHeight);
    layers.insert(layers.begin() + static_cast<std::ptrdiff_t>(std::min(index, layers.size())),
                  std::move(layer));
    indexValid = false;
    changed();
}

void AnnotationSet::insertRegion(int layerId, size_t index, const vx_ptr<AnnotationPath>& region)
{
    auto* layer = findLayer(layerId);
    if (layer == nullptr)
        return;
    auto& regions = layer->editRegions();
    regions.insert(regions.begin() + static_cast<std::ptrdiff_t>(std::min(index, regions.size())),
                   region);
    region->setImageSize(imageWidth, imageHeight);
    indexValid = false;
    changed();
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
    const int selectedBefore = selectedSerial();
    const int previousLayerId = currentLayerId;
    size_t index = 0;
    // Regions drawn next must not vanish into a layer that no longer exists (takeLayer moves
    // the current layer on).
    auto layer = takeLayer(layerId, &index);
    if (layer == nullptr)
        return false;
    modified = true;
    auto kept = std::make_shared<std::unique_ptr<AnnotationLayer>>(std::move(layer));
    recordStep(
        selectedBefore,
        [this, kept, index, previousLayerId]
        {
            insertLayer(index, std::move(*kept));
            currentLayerId = previousLayerId;
        },
        [this, kept, layerId] { *kept = takeLayer(layerId, nullptr); });
    return true;
}

bool AnnotationSet::deleteLayer(int layerId)
{
    const AnnotationLayer* layer = findLayer(layerId);
    if (layer == nullptr)
        return false;
    if (!layer->getRegions().empty() &&
        !(confirmDeleteLayer ? confirmDeleteLayer(*layer) : askDeleteLayer(*layer)))
        return false;
    return removeLayer(layerId);
}

bool AnnotationSet::addRegion(const vx_ptr<AnnotationPath>& region)
{
    const int selectedBefore = selectedSerial();
    if (region == nullptr)
        return false;
    // A first layer made for the region is part of the same step: one undo takes both.
    std::shared_ptr<std::unique_ptr<AnnotationLayer>> madeLayer;
    if (layers.empty())
    {
        history.setRecording(false);
        addLayer();
        history.setRecording(true);
        madeLayer = std::make_shared<std::unique_ptr<AnnotationLayer>>();
    }
    AnnotationLayer* layer = findLayer(currentLayerId);
    if (layer == nullptr)
        return false;

    std::vector<int> ids;
    for (const auto& existing : layer->getRegions())
        ids.push_back(existing->layerRegionId());
    region->setLayerRegionId(nextId(ids));
    const bool wasIndexed = indexValid && layer->getVersion() == [&]
    {
        for (const auto& [indexed, version] : indexedVersions)
            if (indexed == layer)
                return version;
        return layer->getVersion() + 1;
    }();
    const uint64_t order = orderOfNew(*layer);
    layer->editRegions().push_back(region);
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
    const int layerId = layer->getId();
    const size_t index = layer->getRegions().size() - 1;
    recordStep(
        selectedBefore,
        [this, region, layerId, madeLayer]
        {
            if (auto* owner = findLayer(layerId))
                owner->removeRegion(region->getSerial());
            if (madeLayer)
                *madeLayer = takeLayer(layerId, nullptr);
        },
        [this, region, layerId, index, madeLayer]
        {
            if (madeLayer)
            {
                insertLayer(0, std::move(*madeLayer));
                currentLayerId = layerId;
            }
            insertRegion(layerId, index, region);
        });
    return true;
}

void AnnotationSet::selectOnly(int serial)
{
    for (const auto& layer : layers)
    {
        for (const auto& region : layer->getRegions())
        {
            if (region->getSerial() != serial && region->isSelected())
            {
                // A region in a view records its own text change.
                if (region->commitLabelText() && !region->hasEditRecorder())
                    setModified(true);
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
    const int selectedBefore = selectedSerial();
    AnnotationLayer* layer = nullptr;
    size_t index = 0;
    const auto selected = findSelected(&layer, &index);
    if (selected == nullptr)
        return false;
    if (!(confirmDelete ? confirmDelete() : askDeleteAnnotation()))
        return false;

    const auto& regions = layer->getRegions();
    if (index + 1 < regions.size())
    {
        regions[index + 1]->setSelected(true);
        regions[index + 1]->showLabel(true);
    }
    layer->removeRegion(selected->getSerial());
    modified = true;
    recordRemoval(selectedBefore, layer->getId(), index, selected);
    syncAttachments();
    return true;
}

void AnnotationSet::recordRemoval(int selectedBefore, int layerId, size_t index,
                                  const vx_ptr<AnnotationPath>& region)
{
    recordStep(
        selectedBefore, [this, layerId, index, region] { insertRegion(layerId, index, region); },
        [this, layerId, region]
        {
            if (auto* owner = findLayer(layerId))
                owner->removeRegion(region->getSerial());
        });
}

bool AnnotationSet::removeRegionBySerial(int serial)
{
    const int selectedBefore = selectedSerial();
    for (const auto& layer : layers)
    {
        const auto& regions = layer->getRegions();
        const auto it = std::find_if(regions.begin(), regions.end(),
                                     [serial](const auto& r) { return r->getSerial() == serial; });
        if (it == regions.end())
            continue;
        const auto region = *it;
        const auto index = static_cast<size_t>(it - regions.begin());
        layer->removeRegion(serial);
        modified = true;
        recordRemoval(selectedBefore, layer->getId(), index, region);
        syncAttachments();
        return true;
    }
    return false;
}

void AnnotationSet::commitSelectedTexts()
{
    // Only a label that was ever made can hold an edit.
    for (const auto& layer : layers)
        for (const auto& region : layer->getRegions())
            if (region->hasLabelEditor() && region->isSelected() && region->commitLabelText() &&
                !region->hasEditRecorder())
                setModified(true);
}
