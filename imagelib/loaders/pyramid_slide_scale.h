#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

class vx_svs_ifdDir_read;
class vx_svs_stream_read;

// A slide's scale as its metadata states it: objective magnification (0 when unknown) and
// pixels per inch (0 when unknown, never infinite or negative).
struct SlideScale
{
    int32_t magnification = 0;
    double pixelsPerInch = 0.0;
};

// The Aperio description fields "AppMag = " and "MPP = " (fields are separated by '|').
// Nothing when the description has no "AppMag = ". Microns per pixel come from "MPP = ", or
// without that field from 10 / magnification. Numbers are read the same in every locale; one
// that cannot be read (or is not positive) leaves its value unknown.
std::optional<SlideScale> parseAperioScale(std::string_view description);

// XResolution with ResolutionUnit: per centimetre gives pixels per inch and, as some scanners
// store it, the magnification as pixels per millimetre (kept when in 1..200); per inch gives
// pixels per inch only. Nothing when a tag is missing, the unit is another or the value is
// not a positive rational. The caller holds the reader's lock (values may load from the file).
std::optional<SlideScale> scaleFromResolutionTags(vx_svs_ifdDir_read& dir,
                                                  vx_svs_stream_read& reader);

// The same rule on plain numbers (unit 2 inch, 3 centimetre).
std::optional<SlideScale> scaleFromResolution(int64_t numerator, int64_t denominator, int32_t unit);
