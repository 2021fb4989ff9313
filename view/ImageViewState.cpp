// Per-image view state of the image view: rotation and the filters' saved settings.

#include "ImageViewBase.h"
#include "core/vx_memory_stream.h"

namespace
{
// Key the rotation is saved under; the viewport reads the same "Rot" key back when it attaches a
// view.
constexpr const char* rotationKey = "Rot";
constexpr const char* filterPrefix = "Filter:";
constexpr const char* levelsFilterId = "AAF8278D-3551-40AA-BDE1-4D6BCB346BE6";

// Saved states are Base64 text (standard alphabet, "=" padding); a state still held as bytes
// is encoded on the way out.
juce::var asStoredText(const juce::var& value)
{
    // A state held as bytes is written as Base64 text, and a state already held as text passes
    // through unchanged.
    if (const juce::MemoryBlock* bytes = value.getBinaryData())
        return juce::Base64::toBase64(bytes->getData(), bytes->getSize());
    return value;
}

// Gives a state's bytes: bytes held as such are copied, and text is decoded as Base64. Text that
// fails to decode gives an empty block, which restoreViewState treats as "no saved state".
juce::MemoryBlock bytesOf(const juce::var& value)
{
    if (const juce::MemoryBlock* bytes = value.getBinaryData())
        return *bytes;
    juce::MemoryOutputStream decoded;
    if (!juce::Base64::convertFromBase64(decoded, value.toString()))
        return {};
    return decoded.getMemoryBlock();
}
} // namespace

// A function-local static, so every view shares one factory; it stays empty until setFilterFactory
// assigns one.
ImageViewBase::FilterFactory& ImageViewBase::filterFactory()
{
    static FilterFactory factory;
    return factory;
}

void ImageViewBase::setFilterFactory(FilterFactory factory)
{
    // Replaces the factory for all views, including views that already exist.
    filterFactory() = std::move(factory);
}

void ImageViewBase::saveViewState(juce::PropertySet& properties) const
{
    properties.setValue(rotationKey, rotation);
    // Void states are skipped, so a filter whose state was cleared leaves no key. Each key is
    // "Filter:" followed by the filter's id.
    for (const auto& [id, value] : filterStates)
        if (!value.isVoid())
            properties.setValue(filterPrefix + id, asStoredText(value));
}

void ImageViewBase::restoreViewState(const juce::PropertySet& properties)
{
    // getAllProperties is not const in the toolkit; reading through it changes nothing.
    const juce::StringPairArray all = const_cast<juce::PropertySet&>(properties).getAllProperties();
    for (int i = 0; i < all.size(); ++i)
    {
        const juce::String key = all.getAllKeys()[i];
        if (!key.startsWith(filterPrefix))
            continue;
        // Drops the 7 characters of "Filter:", leaving the id.
        const juce::String id = key.substring(7);
        const juce::String value = all.getAllValues()[i];
        // Every saved state is kept, even for filters that are not rebuilt here, so the next
        // saveViewState writes it back unchanged.
        filterStates[id] = value;
        // Only the filter with levelsFilterId is rebuilt, and only when a factory has been set.
        if (id != levelsFilterId || !filterFactory())
            continue;
        vx_ptr<ImageFilter> filter = filterFactory()(id);
        // When the filter can't be attached it is dropped, but its state stays in filterStates.
        if (!filter || !prepareFilter(filter.get()))
            continue;
        const juce::MemoryBlock bytes = bytesOf(value);
        vx_ptr<vx_stream> stream;
        // An empty or undecodable state leaves the filter at its defaults; it is added either way.
        if (bytes.getSize() > 0 &&
            vx_createMemoryStream({static_cast<const uint8_t*>(bytes.getData()), bytes.getSize()},
                                  stream) == 0 &&
            stream)
            filter->readState(stream.get());
        addFilter(filter.get());
    }
}

// Fails without a filter, a layer or a loader. The filter is attached with the size and tile size
// of the coarsest level that is not a scale layer, and is then set to the current layer.
bool ImageViewBase::prepareFilter(ImageFilter* filter)
{
    if (!filter || !layer || !loader)
        return false;
    vx_ptr<vx_tile_layer> coarsest = layer;
    while (coarsest->getCoarser() && !coarsest->getCoarser()->isScaleLayer())
        coarsest = coarsest->getCoarser();
    if (!filter->attach(coarsest->getLevelSize(), coarsest->getTileSize(),
                        loader->getPixelFormat(0, imageIndex)))
        return false;
    filter->setDisplayMode(displayMode);
    filter->setLevel(layer);
    return true;
}

void ImageViewBase::storeFilterState(const juce::String& id, const juce::var& value)
{
    // Storing a void value keeps this id out of the next save.
    filterStates[id] = value;
}
