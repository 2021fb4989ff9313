#pragma once

#include <csetjmp>
#include <cstdio> // jpeglib.h needs FILE
#include <jpeglib.h>

// libjpeg's error manager with its fatal exit turned into a longjmp back to the guarded call
// that is running (libjpeg is C: an exception thrown through its frames is undefined behaviour).
//
// Use: jpeg_std_error-compatible set-up with initJpegErrorManager, then make every libjpeg call
// that can fail through jpegGuarded. The guarded callable must own no object with a destructor:
// a fatal error jumps over its frame. Guards do not nest. Warnings and trace messages keep
// libjpeg's standard output to stderr. One manager per libjpeg object; no shared state.
struct JpegErrorManager
{
    jpeg_error_mgr pub; // first: libjpeg sees only this part
    std::jmp_buf jump;
    bool armed = false;
};

void initJpegErrorManager(JpegErrorManager& manager);

// Runs call() with the error exit aimed at this frame; false after a fatal libjpeg error (the
// libjpeg object is then in an undefined state: destroy or abort it, never keep using it).
template <class Call> [[gnu::noinline]] bool jpegGuarded(JpegErrorManager& manager, Call&& call)
{
    manager.armed = true;
    if (setjmp(manager.jump) != 0)
    {
        manager.armed = false;
        return false;
    }
    call();
    manager.armed = false;
    return true;
}
