#include "AnnotationSet.h"

#include "AnnotationNumbers.h"
#include "AnnotationTransform.h"

#include <algorithm>
#include <cmath>

namespace
{
bool askDeleteAnnotation()
{
    return juce::AlertWindow::showOkCancelBox(
        juce::MessageBoxIconType::QuestionIcon, "Delete Annotation",
        "Do you want to delete the selected annotation?", "Yes", "No", nullptr, nullptr);
}
} // namespace

AnnotationSet::AnnotationSet() : confirmDelete(askDeleteAnnotation)
{
    reset();
}

AnnotationSet::~AnnotationSet() = default;

void AnnotationSet::reset()
{
    layers.clear();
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

AnnotationLayer* AnnotationSet::addLayer()
{
    int largest = 0;
    for (const auto& layer : layers)
        largest = std::max(largest, layer->getId());
    layers.push_back(std::make_unique<AnnotationLayer>(largest + 1));
    currentLayerId = largest + 1;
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

    int largest = 0;
    for (const auto& existing : layer->getRegions())
        largest = std::max(largest, existing->layerRegionId());
    region->setLayerRegionId(largest + 1);
    layer->getRegions().push_back(region);
    region->setColour(region->type() == AnnotationPath::crop ? juce::Colour(80, 80, 80)
                                                             : layer->getColour());
    selectOnly(region->getSerial());
    modified = true;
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
    AnnotationLayer* layer = nullptr;
    size_t index = 0;
    const auto selected = findSelected(&layer, &index);
    if (selected == nullptr)
        return false;
    if (!(confirmDelete ? confirmDelete() : askDeleteAnnotation()))
        return false;

    auto& regions = layer->getRegions();
    if (index + 1 < regions.size())
    {
        regions[index + 1]->setSelected(true);
        regions[index + 1]->showLabel(true);
    }
    layer->removeRegion(selected->getSerial());
    modified = true;
    return true;
}

bool AnnotationSet::removeRegionBySerial(int serial)
{
    for (const auto& layer : layers)
    {
        if (layer->removeRegion(serial))
        {
            modified = true;
            return true;
        }
    }
    return false;
}

void AnnotationSet::commitSelectedTexts()
{
    for (const auto& layer : layers)
        for (const auto& region : layer->getRegions())
            if (region->isSelected() && region->commitLabelText())
                modified = true;
}

bool AnnotationSet::selectRegionAt(juce::Point<float> viewComponentPoint)
{
    for (const auto& layer : layers)
    {
        for (const auto& region : layer->getRegions())
        {
            const auto offset = region->getViewOffset().toFloat();
            if (region->isHitInView(viewComponentPoint - offset))
            {
                selectOnly(region->getSerial());
                return true;
            }
        }
    }
    return false;
}

int AnnotationSet::positionRegions(juce::Component& view)
{
    auto* handler = dynamic_cast<ParamListenerHandler*>(&view);
    int added = 0;
    for (const auto& layer : layers)
    {
        for (const auto& region : layer->getRegions())
        {
            region->setImageSize(imageWidth, imageHeight);
            region->setViewOffset(viewOffsetX, viewOffsetY);
            region->setColour(region->type() == AnnotationPath::crop ? juce::Colour(80, 80, 80)
                                                                     : layer->getColour());
            if (region->getParentComponent() == nullptr)
            {
                if (handler != nullptr)
                    handler->addListener(region.get());
                view.addAndMakeVisible(region.get());
                ++added;
            }
        }
    }
    return added;
}

void AnnotationSet::setViewOffset(int x, int y)
{
    viewOffsetX = x;
    viewOffsetY = y;
    for (const auto& layer : layers)
        for (const auto& region : layer->getRegions())
            region->setViewOffset(x, y);
}

void AnnotationSet::detachRegions()
{
    for (const auto& layer : layers)
        for (const auto& region : layer->getRegions())
            region->detachFromView();
}

void AnnotationSet::drawRulerLabels(juce::Graphics& g,
                                    const juce::AffineTransform& imageToView) const
{
    const juce::Graphics::ScopedSaveState saved(g);
    const juce::Font font(14.0f);
    g.setFont(font);
    for (const auto& layer : layers)
    {
        for (const auto& region : layer->getRegions())
        {
            if (region->type() != AnnotationPath::ruler)
                continue;
            const double microns = region->lengthMicrons();
            if (microns == 0.0)
                continue;
            const auto text = AnnotationNumbers::formatOneDecimal(microns) + " um";
            const int w =
                std::min(220, static_cast<int>(std::ceil(font.getStringWidthFloat(text))));
            const int h = static_cast<int>(std::ceil(font.getHeight()));
            const auto middle = ((region->getPoint1() + region->getPoint2()) / 2.0)
                                    .toFloat()
                                    .transformedBy(imageToView);
            const int x = static_cast<int>(juce::jlimit(-1.0e9f, 1.0e9f, middle.x));
            const int y = static_cast<int>(juce::jlimit(-1.0e9f, 1.0e9f, middle.y));

            g.setColour(layer->getColour());
            g.fillRect(x - 1, y - 1, w + 2, h + 2);
            g.setColour(juce::Colours::black);
            g.drawRect(x - 2, y - 2, w + 4, h + 4, 1);
            g.drawText(text, x, y, w, h, juce::Justification::centredLeft, false);
        }
    }
}

void AnnotationSet::paintOverlay(juce::Graphics& g, const ViewGeometry& geometry) const
{
    const juce::Graphics::ScopedSaveState saved(g);
    g.setOrigin(geometry.marginX, geometry.marginY);
    drawRulerLabels(g, AnnotationTransform::imageToView(geometry.zoomPercent, geometry.rotation,
                                                        imageWidth, imageHeight));
}
