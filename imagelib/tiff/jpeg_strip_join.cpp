/*
 * Joins TIFF JPEG strips into one JPEG stream by copying DCT coefficients. joinJPEGStrips
 * completes each strip with the shared tables, checks its header and heights, then calls runJoin.
 * runJoin reads each strip's coefficients with one libjpeg decompressor, copies the block rows
 * into whole-picture virtual arrays of one compressor, and writes them into a malloc'd buffer that
 * grows as needed. All libjpeg state sits in one JoinState, which callbacks reach through
 * client_data; the caller destroys the libjpeg objects and frees the buffer afterwards.
 */
#include "jpeg_strip_join.h"

#include "jpeg_assembly.h"
#include "jpeg_header.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

// jpeglib.h needs size_t and FILE declared first.
#include <jerror.h>
#include <jpeglib.h>

namespace
{
// The coefficient arrays of one strip or of the joined picture may not exceed this; associated
// pictures are a few megapixels, a hostile frame header may claim 65500 x 65500.
constexpr long maxJoinMemory = 512L << 20;
// Progressive strips decode scan by scan; a hostile stream with thousands of scans would spin.
constexpr int maxScans = 256;
constexpr long maxJpegDimension = 65500;

// Everything libjpeg touches lives here. It holds C objects only, so a longjmp from libjpeg's
// error exit back into runJoin skips no destructor; the caller cleans up after runJoin returns.
struct JoinState
{
    jpeg_error_mgr error;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];

    jpeg_progress_mgr progress;
    jpeg_decompress_struct src;
    // Set once the matching libjpeg object exists, so the caller destroys only what runJoin
    // created; both start false because make_unique value-initialises this struct.
    bool srcCreated;
    jpeg_compress_struct dst;
    bool dstCreated;

    jpeg_destination_mgr destination;
    JOCTET* outBuffer; // malloc'd; owned by the caller after runJoin
    size_t outCapacity;
    size_t outSize;

    JDIMENSION width;
    int components;
    J_COLOR_SPACE colourSpace;
    int hSampling[MAX_COMPONENTS];
    int vSampling[MAX_COMPONENTS];
    UINT16 quant[MAX_COMPONENTS][DCTSIZE2];
    jvirt_barray_ptr outArrays[MAX_COMPONENTS];
    JDIMENSION outColumns[MAX_COMPONENTS];
    JDIMENSION outRows[MAX_COMPONENTS];
    // Next block row of each output array to fill; copyStrip advances it strip by strip.
    JDIMENSION rowOffset[MAX_COMPONENTS];
};

struct StripSource
{
    const uint8_t* data;
    size_t size;
    int height;
};

JoinState& stateOf(j_common_ptr cinfo)
{
    return *static_cast<JoinState*>(cinfo->client_data);
}

// Stores the reason and jumps back to the setjmp in runJoin, which then returns false.
[[noreturn]] void failJoin(JoinState& st, const char* text)
{
    std::snprintf(st.message, sizeof st.message, "%s", text);
    std::longjmp(st.jump, 1);
}

void onError(j_common_ptr cinfo)
{
    JoinState& st = stateOf(cinfo);
    // The memory cap shows as a missing backing store; say what it means.
    if (cinfo->err->msg_code == JERR_NO_BACKING_STORE)
        std::snprintf(st.message, sizeof st.message, "the picture is too large to join");
    else
        (*cinfo->err->format_message)(cinfo, st.message);
    std::longjmp(st.jump, 1);
}

// Warnings (a strip cut short, extraneous bytes) are tolerated as libtiff tolerates them.
void onMessage(j_common_ptr) {}

// libjpeg calls this while reading; input_scan_number counts the scans read so far in the current
// strip.
void onProgress(j_common_ptr cinfo)
{
    if (cinfo->is_decompressor &&
        reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number > maxScans)
        failJoin(stateOf(cinfo), "too many scans in a strip");
}

void initDestination(j_compress_ptr cinfo)
{
    JoinState& st = stateOf(reinterpret_cast<j_common_ptr>(cinfo));
    st.destination.next_output_byte = st.outBuffer;
    st.destination.free_in_buffer = st.outCapacity;
}

// libjpeg calls this when the buffer is full; the buffer doubles and writing resumes after the old
// end, e.g. capacity 8192 becomes 16384 with 8192 bytes free from offset 8192. After a failed
// realloc, outBuffer still holds the old buffer for the caller to free.
boolean emptyDestination(j_compress_ptr cinfo)
{
    JoinState& st = stateOf(reinterpret_cast<j_common_ptr>(cinfo));
    const size_t grown = st.outCapacity * 2;
    auto* bigger = static_cast<JOCTET*>(std::realloc(st.outBuffer, grown));
    if (!bigger)
        failJoin(st, "out of memory");
    st.outBuffer = bigger;
    st.destination.next_output_byte = bigger + st.outCapacity;
    st.destination.free_in_buffer = grown - st.outCapacity;
    st.outCapacity = grown;
    return TRUE;
}

void termDestination(j_compress_ptr cinfo)
{
    JoinState& st = stateOf(reinterpret_cast<j_common_ptr>(cinfo));
    st.outSize = st.outCapacity - st.destination.free_in_buffer;
}

JDIMENSION roundUp(long value, long multiple)
{
    return JDIMENSION((value + multiple - 1) / multiple * multiple);
}

// Rounded-up block count of one component: 100 pixels at factor 1 of a maximum of 2 give (100 +
// 15) / 16 = 7 blocks, and at factor 2 give 215 / 16 = 13, which roundUp pads to 14 so the array
// holds whole MCUs.
JDIMENSION blocks(long pixels, int factor, int maxFactor)
{
    return JDIMENSION((pixels * factor + maxFactor * DCTSIZE - 1) / (maxFactor * DCTSIZE));
}

// Output parameters from the first strip; the output arrays cover the whole picture.
void setUpOutput(JoinState& st, long height)
{
    jpeg_decompress_struct& src = st.src;
    if (src.num_components < 1 || src.num_components > MAX_COMPONENTS)
        failJoin(st, "unsupported component count");
    st.width = src.image_width;
    st.components = src.num_components;
    st.colourSpace = src.jpeg_color_space;
    for (int c = 0; c < st.components; ++c)
    {
        const jpeg_component_info& comp = src.comp_info[c];
        st.hSampling[c] = comp.h_samp_factor;
        st.vSampling[c] = comp.v_samp_factor;
        if (!comp.quant_table)
            failJoin(st, "strip without quantisation table");
        std::memcpy(st.quant[c], comp.quant_table->quantval, sizeof st.quant[c]);
    }

    // Copies the first strip's size, colour spaces, sampling factors and quantisation tables into
    // the compressor; only the height is then replaced by the joined height.
    jpeg_copy_critical_parameters(&src, &st.dst);
    st.dst.image_height = JDIMENSION(height);
    j_common_ptr common = reinterpret_cast<j_common_ptr>(&st.dst);
    for (int c = 0; c < st.components; ++c)
    {
        const int h = st.hSampling[c];
        const int v = st.vSampling[c];
        st.outColumns[c] = roundUp(blocks(long(st.width), h, src.max_h_samp_factor), h);
        st.outRows[c] = roundUp(blocks(height, v, src.max_v_samp_factor), v);
        // pre_zero is TRUE, so rows that no strip fills stay zero; realize_virt_arrays must run
        // before any access.
        st.outArrays[c] = (*st.dst.mem->request_virt_barray)(
            common, JPOOL_IMAGE, TRUE, st.outColumns[c], st.outRows[c], JDIMENSION(v));
    }
    (*st.dst.mem->realize_virt_arrays)(common);
}

void checkSameLayout(JoinState& st)
{
    const jpeg_decompress_struct& src = st.src;
    if (src.image_width != st.width || src.num_components != st.components ||
        src.jpeg_color_space != st.colourSpace)
        failJoin(st, "strips differ in width, components or colour space");
    for (int c = 0; c < st.components; ++c)
    {
        const jpeg_component_info& comp = src.comp_info[c];
        if (comp.h_samp_factor != st.hSampling[c] || comp.v_samp_factor != st.vSampling[c])
            failJoin(st, "strips differ in sampling factors");
        if (!comp.quant_table ||
            std::memcmp(comp.quant_table->quantval, st.quant[c], sizeof st.quant[c]) != 0)
            failJoin(st, "strips differ in quantisation tables");
    }
}

void copyStrip(JoinState& st, jvirt_barray_ptr* in, bool last)
{
    j_common_ptr srcCommon = reinterpret_cast<j_common_ptr>(&st.src);
    j_common_ptr dstCommon = reinterpret_cast<j_common_ptr>(&st.dst);
    const long mcuHeight = long(st.src.max_v_samp_factor) * DCTSIZE;
    // Only the last strip may end inside an MCU row; in any other strip, the partial blocks would
    // land inside the picture.
    if (!last && st.src.image_height % mcuHeight != 0)
        failJoin(st, "a strip other than the last is not a whole number of MCU rows high");
    for (int c = 0; c < st.components; ++c)
    {
        const jpeg_component_info& comp = st.src.comp_info[c];
        // Block rows padded to whole MCU rows; when pictureHeight ends inside the last strip, the
        // room clamp drops that strip's extra rows.
        const JDIMENSION stripRows = roundUp(long(comp.height_in_blocks), comp.v_samp_factor);
        const JDIMENSION room =
            st.rowOffset[c] < st.outRows[c] ? st.outRows[c] - st.rowOffset[c] : 0;
        const JDIMENSION rows = stripRows < room ? stripRows : room;
        for (JDIMENSION r = 0; r < rows; ++r)
        {
            JBLOCKARRAY from = (*st.src.mem->access_virt_barray)(srcCommon, in[c], r, 1, FALSE);
            JBLOCKARRAY to = (*st.dst.mem->access_virt_barray)(dstCommon, st.outArrays[c],
                                                               st.rowOffset[c] + r, 1, TRUE);
            std::memcpy(to[0], from[0], st.outColumns[c] * sizeof(JBLOCK));
        }
        // Advances by the real block rows; for every strip but the last these equal stripRows,
        // because its height is a whole number of MCU rows.
        st.rowOffset[c] += comp.height_in_blocks;
    }
}

// All libjpeg work. Holds no C++ object with a destructor: libjpeg's error exit longjmps here.
bool runJoin(JoinState& st, const StripSource* strips, size_t count, long height)
{
    // setjmp returns 0 on the way in; after a longjmp from onError or failJoin it returns 1 and
    // the join fails.
    if (setjmp(st.jump))
        return false;

    st.dst.err = &st.error;
    st.dst.client_data = &st;
    jpeg_create_compress(&st.dst);
    st.dstCreated = true;
    // Both objects share one error manager and one memory cap; going past the cap ends in onError.
    st.dst.mem->max_memory_to_use = maxJoinMemory;

    st.src.err = &st.error;
    st.src.client_data = &st;
    jpeg_create_decompress(&st.src);
    st.srcCreated = true;
    st.src.mem->max_memory_to_use = maxJoinMemory;
    st.progress.progress_monitor = onProgress;
    st.src.progress = &st.progress;

    for (size_t s = 0; s < count; ++s)
    {
        jpeg_mem_src(&st.src, strips[s].data, static_cast<unsigned long>(strips[s].size));
        // The decompressor is reused for each strip; jpeg_abort_decompress below resets it for the
        // next source while keeping the object.
        jpeg_read_header(&st.src, TRUE);
        if (long(st.src.image_height) != strips[s].height)
            failJoin(st, "strip height changed between frame headers");
        // The returned arrays belong to the decompressor and stay valid only until the abort, so
        // the copy comes first.
        jvirt_barray_ptr* in = jpeg_read_coefficients(&st.src);
        // Output is set up after the first strip's coefficients are read, once its sampling
        // factors and tables are known.
        if (s == 0)
            setUpOutput(st, height);
        checkSameLayout(st);
        copyStrip(st, in, s + 1 == count);
        jpeg_abort_decompress(&st.src);
    }

    st.destination.init_destination = initDestination;
    st.destination.empty_output_buffer = emptyDestination;
    st.destination.term_destination = termDestination;
    st.dst.dest = &st.destination;
    // The destination is attached only after every strip is copied into the joined arrays.
    jpeg_write_coefficients(&st.dst, st.outArrays);
    jpeg_finish_compress(&st.dst);
    return true;
}

std::vector<uint8_t> failed(const char* reason)
{
    std::fprintf(stderr, "Cannot join JPEG strips: %s\n", reason);
    return {};
}
} // namespace

std::vector<uint8_t> joinJPEGStrips(std::span<const std::span<const uint8_t>> strips,
                                    std::span<const uint8_t> tables, int pictureHeight)
{
    if (strips.empty())
        return failed("no strips");

    std::vector<std::vector<uint8_t>> assembled;
    std::vector<StripSource> sources;
    // sources keeps pointers into the buffers in assembled, which must stay alive until runJoin
    // returns.
    assembled.reserve(strips.size());
    sources.reserve(strips.size());
    long summedHeight = 0;
    size_t summedBytes = 0;
    for (const auto strip : strips)
    {
        assembled.push_back(assembleJPEG(tables, strip));
        const auto& bytes = assembled.back();
        vx_jpeg_header header;
        if (!scanJPEGHeader(header, std::span<const uint8_t>(bytes)) || header.height <= 0)
            return failed("a strip has no readable JPEG header");
        summedHeight += header.height;
        summedBytes += bytes.size();
        if (summedHeight > maxJpegDimension)
            return failed("the joined picture would be too tall for JPEG");
        sources.push_back({bytes.data(), bytes.size(), header.height});
    }
    // The picture may end inside the last strip (its padding rows), not before it.
    if (pictureHeight < 0 || pictureHeight > summedHeight ||
        (pictureHeight > 0 && pictureHeight <= summedHeight - sources.back().height))
        return failed("the strips do not match the picture height");
    // With strips of 16, 16 and 16 rows (sum 48), a pictureHeight of 40 passes the check above and
    // is used; 32 fails, because the third strip would add nothing; 0 means 48.
    const long height = pictureHeight > 0 ? pictureHeight : summedHeight;

    auto st = std::make_unique<JoinState>();
    jpeg_std_error(&st->error);
    st->error.error_exit = onError;
    st->error.output_message = onMessage;
    st->outCapacity = summedBytes + 4096;
    st->outBuffer = static_cast<JOCTET*>(std::malloc(st->outCapacity));
    if (!st->outBuffer)
        return failed("out of memory");

    const bool ok = runJoin(*st, sources.data(), sources.size(), height);
    // Runs whether or not the join succeeded; the flags tell how far runJoin got.
    if (st->srcCreated)
        jpeg_destroy_decompress(&st->src);
    if (st->dstCreated)
        jpeg_destroy_compress(&st->dst);
    // Takes ownership of the output buffer on both paths and frees it on return.
    std::unique_ptr<JOCTET, decltype(&std::free)> buffer(st->outBuffer, &std::free);
    if (!ok)
        return failed(st->message);
    return std::vector<uint8_t>(buffer.get(), buffer.get() + st->outSize);
}
