/*
 * Implements the region: making it full, as a preview or from a file, and reading and writing its
 * `Region` element whether it is still packed or already a toolkit tree. It also turns vertices
 * into an outline and measurements and keeps the label editor in step. Attribute reads go to
 * `regionXml` when it exists and to `packedXml` otherwise. Every write first goes through
 * getRegionXml, which unpacks the element and empties the packed form. setGeometry and
 * buildGeometry both raise the geometry stamp and rebuild `imagePath` and the reference points.
 * Label commits report to the edit recorder and to the shared command invoker.
 */
#include "AnnotationPath.h"

#include "AnnotationNumbers.h"
#include "AnnotationTransform.h"
#include "PackedXmlJuce.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace
{
// Atomic because regions are made on loading threads (createFromFile) as well as on the message
// thread, and each must get a distinct serial; the first serial is 1.
std::atomic<int> serialCounter {0};

// A function-local static: it is empty until setCommandInvoker, and until then invoking a command
// does nothing.
std::function<void(int)>& commandInvoker()
{
    static std::function<void(int)> invoker;
    return invoker;
}

// Made once, so vertex reads and writes need not build an Identifier from text each time.
const juce::Identifier idX("X");
const juce::Identifier idY("Y");

std::unique_ptr<juce::XmlElement> createFullElement()
{
    // Every attribute a full region carries, with neutral values, plus empty `Vertices` and
    // `Attributes` children; setGeometry later fills `Vertices`.
    auto element = std::make_unique<juce::XmlElement>("Region");
    element->setAttribute("Id", "0");
    element->setAttribute("Type", "0");
    element->setAttribute("Selected", "0");
    element->setAttribute("Zoom", "1");
    element->setAttribute("ImageLocation", "");
    element->setAttribute("ImageFocus", "0");
    element->setAttribute("Length", "0");
    element->setAttribute("Area", "0");
    element->setAttribute("LengthMicrons", "0");
    element->setAttribute("AreaMicrons", "0");
    element->setAttribute("Text", "");
    element->setAttribute("NegativeROA", "0");
    element->setAttribute("Analyze", "0");
    element->createNewChildElement("Vertices");
    element->createNewChildElement("Attributes");
    return element;
}

std::unique_ptr<juce::XmlElement> createPreviewElement()
{
    // Only what a preview needs: no measurement attributes and no `Attributes` child, so
    // setMeasurement adds those attributes when it first writes them.
    auto element = std::make_unique<juce::XmlElement>("Region");
    element->setAttribute("Id", "0");
    element->setAttribute("Type", "0");
    element->createNewChildElement("Vertices");
    element->setAttribute("Selected", "0");
    element->setAttribute("Zoom", "1");
    return element;
}

std::optional<double> usableCoordinate(const juce::XmlElement& vertex, const juce::Identifier& name)
{
    // A missing attribute gives empty, as do unparsable text and a value beyond maxCoordinate.
    if (!vertex.hasAttribute(name))
        return std::nullopt;
    return AnnotationPath::vertexCoordinate(vertex.getStringAttribute(name).toStdString());
}

juce::Point<float> toFloat(juce::Point<double> p)
{
    return p.toFloat();
}

// Rectangle::getUnion ignores empty rectangles, and every single point is one.
juce::Point<double> boxCentre(const std::vector<juce::Point<double>>& points)
{
    // Needs a non-empty list. For example, points (0,0), (4,2) and (2,6) give low (0,0), high
    // (4,6) and centre (2,3).
    auto low = points.front();
    auto high = points.front();
    for (const auto& p : points)
    {
        low = {std::min(low.x, p.x), std::min(low.y, p.y)};
        high = {std::max(high.x, p.x), std::max(high.y, p.y)};
    }
    return (low + high) / 2.0;
}

double distance(juce::Point<double> a, juce::Point<double> b)
{
    return std::hypot(b.x - a.x, b.y - a.y);
}
} // namespace

vx_ptr<AnnotationPath> AnnotationPath::createFull(bool withLabel)
{
    // Each full region takes the next serial from the shared counter.
    return vx_ptr<AnnotationPath>(
        new AnnotationPath(createFullElement(), ++serialCounter, withLabel));
}

vx_ptr<AnnotationPath> AnnotationPath::createPreview(bool withLabel)
{
    return vx_ptr<AnnotationPath>(new AnnotationPath(createPreviewElement(), -1, withLabel));
}

vx_ptr<AnnotationPath>
AnnotationPath::createFromFile(PackedXml element, const std::vector<juce::Point<double>>& points,
                               bool withLabel)
{
    // Built without a tree, so the packed element is the only element. Type, selection and whether
    // `Text` is non-empty are cached once, because the packed form is never written to.
    vx_ptr<AnnotationPath> region(new AnnotationPath(nullptr, ++serialCounter, withLabel));
    region->packedXml = std::move(element);
    // intAttribute reads `packedXml` here, because `regionXml` is null.
    region->packedType = region->intAttribute("Type").value_or(-1);
    region->packedSelected = region->intAttribute("Selected") == 1;
    const auto text = region->packedXml.attribute("Text");
    region->packedHasText = text && !text->empty();
    // buildGeometry calls type(), which at this point returns the cached `packedType`.
    region->buildGeometry(points);
    return region;
}

std::optional<double> AnnotationPath::vertexCoordinate(std::string_view text)
{
    const auto value = AnnotationNumbers::parseDouble(text);
    // For example, "2e7" parses but lies beyond 1.0e7 and is refused, as is "-2e7"; exactly 1.0e7
    // is accepted.
    if (!value || std::abs(*value) > maxCoordinate)
        return std::nullopt;
    return value;
}

AnnotationPath::AnnotationPath(std::unique_ptr<juce::XmlElement> element, int serialNumber,
                               bool wantsLabel)
    : withLabel(wantsLabel), regionXml(std::move(element)), serial(serialNumber)
{
    // Both the region and its children (the label and the edit tool) receive clicks.
    setInterceptsMouseClicks(true, true);
}

AnnotationLabel* AnnotationPath::getLabel()
{
    if (!withLabel)
        return nullptr;
    // Made on the first call only. It starts with the current colour and text and is added as a
    // child without being made visible.
    if (textEditor == nullptr)
    {
        textEditor = std::make_unique<AnnotationLabel>();
        textEditor->addListener(this);
        // A click on the label starts editing through beginLabelEdit.
        textMouseListener = std::make_unique<TextEditMouseListener>([this] { beginLabelEdit(); });
        textEditor->addMouseListener(textMouseListener.get(), true);
        textEditor->setBackground(colour);
        textEditor->setText(text(), false);
        addChildComponent(*textEditor);
    }
    return textEditor.get();
}

const juce::XmlElement* AnnotationPath::getRegionXml() const
{
    // Const, yet it changes the region: both members are mutable, so even a read through a const
    // region unpacks it for good.
    if (regionXml == nullptr && !packedXml.isEmpty())
    {
        regionXml = PackedXmlJuce::toJuce(packedXml);
        // Unpacked for good: from now on the tree is the element.
        packedXml = PackedXml();
    }
    return regionXml.get();
}

juce::XmlElement* AnnotationPath::getRegionXml()
{
    return const_cast<juce::XmlElement*>(std::as_const(*this).getRegionXml());
}

void AnnotationPath::writeRegionXml(XmlTextWriter& writer) const
{
    // The tree comes first, because once a region is unpacked its packed form is empty; a region
    // with neither writes nothing.
    if (regionXml != nullptr)
        PackedXmlJuce::write(*regionXml, writer);
    else if (!packedXml.isEmpty())
        packedXml.writeTo(writer);
}

std::optional<std::string> AnnotationPath::attributeText(const char* name) const
{
    // The same precedence as writeRegionXml: the tree when there is one, otherwise the packed
    // attribute.
    if (regionXml != nullptr)
    {
        if (!regionXml->hasAttribute(name))
            return std::nullopt;
        return regionXml->getStringAttribute(name).toStdString();
    }
    if (const auto value = packedXml.attribute(name))
        return std::string(*value);
    return std::nullopt;
}

std::optional<int> AnnotationPath::intAttribute(const char* name) const
{
    if (regionXml != nullptr)
        return AnnotationNumbers::intAttribute(*regionXml, name);
    if (const auto value = packedXml.attribute(name))
        return AnnotationNumbers::parseInt(*value);
    return std::nullopt;
}

AnnotationPath::~AnnotationPath()
{
    // The edit tool is released and the label stops calling back into this region before the
    // region leaves its parent.
    editTool.reset();
    if (textEditor != nullptr)
    {
        textEditor->removeMouseListener(textMouseListener.get());
        textEditor->removeListener(this);
    }
    detachFromView();
}

void AnnotationPath::setCommandInvoker(std::function<void(int)> invoker)
{
    commandInvoker() = std::move(invoker);
}

void AnnotationPath::invokeCommand(int commandId)
{
    // Does nothing until setCommandInvoker has supplied a callable.
    if (commandInvoker())
        commandInvoker()(commandId);
}

int AnnotationPath::type() const
{
    // A region that is still packed answers from the value cached in createFromFile, without
    // parsing `Type` again.
    if (regionXml == nullptr && !packedXml.isEmpty())
        return packedType;
    // -1 when there is no element or `Type` is not an integer.
    return intAttribute("Type").value_or(-1);
}

int AnnotationPath::layerRegionId() const
{
    return intAttribute("Id").value_or(-1);
}

void AnnotationPath::setLayerRegionId(int id)
{
    // Unpacks a packed element; a region without any element ignores the call.
    if (auto* element = getRegionXml())
        element->setAttribute("Id", juce::String(id));
}

bool AnnotationPath::isSelected() const
{
    if (regionXml == nullptr && !packedXml.isEmpty())
        return packedSelected;
    return intAttribute("Selected") == 1;
}

void AnnotationPath::setSelected(bool selected)
{
    // Only a changed value is written, so selecting an already selected packed region leaves it
    // packed.
    if (hasRegionXml() && isSelected() != selected)
    {
        getRegionXml()->setAttribute("Selected", selected ? "1" : "0");
        repaint();
    }
}

juce::String AnnotationPath::text() const
{
    const auto value = attributeText("Text");
    // A missing `Text` gives an empty string.
    return value ? PackedXmlJuce::toString(*value) : juce::String();
}

bool AnnotationPath::hasText() const
{
    // A tree is read directly; a packed region answers from the flag cached in createFromFile.
    if (regionXml != nullptr)
        return regionXml->getStringAttribute("Text").isNotEmpty();
    return packedHasText;
}

bool AnnotationPath::setText(const juce::String& newText)
{
    bool changed = false;
    // The element is written only when the text differs, so a call that changes nothing leaves a
    // packed region packed.
    if (hasRegionXml() && text() != newText)
    {
        getRegionXml()->setAttribute("Text", newText);
        changed = true;
    }
    // The element is written first, so a label that getLabel makes here already starts with the
    // new text and counts as unchanged.
    if (auto* label = getLabel(); label != nullptr && label->getText() != newText)
    {
        label->setText(newText, false);
        changed = true;
    }
    if (changed)
        applyLabelState();
    return changed;
}

void AnnotationPath::setZoom(float factor)
{
    if (auto* element = getRegionXml())
        element->setAttribute("Zoom", AnnotationNumbers::formatDouble(factor));
}

double AnnotationPath::lengthMicrons() const
{
    // A missing or unparsable `LengthMicrons` reads as 0.
    const auto value = attributeText("LengthMicrons");
    if (!value)
        return 0.0;
    return AnnotationNumbers::parseDouble(std::string_view(*value)).value_or(0.0);
}

void AnnotationPath::setMeasurement(const char* name, const juce::String& value)
{
    // Writes to `regionXml` without a null check: its only caller, setGeometry, has already made
    // sure the element exists.
    regionXml->setAttribute(name, value);
}

bool AnnotationPath::setGeometry(const std::vector<juce::Point<double>>& points,
                                 const juce::Path& outline, int newType, double mpp)
{
    using AnnotationNumbers::formatDouble;
    using AnnotationNumbers::formatOneDecimal;
    // getRegionXml unpacks a packed element before anything is written. A freehand region needs
    // one point and every other type two, so a ruler with one point fails and leaves everything
    // untouched.
    if (getRegionXml() == nullptr || points.size() < (newType == freehand ? 1u : 2u))
        return false;

    // Raised on every accepted call, even when the points are the same as before.
    ++geometryStamp;
    // The outline is the one the tool passes in, not one rebuilt from the vertices as
    // buildGeometry does.
    imagePath = outline;
    regionXml->setAttribute("Type", juce::String(newType));
    // Starts at the first point and grows as the vertices are written below.
    extentMax = points.front();
    noMeasure = false;

    std::vector<juce::Point<double>> vertices;
    const auto p = points.front();
    // With one point, q equals p; only freehand gets this far with a single point.
    const auto q = points.size() > 1 ? points[1] : points.front();
    switch (newType)
    {
    case freehand:
    {
        vertices = points;
        // The length is the sum of the segments, for example (0,0), (3,4), (3,10) gives 5 + 6 =
        // 11. Freehand gets no area and no micron values.
        double length = 0.0;
        for (size_t i = 1; i < points.size(); ++i)
            length += distance(points[i - 1], points[i]);
        setMeasurement("Length", formatDouble(length));
        point1 = boxCentre(points);
        break;
    }
    case ellipse:
    {
        // Semi-axes come from the two corners of the bounding box, and the perimeter from
        // Ramanujan's first approximation. For example, corners (0,0) and (20,10) give a = 10, b =
        // 5, a perimeter of pi*(45 - sqrt(875)) ≈ 48.4 and an area of pi*50 ≈ 157.1.
        const double a = std::abs(q.x - p.x) / 2.0;
        const double b = std::abs(q.y - p.y) / 2.0;
        point1 = {std::min(p.x, q.x), std::min(p.y, q.y)};
        point2 = {(p.x + q.x) / 2.0, (p.y + q.y) / 2.0};
        vertices = {p, q};
        const double perimeter = juce::MathConstants<double>::pi *
                                 (3.0 * (a + b) - std::sqrt((a + 3.0 * b) * (3.0 * a + b)));
        const double area = juce::MathConstants<double>::pi * a * b;
        setMeasurement("Length", formatOneDecimal(perimeter));
        setMeasurement("Area", formatOneDecimal(area));
        // Without a microns-per-pixel value, the micron attributes keep what they held.
        if (mpp != 0.0)
        {
            setMeasurement("LengthMicrons", formatOneDecimal(mpp * perimeter));
            setMeasurement("AreaMicrons", formatOneDecimal(area * mpp * mpp));
        }
        break;
    }
    // Arrow and ruler share the straight-line length, for example (0,0) to (30,40) writes "50.0".
    case arrow:
    case ruler:
    {
        point1 = p;
        point2 = q;
        vertices = {p, q};
        const double d = distance(p, q);
        setMeasurement("Length", formatOneDecimal(d));
        if (mpp != 0.0)
            setMeasurement("LengthMicrons", formatOneDecimal(mpp * d));
        break;
    }
    default:
    {
        // Rectangles, and every other type measured like one (crop and graph regions).
        noMeasure = newType != rectangle;
        // Only the size comes from q; the four vertices extend right and down from p. A drag from
        // (10,10) to (4,6) gives w = 6, h = 4 and vertices (10,10), (16,10), (16,14), (10,14).
        const double w = std::abs(q.x - p.x);
        const double h = std::abs(q.y - p.y);
        point1 = p;
        point2 = q;
        vertices = {p, {p.x + w, p.y}, {p.x + w, p.y + h}, {p.x, p.y + h}};
        // For that example the perimeter 2w + 2h is 20.0 and the area w*h is 24.0.
        setMeasurement("Length", formatOneDecimal(2.0 * w + 2.0 * h));
        setMeasurement("Area", formatOneDecimal(w * h));
        if (mpp != 0.0)
        {
            setMeasurement("LengthMicrons", formatOneDecimal(mpp * (2.0 * w + 2.0 * h)));
            setMeasurement("AreaMicrons", formatOneDecimal((w * mpp) * (h * mpp)));
        }
        break;
    }
    }

    // Reached after the outline and measurements are set, so an element without a `Vertices` child
    // returns false with those already written.
    auto* list = regionXml->getChildByName("Vertices");
    if (list == nullptr)
        return false;
    // An edit that keeps the number of vertices rewrites their coordinates in place, so what
    // another tool wrote on them (a Z, say) stays.
    const auto onlyVertices = [list]
    {
        for (const auto* child : list->getChildIterator())
            if (!child->hasTagName("Vertex"))
                return false;
        return true;
    };
    // With the same count and only Vertex children, the existing elements are updated in order and
    // keep any other attributes they carry.
    if (list->getNumChildElements() == static_cast<int>(vertices.size()) && onlyVertices())
    {
        auto it = vertices.begin();
        for (auto* vertex : list->getChildIterator())
        {
            vertex->setAttribute(idX, formatDouble(it->x));
            vertex->setAttribute(idY, formatDouble(it->y));
            extentMax = {std::max(extentMax.x, it->x), std::max(extentMax.y, it->y)};
            ++it;
        }
        recomputeBounds();
        repaint();
        return true;
    }
    // Otherwise the whole list is replaced, which drops extra attributes and any children that are
    // not Vertex elements.
    list->deleteAllChildElements();
    // Prepending in reverse keeps this linear; appending walks the whole list every time.
    for (auto it = vertices.rbegin(); it != vertices.rend(); ++it)
    {
        auto* vertex = new juce::XmlElement("Vertex");
        vertex->setAttribute(idX, formatDouble(it->x));
        vertex->setAttribute(idY, formatDouble(it->y));
        list->prependChildElement(vertex);
        extentMax = {std::max(extentMax.x, it->x), std::max(extentMax.y, it->y)};
    }
    recomputeBounds();
    repaint();
    return true;
}

bool AnnotationPath::buildFromXml(const juce::XmlElement& element)
{
    // Copies the element and hands the copy to the owning overload.
    return buildFromXml(std::make_unique<juce::XmlElement>(element));
}

bool AnnotationPath::buildFromXml(std::unique_ptr<juce::XmlElement> element)
{
    // A null element, or one missing any required attribute, leaves the region unchanged.
    if (element == nullptr || !element->hasAttribute("Id") || !element->hasAttribute("Type") ||
        !element->hasAttribute("Zoom"))
        return false;
    const auto* list = element->getChildByName("Vertices");
    if (list == nullptr)
        return false;
    std::vector<juce::Point<double>> points;
    // A vertex whose X or Y is missing, not a number or too far out is skipped rather than fatal:
    // three vertices, one with X "abc", keep two points.
    for (const auto* vertex : list->getChildWithTagNameIterator("Vertex"))
    {
        const auto x = usableCoordinate(*vertex, idX);
        const auto y = usableCoordinate(*vertex, idY);
        if (x && y)
            points.emplace_back(*x, *y);
    }
    if (points.empty())
        return false;

    // Only now does the region change: the new tree replaces both the old tree and any packed
    // form.
    regionXml = std::move(element);
    packedXml = PackedXml();
    buildGeometry(points);
    // An existing label takes the new colour and text; no label is made here.
    if (textEditor != nullptr)
    {
        textEditor->setBackground(colour);
        textEditor->setText(text(), false);
    }
    // Whether the label shows follows the element's `Selected`.
    showLabel(isSelected());
    return true;
}

void AnnotationPath::buildGeometry(const std::vector<juce::Point<double>>& points)
{
    // Raised even when the switch below leaves the outline empty.
    ++geometryStamp;
    imagePath.clear();
    // Reset, so a type whose case draws nothing keeps zero reference points.
    point1 = point2 = {};
    const int regionType = type();
    // Crop, graph line and unknown types, including the -1 of a missing `Type`, carry no
    // measurements.
    noMeasure = regionType < freehand || regionType > ruler;

    // Needs a non-empty range, since `begin` is dereferenced first.
    const auto extentOver = [this](auto begin, auto end)
    {
        extentMax = *begin;
        for (auto it = begin; it != end; ++it)
            extentMax = {std::max(extentMax.x, it->x), std::max(extentMax.y, it->y)};
    };
    extentOver(points.begin(), points.end());

    const auto p = points[0];
    const bool twoPoints = points.size() >= 2;
    const auto q = twoPoints ? points[1] : p;
    switch (regionType)
    {
    case freehand:
    {
        // Exactly the room the outline needs: a set may hold hundreds of thousands of these.
        imagePath.preallocateSpace(static_cast<int>(3 * std::max<size_t>(points.size(), 2)));
        // Three slots per vertex fit a line entry (a marker and two coordinates). Two vertices'
        // worth covers the extra lineTo that a single point gets.
        imagePath.startNewSubPath(toFloat(p));
        for (size_t i = 1; i < points.size(); ++i)
            imagePath.lineTo(toFloat(points[i]));
        // One vertex: the same half-pixel stroke the freehand tool draws, so it stays visible.
        if (points.size() == 1)
            imagePath.lineTo(toFloat(p) + juce::Point<float>(0.5f, 0.5f));
        point1 = boxCentre(points);
        break;
    }
    case rectangle:
        // Fewer than four vertices leave the outline empty. Only the first four are used, and the
        // extent is then taken over those four alone. The preallocation of 13 is a start and three
        // lines of three slots each, plus one close marker.
        if (points.size() >= 4)
        {
            imagePath.preallocateSpace(13);
            imagePath.startNewSubPath(toFloat(points[0]));
            for (size_t i = 1; i < 4; ++i)
                imagePath.lineTo(toFloat(points[i]));
            imagePath.closeSubPath();
            point1 = points[0];
            point2 = points[2];
            extentOver(points.begin(), points.begin() + 4);
        }
        break;
    case ellipse:
        if (twoPoints)
        {
            // A rectangle built from two points orders its corners, so the drag direction does not
            // matter.
            const auto box = juce::Rectangle<double>(p, q);
            imagePath.addEllipse(box.toFloat());
            point1 = box.getTopLeft();
            point2 = box.getCentre();
        }
        break;
    case arrow:
        if (twoPoints)
        {
            // Head at the first vertex; the head's width equals its length here (a freshly
            // drawn arrow has 0.15 and 0.2 of the length).
            const auto line = juce::Line<float>(toFloat(q), toFloat(p));
            // For example, a 100-pixel arrow gets a head 20 pixels long and 20 wide. The line runs
            // from q to p, so addArrow puts the head at p.
            const float head = line.getLength() / 5.0f;
            imagePath.addArrow(line, 2.0f, head, head);
            point1 = p;
            point2 = q;
        }
        break;
    case ruler:
        if (twoPoints)
        {
            // The outline of a segment 1.5 pixels thick.
            imagePath.addLineSegment(juce::Line<float>(toFloat(p), toFloat(q)), 1.5f);
            point1 = p;
            point2 = q;
        }
        break;
    // Crop, graph line and unknown types get no outline and zero reference points.
    default:
        break;
    }
}

void AnnotationPath::setColour(juce::Colour newColour)
{
    // An unchanged colour returns early and causes no repaint.
    if (colour == newColour)
        return;
    colour = newColour;
    if (textEditor != nullptr)
        textEditor->setBackground(colour);
    repaint();
}

juce::Rectangle<int> AnnotationPath::vertexBounds() const
{
    // Asking for the element unpacks a packed one.
    const auto* element = getRegionXml();
    const auto* list = element != nullptr ? element->getChildByName("Vertices") : nullptr;
    if (list == nullptr)
        return {};
    bool any = false;
    // Started from the first usable vertex; vertices that fail the coordinate test are ignored.
    double left = 0, top = 0, right = 0, bottom = 0;
    for (const auto* vertex : list->getChildWithTagNameIterator("Vertex"))
    {
        const auto x = usableCoordinate(*vertex, idX);
        const auto y = usableCoordinate(*vertex, idY);
        if (!x || !y)
            continue;
        if (!any)
        {
            left = right = *x;
            top = bottom = *y;
            any = true;
        }
        left = std::min(left, *x);
        right = std::max(right, *x);
        top = std::min(top, *y);
        bottom = std::max(bottom, *y);
    }
    if (!any)
        return {};
    // Truncates toward zero: left 10.7 and right 20.2 give x 10 and width 9 (9.5 truncated).
    return {static_cast<int>(left), static_cast<int>(top), static_cast<int>(right - left),
            static_cast<int>(bottom - top)};
}

void AnnotationPath::showLabel(bool show)
{
    labelShown = show;
    applyLabelState();
}

bool AnnotationPath::commitLabelText()
{
    // A label never made holds no edit.
    if (textEditor == nullptr)
        return false;
    // Editing ends before the text is read, so the label is read-only again whatever this returns.
    const bool wasEditing = textEditor->isEditing();
    if (wasEditing)
        textEditor->endEditing();
    const auto newText = textEditor->getText();
    const bool changed = hasRegionXml() && text() != newText;
    std::unique_ptr<juce::XmlElement> before;
    // The copy of the element as it was is made only when something records edits.
    if (changed)
    {
        if (editRecorder != nullptr)
            before = std::make_unique<juce::XmlElement>(*getRegionXml());
        getRegionXml()->setAttribute("Text", newText);
    }
    // The label's state is refreshed when its text changed or it stopped editing.
    if (changed || wasEditing)
        applyLabelState();
    // Reported after the write, so the recorder receives the old element while the region already
    // holds the new text.
    if (before != nullptr)
        editRecorder->regionEdited(*this, std::move(before));
    return changed;
}

void AnnotationPath::beginLabelEdit()
{
    // getLabel makes the editor if needed. A label already in editing is left alone, and a region
    // without a label does nothing.
    if (getLabel() == nullptr || textEditor->isEditing())
        return;
    textEditor->beginEditing();
    applyLabelState();
    textEditor->grabKeyboardFocus();
}

void AnnotationPath::textEditorReturnKeyPressed(juce::TextEditor&)
{
    // Only an actual change of text marks the annotations changed.
    if (commitLabelText() && commandInvoker())
        commandInvoker()(markAnnotationsChangedCommand);
}

void AnnotationPath::textEditorEscapeKeyPressed(juce::TextEditor&)
{
    // Escape commits as Return does; it does not throw the edit away.
    if (commitLabelText() && commandInvoker())
        commandInvoker()(markAnnotationsChangedCommand);
}

void AnnotationPath::textEditorFocusLost(juce::TextEditor& editor)
{
    // Losing focus only hides the caret; it commits nothing.
    editor.setCaretVisible(false);
}

void AnnotationPath::textEditorTextChanged(juce::TextEditor&)
{
    // Each keystroke during editing refreshes the label's state.
    if (textEditor != nullptr && textEditor->isEditing())
        applyLabelState();
}

void AnnotationPath::rotationChanged(int quarterTurns)
{
    // Like the other placement setters below, an unchanged value skips recomputing the bounds.
    if (rotation == quarterTurns)
        return;
    rotation = quarterTurns;
    recomputeBounds();
}

void AnnotationPath::zoomChanged(double, double exactPercent)
{
    // `!(exactPercent > 0.0)` refuses zero, negative and NaN percents; isfinite refuses infinity.
    if (zoomPercent == exactPercent || !(exactPercent > 0.0) || !std::isfinite(exactPercent))
        return;
    zoomPercent = exactPercent;
    recomputeBounds();
}

void AnnotationPath::setImageSize(int width, int height)
{
    if (imageWidth == width && imageHeight == height)
        return;
    imageWidth = width;
    imageHeight = height;
    recomputeBounds();
}

void AnnotationPath::setShownSize(juce::Point<double> size)
{
    if (shownSize == size)
        return;
    shownSize = size;
    recomputeBounds();
}

juce::Point<double> AnnotationPath::shown() const
{
    return AnnotationTransform::shownOrScaled(shownSize, zoomPercent, imageWidth, imageHeight);
}

void AnnotationPath::setViewOffset(int x, int y)
{
    if (viewOffsetX == x && viewOffsetY == y)
        return;
    viewOffsetX = x;
    viewOffsetY = y;
    recomputeBounds();
}

void AnnotationPath::detachFromView()
{
    if (auto* parent = getParentComponent())
    {
        // Only a parent that is a listener handler gets the removal; any parent loses the child.
        if (auto* handler = dynamic_cast<ParamListenerHandler*>(parent))
            handler->removeListener(this);
        parent->removeChildComponent(this);
    }
}

void AnnotationPath::setEditTool(std::unique_ptr<juce::Component> tool)
{
    // The assignment destroys the previous tool, if there is one.
    editTool = std::move(tool);
    repaint();
}
