// The annotation file of a set: where it lives, reading it into layers (here or on a loading
// thread), and writing it back.
#include "AnnotationFileReader.h"
#include "AnnotationLoader.h"
#include "AnnotationNumbers.h"
#include "AnnotationSet.h"
#include "PackedXmlJuce.h"
#include "RemoteAnnotationFile.h"
#include "core/atomic_file_writer.h"
#include "net/http_url.h"

#include <filesystem>
#include <string>
#include <sys/stat.h>

juce::String AnnotationSet::annotationFileFor(const juce::String& slidePath)
{
    if (HttpUrl::isRemote(slidePath.toStdString()))
        return RemoteAnnotationFile::localPathFor(slidePath);
    // Worked on the file name alone, so a short or crafted name can never reach into the
    // folder above (taking four characters off "/data/x/abc" would give "/data/.xml").
    const int slash = slidePath.lastIndexOfChar('/');
    // With no slash, lastIndexOfChar gives -1, so the folder is empty and the name is the whole
    // path.
    const auto folder = slidePath.substring(0, slash + 1);
    const auto name = slidePath.substring(slash + 1);
    if (name.isEmpty() || name == "." || name == "..")
        return {};
    // Four characters off, except that ".tiff" slides keep "slide.t": files already written
    // beside such slides are named "slide.t.xml".
    const int drop = name.endsWithIgnoreCase(".tiff") ? 3 : 4;
    // Names shorter than the drop are kept whole, so "abc" gives "abc.xml"; "a.tiff" drops three
    // characters and gives "a.t.xml".
    const auto stem = name.length() >= drop ? name.dropLastCharacters(drop) : name;
    const auto annotationPath = folder + stem + ".xml";
    // A slide that is itself named ".xml" (slide.xml becomes slide.xml again) gets no annotation
    // file, so a save can never overwrite the slide.
    return annotationPath == slidePath ? juce::String() : annotationPath;
}

bool AnnotationSet::loadAnnotations(int width, int height, const juce::String& path)
{
    imageWidth = width;
    imageHeight = height;
    lastError.clear();
    // The token goes before the loader, so a completion message posted by an earlier load finds
    // nothing to lock and cannot take in stale content.
    loaderToken.reset();
    loader.reset();
    return adopt(AnnotationFileReader::readFile(path), path);
}

bool AnnotationSet::loadAnnotationText(int width, int height, const juce::String& text,
                                       const juce::String& origin)
{
    imageWidth = width;
    imageHeight = height;
    lastError.clear();
    loaderToken.reset();
    loader.reset();
    auto content = AnnotationFileReader::readBytes(text.toStdString());
    if (!content.ok)
        content.error = "Annotation file " + origin + " " + content.error;
    return adopt(std::move(content), origin);
}

void AnnotationSet::startLoading(int width, int height, const juce::String& path)
{
    imageWidth = width;
    imageHeight = height;
    lastError.clear();
    loaderToken.reset();
    loader.reset();
    // The loading thread's callback holds only a weak reference; the message it posts finishes the
    // load only while this token is still the current one.
    loaderToken = std::make_shared<AnnotationSet*>(this);
    loader = std::make_unique<AnnotationLoader>(path,
                                                [token = std::weak_ptr<AnnotationSet*>(loaderToken)]
                                                {
                                                    juce::MessageManager::callAsync(
                                                        [token]
                                                        {
                                                            if (const auto set = token.lock())
                                                                (*set)->finishLoading();
                                                        });
                                                });
}

bool AnnotationSet::finishLoading()
{
    if (loader == nullptr)
        return false;
    // The content and path are taken before the loader is dropped, so isLoading is false from here
    // on and a later posted message or save finds nothing left to finish.
    auto content = loader->take();
    const auto path = loader->getPath();
    loaderToken.reset();
    loader.reset();

    // Regions drawn while the file was read join the current layer of what was read.
    std::vector<vx_ptr<AnnotationPath>> drawn;
    // Drawn regions are gathered only when the read succeeded: on failure adopt keeps the current
    // layers, so those regions are still in place.
    if (content.ok)
        for (const auto& layer : layers)
            for (const auto& region : layer->getRegions())
                drawn.push_back(region);
    const bool loaded = adopt(std::move(content), path);
    // addRegion puts each drawn region into the current layer of the file just read, creating a
    // first layer when the file had none.
    for (const auto& region : drawn)
        addRegion(region);
    if (onLoaded)
        onLoaded(loaded);
    return loaded;
}

bool AnnotationSet::adopt(AnnotationFileContent content, const juce::String& path)
{
    if (!content.ok)
    {
        lastError = content.error;
        // A file that exists and has content but could not be read is marked, so the next save
        // keeps a copy of it before replacing it.
        if (!content.fileMissing && !content.fileEmpty)
            keepBeforeSaving = path;
        return false;
    }

    mppFromFile = content.mppText.has_value();
    if (mppFromFile)
        mppText = *content.mppText;
    else if (slideMicronsPerPixel > 0.0)
        mppText = AnnotationNumbers::formatDouble(slideMicronsPerPixel);
    rebuildTemplate();

    // The old regions leave the view while their layers still own them; after the move they would
    // be destroyed while still children of the view.
    detachAll();
    layers = std::move(content.layers);
    currentLayerId = content.currentLayerId;
    skippedCount = content.skippedCount;
    fileRootChildren = std::move(content.rootExtras);
    fileRootAttributes = std::move(content.rootAttributes);
    // The reader's prebuilt index is adopted as it is, and the layer versions are noted, so
    // ensureIndex does not rebuild it at the first paint.
    index = std::move(content.index);
    indexValid = true;
    noteIndexed();
    changed();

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
    // Earlier history steps refer to layers that were just replaced, so none of them may be
    // replayed.
    history.clear();
    syncAttachments();
    return true;
}

juce::String AnnotationSet::createAnnotationText() const
{
    if (templateDocument == nullptr)
        return {};

    // A file's root keeps its attributes as read (MicronsPerPixel in its place) and its
    // children that are not layers, after the layers. Everything is written as the toolkit
    // writes an element tree, but straight from the layers and the regions' own elements.
    auto root = std::make_unique<juce::XmlElement>(
        fileRootAttributes != nullptr ? *fileRootAttributes : *templateDocument);
    // The copied root keeps only its attributes: layers are written from the live set and the
    // other children from fileRootChildren afterwards.
    root->deleteAllChildElements();
    root->setAttribute("MicronsPerPixel", mppText);

    std::string out;
    XmlTextWriter writer(out, 0, 60, "\r\n");
    PackedXmlJuce::start(*root, writer);
    for (const auto& layer : layers)
    {
        const auto& xml = layer->getXml();
        const auto* regions = xml.getChildByName("Regions");
        // A layer whose element has no Regions child is left out of the file.
        if (regions == nullptr)
            continue;
        PackedXmlJuce::start(xml, writer);
        // The layer's other children keep their order. Inside Regions, the items stored in the
        // element come first, then the live regions as each one writes itself.
        for (const auto* child : xml.getChildIterator())
        {
            if (child != regions)
            {
                PackedXmlJuce::write(*child, writer);
                continue;
            }
            PackedXmlJuce::start(*regions, writer);
            for (const auto* item : regions->getChildIterator())
                PackedXmlJuce::write(*item, writer);
            for (const auto& region : layer->getRegions())
                region->writeRegionXml(writer);
            writer.end();
        }
        writer.end();
    }
    if (fileRootChildren != nullptr)
        for (const auto* extra : fileRootChildren->getChildIterator())
            PackedXmlJuce::write(*extra, writer);
    writer.end();
    out += "\r\n";
    return juce::String::fromUTF8(out.data(), static_cast<int>(out.size()));
}

bool AnnotationSet::saveAnnotations(const juce::String& path)
{
    // The return value is ignored: a failed load keeps the layers as they were, and a load that
    // was never started has nothing to finish.
    finishLoading();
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
    // create_directories leaves `error` clear when the folder already exists; a bare file name has
    // no folder and skips this step.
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
    // For example, after a read that skipped three regions, the first save copies the non-empty
    // file aside. If that copy fails, nothing is written, so the original survives.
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
    // Cleared whether or not a copy was needed: after this save the file holds this set's own
    // text, and only a new failed or partial read can mark it again.
    keepBeforeSaving = {};

    std::string why;
    if (!AtomicFileWriter::replaceFile(target, text.toRawUTF8(), text.getNumBytesAsUTF8(), why))
    {
        lastError = juce::String(why);
        return false;
    }
    modified = false;
    // Marking this point in the history lets undo and redo clear `modified` whenever they return
    // to exactly this saved state.
    history.markSaved();
    return true;
}
