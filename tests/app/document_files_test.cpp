/*
 * Exercises DocumentFiles on files written into a scratch folder: turning link text into a URL,
 * reading the last URL element of a link file, counting images by extension and TIFF content, and
 * taking a display name from a path. The two helpers write a file with exact bytes and read back
 * at most a given number of bytes. Together they build a truncated copy of a real slide.
 */
#include "DocumentFiles.h"
#include "paths.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace
{
juce::File writeFile(const std::filesystem::path& path, const std::string& bytes)
{
    // The temporary stream is flushed and closed at the end of this statement, so the file is
    // complete before juce::File refers to it.
    std::ofstream(path, std::ios::binary) << bytes;
    return juce::File(juce::String(path.string()));
}

std::string readPrefix(const std::filesystem::path& path, size_t count)
{
    std::ifstream in(path, std::ios::binary);
    std::string bytes(count, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(count));
    // gcount shrinks the buffer when the file is shorter than count, so no trailing zero bytes end
    // up in a copy.
    bytes.resize(static_cast<size_t>(in.gcount()));
    return bytes;
}
} // namespace

TEST(DocumentFiles, ResolvesLinkUrls)
{
    struct Case
    {
        const char* text;
        const char* expected;
    };
    // Text without a scheme gets http: in front, plus signs become blanks and percent escapes are
    // decoded. Text between (( and )) is left alone, and so are malformed escapes such as %zz or a
    // trailing %4; an empty text gives just http:.
    const Case cases[] = {
        {"//host/a%2Fb+c.svs", "http://host/a/b c.svs"},
        // The section between (( and )) is the server's own token and stays escaped.
        {"%2F%2Fhost%2F((a%20b%2F))%2Fc", "http://host/((a%20b%2F))/c"},
        {"//host/((open", "http://host/((open"},
        {"//host/100%zz%4", "http://host/100%zz%4"},
        {"", "http:"},
        // A link to a secure server names its scheme and is taken as it stands.
        {"https://host/a%20b.svs", "https://host/a%20b.svs"},
        {"HTTP://host/x.svs", "HTTP://host/x.svs"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(DocumentFiles::resolveLinkURL(c.text), juce::String(c.expected));
    }
}

TEST(DocumentFiles, ReadsTheLastUrlOfALinkFile)
{
    const auto dir = corvane::test::scratchDir("link_files");
    struct Case
    {
        const char* label;
        const char* content;
        const char* expected;
    };
    // The last URL element in the document wins, at top level or inside an image element, and
    // names match in any case. A last URL holding only blanks gives an empty result even though an
    // earlier one named a file.
    const Case cases[] = {
        {"last of URL and Image/URL wins",
         "<Link><URL>//a/first.svs</URL><image><Other/><url>//b/x%20y.svs</url></image></Link>",
         "http://b/x y.svs"},
        {"names ignore case", "<r><uRl>//c/z.svs</uRl></r>", "http://c/z.svs"},
        {"no URL element", "<Link><Name>x</Name></Link>", ""},
        {"not XML", "\x01\x02garbage", ""},
        {"empty file", "", ""},
        {"blank runs count for nothing", "<L><URL>\r\n  //d/a.svs\r\n</URL><URL><b/> </URL></L>",
         ""},
        {"text around elements joins", "<L><URL>//e/<b>a</b>.svs</URL></L>", "http://e/a.svs"},
        // Hostile link files name nothing.
        {"declared entity", "<!DOCTYPE L [<!ENTITY e \"//evil/x.svs\">]><L><URL>&e;</URL></L>", ""},
        {"self-referring entity after a form feed",
         "\f<!DOCTYPE L [<!ENTITY e \"&e;\">]><L><URL>&e;</URL></L>", ""},
        {"processing instruction then text", "<L><URL><?p?>//a/b.svs</URL></L>", ""},
        {"ampersand and markup in a tag", "<L><URL &<b/></L>", ""},
    };
    int n = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        // Each case writes its own file, so no case can read another's content.
        const juce::File file = writeFile(dir / ("l" + std::to_string(n++) + ".sis"), c.content);
        EXPECT_EQ(DocumentFiles::readLinkFile(file), juce::String(c.expected));
    }
}

TEST(DocumentFiles, SpecialFilesNameNoLinkAndCountOneWithoutBlocking)
{
    const auto dir = corvane::test::scratchDir("link_special");
    const auto fifo = dir / "pipe.sis";
    // A named pipe and a folder both carry the link-file extension; reading must return an empty
    // name at once rather than wait on the pipe for a writer.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const auto folder = dir / "folder.sis";
    std::filesystem::create_directory(folder);
    for (const auto& path : {fifo, folder})
        EXPECT_EQ(DocumentFiles::readLinkFile(juce::File(juce::String(path.string()))), "");
    const auto tifPipe = dir / "pipe.tif";
    ASSERT_EQ(::mkfifo(tifPipe.c_str(), 0600), 0);
    // A pipe with a tif name must count as one image and return without blocking.
    EXPECT_EQ(DocumentFiles::countImages(juce::String(tifPipe.string())), 1);
}

TEST(DocumentFiles, CountsImagesByNameAndContent)
{
    // Skips unless the named sample slide is present; slide is its path.
    CORVANE_REQUIRE_SLIDE(slide, "CMU-1-Small-Region.svs");
    const auto dir = corvane::test::scratchDir("count_images");
    const std::filesystem::path upper = dir / "copy.TIFF";
    // A symlink with an upper-case .TIFF extension shows that the extension test ignores case and
    // still leads to reading the content.
    std::filesystem::create_symlink(slide, upper);
    // The first directory of this slide lies past 1 MB: the cut copy has none.
    const juce::File cut = writeFile(dir / "cut.tif", readPrefix(slide, 1000000));
    const juce::File text = writeFile(dir / "text.tif", "not a tiff at all");

    struct Case
    {
        const char* label;
        juce::String path;
        int expected;
    };
    // svs names and URLs count one without being read, and a tif that cannot be opened also counts
    // one. A tif that opens but holds no readable image directory counts zero.
    const Case cases[] = {
        {"svs counts one unread", juce::String(slide.string()), 1},
        {"missing svs still counts one", juce::String((dir / "none.svs").string()), 1},
        {"URL counts one", "HTTP://host/a.tif", 1},
        {"secure URL counts one", "https://host/a.tif", 1},
        {"unreadable tif counts one", juce::String((dir / "none.tif").string()), 1},
        {"upper-case TIFF is read", juce::String(upper.string()), 1},
        {"truncated tif holds none", cut.getFullPathName(), 0},
        {"non-TIFF tif holds none", text.getFullPathName(), 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(DocumentFiles::countImages(c.path), c.expected);
    }
}

TEST(DocumentFiles, FileNameIsAfterTheLastSlashOfEitherKind)
{
    // Both slash kinds split, whichever comes last, and a name with neither is returned whole.
    EXPECT_EQ(DocumentFiles::fileNameOf("/a/b\\c.svs"), juce::String("c.svs"));
    EXPECT_EQ(DocumentFiles::fileNameOf("c:\\x/y\\z.tif"), juce::String("z.tif"));
    EXPECT_EQ(DocumentFiles::fileNameOf("plain.tif"), juce::String("plain.tif"));
    // A URL's query (a presigned URL's signature) is no part of its name.
    EXPECT_EQ(DocumentFiles::fileNameOf("https://h/d/a.svs?X-Amz-Signature=x/y#z"),
              juce::String("a.svs"));
}
