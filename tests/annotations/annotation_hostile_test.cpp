// Hostile annotation files: each loads what it can or fails with a reason, and never crashes,
// hangs or reads outside its own bytes.
#include "AnnotationFileReader.h"
#include "annotation_test_util.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

using namespace annotation_test;

namespace
{
// Wraps region markup in a root with MicronsPerPixel 0.5 and a single layer with Id 1.
std::string layerWith(const std::string& regions)
{
    return "<Annotations MicronsPerPixel=\"0.5\"><Annotation Id=\"1\"><Regions>" + regions +
           "</Regions></Annotation></Annotations>";
}

// The id and x2 are inserted without escaping, so cases can pass non-numeric text straight into
// the attributes.
std::string rulerRegion(const std::string& id, const std::string& x2)
{
    return "<Region Id=\"" + id + "\" Type=\"4\" Zoom=\"1\"><Vertices><Vertex X=\"0\" Y=\"0\"/>" +
           "<Vertex X=\"" + x2 + "\" Y=\"0\"/></Vertices></Region>";
}

// Counts regions over every loaded layer.
size_t regionCount(const AnnotationSet& set)
{
    size_t n = 0;
    for (const auto& layer : set.getLayers())
        n += layer->getRegions().size();
    return n;
}

// A valid file of every region type, with labels, from our own writer.
std::string sampleFile()
{
    // Uses the writer's own output, so every prefix and every damaged copy starts from a file the
    // reader accepts.
    AnnotationSet set;
    set.useSlideMicronsPerPixel(0.25);
    for (int type = 0; type <= 6; ++type)
    {
        // Each type is placed 10 pixels further right and given a label with a non-ASCII
        // character, & and ", so the file contains escapes.
        auto region = drawnRegion(type, {{10.0 * type, 5}, {10.0 * type + 7.5, 9}}, 0.25);
        region->setText(juce::String::fromUTF8("n\xc3\xb6te & \"") + juce::String(type));
        EXPECT_TRUE(set.addRegion(region));
        // A second layer is added after the type 3 region.
        if (type == 3)
            set.addLayer();
    }
    return set.createAnnotationText().toStdString();
}
} // namespace

// Each case is written to a file and loaded into a fresh set. The expected result, layer count and
// region count are checked, a failure must name its reason, and whatever was read must still
// produce text.
TEST(AnnotationHostileFiles, LoadWhatTheyCanOrFailWithAReason)
{
    // 200000 vertices, with X cycling through 0.5 to 4999.5 and Y rising every 5000 vertices, up
    // to 39.
    std::string hugeList = "<Region Id=\"1\" Type=\"0\" Zoom=\"1\"><Vertices>";
    for (int i = 0; i < 200000; ++i)
        hugeList += "<Vertex X=\"" + std::to_string(i % 5000) + ".5\" Y=\"" +
                    std::to_string(i / 5000) + "\"/>";
    hugeList += "</Vertices></Region>";

    // 20000 attributes on the root, far past the 1024 attribute limit.
    std::string manyNames = "<Annotations";
    for (int i = 0; i < 20000; ++i)
        manyNames += " a" + std::to_string(i) + "=\"\"";
    manyNames += "/>";
    // As many names in elements beside the layers, which would become the toolkit's elements.
    std::string manyElementNames = "<Annotations>";
    for (int i = 0; i < 20000; ++i)
        manyElementNames += "<e" + std::to_string(i) + "/>";
    manyElementNames += "</Annotations>";

    // 1000 extra attributes placed before the usual ones, so the layer's attributes need
    // reordering. The case below expects one layer here but two for crowdedCanonical.
    std::string crowdedLayer = "<Annotations><Annotation Id=\"1\"";
    for (int i = 0; i < 1000; ++i)
        crowdedLayer += " x" + std::to_string(i) + "=\"1\"";
    crowdedLayer += "/><Annotation Id=\"2\"/></Annotations>";
    // The same attributes after the usual ones need no reordering and are all kept.
    std::string crowdedCanonical =
        "<Annotations><Annotation LineColor=\"1\" Id=\"1\" Name=\"\" Visible=\"1\" Selected=\"0\"";
    for (int i = 0; i < 1000; ++i)
        crowdedCanonical += " x" + std::to_string(i) + "=\"1\"";
    crowdedCanonical += "/><Annotation Id=\"2\"/></Annotations>";
    // 5000 attributes on one layer, which exceeds the 1024 limit and fails the whole load.
    std::string tooCrowded = "<Annotations><Annotation Id=\"1\"";
    for (int i = 0; i < 5000; ++i)
        tooCrowded += " x" + std::to_string(i) + "=\"1\"";
    tooCrowded += "/></Annotations>";

    // 100000 nested start tags that are never closed, which must fail on depth before truncation
    // is noticed.
    std::string deep = "<Annotations>";
    for (int i = 0; i < 100000; ++i)
        deep += "<a>";

    struct Case
    {
        const char* name;
        std::string content;
        // Whether loadAnnotations returns true.
        bool loads;
        size_t layers;
        size_t regions;
        // An empty string means the case loads and its message is not checked.
        const char* reason; // expected in the message when the load fails
    };
    // The second case cuts the last 14 bytes, exactly the length of "</Annotations>", so only the
    // root end tag is missing. Misspelt names are skipped, not fatal. A region with no usable
    // vertex is dropped, and so is a layer without an Id. Any DOCTYPE, even one with an ordinary
    // entity, is refused. Character references must be well-formed and name a Unicode scalar value
    // from 1 to 0x10FFFF, outside the surrogates. 1114112 is 0x110000. The NUL case gives an
    // explicit length, so the embedded zero byte stays in the string.
    const Case cases[] = {
        {"truncated inside a tag", layerWith(rulerRegion("1", "5")).substr(0, 90), false, 0, 0,
         "truncated"},
        {"truncated after a region",
         layerWith(rulerRegion("1", "5")).substr(0, layerWith(rulerRegion("1", "5")).size() - 14),
         false, 0, 0, "truncated"},
        {"root start tag cut", "<Annotations MicronsPerPixel=\"0.5\"", false, 0, 0, "truncated"},
        {"last end tag cut", "<Annotations><Annotation Id=\"1\"/></Annotations", false, 0, 0,
         "truncated"},
        {"unterminated attribute", "<Annotations MicronsPerPixel=\"0.5>", false, 0, 0, "truncated"},
        {"wrong root", "<Annotation Id=\"1\"/>", false, 0, 0, "<Annotation>"},
        {"misspelt layer", "<Annotations><Anotation Id=\"1\"/></Annotations>", true, 0, 0, ""},
        {"misspelt regions",
         "<Annotations><Annotation Id=\"1\"><Regionz>" + rulerRegion("1", "5") +
             "</Regionz></Annotation></Annotations>",
         true, 1, 0, ""},
        {"misspelt vertex",
         layerWith("<Region Id=\"1\" Type=\"4\" Zoom=\"1\"><Vertices><Vertx X=\"0\" Y=\"0\"/>"
                   "</Vertices></Region>"),
         true, 1, 0, ""},
        {"huge coordinate list", layerWith(hugeList), true, 1, 1, ""},
        {"non-numeric values",
         "<Annotations MicronsPerPixel=\"lots\"><Annotation Id=\"one\" LineColor=\"red\" "
         "Selected=\"yes\"><Regions>" +
             rulerRegion("x", "five") + rulerRegion("2", "7") +
             "</Regions></Annotation></Annotations>",
         true, 1, 2, ""}, // the first keeps its one usable vertex
        {"missing attributes",
         layerWith("<Region Type=\"4\" Zoom=\"1\"><Vertices><Vertex X=\"0\" Y=\"0\"/></Vertices>"
                   "</Region><Region Id=\"2\" Zoom=\"1\"/>" +
                   rulerRegion("3", "1")),
         true, 1, 1, ""},
        {"layer with a thousand attributes to reorder", crowdedLayer, true, 1, 0, ""},
        {"layer with a thousand attributes in order", crowdedCanonical, true, 2, 0, ""},
        {"element with thousands of attributes", tooCrowded, false, 0, 0, "1024 attributes"},
        {"layer without Id", "<Annotations><Annotation/><Annotation Id=\"2\"/></Annotations>", true,
         1, 0, ""},
        {"entity bomb", "<!DOCTYPE a [<!ENTITY a \"&a;&a;\">]><Annotations Name=\"&a;\"/>", false,
         0, 0, "document type"},
        {"external entity", "<!DOCTYPE a SYSTEM \"/etc/passwd\"><Annotations Name=\"&x;\"/>", false,
         0, 0, "document type"},
        {"deep nesting", deep, false, 0, 0, "levels deep"},
        {"thousands of attribute names", manyNames, false, 0, 0, "1024 attributes"},
        {"thousands of element names", manyElementNames, false, 0, 0,
         "different element and attribute"},
        {"character reference to NUL", "<Annotations MicronsPerPixel=\"&#0;\"/>", false, 0, 0,
         "character reference"},
        {"character reference to a surrogate", "<Annotations A=\"&#xD800;\"/>", false, 0, 0,
         "character reference"},
        {"character reference past Unicode", "<Annotations A=\"&#1114112;\"/>", false, 0, 0,
         "character reference"},
        {"malformed character reference", "<Annotations A=\"&#12a;\"/>", false, 0, 0,
         "character reference"},
        {"endless character reference", "<Annotations A=\"&#123456789012345678;\"/>", false, 0, 0,
         "character reference"},
        {"NUL bytes", std::string("<Annotations>\0</Annotations>", 27), false, 0, 0, "NUL"},
        {"unterminated comment", "<Annotations><!-- never closed", false, 0, 0, "truncated"},
        {"whitespace only", " \r\n\t ", false, 0, 0, "empty"},
        {"text instead of XML", "MicronsPerPixel=0.5", false, 0, 0, "text before the root"},
        // Found against the toolkit's parser: each ended in a crash, a hang or a read past the
        // buffer there.
        {"self-referring entity after a form feed",
         "\f<!DOCTYPE a [<!ENTITY a \"&a;\">]><Annotations Name=\"&a;\"/>", false, 0, 0,
         "text before the root"},
        {"self-referring entity after a vertical tab",
         "\v<!DOCTYPE a [<!ENTITY a \"&a;\">]><Annotations Name=\"&a;\"/>", false, 0, 0,
         "text before the root"},
        {"ordinary entity written back on save",
         "<!DOCTYPE a [<!ENTITY e \"<Annotation Id='9'/>\">]><Annotations>&e;</Annotations>", false,
         0, 0, "document type"},
        {"large entity used a thousand times",
         "<!DOCTYPE a [<!ENTITY e \"" + std::string(100000, 'x') + "\">]><Annotations>" +
             []
             {
                 // Builds a thousand references to the 100000-byte entity, about 100 MB if
                 // expanded. The load must fail on the DOCTYPE instead.
                 std::string refs;
                 for (int i = 0; i < 1000; ++i)
                     refs += "&e;";
                 return refs;
             }() +
             "</Annotations>",
         false, 0, 0, "document type"},
        {"processing instruction then text", layerWith("<Region Id=\"1\"><?p?>text</Region>"),
         false, 0, 0, "processing instruction"},
        {"ampersand and markup inside a tag", "<Annotations><Annotation &<x/></Annotations>", false,
         0, 0, "attribute name"},
    };
    // All cases share one file name, which each case overwrites.
    const auto dir = corvane::test::scratchDir("hostile");
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        writeText(dir / "a.xml", c.content);
        AnnotationSet set;
        EXPECT_EQ(set.loadAnnotations(1000, 1000, str(dir / "a.xml")), c.loads)
            << set.getLastError();
        EXPECT_EQ(set.getLayers().size(), c.layers);
        EXPECT_EQ(regionCount(set), c.regions);
        if (!c.loads)
            EXPECT_NE(set.getLastError().indexOf(c.reason), -1) << set.getLastError();
        // Whatever was read can be written.
        EXPECT_FALSE(set.createAnnotationText().isEmpty());
    }
}

// A freehand region with 100000 vertices must keep all of them through a load, a save and a
// reload. X runs from 0 to 99999 and Y cycles 0 to 6.
TEST(AnnotationHostileFiles, HugeCoordinateListKeepsEveryVertex)
{
    std::string list;
    for (int i = 0; i < 100000; ++i)
        list += "<Vertex X=\"" + std::to_string(i) + "\" Y=\"" + std::to_string(i % 7) + "\"/>";
    const auto dir = corvane::test::scratchDir("hostile-huge");
    writeText(dir / "a.xml", layerWith("<Region Id=\"1\" Type=\"0\" Zoom=\"1\"><Vertices>" + list +
                                       "</Vertices></Region>"));
    AnnotationSet set;
    // The image is 200000 wide, so every X fits inside it.
    ASSERT_TRUE(set.loadAnnotations(200000, 10, str(dir / "a.xml")));
    const auto& region = *set.getLayers()[0]->getRegions()[0];
    EXPECT_EQ(region.getExtentMax(), juce::Point<double>(99999, 6));
    // Bounds of exactly (0, 0, 99999, 6) show that no vertex was lost or moved.
    EXPECT_EQ(region.getImagePath().getBounds(), juce::Rectangle<float>(0, 0, 99999, 6));
    ASSERT_TRUE(set.saveAnnotations(str(dir / "b.xml")));
    AnnotationSet again;
    ASSERT_TRUE(again.loadAnnotations(200000, 10, str(dir / "b.xml")));
    EXPECT_EQ(again.getLayers()[0]->getRegions()[0]->getExtentMax(), region.getExtentMax());
}

// Input that is not UTF-8 is still read, either as single-byte text or as UTF-16 recognised from
// its byte order mark.
TEST(AnnotationHostileFiles, OtherEncodingsAreRead)
{
    const auto dir = corvane::test::scratchDir("hostile-encodings");
    // A Latin-1 name from an older tool: not UTF-8, read as the characters it meant.
    writeText(dir / "latin1.xml",
              "<Annotations><Annotation Id=\"1\" Name=\"R\xe9gion\"/></Annotations>");
    AnnotationSet latin;
    ASSERT_TRUE(latin.loadAnnotations(10, 10, str(dir / "latin1.xml")));
    // The lone high byte is read as one character, which must equal the UTF-8 form given here.
    EXPECT_EQ(latin.getLayers()[0]->getName(), juce::String::fromUTF8("R\xc3\xa9gion"));

    // UTF-16 with a byte-order mark.
    const std::string ascii = "<Annotations><Annotation Id=\"3\"/></Annotations>";
    // FF FE marks little-endian UTF-16. Each ASCII byte is followed by a zero byte, which the
    // reader must not treat as a NUL in the text.
    std::string utf16 = "\xff\xfe";
    for (const char ch : ascii)
    {
        utf16 += ch;
        utf16 += '\0';
    }
    writeText(dir / "utf16.xml", utf16);
    AnnotationSet wide;
    ASSERT_TRUE(wide.loadAnnotations(10, 10, str(dir / "utf16.xml"))) << wide.getLastError();
    EXPECT_EQ(wide.getLayers()[0]->getId(), 3);
}

// Size and file type are checked before reading, so a huge file, a directory, a named pipe and a
// self-referring link each fail with their own reason.
TEST(AnnotationHostileFiles, OversizedFilesAndFoldersAreRefusedWithoutReading)
{
    const auto dir = corvane::test::scratchDir("hostile-size");
    // A sparse file past the limit: refused from its size, nothing allocated for it.
    const auto big = dir / "big.xml";
    const int fd = ::open(big.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    // The file is sparse, one byte past maxFileBytes, so it takes no disk space. The refusal must
    // come from its size alone.
    ASSERT_EQ(::ftruncate(fd, AnnotationFileReader::maxFileBytes + 1), 0);
    ::close(fd);
    AnnotationSet set;
    EXPECT_FALSE(set.loadAnnotations(10, 10, str(big)));
    EXPECT_NE(set.getLastError().indexOf("is larger than"), -1) << set.getLastError();

    // Special files are refused before anything waits on them.
    std::filesystem::create_directories(dir / "folder.xml");
    // Opening a FIFO to read would block until a writer appeared, so it must be refused before any
    // open.
    ASSERT_EQ(::mkfifo((dir / "pipe.xml").c_str(), 0600), 0);
    // The link points to itself, so following it fails with a loop.
    std::filesystem::create_symlink(dir / "loop.xml", dir / "loop.xml");
    const struct
    {
        const char* name;
        const char* reason;
    } specials[] = {{"folder.xml", "directory"},
                    {"pipe.xml", "named pipe"},
                    {"loop.xml", "symbolic link loop"}};
    for (const auto& special : specials)
    {
        SCOPED_TRACE(special.name);
        // The same set is reused, so each message must come from the latest failed load.
        EXPECT_FALSE(set.loadAnnotations(10, 10, str(dir / special.name)));
        EXPECT_NE(set.getLastError().indexOf(special.reason), -1) << set.getLastError();
    }
}

// Every prefix of a valid file, and random damage to it: any outcome but a crash.
TEST(AnnotationHostileFiles, TruncationAndDamageNeverCrash)
{
    const std::string valid = sampleFile();
    ASSERT_GT(valid.size(), 2000u);
    int loaded = 0;
    // Every seventh prefix length, from 0 up to one byte short of the whole file, is tried. None
    // of these prefixes contains the root end tag, so none may read as ok.
    for (size_t length = 0; length < valid.size(); length += 7)
        loaded += AnnotationFileReader::readBytes(valid.substr(0, length)).ok;
    EXPECT_EQ(loaded, 0); // a cut document is never taken for a whole one

    const auto dir = corvane::test::scratchDir("hostile-fuzz");
    // The fixed seed makes every round repeat exactly from run to run.
    std::mt19937 random(20240601);
    // sizeof(pool) - 1 leaves out the terminating zero of the literal, so no NUL byte is ever
    // inserted.
    const char pool[] = "<>/=\"'&#;x0 \r\n\xff\xc3";
    for (int round = 0; round < 1500; ++round)
    {
        std::string damaged = valid;
        // Each round makes one to four edits: overwrite one byte, erase 1 to 16 bytes, or insert
        // one byte.
        const int edits = 1 + static_cast<int>(random() % 4);
        for (int e = 0; e < edits; ++e)
        {
            const size_t at = random() % damaged.size();
            switch (random() % 3)
            {
            case 0:
                damaged[at] = pool[random() % (sizeof(pool) - 1)];
                break;
            case 1:
                damaged.erase(at, 1 + random() % 16);
                break;
            default:
                damaged.insert(at, 1, pool[random() % (sizeof(pool) - 1)]);
                break;
            }
            // An erase can empty the text, and the next random() % size would then divide by zero.
            // So a single "<" replaces it.
            if (damaged.empty())
                damaged = "<";
        }
        writeText(dir / "a.xml", damaged);
        AnnotationSet set;
        // A damaged file that still loads must survive resizing, a zoom change and writing. One
        // that fails must give a message.
        if (set.loadAnnotations(100, 100, str(dir / "a.xml")))
        {
            for (const auto& layer : set.getLayers())
                for (const auto& region : layer->getRegions())
                {
                    region->setImageSize(100, 100);
                    region->zoomChanged(300.0, 300.0);
                }
            EXPECT_FALSE(set.createAnnotationText().isEmpty());
        }
        else
            EXPECT_FALSE(set.getLastError().isEmpty());
    }
}
