// Saving: a failed save never costs the previous file, and a file that could not be read
// whole is kept before it is replaced.
#include "annotation_test_util.h"
#include "core/atomic_file_writer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>

using namespace annotation_test;

namespace
{
// Sorted so that comparing with a literal list does not depend on the order in which the directory
// is iterated.
std::vector<std::string> folderListing(const std::filesystem::path& dir)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Holds an injected writer fault for its own scope only; the destructor puts back Fault::none, so
// a failing assertion inside the scope cannot leave the fault active for later saves or tests.
struct FaultGuard
{
    explicit FaultGuard(AtomicFileWriter::Fault fault)
    {
        AtomicFileWriter::injectFaultForTesting(fault);
    }
    ~FaultGuard() { AtomicFileWriter::injectFaultForTesting(AtomicFileWriter::Fault::none); }
};

// A valid file with CR LF line ends, compared byte for byte after a failed save to show that the
// old version was not touched.
const char* const previousFile =
    "<Annotations MicronsPerPixel=\"0.5\">\r\n  <Annotation LineColor=\"65280\" Id=\"1\" Name=\"\" "
    "Visible=\"1\" Selected=\"1\"/>\r\n</Annotations>\r\n";
} // namespace

TEST(AnnotationSave, AKilledSaveLeavesTheOldFile)
{
    using Fault = AtomicFileWriter::Fault;
    // Each of the two injected faults is tried on a fresh folder, so a temporary file left by one
    // run cannot hide a leftover from the other.
    for (const Fault fault : {Fault::write, Fault::rename})
    {
        SCOPED_TRACE(static_cast<int>(fault));
        const auto dir = corvane::test::scratchDir("save-killed");
        writeText(dir / "slide.xml", previousFile);
        AnnotationSet set;
        ASSERT_TRUE(set.loadAnnotations(100, 100, str(dir / "slide.xml")));
        ASSERT_TRUE(set.addRegion(drawnRegion(AnnotationPath::ruler, {{0, 0}, {5, 5}}, 0.5)));

        {
            FaultGuard guard(fault);
            EXPECT_FALSE(set.saveAnnotations(str(dir / "slide.xml")));
        }
        // The error names the file, so the user can tell which save failed.
        EXPECT_NE(set.getLastError().indexOf("slide.xml"), -1) << set.getLastError();
        EXPECT_EQ(readText(dir / "slide.xml"), previousFile);
        // The folder still holds only the original, so the failed save removed whatever temporary
        // file it had made.
        EXPECT_EQ(folderListing(dir), std::vector<std::string> {"slide.xml"}); // no temp left
        // Nothing was stored, so the set must still count as unsaved.
        EXPECT_TRUE(set.isModified());

        // With the guard gone the same set saves normally; the ruler added above shows up in the
        // file as a Type="4" region.
        ASSERT_TRUE(set.saveAnnotations(str(dir / "slide.xml")));
        EXPECT_FALSE(set.isModified());
        EXPECT_NE(readText(dir / "slide.xml").find("Type=\"4\""), std::string::npos);
        EXPECT_EQ(folderListing(dir), std::vector<std::string> {"slide.xml"});
    }
}

// Leftover temporaries are named like ".slide.xml.AbC123": a dot, the target's name, a dot and six
// letters or digits. Only a regular file matching that pattern, old enough and not locked is
// removed.
TEST(AnnotationSave, TemporaryFilesOfKilledSavesAreRemovedByTheNextSave)
{
    const auto dir = corvane::test::scratchDir("save-stale");
    writeText(dir / "slide.xml", previousFile);
    const auto make = [&](const std::string& name, bool old)
    {
        writeText(dir / name, "partial");
        if (old)
        {
            // Sets both access and modification time to a fixed point long past, so the file
            // counts as left by a killed save.
            const timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
            ::utimensat(AT_FDCWD, (dir / name).c_str(), times, 0);
        }
    };
    make(".slide.xml.AbC123", true);  // killed long ago: removed
    make(".slide.xml.x9Y8z7", false); // just made: may be a save at work, kept
    make(".slide.xml.Locked", true);  // a save at work holds its lock: kept
    make(".other.xml.AbC123", true);  // another file's: kept
    // "bak" has three characters, not six, so it does not match the temporary pattern.
    make(".slide.xml.bak", true);     // not a temporary file's name: kept
    // A symbolic link with a matching name is kept; the cleanup does not delete links or what they
    // point at.
    std::filesystem::create_symlink("/etc/hostname", dir / ".slide.xml.Link00"); // not ours
    // An exclusive lock held here stands for a save still running in another process.
    const int locked = ::open((dir / ".slide.xml.Locked").c_str(), O_RDONLY);
    ASSERT_EQ(::flock(locked, LOCK_EX), 0);

    AnnotationSet set;
    ASSERT_TRUE(set.loadAnnotations(100, 100, str(dir / "slide.xml")));
    ASSERT_TRUE(set.addRegion(drawnRegion(AnnotationPath::ruler, {{0, 0}, {5, 5}}, 0.5)));
    ASSERT_TRUE(set.saveAnnotations(str(dir / "slide.xml")));
    ::close(locked);
    // Of the six planted entries only the old, unlocked, regular ".slide.xml.AbC123" is gone.
    EXPECT_EQ(folderListing(dir), (std::vector<std::string> {
                                      ".other.xml.AbC123", ".slide.xml.Link00", ".slide.xml.Locked",
                                      ".slide.xml.bak", ".slide.xml.x9Y8z7", "slide.xml"}));
}

// Covers folders that do not exist yet, a plain file standing where a folder must be, and a folder
// standing at the file's own path; the last two must fail without writing anything.
TEST(AnnotationSave, FolderProblemsFailCleanly)
{
    const auto dir = corvane::test::scratchDir("save-folders");
    AnnotationSet set;
    ASSERT_TRUE(set.addRegion(drawnRegion(AnnotationPath::ruler, {{0, 0}, {5, 5}}, 0.5)));

    // Missing folders are created.
    ASSERT_TRUE(set.saveAnnotations(str(dir / "new" / "deeper" / "slide.xml")))
        << set.getLastError();
    EXPECT_TRUE(std::filesystem::is_regular_file(dir / "new" / "deeper" / "slide.xml"));

    // A file where the folder should be: no crash, a reason, nothing written.
    writeText(dir / "blocker", "x");
    EXPECT_FALSE(set.saveAnnotations(str(dir / "blocker" / "slide.xml")));
    EXPECT_FALSE(set.getLastError().isEmpty());
    EXPECT_EQ(readText(dir / "blocker"), "x");

    // A folder at the file's own path is not replaced.
    std::filesystem::create_directories(dir / "taken.xml" / "inside");
    EXPECT_FALSE(set.saveAnnotations(str(dir / "taken.xml")));
    EXPECT_TRUE(std::filesystem::is_directory(dir / "taken.xml" / "inside"));
}

// A replaced file keeps its mode bits, and a symbolic link at the path is replaced by a regular
// file instead of being followed.
TEST(AnnotationSave, ReplacingKeepsPermissionsAndDoesNotFollowLinks)
{
    const auto dir = corvane::test::scratchDir("save-permissions");
    writeText(dir / "slide.xml", previousFile);
    ASSERT_EQ(::chmod((dir / "slide.xml").c_str(), 0640), 0);
    AnnotationSet set;
    ASSERT_TRUE(set.saveAnnotations(str(dir / "slide.xml")));
    struct stat info
    {
    };
    ASSERT_EQ(::stat((dir / "slide.xml").c_str(), &info), 0);
    // Masking with 07777 drops the file-type bits and keeps the permission, setuid, setgid and
    // sticky bits.
    EXPECT_EQ(info.st_mode & 07777, 0640u);

    // A link planted at the annotation path is replaced; what it pointed at is untouched.
    writeText(dir / "elsewhere" / "precious.txt", "keep me");
    std::filesystem::create_symlink(dir / "elsewhere" / "precious.txt", dir / "linked.xml");
    ASSERT_TRUE(set.saveAnnotations(str(dir / "linked.xml")));
    EXPECT_EQ(readText(dir / "elsewhere" / "precious.txt"), "keep me");
    EXPECT_FALSE(std::filesystem::is_symlink(dir / "linked.xml"));
}

// A file the set could not read whole is copied to ".bak" before the first save replaces it. In
// the "region without Zoom" case the load succeeds but the file is still kept, because a region
// was not read. An empty file is not copied.
TEST(AnnotationSave, AFileThatWasNotReadWholeIsKeptBeforeItIsReplaced)
{
    struct Case
    {
        const char* name;
        const char* content;
        bool loads;
        bool kept;
    };
    const Case cases[] = {
        {"truncated", "<Annotations><Annotation Id=\"1\"><Regions><Region Id=\"1\"", false, true},
        {"wrong root", "<Layers><Annotation Id=\"1\"/></Layers>", false, true},
        {"region without Zoom",
         "<Annotations><Annotation Id=\"1\"><Regions><Region Id=\"1\" Type=\"4\"><Vertices>"
         "<Vertex X=\"0\" Y=\"0\"/></Vertices></Region></Regions></Annotation></Annotations>",
         true, true},
        {"read whole", "<Annotations><Annotation Id=\"1\"/></Annotations>", true, false},
        {"empty", "", false, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto dir = corvane::test::scratchDir("save-keep");
        writeText(dir / "slide.xml", c.content);
        AnnotationSet set;
        EXPECT_EQ(set.loadAnnotations(100, 100, str(dir / "slide.xml")), c.loads);
        ASSERT_TRUE(set.addRegion(drawnRegion(AnnotationPath::ruler, {{0, 0}, {5, 5}}, 0.5)));
        ASSERT_TRUE(set.saveAnnotations(str(dir / "slide.xml"))) << set.getLastError();
        EXPECT_EQ(std::filesystem::exists(dir / "slide.xml.bak"), c.kept);
        if (c.kept)
            EXPECT_EQ(readText(dir / "slide.xml.bak"), c.content);

        // Only the first save keeps a copy; an existing copy is never overwritten.
        ASSERT_TRUE(set.saveAnnotations(str(dir / "slide.xml")));
        // A second save in the same session makes no further copy.
        EXPECT_FALSE(std::filesystem::exists(dir / "slide.xml.bak1"));
    }

    // A second unreadable version gets the next free name.
    const auto dir = corvane::test::scratchDir("save-keep-twice");
    // An older ".bak" is already there; it must stay unchanged while the new unreadable version
    // goes to ".bak1".
    writeText(dir / "slide.xml.bak", "older");
    writeText(dir / "slide.xml", "<broken");
    AnnotationSet set;
    EXPECT_FALSE(set.loadAnnotations(100, 100, str(dir / "slide.xml")));
    ASSERT_TRUE(set.saveAnnotations(str(dir / "slide.xml")));
    EXPECT_EQ(readText(dir / "slide.xml.bak"), "older");
    EXPECT_EQ(readText(dir / "slide.xml.bak1"), "<broken");
}
