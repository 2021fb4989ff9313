/*
 * Exports a rectangle of one pyramid level to a file. vx_exportRegion checks the request, builds
 * the layer chain, plans the geometry and pixel format, opens a pending file and a sink, and
 * commits the file only after the sink finishes and the stream closes. ExportRun does the work:
 * worker threads decode tiles into bands of output rows, and encode a sink chunk once all its rows
 * are decoded. The calling thread starts bands, queues chunks and writes encoded chunks strictly
 * in index order. All shared state sits under one mutex: workers wait on workReady, the
 * coordinator waits on progressed, and an event counter makes sure no finished task is missed.
 * Memory is bounded by the number of bands in flight and the unwritten-bytes budget.
 */
#include "write/region_export.h"

#include "core/atomic_file_writer.h"
#include "core/pixels/aligned_image.h"
#include "core/pixels/rotate.h"
#include "core/vx_file_stream.h"
#include "core/vx_tile_layer.h"
#include "core/vx_tile_region.h"
#include "core/vx_tileloader_base.h"
#include "write/export_geometry.h"
#include "write/export_pixels.h"
#include "write/export_sink.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
// Bands held at once (decoding, waiting or being compressed) stay within this, but at least two
// are in flight so that compressing one overlaps decoding the next.
constexpr int64_t bandBudgetBytes = int64_t {48} << 20;
// The upper bound on bands in flight, however small a band is.
constexpr int32_t maxBandsInFlight = 8;
// Compressed bytes waiting for the disk: past this no new band starts, so a disk slower than the
// compression cannot make the queue grow with the region.
constexpr int64_t unwrittenBudgetBytes = int64_t {16} << 20;
// The coordinator wakes at least this often, even when no task finishes.
constexpr std::chrono::milliseconds coordinatorTick {100};

// Band pixels come from mapped pages, not the heap: bands of a wide region are tens of
// megabytes, and through malloc the freed ones stay resident as the export goes on.
struct BandPixelsFree
{
    // Pairs with vx::px::allocateImage in startBands.
    void operator()(uint8_t* data) const { vx::px::freeImage(data); }
};

// Shared by its tile tasks, by the encode tasks that read it and by `bands`. The pixels are freed
// when the last of these lets go.
struct Band
{
    ExportBand geometry;
    std::unique_ptr<uint8_t[], BandPixelsFree> pixels; // geometry.rows rows of rowBytes
    int64_t tilesLeft = 0;
    // Counts queued encode tasks that still read this band. At zero, with allChunksQueued set,
    // encodeTask releases the band.
    int32_t chunksPending = 0;    // queued chunks not encoded yet
    bool allChunksQueued = false; // every chunk touching it has been queued
};

struct Chunk
{
    std::vector<uint8_t> bytes;
    bool encoded = false;
};

// The layer chain of one export, shut down when it goes (its layers hold each other).
struct OwnChain
{
    vx_ptr<vx_tile_layer> finest;
    // Shutting down the finest layer lets the chain's layers, which hold each other, be released
    // when the export ends.
    ~OwnChain()
    {
        if (finest)
            finest->shutdown();
    }
};

// One export's workers and bookkeeping. The coordinating (calling) thread starts bands, queues
// chunks once their rows are decoded and writes encoded chunks in order; the workers decode
// tiles into bands and encode chunks, encoding first.
class ExportRun
{
public:
    // `rowBytes` is one output row in the output format. For example, a width of 10000 in 3-byte
    // RGB gives 30000 bytes.
    ExportRun(vx_tile_layer& layer, const ExportGeometry& geometry, const ExportPixelPlan& pixels,
              ExportSink& sink, const RegionExportRequest& request, RegionExportControl& control)
        : layer(layer), geometry(geometry), pixels(pixels), sink(sink), request(request),
          control(control),
          bytesPerPixel(static_cast<int32_t>(formatBytesPerPixel(pixels.outputFormat))),
          rowBytes(static_cast<size_t>(geometry.outputWidth) * static_cast<size_t>(bytesPerPixel))
    {
    }

    // False when the export failed (error set) or was cancelled (cancelled set).
    bool run(std::string& error, bool& cancelled);

private:
    void work();
    void tileTask(const std::shared_ptr<Band>& band, int32_t column, int32_t row);
    void encodeTask(int32_t chunk, const std::vector<std::shared_ptr<Band>>& bands);
    bool placeTile(Band& band, int32_t column, int32_t row, std::string& why);
    bool readTile(TilePosition position, vx_ptr<imageContainer>& out, bool& shared);
    // Under `lock`:
    void startBands();
    void queueReadyChunks();
    void fail(const std::string& why);
    // The end row of a chunk, limited by the image height. With 64-row chunks and a height of
    // 1000, chunk 15 ends at 1000 rather than 1024.
    int32_t chunkEnd(int32_t chunk) const
    {
        return std::min(geometry.outputHeight, (chunk + 1) * sink.chunkRows());
    }

    vx_tile_layer& layer;
    const ExportGeometry& geometry;
    const ExportPixelPlan& pixels;
    ExportSink& sink;
    const RegionExportRequest& request;
    RegionExportControl& control;
    const int32_t bytesPerPixel;
    const size_t rowBytes;
    // Replaced in run() from the band size before any band starts.
    int32_t maxInFlight = 2;

    std::mutex lock;
    std::condition_variable workReady;  // a task was queued, or the workers must stop
    std::condition_variable progressed; // a task finished or failed
    // Guarded by lock.
    std::deque<std::function<void()>> encodeTasks;
    std::deque<std::function<void()>> tileTasks;
    bool stopping = false;
    bool failed = false;
    std::string failure;
    std::vector<std::shared_ptr<Band>> bands; // by band index; reset once compressed
    std::vector<bool> bandDone;
    size_t nextBand = 0;
    size_t donePrefix = 0; // bands [0, donePrefix) are all decoded
    int32_t rowsDone = 0;  // output rows [0, rowsDone) are decoded
    int32_t inFlight = 0;
    int64_t unwrittenBytes = 0; // compressed, not yet written
    std::vector<Chunk> chunks;
    int32_t nextChunkToQueue = 0;
    int32_t nextChunkToWrite = 0;
    int64_t tilesDone = 0;
    // The coordinator takes a snapshot of this before it waits.
    uint64_t events = 0; // counts finished tasks, so the coordinator never misses one
};

bool ExportRun::run(std::string& error, bool& cancelled)
{
    // The larger tile side is used so that a band whose rows run along the tile width also fits.
    // Example: 512×256 tiles with rowBytes 30000 give 15,360,000 bytes; 48 MiB / that = 3 bands in
    // flight.
    const int64_t bandBytes =
        int64_t {geometry.tileSize.width > geometry.tileSize.height ? geometry.tileSize.width
                                                                    : geometry.tileSize.height} *
        static_cast<int64_t>(rowBytes);
    maxInFlight = static_cast<int32_t>(std::clamp<int64_t>(
        bandBudgetBytes / std::max<int64_t>(bandBytes, 1), 2, maxBandsInFlight));
    bands.resize(geometry.bands.size());
    bandDone.assign(geometry.bands.size(), false);
    chunks.resize(static_cast<size_t>(sink.chunkCount()));

    // A request for zero threads or fewer uses the hardware count, and at least one.
    const int32_t threads =
        request.threads > 0
            ? request.threads
            : static_cast<int32_t>(std::max(1u, std::thread::hardware_concurrency()));
    std::vector<std::thread> workers;
    // The lock is taken before any worker starts, so workers wait on it until the coordinator
    // first waits or unlocks.
    std::unique_lock guard(lock);
    try
    {
        for (int32_t i = 0; i < threads; ++i)
            workers.emplace_back([this] { work(); });
    }
    catch (const std::system_error&)
    {
        // Workers already started keep running; the loop below does not start because `failed` is
        // set, and they are stopped and joined at the end.
        fail("cannot start the export's threads");
    }

    double reported = -1.0;
    size_t trimmedThrough = 0;
    // A layer without a decoding thread builds its tiles from finer layers.
    const bool synthesised = !layer.hasThread();
    while (!failed && !control.isCancelled() && nextChunkToWrite < sink.chunkCount())
    {
        // Taken before new tasks are queued, so a task that finishes before the wait below still
        // changes `events` and ends the wait at once.
        const uint64_t seen = events;
        startBands();
        queueReadyChunks();
        if (synthesised && donePrefix > trimmedThrough)
        {
            // Merging caches the finer tiles of each band; drop them once the band is done.
            trimmedThrough = donePrefix;
            // Trimming runs without the lock so the workers are not held up.
            guard.unlock();
            layer.trimCache(false);
            guard.lock();
        }
        // Writing happens outside the lock; chunks are written strictly in order.
        bool wroteAny = false;
        while (!failed && nextChunkToWrite < sink.chunkCount() &&
               chunks[static_cast<size_t>(nextChunkToWrite)].encoded)
        {
            std::vector<uint8_t> bytes =
                std::move(chunks[static_cast<size_t>(nextChunkToWrite)].bytes);
            const int32_t index = nextChunkToWrite++;
            // The budget is lowered before writing, so startBands can use the room on the next
            // pass.
            unwrittenBytes -= static_cast<int64_t>(bytes.size());
            wroteAny = true;
            guard.unlock();
            // errno is cleared so a stale value is not reported, and it is read straight after the
            // write, before locking can change it.
            errno = 0;
            const bool written = sink.write(index, bytes);
            const int error = errno;
            // The chunk's memory is released before the lock is taken again.
            bytes = {};
            guard.lock();
            if (!written)
                fail("cannot write " + request.outputPath + ": " +
                     (error != 0 ? std::strerror(error) : "write failed"));
        }
        if (nextChunkToWrite >= sink.chunkCount() || failed)
            break;
        // Progress counts decoded tiles; a region with no tiles counts as 1.0.
        const double share = geometry.tileCount > 0 ? static_cast<double>(tilesDone) /
                                                          static_cast<double>(geometry.tileCount)
                                                    : 1.0;
        if (share != reported && control.onProgress)
        {
            reported = share;
            guard.unlock();
            // The callback runs without the lock. `continue` then schedules again before any wait.
            control.onProgress(share);
            guard.lock();
            continue;
        }
        // Room in the write budget may start the next bands at once.
        if (wroteAny)
            continue;
        // A quiet spell (one slow tile) still reports, so a watcher can cancel meanwhile.
        if (!progressed.wait_for(guard, coordinatorTick, [&] { return events != seen || failed; }))
            reported = -1.0;
    }
    // A failure takes precedence: a failed run is never reported as cancelled.
    cancelled = !failed && control.isCancelled();
    // Once `stopping` is set and the queues are emptied, each worker returns after its current
    // task. The dropped tile and encode tasks release the bands they held.
    stopping = true;
    encodeTasks.clear();
    tileTasks.clear();
    guard.unlock();
    workReady.notify_all();
    // All workers have stopped before `bands` is cleared, so no task is still writing band pixels.
    for (auto& worker : workers)
        worker.join();
    guard.lock();
    bands.clear();
    if (failed)
        error = failure;
    else if (!cancelled && control.onProgress)
        control.onProgress(1.0);
    // On success the caller still has to call the sink's finish.
    return !failed && !cancelled;
}

void ExportRun::work()
{
    for (;;)
    {
        std::function<void()> task;
        {
            std::unique_lock guard(lock);
            // Wakes on stop or any queued task. A stop takes precedence over tasks still queued.
            workReady.wait(guard, [this]
                           { return stopping || !encodeTasks.empty() || !tileTasks.empty(); });
            if (stopping)
                return;
            // Compressing first keeps memory down and the writer fed.
            auto& from = !encodeTasks.empty() ? encodeTasks : tileTasks;
            task = std::move(from.front());
            from.pop_front();
        }
        try
        {
            task();
        }
        catch (const std::bad_alloc&)
        {
            // An allocation failure inside a task becomes an export failure instead of ending the
            // thread.
            const std::lock_guard guard(lock);
            fail("out of memory");
        }
        // Called after every task, including failed ones, so the coordinator re-checks its state.
        progressed.notify_all();
    }
}

void ExportRun::fail(const std::string& why)
{
    // Only the first reason is kept; later failures just keep `failed` set.
    if (!failed)
        failure = why;
    failed = true;
    progressed.notify_all();
}

void ExportRun::startBands()
{
    // A band starts only while fewer than maxInFlight are held and less than 16 MiB of compressed
    // data is waiting for the disk.
    while (nextBand < geometry.bands.size() && inFlight < maxInFlight &&
           unwrittenBytes < unwrittenBudgetBytes)
    {
        auto band = std::make_shared<Band>();
        band->geometry = geometry.bands[nextBand];
        const size_t bytes = static_cast<size_t>(band->geometry.rows) * rowBytes;
        std::ptrdiff_t stride = 0;
        band->pixels.reset(vx::px::allocateImage(bytes, 1, stride));
        if (!band->pixels)
        {
            fail("out of memory");
            return;
        }
        // Zeroed, so any pixel no tile writes reads as zero.
        std::memset(band->pixels.get(), 0, bytes);
        band->tilesLeft = band->geometry.tileCount();
        bands[nextBand++] = band;
        ++inFlight;
        const ExportBand& g = band->geometry;
        // One task for each tile the band touches, in row order.
        for (int32_t row = g.firstRow; row <= g.lastRow; ++row)
            for (int32_t column = g.firstColumn; column <= g.lastColumn; ++column)
                tileTasks.emplace_back([this, band, column, row] { tileTask(band, column, row); });
    }
    workReady.notify_all();
}

void ExportRun::queueReadyChunks()
{
    // `rowsDone` covers only a prefix of finished bands, so a chunk is queued only when all its
    // rows are decoded.
    while (nextChunkToQueue < sink.chunkCount() && chunkEnd(nextChunkToQueue) <= rowsDone)
    {
        const int32_t chunk = nextChunkToQueue++;
        const int32_t first = chunk * sink.chunkRows();
        const int32_t end = chunkEnd(chunk);
        std::vector<std::shared_ptr<Band>> used;
        // Finds every band overlapping rows [first, end). A chunk can straddle two bands. Released
        // bands are null and skipped; all their chunks are already queued.
        for (size_t i = 0; i < bands.size(); ++i)
        {
            const auto& band = bands[i];
            if (!band)
                continue;
            const int32_t bandEnd = band->geometry.outputRow + band->geometry.rows;
            if (band->geometry.outputRow >= end || bandEnd <= first)
                continue;
            ++band->chunksPending;
            // True once this chunk reaches the band's end. With a band of rows 0–255 and 64-row
            // chunks, chunk 3 (end 256) sets it.
            band->allChunksQueued = end >= bandEnd;
            used.push_back(band);
        }
        // The lambda copies `used`, so the bands stay alive until the encode has finished.
        encodeTasks.emplace_back([this, chunk, used] { encodeTask(chunk, used); });
    }
    workReady.notify_all();
}

void ExportRun::encodeTask(int32_t chunk, const std::vector<std::shared_ptr<Band>>& used)
{
    const int32_t first = chunk * sink.chunkRows();
    const int32_t end = chunkEnd(chunk);
    std::vector<const uint8_t*> rows;
    rows.reserve(static_cast<size_t>(end - first));
    // For each row, takes the pointer from whichever band holds it.
    for (int32_t y = first; y < end; ++y)
        for (const auto& band : used)
            if (y >= band->geometry.outputRow && y < band->geometry.outputRow + band->geometry.rows)
            {
                rows.push_back(band->pixels.get() +
                               static_cast<size_t>(y - band->geometry.outputRow) * rowBytes);
                break;
            }
    std::vector<uint8_t> encoded;
    // The sink is called only when every row was found.
    const bool ok =
        rows.size() == static_cast<size_t>(end - first) && sink.encode(chunk, rows, encoded);
    // The lock is taken only after encoding, so several chunks compress at once.
    const std::lock_guard guard(lock);
    ++events;
    if (!ok)
    {
        fail("cannot compress rows " + std::to_string(first) + " to " + std::to_string(end - 1));
        return;
    }
    unwrittenBytes += static_cast<int64_t>(encoded.size());
    chunks[static_cast<size_t>(chunk)].bytes = std::move(encoded);
    chunks[static_cast<size_t>(chunk)].encoded = true;
    // When this was the last pending chunk of a fully queued band, its slot is cleared and a
    // band-in-flight place is freed for startBands.
    for (const auto& band : used)
        if (--band->chunksPending == 0 && band->allChunksQueued)
        {
            // This task still holds the band, so its memory goes when the task ends, not here.
            for (auto& held : bands)
                if (held == band)
                    held.reset();
            --inFlight;
        }
}

void ExportRun::tileTask(const std::shared_ptr<Band>& band, int32_t column, int32_t row)
{
    {
        const std::lock_guard guard(lock);
        // A task dequeued after a failure or stop returns at once, without decoding.
        if (stopping || failed)
            return;
    }
    if (control.isCancelled())
        return;
    std::string why;
    // Reading, filtering and converting run without the lock; they touch only this band's own
    // rectangle.
    const bool placed = placeTile(*band, column, row, why);
    if (request.tileDelayMs > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(request.tileDelayMs));
    const std::lock_guard guard(lock);
    ++events;
    if (!placed)
    {
        fail(why);
        return;
    }
    ++tilesDone;
    // Only the task that decodes the band's last tile marks the band done.
    if (--band->tilesLeft > 0)
        return;
    for (size_t i = 0; i < geometry.bands.size(); ++i)
        if (bands[i] == band)
            bandDone[i] = true;
    // `donePrefix` moves only over consecutive finished bands. If band 1 finishes before band 0,
    // rowsDone waits until band 0 is done.
    while (donePrefix < bandDone.size() && bandDone[donePrefix])
    {
        const ExportBand& g = geometry.bands[donePrefix++];
        rowsDone = g.outputRow + g.rows;
    }
}

bool ExportRun::readTile(TilePosition position, vx_ptr<imageContainer>& out, bool& shared)
{
    // A decoding layer decodes on this thread and caches nothing; a synthesised one merges its
    // finer tiles through the chain's caches (trimmed after each band).
    if (const vx_ptr<vx_tile_thread> decoder = layer.getThread())
    {
        TileRequest result;
        // A failed decode and a result without a container both count as unreadable.
        if (!decoder->decodeNow(position, result) || !result.container)
            return false;
        out = std::move(result.container);
        shared = false;
        return true;
    }
    vx_ptr<vx_zoom_tile_base> tile;
    // Loaded tiles can be the chain's cached, shared containers, so `shared` makes placeTile
    // filter a copy.
    if (!layer.loadTileNow(position, tile, true) || !tile || !tile->getContainer(out, -1) || !out)
        return false;
    shared = true;
    return true;
}

bool ExportRun::placeTile(Band& band, int32_t column, int32_t row, std::string& why)
{
    const std::string name = "tile " + std::to_string(column) + "," + std::to_string(row);
    vx_ptr<imageContainer> tile;
    bool shared = false;
    if (!readTile({column, row, layer.getLevel()}, tile, shared) || !tile->isAllocated())
    {
        why = name + " cannot be read";
        return false;
    }
    if (request.filter)
    {
        // Published tiles are shared and never changed: filter a copy.
        if (shared)
        {
            vx_ptr<imageContainer> copy = vx_createImageContainer();
            if (!copy || !copy->clone(tile.get(), false))
            {
                why = "out of memory";
                return false;
            }
            tile = std::move(copy);
        }
        if (!request.filter(*tile, column, row))
        {
            why = "the colour adjustment failed on " + name;
            return false;
        }
    }
    // Checked after the filter, against the format the pixel plan was made for.
    if (tile->getType() != pixels.tileFormat)
    {
        why = name + " has pixel format " + std::to_string(tile->getType()) + ", not " +
              std::to_string(pixels.tileFormat);
        return false;
    }
    // The part of the tile inside the crop, in crop coordinates.
    const ExportRect& crop = geometry.crop;
    // Example: 512-pixel tiles, column 2 starts at 1024. With a crop at x 1100 and width 1000, x0
    // is 1100 and x1 is min(1536, 2100) = 1536, so 436 columns go to crop x 0.
    const int64_t tileX = int64_t {column} * geometry.tileSize.width;
    const int64_t tileY = int64_t {row} * geometry.tileSize.height;
    const int64_t x0 = std::max<int64_t>(tileX, crop.x);
    const int64_t y0 = std::max<int64_t>(tileY, crop.y);
    const int64_t x1 =
        std::min<int64_t>(tileX + geometry.tileSize.width, int64_t {crop.x} + crop.width);
    const int64_t y1 =
        std::min<int64_t>(tileY + geometry.tileSize.height, int64_t {crop.y} + crop.height);
    // An edge tile smaller than its place in the level is an error, not a partial copy.
    if (x1 - tileX > tile->getWidth() || y1 - tileY > tile->getHeight())
    {
        why = name + " is smaller than its place in the level";
        return false;
    }
    const ExportRect part {static_cast<int32_t>(x0 - crop.x), static_cast<int32_t>(y0 - crop.y),
                           static_cast<int32_t>(x1 - x0), static_cast<int32_t>(y1 - y0)};
    // outputRectOf maps the crop-space part to its place in the turned output.
    const ExportRect placed = outputRectOf(geometry, part);
    // The row is taken relative to the band's first output row, since band pixels start there.
    uint8_t* target = band.pixels.get() +
                      static_cast<size_t>(placed.y - band.geometry.outputRow) * rowBytes +
                      static_cast<size_t>(placed.x) * static_cast<size_t>(bytesPerPixel);

    const ContainerLock source(tile.get());
    // Starts at the clipped corner inside the tile, using the tile's own stride and pixel size.
    const uint8_t* from =
        source.data() + (y0 - tileY) * source.stride() + (x0 - tileX) * tile->bytesPerPixel();
    if (geometry.quarterTurns == 0)
    {
        convertExportPixels(pixels, from, source.stride(), target, static_cast<ptrdiff_t>(rowBytes),
                            part.width, part.height);
        return true;
    }
    // Per-thread scratch for the unturned pixels, reused from tile to tile on each worker.
    thread_local std::vector<uint8_t> upright;
    const auto uprightStride = static_cast<ptrdiff_t>(part.width) * bytesPerPixel;
    upright.resize(static_cast<size_t>(uprightStride) * static_cast<size_t>(part.height));
    convertExportPixels(pixels, from, source.stride(), upright.data(), uprightStride, part.width,
                        part.height);
    const vx::px::ConstImage8 in {upright.data(), uprightStride, part.width, part.height};
    const vx::px::Image8 out {target, static_cast<ptrdiff_t>(rowBytes), placed.width,
                              placed.height};
    if (!vx::px::rotateQuarter(in, out, bytesPerPixel, geometry.quarterTurns))
    {
        why = name + " cannot be turned";
        return false;
    }
    return true;
}

// The decode format of a layer: its own thread's, or that of the nearest finer layer that
// decodes (merged tiles keep the format).
int32_t tileFormatOf(const vx_ptr<vx_tile_layer>& chosen)
{
    // Walks toward finer layers until one has a decoding thread. A chain with none gives PF_NONE,
    // which planExportPixels receives.
    for (vx_ptr<vx_tile_layer> layer = chosen; layer; layer = layer->getFiner())
        if (const auto thread = layer->getThread())
            return thread->getFormat();
    return PF_NONE;
}

RegionExportResult failure(const std::string& why)
{
    RegionExportResult result;
    result.outcome = RegionExportResult::failed;
    result.error = why;
    return result;
}
} // namespace

RegionExportResult vx_exportRegion(vx_tileloader_base& loader, int32_t image,
                                   const RegionExportRequest& request, RegionExportControl& control)
{
    if (request.format != EXPORT_JPEG && request.format != EXPORT_TIFF &&
        request.format != EXPORT_TIFF_LZW)
        return failure("unknown export format " + std::to_string(request.format));
    if (image < 0 || image >= loader.getImageCount())
        return failure("no image " + std::to_string(image));
    OwnChain chain;
    chain.finest = vx_createTileChain(&loader, image);
    if (!chain.finest)
        return failure("the image has no usable levels");
    const vx_ptr<vx_tile_layer> layer = vx_chainLayerAt(chain.finest.get(), request.chainLevel);
    // Also fails for a negative level, even when a layer was found.
    if (!layer || request.chainLevel < 0)
        return failure("no level " + std::to_string(request.chainLevel) + " below full resolution");

    std::string reason;
    ExportGeometry geometry;
    if (!planExportGeometry(layer->getLevelSize(), layer->getTileSize(),
                            {request.x, request.y, request.width, request.height},
                            request.quarterTurns, geometry, reason))
        return failure(reason);
    // Checked before any band is sized from the output width.
    if (geometry.outputWidth > vx::px::maxImageWidth)
        return failure("the region is too wide to export");
    ExportPixelPlan pixels;
    // JPEG cannot hold 16-bit samples, so it always gets 8 bits.
    const bool eightBit = request.downsample || request.format == EXPORT_JPEG;
    if (!planExportPixels(tileFormatOf(layer), request.displayMode, request.channelAsGray, eightBit,
                          pixels, reason))
        return failure(reason);

    // The level's resolution and magnification: the slide's, halved per level.
    const double scale = std::ldexp(1.0, -request.chainLevel);
    const Resolution resolution = loader.getResolution();
    ExportSinkSettings settings;
    settings.width = geometry.outputWidth;
    settings.height = geometry.outputHeight;
    settings.pixelFormat = pixels.outputFormat;
    settings.format = request.format;
    settings.quality = request.quality;
    // The strip height is derived from the tile height.
    settings.rowsPerStrip = exportRowsPerStrip(geometry.tileSize.height);
    // Each level halves the slide's values: at level 2 the scale is 0.25, so 40x becomes 10x.
    settings.xResolution = resolution.x * scale;
    settings.yResolution = resolution.y * scale;
    settings.magnification = loader.getMagnification(image) * scale;
    settings.bigTiffThreshold = request.bigTiffThreshold;
    // Turned a quarter, the file's x runs along the slide's y.
    if (geometry.quarterTurns % 2 != 0)
        std::swap(settings.xResolution, settings.yResolution);

    AtomicFileWriter::PendingFile file;
    if (!file.create(request.outputPath, reason))
        return failure(reason);
    // The stream gets its own descriptor, so closing it leaves the pending file's descriptor open
    // for commit.
    const int descriptor = ::dup(file.descriptor());
    if (descriptor < 0)
        return failure("cannot open the temporary file");
    vx_ptr<vx_stream> stream(new vx_streamImpl(descriptor));
    // The sink takes the stream; a null result carries its reason.
    auto sink = createExportSink(settings, stream, reason);
    if (!sink)
        return failure(reason);

    ExportRun run(*layer, geometry, pixels, *sink, request, control);
    bool cancelled = false;
    if (!run.run(reason, cancelled))
    {
        if (cancelled)
        {
            RegionExportResult result;
            result.outcome = RegionExportResult::cancelled;
            return result;
        }
        return failure(reason);
    }
    errno = 0;
    // The stream is completed only after the run succeeded, so a failed or cancelled run never
    // writes an end marker.
    if (!sink->finish())
        return failure("cannot complete " + request.outputPath + ": " +
                       (errno != 0 ? std::strerror(errno) : "write failed"));
    // The size is read before the stream is closed.
    const int64_t size = stream->size();
    // The sink, and the saver or writer inside it, goes before the stream is closed.
    sink.reset();
    if (stream->close() != VX_OK)
        return failure("cannot close the output file");
    // The file appears at outputPath only after the data is complete and closed.
    if (!file.commit(reason))
        return failure(reason);
    RegionExportResult result;
    result.outcome = RegionExportResult::written;
    result.width = geometry.outputWidth;
    result.height = geometry.outputHeight;
    result.pixelFormat = pixels.outputFormat;
    result.bytes = size > 0 ? static_cast<uint64_t>(size) : 0;
    return result;
}
