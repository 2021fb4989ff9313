#include "ImagePreview.h"

#include "ImageView.h"

#include <algorithm>
#include <cmath>

ImagePreview::ImagePreview()
{
    setName("Navigator");
    setSize(maxSize, maxSize);
}

ImagePreview::~ImagePreview() = default;

void ImagePreview::attachView(ImageView* view)
{
    if (!view)
    {
        previewView.reset();
        displayRect = {};
        region = {};
        sizeToPreview();
        return;
    }
    // The same image keeps its picture (the view was only attached again).
    if (previewView && previewView->getDocumentLevel() == view->getBaseLayer().get())
    {
        previewView->setRotation(view->getRotation());
        sizeToPreview();
        return;
    }
    previewView = createPreviewView(*view, maxSize);
    displayRect = {};
    region = {};
    if (previewView)
    {
        const vx_ptr<vx_tile_layer>& source = previewView->getSourceLevel();
        mapping.sourceScale = std::max(1, source->getScale());
        mapping.zoom =
            double(previewView->getTargetSize().width) / std::max(1, source->getLevelSize().width);
        previewView->setForwardMouse(true);
        previewView->setName("NavigatorPicture");
        addAndMakeVisible(*previewView);
        previewView->setTopLeftPosition(0, 0);
    }
    sizeToPreview();
}

void ImagePreview::sizeToPreview()
{
    if (previewView)
    {
        const ImageSize size = previewView->imageSize();
        setSize(std::max(1, size.width), std::max(1, size.height));
    }
    else
        setSize(maxSize, maxSize);
    if (!parentArea.isEmpty())
        layoutIn(parentArea);
    repaint();
}

void ImagePreview::layoutIn(juce::Rectangle<int> area)
{
    parentArea = area;
    setTopLeftPosition(area.getRight() - getWidth(), area.getY());
}

void ImagePreview::resized()
{
    if (previewView)
        previewView->setBounds(getLocalBounds());
}

void ImagePreview::tick()
{
    if (previewView && isShowing())
        previewView->tick(previewView->getLocalBounds());
}

void ImagePreview::rotationChanged(int quarterTurns)
{
    if (!previewView)
        return;
    previewView->setRotation(quarterTurns);
    // The next region comes in the new orientation.
    region = {};
    sizeToPreview();
    previewView->fillFromPreviewImage();
}

void ImagePreview::visibleRegionChanged(juce::Rectangle<int> levelRegion, juce::Point<int>,
                                        int newLevelScale)
{
    // While the user moves the rectangle the view follows it, not the other way round.
    if (dragging || jumped || !previewView ||
        (levelRegion == region && newLevelScale == levelScale))
        return;
    region = levelRegion;
    levelScale = std::max(1, newLevelScale);
    displayRect = mapping.toThumbnail(region, levelScale);
    regionRect = displayRect;
    repaint();
}

bool ImagePreview::takeJumpTarget(juce::Point<int>& levelPoint)
{
    if (!previewView || !(jumped || dragging))
        return false;
    jumped = false;
    // Moved from the region's own middle by how far the rectangle moved: a thumbnail pixel may
    // stand for tens of screen pixels, so going through the rounded rectangle alone would shift
    // the view where the user did not move it.
    const juce::Point<double> moved =
        mapping.toLevelExact(displayRect.toDouble().getCentre(), levelScale) -
        mapping.toLevelExact(regionRect.toDouble().getCentre(), levelScale);
    const juce::Point<double> target = region.toDouble().getCentre() + moved;
    levelPoint = {static_cast<int>(std::floor(target.x + 0.5)),
                  static_cast<int>(std::floor(target.y + 0.5))};
    return true;
}

void ImagePreview::paint(juce::Graphics& g)
{
    if (!previewView)
        g.fillAll(juce::Colours::white);
}

void ImagePreview::paintOverChildren(juce::Graphics& g)
{
    if (!previewView || displayRect.isEmpty())
        return;
    g.setColour(juce::Colour(0, 255, 0));
    g.drawRect(displayRect, 1);
}

void ImagePreview::moveRectTo(juce::Point<int> topLeft)
{
    // Kept inside the thumbnail, so the whole rectangle can always be grabbed.
    const int x = std::clamp(topLeft.x, 0, std::max(0, getWidth() - displayRect.getWidth()));
    const int y = std::clamp(topLeft.y, 0, std::max(0, getHeight() - displayRect.getHeight()));
    displayRect.setPosition(x, y);
    repaint();
}

void ImagePreview::mouseDown(const juce::MouseEvent& e)
{
    if (!previewView || !e.mods.isLeftButtonDown() || displayRect.isEmpty())
        return;
    const juce::Point<int> p = e.getEventRelativeTo(this).getPosition();
    if (!displayRect.contains(p))
    {
        // Outside: the rectangle centres on the click and the view follows.
        moveRectTo(p - juce::Point<int>(displayRect.getWidth() / 2, displayRect.getHeight() / 2));
        jumped = true;
    }
    grabOffset = p - displayRect.getPosition();
    dragging = true;
}

void ImagePreview::mouseDrag(const juce::MouseEvent& e)
{
    if (!dragging)
        return;
    setMouseCursor(juce::MouseCursor::DraggingHandCursor);
    moveRectTo(e.getEventRelativeTo(this).getPosition() - grabOffset);
}

void ImagePreview::mouseUp(const juce::MouseEvent&)
{
    if (!dragging)
        return;
    dragging = false;
    // The last position still counts when the button is let go between two ticks.
    jumped = true;
    setMouseCursor(juce::MouseCursor::NormalCursor);
}
