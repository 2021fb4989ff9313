/*
 * Samples one row on a juce::Thread. setRow stops any run, bumps startedTag and starts run. run
 * copies the tag and row, gets the tile row's tiles through loadRowTiles, appends each tile's
 * slice with appendTileRow and publishes the result under resultLock. loadRowTiles reuses its
 * tiles when the next row falls in the same tile row. takeResult hands samples over only when the
 * published tag still matches startedTag, and setSource drops the cached tiles when the level or
 * mode changes.
 */
#include "GraphThread.h"

GraphThread::GraphThread(juce::Component* target) : juce::Thread("GraphThread"), window(target) {}

GraphThread::~GraphThread()
{
    stop();
}

void GraphThread::setSource(const vx_ptr<vx_tile_layer>& fullResolution, int mode)
{
    stop();
    // A new level or mode invalidates the cached tile row; the same source and mode keep it.
    if (fullResolution != base || mode != displayMode)
    {
        rowTiles.clear();
        rowTilesRow = -1;
    }
    base = fullResolution;
    displayMode = mode;
}

int GraphThread::lastRow() const
{
    return base ? std::max(0, base->getLevelSize().height - 1) : 0;
}

void GraphThread::stop()
{
    if (isThreadRunning())
    {
        signalThreadShouldExit();
        // The exit flag set first lets run and loadRowTiles return at their next check; stopThread
        // then waits up to stopWaitMs.
        stopThread(stopWaitMs);
    }
}

void GraphThread::setRow(int r)
{
    stop();
    // Negative rows become 0 even without a level; with one, rows past the bottom become the last
    // row, e.g. 5000 in a 4000-row image becomes 3999.
    r = std::max(r, 0);
    if (!base)
        return;
    r = std::min(r, lastRow());
    row = r;
    // Bumped before the start, so a result published by any earlier run no longer matches in
    // takeResult.
    ++startedTag;
    startThread();
}

bool GraphThread::takeResult(GraphSamples& samples, int& sampledRow)
{
    const std::lock_guard<std::mutex> guard(resultLock);
    if (!hasResult || published.tag != startedTag)
        return false;
    // The samples are moved out and hasResult is cleared, so a second message for the same run
    // takes nothing.
    samples = std::move(published.samples);
    sampledRow = published.row;
    hasResult = false;
    return true;
}

int64_t GraphThread::getTilesLoaded() const
{
    return tilesLoaded.load();
}

void GraphThread::publish(uint64_t tag, GraphSamples samples, int sampledRow)
{
    {
        const std::lock_guard<std::mutex> guard(resultLock);
        published = {tag, std::move(samples), sampledRow};
        hasResult = true;
    }
    // The component may be gone by the time the message is delivered; the toolkit's message
    // holds a safe pointer.
    if (auto* target = window.getComponent())
        target->postCommandMessage(completedMessage);
}

bool GraphThread::loadRowTiles(int tileRow)
{
    if (rowTilesRow == tileRow && !rowTiles.empty())
        return true;
    rowTiles.clear();
    rowTilesRow = -1;
    const ImageSize grid = base->getGrid();
    for (int col = 0; col < grid.width; ++col)
    {
        // Cancelling halfway drops the partial row, so the cache holds either a whole tile row or
        // nothing.
        if (threadShouldExit())
        {
            rowTiles.clear();
            return false;
        }
        vx_ptr<vx_zoom_tile_base> tile;
        vx_ptr<imageContainer> pixels;
        if (!base->loadTileNow({col, tileRow, base->getLevel()}, tile) || !tile ||
            !tile->getContainer(pixels, -1) || !pixels)
        {
            // The next run tries the whole tile row again.
            rowTiles.clear();
            return false;
        }
        ++tilesLoaded;
        rowTiles.push_back(pixels);
    }
    rowTilesRow = tileRow;
    return true;
}

void GraphThread::run()
{
    // Copied at start; the tag sent with the result identifies this run.
    const uint64_t tag = startedTag;
    const int sampledRow = row;
    if (!base || threadShouldExit() || GraphSampling::keysFor(displayMode).empty())
        return;
    const ImageSize size = base->getLevelSize();
    const ImageSize tileSize = base->getTileSize();
    if (sampledRow < 0 || sampledRow >= size.height || tileSize.width <= 0 || tileSize.height <= 0)
        return;
    // Row 700 with 256-pixel tiles lies in tile row 2, at row 700 % 256 = 188 within each tile.
    const int tileRow = sampledRow / tileSize.height;
    if (!loadRowTiles(tileRow))
        return;
    GraphSamples samples;
    for (const int key : GraphSampling::keysFor(displayMode))
        samples[key].reserve(static_cast<std::size_t>(size.width));
    for (int col = 0; col * tileSize.width < size.width; ++col)
    {
        if (threadShouldExit())
            return;
        // If the grid has fewer tiles than the image width needs, the run ends without publishing.
        if (static_cast<std::size_t>(col) >= rowTiles.size())
            return;
        const int columns = std::min(tileSize.width, size.width - col * tileSize.width);
        if (!GraphSampling::appendTileRow(rowTiles[static_cast<std::size_t>(col)].get(),
                                          sampledRow % tileSize.height, columns, displayMode,
                                          samples))
            return;
    }
    if (!threadShouldExit())
        publish(tag, std::move(samples), sampledRow);
}
