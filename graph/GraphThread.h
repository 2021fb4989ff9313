#pragma once

#include "GraphSamples.h"
#include "core/vx_tile_layer.h"
#include "core/vx_zoom_tile_base.h"

#include <cstdint>
#include <juce_gui_basics/juce_gui_basics.h>
#include <mutex>
#include <vector>

// Samples one row of the full-resolution level for the intensity graph on a worker thread
// ("GraphThread"): it decodes the tiles the row crosses (blocking loads, beside the layers' own
// decode threads), keeps that tile row for the following rows in it, and reads one value per
// column and channel.
//
// Use on the message thread: setSource, then setRow for every row wanted; each run that
// completes posts command message `completedMessage` to the window given at construction,
// whose handler calls takeResult. Every run carries a tag: a completion that arrives after a
// newer run started finds nothing to take, and results are handed over under a lock, so the
// message thread never reads samples the worker is writing. setRow and the destructor stop a
// running run first (waiting up to 5 s). The window must outlive the thread.
class GraphThread : public juce::Thread
{
public:
    static constexpr int completedMessage = 12609;
    static constexpr int stopWaitMs = 5000;

    explicit GraphThread(juce::Component* window);
    ~GraphThread() override;

    // The full-resolution level and the view's display mode (taken by the next run).
    void setSource(const vx_ptr<vx_tile_layer>& fullResolution, int displayMode);
    // Image height − 1 (0 without a level).
    int lastRow() const;
    bool hasNextRow() const { return row < lastRow(); }
    int getRow() const { return row; }
    // Clamps r into the image, stops a running run and starts sampling row r.
    void setRow(int r);
    void stop();
    // The newest run's samples and row, once, if that run completed; false otherwise (a
    // completion message of an older run, or one already taken).
    bool takeResult(GraphSamples& samples, int& sampledRow);
    // Tiles decoded by the runs so far (tests: stepping within a tile row decodes nothing).
    int64_t getTilesLoaded() const;

    void run() override;

private:
    struct Published
    {
        uint64_t tag = 0;
        GraphSamples samples;
        int row = 0;
    };

    bool loadRowTiles(int tileRow);
    void publish(uint64_t tag, GraphSamples samples, int sampledRow);

    juce::Component::SafePointer<juce::Component> window;
    // Set on the message thread only while no run is going; the worker reads them.
    vx_ptr<vx_tile_layer> base;
    int displayMode = 3;
    int row = -1;
    uint64_t startedTag = 0;
    // The worker's alone while it runs; kept between runs.
    std::vector<vx_ptr<imageContainer>> rowTiles;
    int rowTilesRow = -1;
    std::atomic<int64_t> tilesLoaded {0};

    mutable std::mutex resultLock;
    Published published;    // guarded by resultLock
    bool hasResult = false; // guarded by resultLock
};
