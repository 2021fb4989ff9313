#pragma once

#include "AnnotationPath.h"
#include "AnnotationSet.h"
#include "paths.h"
#include "test_files.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <string_view>
#include <vector>

namespace annotation_test
{
using Points = std::vector<juce::Point<double>>;

// Test texts are written with LF; annotation files end their lines with CR LF.
inline std::string crlf(std::string_view text)
{
    std::string out;
    for (const char c : text)
    {
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}

inline std::string readText(const std::filesystem::path& path)
{
    const auto bytes = corvane::test::readFileBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

inline void writeText(const std::filesystem::path& path, std::string_view text)
{
    std::filesystem::create_directories(path.parent_path());
    const auto* data = reinterpret_cast<const uint8_t*>(text.data());
    ASSERT_TRUE(corvane::test::writeFileBytes(path, {data, text.size()})) << path;
}

inline juce::String str(const std::filesystem::path& path)
{
    return juce::String(path.string());
}

// The outline each drawing tool builds for its points (tools normalise two-point boxes).
inline juce::Path toolOutline(int type, const Points& points)
{
    juce::Path path;
    const auto p = points.front().toFloat();
    const auto q = points.size() > 1 ? points[1].toFloat() : p;
    switch (type)
    {
    case AnnotationPath::freehand:
        path.startNewSubPath(p);
        for (size_t i = 1; i < points.size(); ++i)
            path.lineTo(points[i].toFloat());
        if (points.size() == 1)
            path.lineTo(p + juce::Point<float>(0.5f, 0.5f));
        break;
    case AnnotationPath::ellipse:
        path.addEllipse(juce::Rectangle<float>(p, q));
        break;
    case AnnotationPath::arrow:
    {
        const juce::Line<float> line(q, p);
        path.addArrow(line, 2.0f, 0.15f * line.getLength(), 0.2f * line.getLength());
        break;
    }
    case AnnotationPath::ruler:
        path.addLineSegment({p, q}, 1.5f);
        break;
    default:
        path.addRectangle(juce::Rectangle<float>(p, q));
        break;
    }
    return path;
}

// The image view as far as annotations see it: broadcasts its parameters, paints the set's
// overlay after its (here white) tiles, and takes the selected regions as children.
struct TestView : juce::Component, ParamListenerHandler
{
    AnnotationSet* set = nullptr;
    AnnotationSet::ViewGeometry geometry;

    void paint(juce::Graphics& g) override
    {
        g.fillAll(juce::Colours::white);
        if (set != nullptr)
            set->paintOverlay(g, geometry);
    }
};

// A region as a drawing tool commits it.
inline vx_ptr<AnnotationPath> drawnRegion(int type, const Points& points, double mpp)
{
    auto region = AnnotationPath::createFull(type != AnnotationPath::crop &&
                                             type != AnnotationPath::graphLine);
    region->setMicronsPerPixel(mpp);
    EXPECT_TRUE(region->setGeometry(points, toolOutline(type, points), type, mpp));
    return region;
}
} // namespace annotation_test
