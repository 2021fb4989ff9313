/*
 * Works out a slide's magnification and pixels per inch from either an Aperio-style image
 * description or the TIFF resolution tags. Numbers in the description are read with
 * std::from_chars after numberStart drops leading white space and a plus sign, so parsing never
 * depends on the locale. Microns per pixel become pixels per inch through pixelsPerInchFromMpp,
 * which yields 0 for any value that would be non-positive or infinite. scaleFromResolutionTags
 * only fetches the tag values and hands them to scaleFromResolution.
 */
#include "loaders/pyramid_slide_scale.h"

#include "tiff/vx_svs_ifdDir_read.h"
#include "tiff/vx_tiff_tags.h"

#include <charconv>
#include <cmath>

namespace
{
constexpr std::string_view appMagField = "AppMag = ";
constexpr std::string_view mppField = "MPP = ";
constexpr int32_t resolutionUnitInch = 2;
constexpr int32_t resolutionUnitCentimetre = 3;
constexpr int32_t maxTagMagnification = 200;
constexpr double micronsPerInch = 25400.0;

// Skips what a scanf conversion skips before a number: white space and a plus sign.
std::string_view numberStart(std::string_view text)
{
    size_t at = 0;
    while (at < text.size() &&
           (text[at] == ' ' || text[at] == '\t' || text[at] == '\r' || text[at] == '\n'))
        ++at;
    // std::from_chars rejects a leading '+', which scanf accepts, so it is skipped here.
    if (at < text.size() && text[at] == '+')
        ++at;
    return text.substr(at);
}

std::optional<int32_t> readInteger(std::string_view text)
{
    text = numberStart(text);
    int32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Reading stops at the first character that is not part of the number, so "40|MPP = 0.25"
    // gives 40; text with no leading digits gives nothing.
    if (error != std::errc {} || end == text.data())
        return std::nullopt;
    return value;
}

std::optional<double> readReal(std::string_view text)
{
    text = numberStart(text);
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Results such as "inf" or "nan" count as unreadable, so no infinite value reaches the scale.
    if (error != std::errc {} || end == text.data() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

double pixelsPerInchFromMpp(double mpp)
{
    // The negated test also sends NaN to 0, not only zero and negative values.
    if (!(mpp > 0.0))
        return 0.0;
    // For example, mpp 0.25 gives 25400 / 0.25 = 101600 pixels per inch; a tiny mpp that overflows
    // to infinity gives 0.
    const double ppi = micronsPerInch / mpp;
    return std::isfinite(ppi) ? ppi : 0.0;
}
} // namespace

std::optional<SlideScale> parseAperioScale(std::string_view description)
{
    const size_t magAt = description.find(appMagField);
    if (magAt == std::string_view::npos)
        return std::nullopt;
    SlideScale scale;
    const auto magnification = readInteger(description.substr(magAt + appMagField.size()));
    if (magnification && *magnification > 0)
        scale.magnification = *magnification;

    const size_t mppAt = description.find(mppField);
    if (mppAt != std::string_view::npos)
    {
        std::string_view text = description.substr(mppAt + mppField.size());
        // The MPP value ends at the next field separator; without one, the rest of the description
        // is read.
        text = text.substr(0, text.find('|'));
        if (const auto mpp = readReal(text))
            scale.pixelsPerInch = pixelsPerInchFromMpp(*mpp);
    }
    else if (scale.magnification > 0)
    {
        // With AppMag = 20 and no MPP field, 10 / 20 = 0.5 microns per pixel, which is 50800
        // pixels per inch; an unknown magnification leaves pixels per inch at 0.
        scale.pixelsPerInch = pixelsPerInchFromMpp(10.0 / scale.magnification);
    }
    return scale;
}

std::optional<SlideScale> scaleFromResolution(int64_t numerator, int64_t denominator, int32_t unit)
{
    if (numerator <= 0 || denominator <= 0)
        return std::nullopt;
    SlideScale scale;
    if (unit == resolutionUnitCentimetre)
    {
        // Integer division truncates. A numerator of 40000 over 1 gives magnification 40 and
        // 101600 pixels per inch, while 999 over 1 gives 0, so magnification stays unknown.
        const int64_t magnification = numerator / denominator / 1000;
        if (magnification > 0 && magnification <= maxTagMagnification)
            scale.magnification = static_cast<int32_t>(magnification);
        scale.pixelsPerInch =
            static_cast<double>(numerator) * 2.54 / static_cast<double>(denominator);
        return scale;
    }
    if (unit == resolutionUnitInch)
    {
        scale.pixelsPerInch = static_cast<double>(numerator) / static_cast<double>(denominator);
        return scale;
    }
    // Any other unit value gives nothing, even with a valid rational.
    return std::nullopt;
}

std::optional<SlideScale> scaleFromResolutionTags(vx_svs_ifdDir_read& dir,
                                                  vx_svs_stream_read& reader)
{
    auto& x = dir.findEntry(VX_TAG_X_RESOLUTION);
    const auto& y = dir.findEntry(VX_TAG_Y_RESOLUTION);
    const auto& unit = dir.findEntry(VX_TAG_RESOLUTION_UNIT);
    // All three tags must be present, though only XResolution and the unit feed the result.
    if (!x.isValid() || !y.isValid() || !unit.isValid())
        return std::nullopt;
    x.loadValues(reader);
    int64_t numerator = 0, denominator = 0;
    int32_t unitValue = 0;
    if (!x.getRational(numerator, denominator) || !unit.getInt32(unitValue))
        return std::nullopt;
    return scaleFromResolution(numerator, denominator, unitValue);
}
