#pragma once

#include "core/vx_image_container.h"
#include "loaders/slide_open.h"

#include <atomic>
#include <juce_core/juce_core.h>

class vx_http_stream;

// A slide opened away from the message thread with everything its view reads at once: the
// loader with its whole directory chain, the decoded overview picture and, for a slide on a web
// server without a local annotation file, the annotation file beside it on the server.
// ImageView::openPrepared then shows it without waiting on the disk or the network.
struct PreparedSlide
{
    juce::String path;
    SlideOpenResult opened;          // the loader, or the reason there is none
    vx_ptr<imageContainer> overview; // image 0's overview picture in format 1; null when none
    bool serverAnnotations = false;  // serverAnnotationText came from the server
    juce::String serverAnnotationText;
};

// The picture stored as the slide's overview (thumbnail), decoded and in the toolkit's byte
// order (format 1); null when the slide has none or it does not decode. Any thread.
vx_ptr<imageContainer> decodeOverviewPicture(vx_tileloader_base& loader, int imageIndex);

// Opens a slide on a web server through `stream` (made by vx_createHttpStream, so that its
// owner can cancel it from another thread) and reads what the view needs. Any thread; the
// opening fails at once once `cancelled` is true or the stream is cancelled.
PreparedSlide prepareRemoteSlide(const juce::String& url, const vx_ptr<vx_http_stream>& stream,
                                 const std::atomic<bool>& cancelled);
