/*
 * Renders the visible area of the viewport's image into a new container and copies its rows into a
 * packed buffer. It encodes BMP at once, starts PNG on a thread of its own, and offers both to the
 * clipboard owner as formats produced on request. Each failure returns false early with its reason
 * in error.
 */
#include "ViewClipboard.h"

#include "BmpEncoding.h"
#include "MyViewport.h"
#include "PngEncoding.h"

#include <cstring>
#include <future>

bool ViewClipboard::copy(MyViewport& viewport, ClipboardOwner& clipboard, juce::String& error)
{
    ImageView* view = viewport.getImageView();
    if (view == nullptr || !view->getLayer())
    {
        error = "no image is shown";
        return false;
    }
    // The view area is in viewport coordinates; subtracting the image origin turns it into image
    // coordinates. A view area at (300, 200) with the image drawn from (100, 50) asks for the
    // region starting at (200, 150).
    const juce::Rectangle<int> visible = viewport.getViewArea() - view->imageOrigin();
    vx_ptr<imageContainer> picture = vx_createImageContainer();
    if (!picture || !view->renderRegionToContainer(visible, picture.get()))
    {
        error = "the visible part of the image could not be decoded";
        return false;
    }
    // Top row first, three bytes a pixel, no padding: what both encoders read.
    const int width = picture->getWidth(), height = picture->getHeight();
    // A shared pointer, because the PNG task reads these bytes after copy returns; the lambda's
    // copy keeps them alive for as long as the task runs.
    auto rows = std::make_shared<std::vector<uint8_t>>(static_cast<size_t>(width) * height * 3);
    {
        // The lock is held only while copying. The row-by-row copy reads each row at the lock's
        // stride and leaves out any padding past width × 3.
        const ContainerLock lock(picture.get());
        if (!lock.data())
        {
            error = "the picture could not be read";
            return false;
        }
        for (int y = 0; y < height; ++y)
            std::memcpy(rows->data() + static_cast<size_t>(y) * width * 3,
                        lock.data() + static_cast<std::ptrdiff_t>(y) * lock.stride(),
                        static_cast<size_t>(width) * 3);
    }
    const std::vector<uint8_t> bmp = BmpEncoding::encode(rows->data(), width, height, width * 3);
    if (bmp.empty())
    {
        error = "the picture is too large";
        return false;
    }
    // PNG compresses for a while: it starts now on a thread of its own, so that a paste soon
    // after the copy finds it ready (or waits only for the rest).
    std::shared_future<std::vector<uint8_t>> png =
        std::async(std::launch::async, [rows, width, height]
                   { return PngEncoding::encode(rows->data(), width, height, width * 3); })
            .share();
    auto bmpBytes = std::make_shared<const juce::MemoryBlock>(bmp.data(), bmp.size());
    std::vector<ClipboardOwner::Format> formats;
    // The PNG format blocks in get() until the encoder has finished. A shared_future lets the
    // lambda be copied and called more than once.
    formats.push_back({"image/png", [png]
                       {
                           const auto& bytes = png.get();
                           return juce::MemoryBlock(bytes.data(), bytes.size());
                       }});
    // The BMP bytes sit behind a shared pointer, so copies of this lambda share one block, and
    // each call returns a copy of it.
    formats.push_back({"image/bmp", [bmpBytes] { return *bmpBytes; }});
    return clipboard.offer(std::move(formats), error);
}
