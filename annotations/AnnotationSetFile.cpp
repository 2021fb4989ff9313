// The annotation file of a set: where it lives, reading it into layers, and writing it back.
#include "AnnotationNumbers.h"
#include "AnnotationSet.h"
#include "AnnotationXmlReader.h"
#include "core/atomic_file_writer.h"

#include <filesystem>
#include <string>
#include <sys/stat.h>

namespace
{
using ElementList = std::vector<std::unique_ptr<juce::XmlElement>>;

// The element API finds an attribute or an indexed child by walking its list, so everything
// here moves whole lists (copies, first-element removals) to stay linear in the file's size;
// only a layer whose attributes must be reordered is rebuilt attribute by attribute, and a
// real one has about a dozen.
constexpr int maxReorderedAttributes = 64;

std::unique_ptr<juce::XmlElement> takeFirstChild(juce::XmlElement& parent)
{
    auto* child = parent.getFirstChildElement();
    if (child != nullptr)
        parent.removeChildElement(child, false);
    return std::unique_ptr<juce::XmlElement>(child);
}

ElementList takeChildren(juce::XmlElement& parent)
{
    ElementList children;
    while (auto child = takeFirstChild(parent))
        children.push_back(std::move(child));
    return children;
}

// Replaces the parent's children by `children`, in order.
void setChildren(juce::XmlElement& parent, ElementList children)
{
    parent.deleteAllChildElements();
    for (auto it = children.rbegin(); it != children.rend(); ++it)
        parent.prependChildElement(it->release());
}

void appendChildren(juce::XmlElement& parent, ElementList extra)
{
    if (extra.empty())
        return;
    auto all = takeChildren(parent);
    for (auto& e : extra)
        all.push_back(std::move(e));
    setChildren(parent, std::move(all));
}

// A new layer's attributes, in their order; a file layer that starts with them keeps its own
// attribute list as it is.
bool startsWithLayerDefaults(const juce::XmlElement& element)
{
    static const char* const defaults[] = {"LineColor", "Id", "Name", "Visible", "Selected"};
    for (int i = 0; i < 5; ++i)
        if (element.getAttributeName(i) != defaults[i])
            return false;
    return true;
}
} // namespace

juce::String AnnotationSet::annotationFileFor(const juce::String& slidePath)
{
    // Worked on the file name alone, so a short or crafted name can never reach into the
    // folder above (taking four characters off "/data/x/abc" would give "/data/.xml").
    const int slash = slidePath.lastIndexOfChar('/');
    const auto folder = slidePath.substring(0, slash + 1);
    const auto name = slidePath.substring(slash + 1);
    if (name.isEmpty() || name == "." || name == "..")
        return {};
    // Four characters off, except that ".tiff" slides keep "slide.t": files already written
    // beside such slides are named "slide.t.xml".
    const int drop = name.endsWithIgnoreCase(".tiff") ? 3 : 4;
    const auto stem = name.length() >= drop ? name.dropLastCharacters(drop) : name;
    const auto annotationPath = folder + stem + ".xml";
    return annotationPath == slidePath ? juce::String() : annotationPath;
}

std::unique_ptr<AnnotationLayer> AnnotationSet::readLayer(juce::XmlElement& element)
{
    if (!element.hasAttribute("Id"))
        return nullptr;
    auto fileChildren = takeChildren(element);

    auto layer = std::make_unique<AnnotationLayer>(0);
    auto& xml = layer->getXml();
    auto defaultChildren = takeChildren(xml); // Attributes, Regions with the headers
    if (startsWithLayerDefaults(element))
        xml = element; // now attributes only
    else
    {
        // The defaults first, each replaced by the file's value, then the file's others.
        const int count = element.getNumAttributes();
        if (count > maxReorderedAttributes)
            return nullptr;
        for (int i = 0; i < count; ++i)
            xml.setAttribute(element.getAttributeName(i), element.getAttributeValue(i));
    }
    const int packed = AnnotationNumbers::intAttribute(element, "LineColor").value_or(65280);
    layer->setColour(AnnotationLayer::unpackColour(packed));

    std::unique_ptr<juce::XmlElement> attributes;
    std::unique_ptr<juce::XmlElement> regions;
    std::unique_ptr<juce::XmlElement> headers;
    ElementList regionsExtras;
    ElementList layerExtras;
    for (auto& child : fileChildren)
    {
        if (attributes == nullptr && child->hasTagName("Attributes"))
            attributes = std::move(child);
        else if (child->hasTagName("Regions"))
        {
            for (auto& item : takeChildren(*child))
            {
                if (item->hasTagName("Region"))
                {
                    auto region = AnnotationPath::createFull(true);
                    if (region->buildFromXml(std::move(item)))
                    {
                        region->setColour(layer->getColour());
                        layer->getRegions().push_back(region);
                    }
                    else
                        ++skippedCount;
                }
                else if (headers == nullptr && item->hasTagName("RegionAttributeHeaders"))
                    headers = std::move(item);
                else
                    regionsExtras.push_back(std::move(item));
            }
            // The first Regions keeps its attributes; later ones only give their regions.
            if (regions == nullptr)
                regions = std::move(child);
        }
        else
            layerExtras.push_back(std::move(child));
    }

    // Defaults stand in for what the file lacks.
    auto& defaultAttributes = defaultChildren[0];
    auto& defaultRegions = defaultChildren[1];
    if (regions == nullptr)
        regions = std::move(defaultRegions);
    else
    {
        if (headers == nullptr)
            headers = takeFirstChild(*defaultRegions);
        ElementList regionsChildren;
        regionsChildren.push_back(std::move(headers));
        for (auto& extra : regionsExtras)
            regionsChildren.push_back(std::move(extra));
        setChildren(*regions, std::move(regionsChildren));
    }
    ElementList children;
    children.push_back(attributes != nullptr ? std::move(attributes)
                                             : std::move(defaultAttributes));
    children.push_back(std::move(regions));
    for (auto& extra : layerExtras)
        children.push_back(std::move(extra));
    setChildren(xml, std::move(children));
    return layer;
}

bool AnnotationSet::loadAnnotations(int width, int height, const juce::String& path)
{
    imageWidth = width;
    imageHeight = height;
    lastError.clear();

    auto read = AnnotationXmlReader::readFile(path);
    if (read.root == nullptr)
    {
        lastError = read.error;
        if (!read.fileMissing && !read.fileEmpty)
            keepBeforeSaving = path;
        return false;
    }
    auto& root = *read.root;
    if (!root.hasTagName("Annotations"))
    {
        lastError = "Annotation file " + path + " has the root element <" + root.getTagName() +
                    ">, not <Annotations>";
        keepBeforeSaving = path;
        return false;
    }

    mppFromFile = root.hasAttribute("MicronsPerPixel");
    if (mppFromFile)
        mppText = root.getStringAttribute("MicronsPerPixel");
    else if (slideMicronsPerPixel > 0.0)
        mppText = AnnotationNumbers::formatDouble(slideMicronsPerPixel);
    rebuildTemplate();

    layers.clear();
    currentLayerId = -1;
    skippedCount = 0;
    auto rootExtras = std::make_unique<juce::XmlElement>("Annotations");
    ElementList extras;
    for (auto& child : takeChildren(root))
    {
        if (!child->hasTagName("Annotation"))
        {
            extras.push_back(std::move(child));
            continue;
        }
        const bool selected = AnnotationNumbers::intAttribute(*child, "Selected") == 1;
        auto layer = readLayer(*child);
        if (layer == nullptr)
        {
            ++skippedCount;
            continue;
        }
        if (layers.empty() || selected)
            currentLayerId = layer->getId();
        layers.push_back(std::move(layer));
    }
    setChildren(*rootExtras, std::move(extras));
    fileRootChildren = std::move(rootExtras);
    fileRootAttributes = std::move(read.root); // attributes only by now

    if (skippedCount > 0)
    {
        lastError = "Annotation file " + path + ": " + juce::String(skippedCount) +
                    " unreadable layer or region element(s) skipped";
        keepBeforeSaving = path;
    }
    else if (keepBeforeSaving == path)
        keepBeforeSaving.clear();
    applyMicronsPerPixel();
    modified = false;
    return true;
}

juce::String AnnotationSet::createAnnotationText() const
{
    if (templateDocument == nullptr)
        return {};

    // A file's root keeps its attributes as read (MicronsPerPixel in its place) and its
    // children that are not layers, after the layers.
    auto root = std::make_unique<juce::XmlElement>(
        fileRootAttributes != nullptr ? *fileRootAttributes : *templateDocument);
    root->setAttribute("MicronsPerPixel", mppText);

    ElementList children;
    for (const auto& layer : layers)
    {
        auto copy = std::make_unique<juce::XmlElement>(layer->getXml());
        auto* regions = copy->getChildByName("Regions");
        if (regions == nullptr)
            continue;
        ElementList regionCopies;
        for (const auto& region : layer->getRegions())
            if (const auto* element = region->getRegionXml())
                regionCopies.push_back(std::make_unique<juce::XmlElement>(*element));
        appendChildren(*regions, std::move(regionCopies));
        children.push_back(std::move(copy));
    }
    if (fileRootChildren != nullptr)
        for (const auto* extra : fileRootChildren->getChildIterator())
            children.push_back(std::make_unique<juce::XmlElement>(*extra));
    appendChildren(*root, std::move(children));

    juce::MemoryOutputStream out;
    root->writeTo(out, juce::XmlElement::TextFormat().withoutHeader());
    return out.toUTF8();
}

bool AnnotationSet::saveAnnotations(const juce::String& path)
{
    lastError.clear();
    const auto text = createAnnotationText();
    if (text.isEmpty())
    {
        lastError = "There is no annotation text to save";
        return false;
    }
    const std::string target = path.toStdString();
    const auto folder = std::filesystem::path(target).parent_path();
    std::error_code error;
    if (!folder.empty())
        std::filesystem::create_directories(folder, error);
    if (error)
    {
        lastError = "Cannot create the folder " + juce::String(folder.string()) + ": " +
                    juce::String(error.message());
        return false;
    }

    struct stat existing
    {
    };
    if (keepBeforeSaving == path && ::stat(target.c_str(), &existing) == 0 && existing.st_size > 0)
    {
        std::string kept;
        std::string why;
        if (!AtomicFileWriter::keepCopy(target, kept, why))
        {
            lastError = juce::String(why) + "; the annotations were not saved";
            return false;
        }
    }
    keepBeforeSaving = {};

    std::string why;
    if (!AtomicFileWriter::replaceFile(target, text.toRawUTF8(), text.getNumBytesAsUTF8(), why))
    {
        lastError = juce::String(why);
        return false;
    }
    modified = false;
    return true;
}
