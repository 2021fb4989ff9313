/*
 * Reads an annotations XML file into layers of regions, a spatial index of those regions and the
 * extra XML the file carries, streaming it through a callback handler under size, depth and name
 * limits. readFile loads the bytes and passes them to readBytes. readBytes runs readXml with a
 * Handler and collects the result with Handler::finish only when reading completed. The handler
 * keeps a stack with one mode per open element to know where each element sits: the root, a layer,
 * its Regions, a Region, a subtree captured whole as toolkit elements by JuceTreeBuilder, or
 * ignored. Layer and region state is reset when each starts and turned into objects when it ends;
 * any error stops the reader through the callbacks' return values.
 */
#include "AnnotationFileReader.h"

#include "AnnotationNumbers.h"
#include "AnnotationPath.h"
#include "PackedXmlJuce.h"
#include "core/regular_file.h"
#include "xml/xml_reader.h"

#include <unordered_set>

namespace AnnotationFileReader
{
namespace
{
using ElementList = std::vector<std::unique_ptr<juce::XmlElement>>;
using PackedXmlJuce::toString;

// A layer whose attributes must be reordered is rebuilt attribute by attribute, each insertion
// walking the list; real layers have about a dozen.
constexpr int maxReorderedAttributes = 64;

// Limits handed to the reader: the same byte cap as readFile, nesting depth 64, 1024 attributes
// per element, 16 Mi elements and 256-byte names.
XmlLimits readerLimits()
{
    XmlLimits limits;
    limits.maxBytes = static_cast<size_t>(maxFileBytes);
    limits.maxDepth = 64;
    limits.maxAttributes = 1024;
    limits.maxElements = size_t {16} << 20;
    limits.maxNameBytes = 256;
    return limits;
}

// A linear, exact-name search; when a name repeats, the first attribute with it is returned.
const XmlAttribute* findAttribute(std::span<const XmlAttribute> attributes, std::string_view name)
{
    for (const auto& a : attributes)
        if (a.name == name)
            return &a;
    return nullptr;
}

std::unique_ptr<juce::XmlElement> takeFirstChild(juce::XmlElement& parent)
{
    auto* child = parent.getFirstChildElement();
    // The child is removed without being deleted, so ownership passes to the returned pointer; the
    // result is null when the parent has no children.
    if (child != nullptr)
        parent.removeChildElement(child, false);
    return std::unique_ptr<juce::XmlElement>(child);
}

// Replaces the parent's children by `children`, in order (prepending keeps this linear).
void setChildren(juce::XmlElement& parent, ElementList children)
{
    // Any existing children are deleted first. Prepending from the back leaves the children in the
    // list's order.
    parent.deleteAllChildElements();
    for (auto it = children.rbegin(); it != children.rend(); ++it)
        parent.prependChildElement(it->release());
}

// Builds toolkit elements from the reader's calls; children wait in lists and join their
// parent when it ends, so that no child list is walked per child.
class JuceTreeBuilder
{
public:
    void start(std::unique_ptr<juce::XmlElement> element)
    {
        // open and children stay parallel: children.back() collects the pending children of
        // open.back().
        open.push_back(std::move(element));
        children.emplace_back();
    }
    void text(const std::string& text)
    {
        children.back().emplace_back(juce::XmlElement::createTextElement(toString(text)));
    }
    // The finished element when the outermost one ended, else null.
    std::unique_ptr<juce::XmlElement> end()
    {
        auto element = std::move(open.back());
        setChildren(*element, std::move(children.back()));
        open.pop_back();
        children.pop_back();
        if (open.empty())
            return element;
        // A finished inner element joins its parent's pending list and is attached when the parent
        // ends.
        children.back().push_back(std::move(element));
        return nullptr;
    }

private:
    ElementList open;
    std::vector<ElementList> children;
};

// One Handler serves one read. finish moves the content out, so it is called once, after readXml
// completed.
class Handler : public XmlHandler
{
public:
    // A null cancel flag is never checked.
    explicit Handler(const std::atomic<bool>* cancelFlag) : cancel(cancelFlag) {}

    bool startElement(std::string_view name, std::span<const XmlAttribute> attributes) override
    {
        // The flag is checked only on every 4096th element, when the counter's low 12 bits are
        // zero, so most elements skip the atomic load.
        if (cancel != nullptr && (++started & 0xfff) == 0 && cancel->load())
        {
            error = "reading was cancelled";
            return false;
        }
        // The mode of the nearest open element decides how this one is handled. An element with no
        // known place becomes ignore, and so does its whole subtree.
        const Mode parent = modes.empty() ? Mode::none : modes.back();
        Mode mode = Mode::ignore;
        switch (parent)
        {
        case Mode::none:
            if (!xmlNamesEqual(name, "Annotations"))
            {
                error = "has the root element <" + std::string(name.substr(0, 64)) +
                        ">, not <Annotations>";
                return false;
            }
            // The root's attributes are kept as a childless element. MicronsPerPixel is also kept
            // as text.
            content.rootAttributes = makeElement(name, attributes);
            if (const auto* mpp = findAttribute(attributes, "MicronsPerPixel"))
                content.mppText = toString(mpp->value);
            mode = Mode::root;
            break;
        case Mode::root:
            if (xmlNamesEqual(name, "Annotation"))
                mode = beginLayer(attributes);
            else
                mode = beginCapture(name, attributes, Target::rootExtras);
            break;
        case Mode::layer:
            if (xmlNamesEqual(name, "Regions"))
            {
                // Only the first Regions element's attributes are kept, but Region elements inside
                // any later Regions are read too.
                if (layer.regionsElement == nullptr)
                    layer.regionsElement = makeElement(name, attributes);
                mode = Mode::regions;
            }
            else if (layer.attributesChild == nullptr && xmlNamesEqual(name, "Attributes"))
                mode = beginCapture(name, attributes, Target::layerAttributes);
            else
                mode = beginCapture(name, attributes, Target::layerExtras);
            break;
        case Mode::regions:
            if (xmlNamesEqual(name, "Region"))
                mode = beginRegion(name, attributes);
            else if (layer.headers == nullptr && xmlNamesEqual(name, "RegionAttributeHeaders"))
                mode = beginCapture(name, attributes, Target::headers);
            else
                mode = beginCapture(name, attributes, Target::regionsExtras);
            break;
        case Mode::region:
            // Every descendant of a Region goes to the packed builder; regionChildStart also
            // tracks depth and vertices.
            mode = Mode::region;
            regionChildStart(name, attributes);
            break;
        case Mode::capture:
            mode = Mode::capture;
            // Elements nested in a captured subtree join it with their attributes.
            capture.start(makeElement(name, attributes));
            break;
        case Mode::ignore:
            break;
        }
        // A refused name or too many regions leaves an error; the element is then not pushed, and
        // false stops the reader.
        if (!error.empty())
            return false;
        modes.push_back(mode);
        return true;
    }

    bool endElement(std::string_view) override
    {
        // The mode pushed when this element started decides what its end completes.
        const Mode mode = modes.back();
        modes.pop_back();
        switch (mode)
        {
        case Mode::layer:
            finishLayer();
            break;
        case Mode::region:
            regionChildEnd();
            break;
        case Mode::capture:
            // Non-null only when the outermost captured element ends; it then goes where the
            // target chosen by beginCapture says.
            if (auto element = capture.end())
                deliver(std::move(element));
            break;
        default:
            break;
        }
        // An error set by finishLayer or regionChildEnd stops the reader.
        return error.empty();
    }

    bool characters(std::string_view text) override
    {
        if (modes.empty())
            return true;
        // Runs of blanks are no text to the toolkit's reading, which the files follow.
        if (isBlankXmlText(text))
            return true;
        const std::string kept(text);
        // Non-blank text directly inside the root, a layer or Regions is kept as toolkit text
        // elements alongside the captured extras.
        switch (modes.back())
        {
        case Mode::root:
            rootExtras.emplace_back(juce::XmlElement::createTextElement(toString(kept)));
            break;
        case Mode::layer:
            layer.layerExtras.emplace_back(juce::XmlElement::createTextElement(toString(kept)));
            break;
        case Mode::regions:
            layer.regionsExtras.emplace_back(juce::XmlElement::createTextElement(toString(kept)));
            break;
        case Mode::region:
            region.xml.text(kept);
            break;
        case Mode::capture:
            capture.text(kept);
            break;
        // Text inside an ignored subtree, or directly inside the root element before it has a
        // mode, is dropped.
        default:
            break;
        }
        return true;
    }

    AnnotationFileContent finish()
    {
        // The root extras are returned as children of a fresh Annotations element; the root's own
        // attributes are in rootAttributes.
        auto extras = std::make_unique<juce::XmlElement>("Annotations");
        setChildren(*extras, std::move(rootExtras));
        content.rootExtras = std::move(extras);
        // The region index is built once, from the entries every finished layer added.
        content.index.rebuild(std::move(indexEntries));
        return std::move(content);
    }

    std::string error;

private:
    enum class Mode
    {
        none,
        root,
        layer,
        regions,
        region,
        capture,
        ignore,
    };
    enum class Target
    {
        rootExtras,
        layerAttributes,
        layerExtras,
        headers,
        regionsExtras,
    };

    // The layer being read: replaced wholesale at each accepted Annotation start and consumed by
    // finishLayer.
    struct LayerState
    {
        std::vector<std::pair<std::string, std::string>> attributes;
        std::unique_ptr<juce::XmlElement> attributesChild;
        std::unique_ptr<juce::XmlElement> regionsElement;
        std::unique_ptr<juce::XmlElement> headers;
        ElementList regionsExtras;
        ElementList layerExtras;
        std::vector<vx_ptr<AnnotationPath>> regions;
        juce::Colour colour;
    };

    // The Region being read: depth counts open elements from the Region downwards, and points
    // collects its usable vertices.
    struct RegionState
    {
        PackedXmlBuilder xml;
        int depth = 0; // 1 for the Region element itself
        bool accepted = false;
        bool verticesSeen = false;
        bool inVertices = false;
        std::vector<juce::Point<double>> points;
    };

    bool countName(std::string_view name)
    {
        // A name already stored always passes. A new name passes only while fewer than
        // maxDistinctNames are stored; storing a name already present changes nothing.
        if (names.size() < maxDistinctNames || names.count(std::string(name)) != 0)
        {
            names.emplace(name);
            return true;
        }
        error = "uses more than " + std::to_string(maxDistinctNames) +
                " different element and attribute names";
        return false;
    }

    // A toolkit element with the attributes as read (no children yet).
    std::unique_ptr<juce::XmlElement> makeElement(std::string_view name,
                                                  std::span<const XmlAttribute> attributes)
    {
        // A refused name sets error and returns a placeholder element, so startElement rejects the
        // element. Attributes after a refused attribute name are dropped.
        if (!countName(name))
            return std::make_unique<juce::XmlElement>("x");
        auto element = std::make_unique<juce::XmlElement>(toString(name));
        // Attributes are set in file order, so the element keeps the file's attribute order.
        for (const auto& a : attributes)
        {
            if (!countName(a.name))
                break;
            element->setAttribute(juce::Identifier(toString(a.name)), toString(a.value));
        }
        return element;
    }

    Mode beginCapture(std::string_view name, std::span<const XmlAttribute> attributes, Target to)
    {
        // Nested elements of a capture go to capture.start rather than here, so only one capture
        // is open at a time and one target field is enough.
        target = to;
        capture.start(makeElement(name, attributes));
        return Mode::capture;
    }

    void deliver(std::unique_ptr<juce::XmlElement> element)
    {
        switch (target)
        {
        case Target::rootExtras:
            rootExtras.push_back(std::move(element));
            break;
        case Target::layerAttributes:
            layer.attributesChild = std::move(element);
            break;
        case Target::layerExtras:
            layer.layerExtras.push_back(std::move(element));
            break;
        case Target::headers:
            layer.headers = std::move(element);
            break;
        case Target::regionsExtras:
            layer.regionsExtras.push_back(std::move(element));
            break;
        }
    }

    Mode beginLayer(std::span<const XmlAttribute> attributes)
    {
        // An Annotation without Id is counted as skipped, and its whole subtree, regions included,
        // is ignored.
        if (findAttribute(attributes, "Id") == nullptr)
        {
            ++content.skippedCount;
            return Mode::ignore;
        }
        // Resets everything a previous layer left, including its regions and captured children.
        layer = LayerState();
        for (const auto& a : attributes)
        {
            if (!countName(a.name))
                return Mode::ignore;
            layer.attributes.emplace_back(a.name, a.value);
        }
        const auto* lineColor = findAttribute(attributes, "LineColor");
        // LineColor is parsed as an integer and unpacked into a colour. A missing or unparsable
        // value takes the fixed default.
        const int packed = lineColor != nullptr
                               ? AnnotationNumbers::parseInt(lineColor->value).value_or(65280)
                               : 65280;
        layer.colour = AnnotationLayer::unpackColour(packed);
        return Mode::layer;
    }

    // The usual attributes of a new layer, in their order; a file layer that starts with them
    // keeps its own list as it is.
    bool startsWithLayerDefaults() const
    {
        static const char* const defaults[] = {"LineColor", "Id", "Name", "Visible", "Selected"};
        // Names are compared by exact string and position: only a list whose first five names are
        // these, in this order, qualifies.
        if (layer.attributes.size() < 5)
            return false;
        for (size_t i = 0; i < 5; ++i)
            if (layer.attributes[i].first != defaults[i])
                return false;
        return true;
    }

    void finishLayer()
    {
        // The first two children of a fresh layer's XML are taken as the default Attributes and
        // Regions elements, to stand in for what the file lacks.
        auto result = std::make_unique<AnnotationLayer>(0);
        auto& xml = result->getXml();
        auto defaultAttributes = takeFirstChild(xml);
        auto defaultRegions = takeFirstChild(xml);
        if (startsWithLayerDefaults())
        {
            // A matching list replaces the defaults outright and keeps the file's attribute order.
            xml.removeAllAttributes();
            for (const auto& [name, value] : layer.attributes)
                xml.setAttribute(juce::Identifier(toString(name)), toString(value));
        }
        else
        {
            // The defaults first, each replaced by the file's value, then the file's others.
            if (layer.attributes.size() > static_cast<size_t>(maxReorderedAttributes))
            {
                // A layer with too many attributes to reorder is dropped, and it and each of its
                // regions are counted as skipped.
                content.skippedCount += 1 + static_cast<int>(layer.regions.size());
                return;
            }
            // JUCE's setAttribute replaces an existing attribute in place and appends a new one,
            // which gives the defaults first with the file's values, then the file's other
            // attributes.
            for (const auto& [name, value] : layer.attributes)
                xml.setAttribute(juce::Identifier(toString(name)), toString(value));
        }
        result->setColour(layer.colour);

        // Defaults stand in for what the file lacks.
        std::unique_ptr<juce::XmlElement> regions = std::move(layer.regionsElement);
        if (regions == nullptr)
            regions = std::move(defaultRegions);
        else
        {
            ElementList regionsChildren;
            // The file's RegionAttributeHeaders, or else the default Regions' first child, comes
            // first, followed by the other captured Regions children in file order.
            regionsChildren.push_back(layer.headers != nullptr ? std::move(layer.headers)
                                                               : takeFirstChild(*defaultRegions));
            for (auto& extra : layer.regionsExtras)
                regionsChildren.push_back(std::move(extra));
            setChildren(*regions, std::move(regionsChildren));
        }
        ElementList children;
        // Children are ordered Attributes, then Regions, then the layer's other captured children
        // in file order.
        children.push_back(layer.attributesChild != nullptr ? std::move(layer.attributesChild)
                                                            : std::move(defaultAttributes));
        children.push_back(std::move(regions));
        for (auto& extra : layer.layerExtras)
            children.push_back(std::move(extra));
        setChildren(xml, std::move(children));

        // Each index entry carries the layer's position in its upper 32 bits and the region's in
        // the lower 32; for example, layer 2, region 5 gives (2 << 32) | 5.
        const uint64_t layerPosition = content.layers.size();
        for (size_t i = 0; i < layer.regions.size(); ++i)
        {
            auto& region = layer.regions[i];
            region->setColour(layer.colour);
            const auto bounds = region->getImagePath().getBounds();
            // Records the geometry stamp the index entry was made from.
            region->indexedStamp = region->getGeometryStamp();
            indexEntries.push_back({bounds.getX(), bounds.getY(), bounds.getRight(),
                                    bounds.getBottom(), region.get(), (layerPosition << 32) | i});
        }
        result->editRegions() = std::move(layer.regions);

        const auto* selected = [&]() -> const std::string*
        {
            for (const auto& [name, value] : layer.attributes)
                if (name == "Selected")
                    return &value;
            return nullptr;
        }();
        const bool isSelected =
            selected != nullptr && AnnotationNumbers::parseInt(std::string_view(*selected)) == 1;
        // The first layer is current unless a later one has Selected parsing to 1. When several
        // are selected, the last of them wins.
        if (content.layers.empty() || isSelected)
            content.currentLayerId = result->getId();
        content.layers.push_back(std::move(result));
    }

    Mode beginRegion(std::string_view name, std::span<const XmlAttribute> attributes)
    {
        region.xml.take();
        region.depth = 1;
        region.verticesSeen = false;
        region.inVertices = false;
        region.points.clear();
        // A Region missing Id, Type or Zoom is still read to its end, then counted as skipped.
        region.accepted = findAttribute(attributes, "Id") != nullptr &&
                          findAttribute(attributes, "Type") != nullptr &&
                          findAttribute(attributes, "Zoom") != nullptr;
        region.xml.start(name, attributes);
        return Mode::region;
    }

    void regionChildStart(std::string_view name, std::span<const XmlAttribute> attributes)
    {
        ++region.depth;
        region.xml.start(name, attributes);
        // Points come only from the first Vertices element directly under the Region, and only
        // from Vertex elements directly inside it.
        if (region.depth == 2 && !region.verticesSeen && xmlNamesEqual(name, "Vertices"))
            region.verticesSeen = region.inVertices = true;
        else if (region.depth == 3 && region.inVertices && xmlNamesEqual(name, "Vertex"))
        {
            const auto* x = findAttribute(attributes, "X");
            const auto* y = findAttribute(attributes, "Y");
            const auto vx =
                x != nullptr ? AnnotationPath::vertexCoordinate(x->value) : std::nullopt;
            const auto vy =
                y != nullptr ? AnnotationPath::vertexCoordinate(y->value) : std::nullopt;
            // A Vertex whose X or Y is missing or fails vertexCoordinate is left out, and the
            // region keeps its other points.
            if (vx && vy)
                region.points.emplace_back(*vx, *vy);
        }
    }

    void regionChildEnd()
    {
        region.xml.end();
        if (region.depth == 2)
            region.inVertices = false;
        // depth reaches 0 only when the Region element itself ends; only then is the region
        // finished.
        if (--region.depth > 0)
            return;
        auto packed = region.xml.take();
        // A region without usable points is skipped as well.
        if (!region.accepted || region.points.empty())
        {
            ++content.skippedCount;
            return;
        }
        // The count runs across all layers of the file. Going past maxRegions sets an error that
        // stops reading.
        if (++regionCount > maxRegions)
        {
            error = "holds more than " + std::to_string(maxRegions) + " regions";
            return;
        }
        layer.regions.push_back(
            AnnotationPath::createFromFile(std::move(packed), region.points, true));
    }

    const std::atomic<bool>* cancel;
    uint64_t started = 0;
    std::vector<Mode> modes;
    AnnotationFileContent content;
    ElementList rootExtras;
    LayerState layer;
    RegionState region;
    JuceTreeBuilder capture;
    Target target = Target::rootExtras;
    std::unordered_set<std::string> names;
    size_t regionCount = 0;
    std::vector<RegionIndex::Entry> indexEntries;
};
} // namespace

AnnotationFileContent readBytes(std::string bytes, const std::atomic<bool>* cancel)
{
    AnnotationFileContent failed;
    // Whitespace-only input is reported as empty before any parsing, with fileEmpty set instead of
    // a parse error.
    if (bytes.find_first_not_of(" \t\r\n") == std::string::npos)
    {
        failed.fileEmpty = true;
        failed.error = "is empty";
        return failed;
    }
    Handler handler(cancel);
    const auto read = readXml(decodeXmlBytes(std::move(bytes)), handler, readerLimits());
    if (read.status != XmlReadResult::Status::complete)
    {
        // When the reader refused the input, its own error is used; otherwise the handler stopped
        // reading and its error explains why.
        failed.error = read.refused() ? juce::String("cannot be read: " + read.error)
                                      : juce::String(handler.error);
        return failed;
    }
    auto content = handler.finish();
    // ok is set only on this path, after reading completed.
    content.ok = true;
    return content;
}

AnnotationFileContent readFile(const juce::String& path, const std::atomic<bool>* cancel)
{
    std::string bytes;
    std::string reason;
    bool missing = false;
    // At most maxFileBytes are read. fileMissing copies the flag readRegularFile sets.
    if (!readRegularFile(path.toStdString(), static_cast<size_t>(maxFileBytes), bytes, reason,
                         &missing))
    {
        AnnotationFileContent failed;
        failed.fileMissing = missing;
        // A reason already phrased as "is ..." is used as it stands; any other gets "cannot be
        // read: " in front. Example: the reason "is empty" gives "Annotation file P is empty".
        failed.error = "Annotation file " + path + " " +
                       (reason.rfind("is ", 0) == 0 ? reason : "cannot be read: " + reason);
        return failed;
    }
    auto content = readBytes(std::move(bytes), cancel);
    if (!content.ok)
        content.error = "Annotation file " + path + " " + content.error;
    return content;
}
} // namespace AnnotationFileReader
