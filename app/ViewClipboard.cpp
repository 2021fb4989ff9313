#include "ViewClipboard.h"

#include "BmpEncoding.h"
#include "ContainerImage.h"
#include "MyViewport.h"

bool ViewClipboard::copy(MyViewport& viewport, ClipboardOwner& clipboard, juce::String& error)
{
    ImageView* view = viewport.getImageView();
    if (view == nullptr || !view->getLayer())
    {
        error = "no image is shown";
        return false;
    }
    const juce::Rectangle<int> visible = viewport.getViewArea() - view->imageOrigin();
    vx_ptr<imageContainer> picture = vx_createImageContainer();
    if (!picture || !view->renderRegionToContainer(visible, picture.get()))
    {
        error = "the visible part of the image could not be decoded";
        return false;
    }
    std::vector<uint8_t> bmp;
    {
        const ContainerLock lock(picture.get());
        bmp = BmpEncoding::encode(lock.data(), picture->getWidth(), picture->getHeight(),
                                  lock.stride());
    }
    if (bmp.empty())
    {
        error = "the picture is too large";
        return false;
    }
    auto bmpBytes = std::make_shared<juce::MemoryBlock>(bmp.data(), bmp.size());
    std::vector<ClipboardOwner::Format> formats;
    // PNG takes a while to compress: only when a program asks for it.
    formats.push_back({"image/png", [picture]
                       {
                           juce::MemoryOutputStream out;
                           juce::PNGImageFormat png;
                           if (!png.writeImageToStream(imageOfContainer(picture.get()), out))
                               return juce::MemoryBlock();
                           return out.getMemoryBlock();
                       }});
    formats.push_back({"image/bmp", [bmpBytes] { return *bmpBytes; }});
    return clipboard.offer(std::move(formats), error);
}
