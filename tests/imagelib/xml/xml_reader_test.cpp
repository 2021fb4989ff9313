// The one XML reading path: what it refuses (each hostile construction found against the
// toolkit's parser, and the ways around a pre-check), what it reads (against tinyxml2 as an
// independent parser, and back from what PackedXml writes), and that large documents stay
// linear.
#include "xml/xml_reader.h"
#include "xml/xml_tree.h"
#include "xml_oracle.h"

#include <gtest/gtest.h>
#include <string>

namespace
{
// These limits match the numbers quoted in the refusal messages below: depth 16, 32 attributes,
// 1000 elements, 64-byte names and a 1 MiB document.
XmlLimits smallLimits()
{
    XmlLimits limits;
    limits.maxBytes = 1 << 20;
    limits.maxDepth = 16;
    limits.maxAttributes = 32;
    limits.maxElements = 1000;
    limits.maxNameBytes = 64;
    return limits;
}

// Reserves the full size once, so large test documents are built without repeated reallocation.
std::string repeat(std::string_view piece, size_t n)
{
    std::string out;
    out.reserve(piece.size() * n);
    for (size_t i = 0; i < n; ++i)
        out += piece;
    return out;
}

// Counts start tags and returns false on the element named "stop", which asks the reader to end
// early.
class Stopper : public XmlHandler
{
public:
    bool startElement(std::string_view name, std::span<const XmlAttribute>) override
    {
        ++starts;
        return name != "stop";
    }
    bool endElement(std::string_view) override { return true; }
    bool characters(std::string_view) override { return true; }
    int starts = 0;
};
} // namespace

// Every case must be refused, with no tree, an error containing the case's reason and no line
// break in the error.
TEST(XmlReader, RefusesWhatCouldReachBeyondTheDocumentOrGrowWithoutBound)
{
    // Nesting far deeper than the limit of 16.
    const std::string deep = repeat("<a>", 100000) + repeat("</a>", 100000);
    // 40 attributes against a limit of 32.
    const std::string manyAttributes = "<a " +
                                       []
    {
        std::string s;
        for (int i = 0; i < 40; ++i)
            s += "n" + std::to_string(i) + "=\"1\" ";
        return s;
    }() + "/>";
    // 20 distinct attributes plus a second n7. At 21 it stays under the count limit, so the
    // refusal has to come from the duplicate.
    const std::string duplicateAmongMany = "<a " +
                                           []
    {
        std::string s;
        for (int i = 0; i < 20; ++i)
            s += "n" + std::to_string(i) + "=\"1\" ";
        return s + "n7=\"2\"";
    }() + "/>";
    const struct Case
    {
        const char* label;
        std::string text;
        const char* reason; // part of the error
    } cases[] = {
        {"document type", "<!DOCTYPE a [<!ENTITY e \"&e;\">]><a>&e;</a>", "document type"},
        {"document type after a form feed", "\f<!DOCTYPE a [<!ENTITY e \"&e;\">]><a>&e;</a>",
         "text before the root"},
        {"document type after a vertical tab", "\v<!DOCTYPE a><a/>", "text before the root"},
        {"document type after a comment", "<!-- x --><!DOCTYPE a><a/>", "document type"},
        {"document type inside the root", "<a><!DOCTYPE a></a>", "document type"},
        {"entity declaration", "<!ENTITY e \"x\"><a/>", "markup declaration"},
        {"entity nobody declared", "<a>&e;</a>", "entity reference"},
        {"large entity used many times", "<a>" + repeat("&big;", 1000) + "</a>",
         "entity reference"},
        {"processing instruction then text inside", "<a><?p x?>text</a>", "processing"},
        {"processing instruction after the root", "<a/><?p?>", "after the root"},
        {"processing instruction after a comment", "<!-- c --><?p?><a/>", "after a comment"},
        {"declaration not at the start", " <?xml version=\"1.0\"?><a/>", "XML declaration"},
        {"ampersand and markup in a tag", "<a &<b/>", "attribute name"},
        {"ampersand unquoted value", "<a b=&<c>", "quoted"},
        {"bare ampersand in text", "<a>fish & chips</a>", "starts no reference"},
        {"ampersand reaching into markup", "<a>&amp<b/>;</a>", "entity reference"},
        {"less-than in an attribute", "<a b=\"1<2\"/>", "'<' inside an attribute"},
        {"nested deeper than the limit", deep, "nest more than 16"},
        {"more attributes than the limit", manyAttributes, "more than 32 attributes"},
        {"same attribute twice", "<a b=\"1\" b=\"2\"/>", "same attribute twice"},
        {"same attribute twice among many", duplicateAmongMany, "same attribute twice"},
        {"more elements than the limit", "<a>" + repeat("<b/>", 1000) + "</a>",
         "more than 1000 elements"},
        {"name longer than the limit", "<" + std::string(65, 'n') + "/>", "longer than 64"},
        {"NUL byte", std::string("<a>x\0y</a>", 10), "NUL"},
        {"character reference to NUL", "<a>&#0;</a>", "no character"},
        {"character reference to a surrogate", "<a>&#xD800;</a>", "no character"},
        {"character reference past Unicode", "<a b=\"&#x110000;\"/>", "no character"},
        {"character reference with too many digits", "<a>&#99999999999;</a>", "no character"},
        {"character reference without digits", "<a>&#x;</a>", "no character"},
        {"cut inside an element", "<a><b>", "ends inside"},
        {"cut inside a start tag", "<a b=\"1\"", "ends inside"},
        {"cut inside a value", "<a b=\"1", "ends inside"},
        {"cut inside a comment", "<a><!-- x", "ends inside"},
        {"cut inside a CDATA section", "<a><![CDATA[x", "ends inside"},
        {"end tag closing the wrong element", "<a><b></a></b>", "does not close"},
        {"second root", "<a/><b/>", "after the root"},
        {"text after the root", "<a/>x", "after the root"},
        {"no root", "  <!-- only -->  ", "no root"},
        {"unseparated attributes", "<a b=\"1\"c=\"2\"/>", "separated by blanks"},
        {"larger than the limit", "<a>" + std::string(2 << 20, 'x') + "</a>", "larger than"},
    };
    // The form feed and vertical tab cases are reported as text before the root, not as a document
    // type, because neither character is XML white space. The "larger than" case puts 2 MiB of
    // text against the 1 MiB limit. The element case has the root plus 1000 children, one more
    // than the limit.
    const auto limits = smallLimits();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        const auto result = readXmlTree(c.text, limits);
        ASSERT_TRUE(result.read.refused());
        EXPECT_FALSE(result.root.has_value());
        EXPECT_NE(result.read.error.find(c.reason), std::string::npos) << result.read.error;
        EXPECT_EQ(result.read.error.find('\n'), std::string::npos);
    }
}

TEST(XmlReader, ErrorsNameTheirLine)
{
    const auto result = readXmlTree("<a>\n<b>\r\n&bogus;</b></a>", smallLimits());
    ASSERT_TRUE(result.read.refused());
    EXPECT_EQ(result.read.error.rfind("line 3: ", 0), 0u) << result.read.error;
}

// Each document must be read completely, parse with tinyxml2 as well, and match it; an empty
// string from the oracle means no difference. compareRoundTrip also checks that the tree survives
// being written and read back.
TEST(XmlReader, ReadsWhatTinyxmlReads)
{
    const char* documents[] = {
        // As the toolkit writes our files: declaration, CR LF, wrapped attributes.
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<PROPERTIES>\r\n"
        "  <VALUE name=\"MRU1\" val=\"/data/a &amp; b.svs\"/>\r\n"
        "  <VALUE name=\"x\"><inner a=\"&#233;&#10;\"/></VALUE>\r\n</PROPERTIES>\r\n",
        "<Annotations MicronsPerPixel=\"0.25\">\r\n  <Annotation Id=\"1\" Name=\"&lt;T&gt; "
        "&quot;q&quot;\">\r\n"
        "    <Regions>\r\n      <Region Id=\"1\" Type=\"0\" Zoom=\"1\"\r\n              "
        "Text=\"&#94;&#96;\">\r\n"
        "        <Vertices><Vertex X=\"1.5\" Y=\"2\"/></Vertices>\r\n      </Region>\r\n"
        "    </Regions>\r\n  </Annotation>\r\n</Annotations>\r\n",
        // A byte-order mark, a prolog instruction and comments around the root.
        "\xef\xbb\xbf<?xml-stylesheet href=\"s.xsl\"?><!-- c --><root/><!-- after -->",
        "<a>text <![CDATA[<not> & markup]]> more<!-- c -->tail</a>",
        "<a x='single \"quoted\"' y=\"&#x1F600; &apos;\">&#128512;&gt;</a>",
        "<a\n  b = \"1\"\t/>",
        "<ns:a xmlns:ns=\"urn:x\"><ns:b-c.d_e/></ns:a>",
        "<\xc3\xa9l\xc3\xa9ment "
        "attr\xc3\xa9=\"\xe2\x82\xac\">\xe6\x97\xa5\xe6\x9c\xac</\xc3\xa9l\xc3\xa9ment>",
        "<a>line one\r\nline two\rthree</a>",
    };
    for (const char* text : documents)
    {
        SCOPED_TRACE(text);
        const auto ours = readXmlTree(text, smallLimits());
        ASSERT_EQ(ours.read.status, XmlReadResult::Status::complete) << ours.read.error;
        tinyxml2::XMLDocument theirs;
        ASSERT_EQ(theirs.Parse(text), tinyxml2::XML_SUCCESS) << theirs.ErrorStr();
        EXPECT_EQ(xml_oracle::compareWithTinyxml(*ours.root, *theirs.RootElement()), "");
        EXPECT_EQ(xml_oracle::compareRoundTrip(*ours.root, smallLimits()), "");
    }
}

// Attribute values keep literal CR LF and tabs as well as referenced CR and LF. In text, CR LF and
// lone CR become LF, while the CDATA section and the &#13; reference keep their CR. The text,
// CDATA and reference pieces end up as one child.
TEST(XmlReader, KeepsValuesAsWrittenAndMakesTextLineEndsLineFeeds)
{
    const auto result = readXmlTree(
        "<a v=\"x&#13;&#10;y\tz\r\n\">one\r\ntwo\rthree<![CDATA[&\r\n]]>&#13;</a>", smallLimits());
    ASSERT_TRUE(result.root.has_value());
    EXPECT_EQ(*result.root->attribute("v"), "x\r\ny\tz\r\n");
    // A reference to CR and a CDATA section keep theirs.
    EXPECT_EQ(result.root->allText(), "one\ntwo\nthree&\r\n\r");
    ASSERT_EQ(result.root->children.size(), 1u); // the pieces of one run are joined
}

// The reader stops at the third start tag (a, b, stop), so the bad reference after it is never
// reached. The status is stopped, with no error.
TEST(XmlReader, HandlerCanStopEarly)
{
    Stopper handler;
    const auto result = readXml("<a><b/><stop/><c>&bogus;</c></a>", handler, smallLimits());
    EXPECT_EQ(result.status, XmlReadResult::Status::stopped);
    EXPECT_TRUE(result.error.empty());
    EXPECT_EQ(handler.starts, 3);
}

// The limits are raised so that a million elements, 100000 attributes and 4 MB of text are all
// allowed.
TEST(XmlReader, LargeDocumentsStayLinear)
{
    // Each would take minutes or exhaust the stack if anything were quadratic or recursive.
    XmlLimits limits;
    limits.maxBytes = size_t {256} << 20;
    limits.maxElements = size_t {4} << 20;
    limits.maxAttributes = 100000;

    const std::string manyEntries =
        "<PROPERTIES>" + repeat("<VALUE name=\"k\" val=\"v\"/>", 1000000) + "</PROPERTIES>";
    EXPECT_EQ(readXmlTree(manyEntries, limits).read.status, XmlReadResult::Status::complete);

    std::string wide = "<a";
    for (int i = 0; i < 100000; ++i)
        wide += " n" + std::to_string(i) + "=\"1\"";
    wide += "/>";
    EXPECT_EQ(readXmlTree(wide, limits).read.status, XmlReadResult::Status::complete);

    // Each "&amp;x" decodes to the two bytes "&x", so 2,000,000 repeats give 4,000,000 bytes of
    // text.
    const std::string longText = "<a>" + repeat("&amp;x", 2000000) + "</a>";
    const auto text = readXmlTree(longText, limits);
    ASSERT_TRUE(text.root.has_value());
    EXPECT_EQ(text.root->allText().size(), 4000000u);

    // A million empty comments break the text into a million runs.
    const std::string comments = "<a>" + repeat("x<!---->", 1000000) + "</a>";
    EXPECT_EQ(readXmlTree(comments, limits).read.status, XmlReadResult::Status::complete);
}

// A byte-order mark selects UTF-8 (the mark is dropped) or UTF-16 in either byte order. An
// unpaired surrogate half becomes U+FFFD, EF BF BD in UTF-8. Input that is not valid UTF-8 is
// taken as Latin-1, so each high byte becomes two UTF-8 bytes; for example E9 becomes C3 A9.
TEST(XmlBytes, DecodesMarksAndForgivesLatin1)
{
    const struct Case
    {
        const char* label;
        std::string bytes;
        std::string text;
    } cases[] = {
        {"plain UTF-8 stays", "<a>\xc3\xa9</a>", "<a>\xc3\xa9</a>"},
        {"UTF-8 mark dropped", "\xef\xbb\xbf<a/>", "<a/>"},
        {"UTF-16 little-endian", std::string("\xff\xfe<\0a\0/\0>\0\xe9\0", 12), "<a/>\xc3\xa9"},
        {"UTF-16 big-endian with a pair", std::string("\xfe\xff\0<\xd8\x3d\xde\x00", 8),
         "<\xf0\x9f\x98\x80"},
        {"UTF-16 unpaired half", std::string("\xff\xfe\x00\xd8x\0", 6), "\xef\xbf\xbdx"},
        {"Latin-1 byte", "<a>caf\xe9</a>", "<a>caf\xc3\xa9</a>"},
        {"overlong form as Latin-1", "\xc0\xaf", "\xc3\x80\xc2\xaf"},
        {"surrogate in UTF-8 as Latin-1", "\xed\xa0\x80", "\xc3\xad\xc2\xa0\xc2\x80"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(decodeXmlBytes(c.bytes), c.text);
    }
}
