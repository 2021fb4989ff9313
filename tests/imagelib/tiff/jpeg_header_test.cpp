/*
 * Tests scanJPEGHeader and fixComponentIdentifiers on small JPEG streams built byte by byte.
 * buildStream assembles a stream from a FrameSpec, and findMarker finds marker offsets so each
 * test can work out the expected byte edits on its own, apart from the code under test. Each test
 * scans a buffer first and then hands the same buffer to fixComponentIdentifiers. The fix rewrites
 * identifier bytes in place and refuses a header that was scanned from a different buffer or that
 * came out incomplete.
 */
#include "tiff/jpeg_header.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{
struct FrameSpec
{
    // The default identifiers 0, 1, 2 are the only set the fix relabels.
    std::vector<uint8_t> ids {0, 1, 2};
    std::vector<uint8_t> sampling {0x11, 0x11, 0x11}; // high nibble horizontal, low vertical
    bool app0 = false;
    // Zero writes no DRI segment at all.
    int restartInterval = 0;
};

// A small but well-formed stream: SOI, [APP0], DQT, DHT, SOF0 (64 x 48), [DRI], SOS, a few
// entropy-coded bytes, EOI.
std::vector<uint8_t> buildStream(const FrameSpec& f)
{
    // SOI, so that every case starts from a stream that opens correctly.
    std::vector<uint8_t> s {0xFF, 0xD8};
    auto add = [&](std::initializer_list<uint8_t> bytes) { s.insert(s.end(), bytes); };
    // The length 0x10 counts itself: 2 length bytes plus the 14 bytes that follow.
    if (f.app0)
        add({0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0});
    // DQT length 67 = 2 length bytes + 1 precision/table byte + 64 table entries.
    add({0xFF, 0xDB, 0x00, 0x43, 0x00});
    s.insert(s.end(), 64, 1);
    // DHT length 20 = 2 length bytes + 1 class/id byte + 16 code counts (one code of length 1,
    // then 15 zeros) + 1 symbol byte.
    add({0xFF, 0xC4, 0x00, 0x14, 0x00, 1});
    s.insert(s.end(), 15, 0);
    add({0x00});
    const auto n = uint8_t(f.ids.size());
    // SOF0 length = 2 length + 1 precision + 2 height + 2 width + 1 count, plus 3 bytes per
    // component; for three components that is 17. Height 0x30 is 48 and width 0x40 is 64.
    add({0xFF, 0xC0, 0x00, uint8_t(8 + 3 * n), 8, 0x00, 0x30, 0x00, 0x40, n});
    for (size_t i = 0; i < n; ++i)
        add({f.ids[i], f.sampling[i], 0});
    if (f.restartInterval)
        add({0xFF, 0xDD, 0x00, 0x04, uint8_t(f.restartInterval >> 8), uint8_t(f.restartInterval)});
    // SOS length = 2 length + 1 count + 2 per selector + 3 trailing bytes, which gives 12 for
    // three components.
    add({0xFF, 0xDA, 0x00, uint8_t(6 + 2 * n), n});
    for (size_t i = 0; i < n; ++i)
        add({f.ids[i], 0x00});
    // The last three header bytes close the SOS header; then come entropy bytes with a stuffed FF
    // 00, and finally EOI.
    add({0x00, 0x3F, 0x00, 0x12, 0x34, 0xFF, 0x00, 0x56, 0xFF, 0xD9});
    return s;
}

// Returns the offset of the FF byte of the first match, or npos when there is none.
size_t findMarker(const std::vector<uint8_t>& s, uint8_t marker)
{
    for (size_t i = 0; i + 1 < s.size(); ++i)
        if (s[i] == 0xFF && s[i + 1] == marker)
            return i;
    return std::string::npos;
}

// Copies componentCount identifiers, so the comparison checks both the count and the values.
std::vector<uint8_t> ids(const vx_jpeg_header& h)
{
    return {h.componentIds, h.componentIds + h.componentCount};
}
} // namespace

TEST(JpegHeader, ScanReadsFrameTablesAndScan)
{
    FrameSpec f;
    f.sampling = {0x21, 0x11, 0x11};
    f.app0 = true;
    f.restartInterval = 7;
    const auto stream = buildStream(f);
    vx_jpeg_header h;
    ASSERT_TRUE(scanJPEGHeader(h, std::span<const uint8_t>(stream)));
    // The header points into the scanned bytes instead of copying them, so the stream must outlive
    // h.
    EXPECT_EQ(h.data.data(), stream.data());
    EXPECT_EQ(h.width, 64);
    EXPECT_EQ(h.height, 48);
    EXPECT_EQ(h.componentCount, 3);
    EXPECT_EQ(ids(h), (std::vector<uint8_t> {0, 1, 2}));
    EXPECT_EQ(h.hSampling[0], 2);
    EXPECT_EQ(h.vSampling[0], 1);
    EXPECT_EQ(h.maxHSampling, 2);
    EXPECT_EQ(h.maxVSampling, 1);
    // Sampling 0x21 gives luma twice the horizontal chroma sampling, which the header reports as
    // subsampling 2.
    EXPECT_EQ(h.subsampling, 2);
    EXPECT_EQ(h.colourGuess, 3);
    EXPECT_EQ(h.restartInterval, 7);
    EXPECT_TRUE(h.jfif);
    std::vector<uint8_t> markers;
    for (const auto& seg : h.segments)
        markers.push_back(seg.marker);
    // APP0 and DRI are read into jfif and restartInterval, but only DQT, DHT, SOF0 and SOS are
    // kept as segments.
    EXPECT_EQ(markers, (std::vector<uint8_t> {0xDB, 0xC4, 0xC0, 0xDA}));
    const auto& sof = h.segments[2].bytes;
    // The kept bytes include the FF C0 marker: 2 marker bytes + 8 fixed bytes + 3 × 3 component
    // bytes = 19.
    ASSERT_EQ(sof.size(), 2u + 8 + 9);
    EXPECT_EQ(std::vector<uint8_t>(sof.begin(), sof.begin() + 4),
              (std::vector<uint8_t> {0xFF, 0xC0, 0x00, 17}));
}

// The colour guess and the fix-up for each identifier set and sampling. Only 0, 1, 2 is
// relabelled: R, G, B without subsampling, 1, 2, 3 with any.
TEST(JpegHeader, ColourGuessAndIdentifierFix)
{
    // Each case holds what the scan should report, followed by what the header and bytes should
    // hold after the fix.
    struct Case
    {
        const char* name;
        std::vector<uint8_t> ids;
        std::vector<uint8_t> sampling;
        int subsampling;
        int guess;
        std::vector<uint8_t> fixedIds;
        int fixedGuess;
    };
    // The subsampling codes run 1 to 5 for 4:4:4, 4:2:2, 4:4:0, 4:2:0 and 4:1:1, as the sampling
    // bytes show.
    const Case cases[] = {
        {"012_444", {0, 1, 2}, {0x11, 0x11, 0x11}, 1, 4, {'R', 'G', 'B'}, 4},
        {"012_422", {0, 1, 2}, {0x21, 0x11, 0x11}, 2, 3, {1, 2, 3}, 3},
        {"012_440", {0, 1, 2}, {0x12, 0x11, 0x11}, 3, 3, {1, 2, 3}, 3},
        {"012_420", {0, 1, 2}, {0x22, 0x11, 0x11}, 4, 3, {1, 2, 3}, 3},
        {"012_411", {0, 1, 2}, {0x41, 0x11, 0x11}, 5, 3, {1, 2, 3}, 3},
        {"123_420_unchanged", {1, 2, 3}, {0x22, 0x11, 0x11}, 4, 3, {1, 2, 3}, 3},
        {"123_444_unchanged", {1, 2, 3}, {0x11, 0x11, 0x11}, 1, 3, {1, 2, 3}, 3},
        {"RGB_unchanged", {'R', 'G', 'B'}, {0x11, 0x11, 0x11}, 1, 4, {'R', 'G', 'B'}, 4},
        {"other_ids_no_guess", {5, 6, 7}, {0x11, 0x11, 0x11}, 1, 0, {5, 6, 7}, 0},
        {"gray_no_guess", {0}, {0x11}, 1, 0, {0}, 0},
        {"four_components", {0, 1, 2, 3}, {0x11, 0x11, 0x11, 0x11}, 1, 0, {0, 1, 2, 3}, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        FrameSpec f;
        f.ids = c.ids;
        f.sampling = c.sampling;
        auto stream = buildStream(f);
        // This unmodified copy is used to derive the expected bytes once the fix has edited the
        // stream in place.
        const auto original = stream;
        vx_jpeg_header h;
        ASSERT_TRUE(scanJPEGHeader(h, std::span<const uint8_t>(stream)));
        EXPECT_EQ(h.subsampling, c.subsampling);
        EXPECT_EQ(h.colourGuess, c.guess);

        const bool changed = fixComponentIdentifiers(h, stream);
        // The fix should report a change exactly when the table expects different identifiers.
        EXPECT_EQ(changed, c.fixedIds != c.ids);
        EXPECT_EQ(stream.size(), original.size());
        EXPECT_EQ(ids(h), c.fixedIds);
        EXPECT_EQ(h.colourGuess, c.fixedGuess);

        // Only the identifier bytes of the frame and the selectors of the scan may change.
        const size_t sof = findMarker(original, 0xC0), sos = findMarker(original, 0xDA);
        std::vector<uint8_t> expected = original;
        for (size_t i = 0; i < c.ids.size(); ++i)
        {
            // The SOF identifier of component i sits after FF C0, the length, the precision, the
            // height, the width and the count (10 bytes), at a stride of 3. The SOS selector sits
            // after FF DA, the length and the count (5 bytes), at a stride of 2.
            expected[sof + 10 + 3 * i] = c.fixedIds[i];
            expected[sos + 5 + 2 * i] = c.fixedIds[i];
        }
        EXPECT_EQ(stream, expected);

        // A fresh scan of the edited bytes must see the new identifiers, and fixing again must
        // change nothing.
        vx_jpeg_header again;
        ASSERT_TRUE(scanJPEGHeader(again, std::span<const uint8_t>(stream)));
        EXPECT_EQ(ids(again), c.fixedIds);
        EXPECT_FALSE(fixComponentIdentifiers(again, stream)) << "the fix is not idempotent";
    }
}

// Damaged headers stop the scan without reading past the data; the fix-up then leaves the
// bytes alone. Each mutation edits a valid 0, 1, 2 / 4:4:4 stream.
TEST(JpegHeader, MalformedHeadersAreIncompleteAndUntouched)
{
    using Mutation = void (*)(std::vector<uint8_t>&);
    // complete is both the expected return of scanJPEGHeader and the expected value of h.complete.
    struct Case
    {
        const char* name;
        Mutation mutate;
        bool complete;
    };
    // Offsets used below: +2/+3 are the length bytes, +9 is the SOF component count and +4 is the
    // SOS count. Fill bytes and a missing SOI still scan as complete. A stream that ends in EOI
    // after the frame counts as complete even though it has no scan.
    const Case cases[] = {
        {"valid", [](std::vector<uint8_t>&) {}, true},
        {"fill_bytes_before_markers",
         [](std::vector<uint8_t>& s) { s.insert(s.begin() + long(findMarker(s, 0xC0)), 3, 0xFF); },
         true},
        {"no_soi", [](std::vector<uint8_t>& s) { s.erase(s.begin(), s.begin() + 2); }, true},
        {"segment_length_zero", [](std::vector<uint8_t>& s) { s[findMarker(s, 0xDB) + 3] = 0; },
         false},
        {"segment_length_one", [](std::vector<uint8_t>& s) { s[findMarker(s, 0xDB) + 3] = 1; },
         false},
        {"segment_longer_than_data",
         [](std::vector<uint8_t>& s) { s[findMarker(s, 0xC4) + 2] = 0xFF; }, false},
        {"frame_without_components",
         [](std::vector<uint8_t>& s) { s[findMarker(s, 0xC0) + 9] = 0; }, false},
        {"frame_with_five_components",
         [](std::vector<uint8_t>& s) { s[findMarker(s, 0xC0) + 9] = 5; }, false},
        {"frame_shorter_than_its_components",
         [](std::vector<uint8_t>& s) { s[findMarker(s, 0xC0) + 9] = 4; }, false},
        {"scan_shorter_than_its_components",
         [](std::vector<uint8_t>& s) { s[findMarker(s, 0xDA) + 4] = 9; }, false},
        {"garbage_where_a_marker_belongs",
         [](std::vector<uint8_t>& s) { s[findMarker(s, 0xC0)] = 0x12; }, false},
        {"stuffed_zero_as_marker", [](std::vector<uint8_t>& s) { s[findMarker(s, 0xC0) + 1] = 0; },
         false},
        {"scan_before_frame",
         [](std::vector<uint8_t>& s)
         {
             // The 19 bytes erased here are the whole three-component SOF0 segment, marker
             // included, so the scan arrives before any frame.
             const size_t sof = findMarker(s, 0xC0);
             s.erase(s.begin() + long(sof), s.begin() + long(sof) + 19);
         },
         false},
        {"tables_only_stream", [](std::vector<uint8_t>& s) { s.resize(findMarker(s, 0xC0)); },
         false},
        {"frame_and_tables_then_eoi",
         [](std::vector<uint8_t>& s)
         {
             s.resize(findMarker(s, 0xDA));
             s.insert(s.end(), {0xFF, 0xD9});
         },
         true},
        {"eoi_before_tables",
         [](std::vector<uint8_t>& s) {
             s.insert(s.begin() + 2, {0xFF, 0xD9});
         },
         false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto stream = buildStream(FrameSpec {});
        c.mutate(stream);
        const auto before = stream;
        vx_jpeg_header h;
        EXPECT_EQ(scanJPEGHeader(h, std::span<const uint8_t>(stream)), c.complete);
        EXPECT_EQ(h.complete, c.complete);
        // The fix runs even on incomplete headers; in those cases it must return false and leave
        // every byte as it was.
        const bool fixed = fixComponentIdentifiers(h, stream);
        if (!c.complete)
        {
            EXPECT_FALSE(fixed);
            EXPECT_EQ(stream, before);
        }
    }
}

TEST(JpegHeader, EveryTruncationStopsInsideTheData)
{
    const auto full = buildStream(FrameSpec {});
    // A prefix is complete only once it holds the whole SOS header: its offset + 2 marker bytes +
    // 6 + 2 × 3 selector bytes. The entropy data and EOI are not needed.
    const size_t scanEnd = findMarker(full, 0xDA) + 2 + 6 + 2 * 3;
    for (size_t n = 0; n <= full.size(); ++n)
    {
        // An exactly sized heap copy, so that a read past the end shows under AddressSanitizer.
        std::vector<uint8_t> prefix(full.begin(), full.begin() + long(n));
        prefix.shrink_to_fit();
        vx_jpeg_header h;
        EXPECT_EQ(scanJPEGHeader(h, std::span<const uint8_t>(prefix)), n >= scanEnd)
            << "prefix " << n;
        // The return value is ignored; the call only has to stay inside the shortened buffer.
        fixComponentIdentifiers(h, prefix);
    }
}

TEST(JpegHeader, FixRefusesAHeaderOfOtherBytes)
{
    // b holds the same bytes as a but is a different buffer, so the refusal must depend on which
    // buffer the header was scanned from, not on its content.
    auto a = buildStream(FrameSpec {});
    auto b = a;
    vx_jpeg_header h;
    ASSERT_TRUE(scanJPEGHeader(h, std::span<const uint8_t>(a)));
    EXPECT_FALSE(fixComponentIdentifiers(h, b));
    EXPECT_EQ(a, b);
}

// A stream with two frame headers (which decoders refuse, but the fix-up must stay consistent):
// only the frame whose identifiers were scanned is relabelled, together with the scan, so a
// second scan finds nothing left to fix.
TEST(JpegHeader, FixIsConsistentWithTwoFrames)
{
    FrameSpec f;
    f.sampling = {0x22, 0x11, 0x11};
    auto stream = buildStream(f);
    const size_t sof = findMarker(stream, 0xC0);
    // A one-component SOF0 with identifier 0: length 0x0B = 8 + 3.
    const std::vector<uint8_t> grayFrame {0xFF, 0xC0, 0x00, 0x0B, 8,    0x00, 0x30,
                                          0x00, 0x40, 1,    0x00, 0x11, 0};
    stream.insert(stream.begin() + long(sof), grayFrame.begin(), grayFrame.end());
    const auto original = stream;

    vx_jpeg_header h;
    ASSERT_TRUE(scanJPEGHeader(h, std::span<const uint8_t>(stream)));
    // Sampling 0x22 makes this 4:2:0, so 0, 1, 2 becomes 1, 2, 3, and the identifiers reported
    // come from the later, three-component frame.
    ASSERT_TRUE(fixComponentIdentifiers(h, stream));
    EXPECT_EQ(ids(h), (std::vector<uint8_t> {1, 2, 3}));
    // The one-component frame keeps its 0; the colour frame and the scan are relabelled.
    auto expected = original;
    // The colour frame now starts after the 13 inserted bytes.
    const size_t colourFrame = sof + grayFrame.size(), scan = findMarker(original, 0xDA);
    for (size_t i = 0; i < 3; ++i)
    {
        expected[colourFrame + 10 + 3 * i] = uint8_t(i + 1);
        expected[scan + 5 + 2 * i] = uint8_t(i + 1);
    }
    EXPECT_EQ(stream, expected);

    vx_jpeg_header again;
    ASSERT_TRUE(scanJPEGHeader(again, std::span<const uint8_t>(stream)));
    EXPECT_EQ(ids(again), (std::vector<uint8_t> {1, 2, 3}));
    EXPECT_FALSE(fixComponentIdentifiers(again, stream));
}
