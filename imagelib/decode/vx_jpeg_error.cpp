#include "decode/vx_jpeg_error.h"

#include <cstdlib>

namespace
{
[[noreturn]] void jumpToGuard(j_common_ptr cinfo)
{
    auto* manager = reinterpret_cast<JpegErrorManager*>(cinfo->err);
    if (!manager->armed)
    {
        // A libjpeg call outside jpegGuarded: there is no frame to return to, and libjpeg's
        // contract forbids returning from here.
        (*cinfo->err->output_message)(cinfo);
        std::abort();
    }
    manager->armed = false;
    std::longjmp(manager->jump, 1);
}
} // namespace

void initJpegErrorManager(JpegErrorManager& manager)
{
    jpeg_std_error(&manager.pub);
    manager.pub.error_exit = jumpToGuard;
    manager.armed = false;
}
