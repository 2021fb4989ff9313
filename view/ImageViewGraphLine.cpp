// The graph line of the document view: the row the intensity graph shows, as a region.

#include "ImageView.h"

#include <algorithm>
#include <cmath>

// Draws the graph row as a region one pixel tall, from (startX, row) to (endX, row + 1), outlined
// by a 2-pixel line along the row's top edge. For example, row 40 with startX 10 and endX 200
// gives the corners (10,40) and (200,41). The path is created on the first call and reused by
// later calls.
void ImageView::setGraphLine(int row, int startX, int endX, juce::Colour colour)
{
    if (!graphPath)
    {
        graphPath = AnnotationPath::createFull(false);
        graphPath->setColour(colour);
    }
    graphPath->setColour(colour);
    graphPath->setSelected(false);
    const juce::Point<double> first(startX, row);
    const juce::Point<double> last(endX, row + 1);
    juce::Path outline;
    outline.addLineSegment({first.toFloat(), juce::Point<double>(endX, row).toFloat()}, 2.0f);
    graphPath->setGeometry({first, last}, outline, AnnotationPath::graphLine, 0.0);
    // The image size, rotation, zoom and listener registration are handed over only when the path
    // is not yet a child of this view: on the first call, or after removeGraphLine.
    if (graphPath->getParentComponent() != this)
    {
        const ImageSize full = loader ? loader->getLevelSize(0, imageIndex) : ImageSize {};
        graphPath->setImageSize(full.width, full.height);
        graphPath->rotationChanged(rotation);
        graphPath->zoomChanged(nominalZoom(), exactZoom());
        addListener(graphPath.get());
        addAndMakeVisible(graphPath.get());
    }
    // The view offset and bounds are refreshed on every call, after the geometry has been set,
    // because bounds are recomputed from both.
    const auto origin = imageOrigin();
    graphPath->setViewOffset(origin.x, origin.y);
    graphPath->recomputeBounds();
    graphPath->repaint();
}

// Returns the integer bounding box of the region's finite vertices, truncating the doubles. The
// corners (10,40) and (200,41) give {10, 40, 190, 1}. An empty rectangle comes back when there is
// no path, no region XML, no vertices, or no finite vertex.
juce::Rectangle<int> ImageView::getGraphLineBounds() const
{
    if (!graphPath || graphPath->getRegionXml() == nullptr)
        return {};
    const juce::XmlElement* vertices = graphPath->getRegionXml()->getChildByName("Vertices");
    if (vertices == nullptr || vertices->getNumChildElements() == 0)
        return {};
    double minX = 0, minY = 0, maxX = 0, maxY = 0;
    bool first = true;
    for (const auto* vertex : vertices->getChildIterator())
    {
        const double x = vertex->getDoubleAttribute("X");
        const double y = vertex->getDoubleAttribute("Y");
        if (!std::isfinite(x) || !std::isfinite(y))
            continue;
        // The first finite vertex seeds all four extremes. Non-finite vertices are skipped above,
        // so a NaN cannot corrupt the min/max comparisons.
        minX = first ? x : std::min(minX, x);
        minY = first ? y : std::min(minY, y);
        maxX = first ? x : std::max(maxX, x);
        maxY = first ? y : std::max(maxY, y);
        first = false;
    }
    if (first)
        return {};
    return {static_cast<int>(minX), static_cast<int>(minY), static_cast<int>(maxX - minX),
            static_cast<int>(maxY - minY)};
}

// Undoes the attach steps. Clearing graphPath makes the next setGraphLine build and attach a fresh
// path.
void ImageView::removeGraphLine()
{
    if (!graphPath)
        return;
    removeListener(graphPath.get());
    removeChildComponent(graphPath.get());
    graphPath = nullptr;
}
