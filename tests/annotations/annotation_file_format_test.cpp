// The annotation file format: what is written, byte for byte, and that files written by other
// tools in the same format come back unchanged from a save without edits.
#include "AnnotationNumbers.h"
#include "annotation_test_util.h"
#include "german_numbers.h"

#include <clocale>
#include <gtest/gtest.h>
#include <vector>

using namespace annotation_test;

namespace
{
// Written by another tool: attributes and children this viewer never sets, characters above
// ASCII as references, a value that wraps, CR LF line ends (added by crlf()).
const char* const foreignFile =
    R"XML(<Annotations MicronsPerPixel="0.252100" Vendor="Other Tool 2.1">
  <Annotation LineColor="255" Id="3" Name="Tumour r&#233;gion &amp; margin"
              Visible="1" Selected="1" ReadOnly="0" NameReadOnly="0" LineColorReadOnly="0"
              Incremental="0" Type="4" MarkupImagePath="" MacroName="">
    <Attributes>
      <Attribute Name="Description" Id="0" Value="Caf&#233; &#8364; &#128512; &quot;q&quot; &lt;x&gt; &#94;&#96; line&#13;&#10;two&#9;&#127;"/>
    </Attributes>
    <Regions>
      <RegionAttributeHeaders>
        <AttributeHeader Id="9999" Name="Region" ColumnWidth="-1"/>
        <AttributeHeader Id="9997" Name="Length" ColumnWidth="-1"/>
        <AttributeHeader Id="9996" Name="Area" ColumnWidth="-1"/>
        <AttributeHeader Id="9998" Name="Text" ColumnWidth="-1"/>
        <AttributeHeader Id="1" Name="Description" ColumnWidth="-1"/>
        <AttributeHeader Id="2" Name="Gr&#228;de" ColumnWidth="120"/>
      </RegionAttributeHeaders>
      <Region Id="1" Type="4" Selected="0" Zoom="0.25" ImageLocation="" ImageFocus="-1"
              Length="500.0" Area="0" LengthMicrons="126.1" AreaMicrons="0"
              Text="r&#252;ler" NegativeROA="0" InputRegionId="0" Analyze="1"
              DisplayId="1">
        <Attributes/>
        <Vertices>
          <Vertex X="100" Y="200" Z="0"/>
          <Vertex X="400" Y="600" Z="0"/>
        </Vertices>
      </Region>
      <Region Id="2" Type="1" Selected="1" Zoom="0.660000026" ImageLocation=""
              ImageFocus="-1" Length="1000.0" Area="62500.0" LengthMicrons="252.1"
              AreaMicrons="3969.6" Text="Bl&#246;ck &lt;A&gt; &amp; &quot;B&quot;"
              NegativeROA="0" InputRegionId="0" Analyze="1" DisplayId="2">
        <Attributes>
          <Attribute Name="2" Id="0" Value="G3 &#8805; 2 mm"/>
        </Attributes>
        <Vertices>
          <Vertex X="1000" Y="1000" Z="0"/>
          <Vertex X="1250" Y="1000" Z="0"/>
          <Vertex X="1250" Y="1250" Z="0"/>
          <Vertex X="1000" Y="1250" Z="0"/>
        </Vertices>
        <Comments Author="Dr &#214;zt&#252;rk" When="2023-04-01T10:00:00Z"/>
      </Region>
      <Region Id="3" Type="0" Selected="0" Zoom="1" ImageLocation="" ImageFocus="-1"
              Length="12.5" Area="0" LengthMicrons="0" AreaMicrons="0" Text=""
              NegativeROA="0" InputRegionId="0" Analyze="1" DisplayId="3">
        <Attributes/>
        <Vertices>
          <Vertex X="10.25" Y="20.5" Z="0"/>
          <Vertex X="13.25" Y="24.5" Z="0"/>
          <Vertex X="20.75" Y="24.5" Z="0"/>
          <Vertex X="20.75" Y="30.125" Z="0"/>
        </Vertices>
      </Region>
      <Region Id="4" Type="2" Selected="0" Zoom="0.5" ImageLocation="" ImageFocus="-1"
              Length="314.2" Area="7854.0" LengthMicrons="79.2" AreaMicrons="499.1"
              Text="" NegativeROA="1" InputRegionId="0" Analyze="1" DisplayId="4">
        <Attributes/>
        <Vertices>
          <Vertex X="500" Y="500" Z="0"/>
          <Vertex X="600" Y="600" Z="0"/>
        </Vertices>
      </Region>
      <Region Id="5" Type="3" Selected="0" Zoom="2" ImageLocation="" ImageFocus="-1"
              Length="50.0" Area="0" LengthMicrons="12.6" AreaMicrons="0" Text="&#8594; look here"
              NegativeROA="0" InputRegionId="0" Analyze="1" DisplayId="5">
        <Attributes/>
        <Vertices>
          <Vertex X="700" Y="700" Z="0"/>
          <Vertex X="730" Y="740" Z="0"/>
        </Vertices>
      </Region>
    </Regions>
    <Plots/>
  </Annotation>
  <Annotation LineColor="16711680" Id="7" Name="&#26085;&#26412;" Visible="0"
              Selected="0" ReadOnly="1">
    <Attributes/>
    <Regions>
      <RegionAttributeHeaders/>
      <Region Id="1" Type="6" Selected="0" Zoom="1" ImageLocation="" ImageFocus="-1"
              Length="0" Area="0" LengthMicrons="0" AreaMicrons="0" Text=""
              NegativeROA="0" InputRegionId="0" Analyze="1" DisplayId="1">
        <Attributes/>
        <Vertices>
          <Vertex X="1" Y="2" Z="0"/>
          <Vertex X="3" Y="4" Z="0"/>
        </Vertices>
      </Region>
    </Regions>
  </Annotation>
  <Metadata Source="scanner &#181;"/>
</Annotations>
)XML";

// What this viewer writes for a ruler and a rectangle drawn on a slide of 0.2528 um/pixel.
const char* const ownFile = R"XML(<Annotations MicronsPerPixel="0.2528">
  <Annotation LineColor="65280" Id="1" Name="" Visible="1" Selected="0">
    <Attributes>
      <Attribute Name="Description" Value=""/>
    </Attributes>
    <Regions>
      <RegionAttributeHeaders>
        <AttributeHeader Id="9999" Name="Region" ColumnWidth="45"/>
        <AttributeHeader Id="9997" Name="Length" ColumnWidth="70"/>
        <AttributeHeader Id="9996" Name="Area" ColumnWidth="70"/>
        <AttributeHeader Id="9998" Name="Text" ColumnWidth="296"/>
        <AttributeHeader Id="1" Name="Description" ColumnWidth="83"/>
      </RegionAttributeHeaders>
      <Region Id="1" Type="4" Selected="0" Zoom="0.660000026" ImageLocation=""
              ImageFocus="0" Length="500.0" Area="0" LengthMicrons="126.4"
              AreaMicrons="0" Text="" NegativeROA="0" Analyze="0">
        <Vertices>
          <Vertex X="100" Y="200"/>
          <Vertex X="400" Y="600"/>
        </Vertices>
        <Attributes/>
      </Region>
      <Region Id="2" Type="1" Selected="1" Zoom="1" ImageLocation="" ImageFocus="0"
              Length="300.0" Area="5000.0" LengthMicrons="75.8" AreaMicrons="319.5"
              Text="" NegativeROA="0" Analyze="0">
        <Vertices>
          <Vertex X="10.5" Y="20.25"/>
          <Vertex X="110.5" Y="20.25"/>
          <Vertex X="110.5" Y="70.25"/>
          <Vertex X="10.5" Y="70.25"/>
        </Vertices>
        <Attributes/>
      </Region>
    </Regions>
  </Annotation>
</Annotations>
)XML";
} // namespace

// The foreign file is loaded, saved to a second name and then over itself, and both saved files
// must equal the CRLF text that was written, byte for byte. Loading needs the image size, here
// 2000 by 1500, as its first two arguments.
TEST(AnnotationFileFormat, ForeignFileIsWrittenBackByteForByte)
{
    const auto dir = corvane::test::scratchDir("format-foreign");
    // The expected bytes include the CR LF line ends, so every later comparison also checks that
    // line ends survive a save.
    const auto original = crlf(foreignFile);
    writeText(dir / "slide.xml", original);

    AnnotationSet set;
    ASSERT_TRUE(set.loadAnnotations(2000, 1500, str(dir / "slide.xml"))) << set.getLastError();
    // A skipped count of zero means every layer and region in the foreign file was accepted.
    // Without this check, a region dropped on load could go unnoticed if the save still copied its
    // text.
    EXPECT_EQ(set.getSkippedCount(), 0) << set.getLastError();

    // Save elsewhere and in place: both copies are the original bytes, and a file that was
    // read whole needs no kept copy.
    ASSERT_TRUE(set.saveAnnotations(str(dir / "copy.xml"))) << set.getLastError();
    EXPECT_EQ(readText(dir / "copy.xml"), original);
    // This is the in-place save, over the file that was loaded, after the copy has already been
    // checked.
    ASSERT_TRUE(set.saveAnnotations(str(dir / "slide.xml"))) << set.getLastError();
    EXPECT_EQ(readText(dir / "slide.xml"), original);
    // No backup file is left next to the slide, because the loaded file was read in full.
    EXPECT_FALSE(std::filesystem::exists(dir / "slide.xml.bak"));

    // A second load of our own output reads the same model.
    AnnotationSet again;
    ASSERT_TRUE(again.loadAnnotations(2000, 1500, str(dir / "copy.xml")));
    // A fresh set loaded from the copy must produce the same text from createAnnotationText alone,
    // with no save involved. This shows that the model itself carries every byte, not only the
    // saved file.
    EXPECT_EQ(again.createAnnotationText().toStdString(), original);
}

// The same foreign file, checked through the model's getters instead of through its bytes.
TEST(AnnotationFileFormat, ForeignFileIsReadIntoTheModel)
{
    const auto dir = corvane::test::scratchDir("format-model");
    writeText(dir / "slide.xml", crlf(foreignFile));
    AnnotationSet set;
    ASSERT_TRUE(set.loadAnnotations(2000, 1500, str(dir / "slide.xml")));

    // The root's Metadata child is not read as a layer, so only the two Annotation elements count.
    ASSERT_EQ(set.getLayers().size(), 2u);
    const auto& first = *set.getLayers()[0];
    const auto& second = *set.getLayers()[1];
    EXPECT_EQ(first.getId(), 3);
    // The name's character references and the &amp; must come back as UTF-8 characters.
    EXPECT_EQ(first.getName(), juce::String::fromUTF8("Tumour r\xc3\xa9gion & margin"));
    // LineColor is read with red in the lowest byte. So 255 gives red, and 16711680, which is
    // 0xFF0000, gives blue in the next check.
    EXPECT_EQ(first.getColour(), juce::Colour(255, 0, 0));  // LineColor 255
    EXPECT_EQ(second.getColour(), juce::Colour(0, 0, 255)); // LineColor 16711680
    EXPECT_EQ(second.getName(), juce::String::fromUTF8("\xe6\x97\xa5\xe6\x9c\xac"));
    // Layer 3 carries Selected="1" and layer 7 carries Selected="0", so layer 3 becomes the
    // current layer.
    EXPECT_EQ(set.getCurrentLayerId(), 3); // the layer marked Selected
    // The microns per pixel text is kept as written, "0.252100" with its trailing zeros, while its
    // value is read as 0.2521.
    EXPECT_EQ(set.getMppText(), "0.252100");
    EXPECT_DOUBLE_EQ(set.getMicronsPerPixel(), 0.2521);

    ASSERT_EQ(first.getRegions().size(), 5u);
    ASSERT_EQ(second.getRegions().size(), 1u);
    // Index 1 is Region Id 2, the Type 1 rectangle.
    const auto& rectangle = *first.getRegions()[1];
    EXPECT_EQ(rectangle.type(), AnnotationPath::rectangle);
    EXPECT_TRUE(rectangle.isSelected());
    EXPECT_EQ(rectangle.text(), juce::String::fromUTF8("Bl\xc3\xb6"
                                                       "ck <A> & \"B\""));
    EXPECT_EQ(rectangle.getPoint1(), juce::Point<double>(1000, 1000));
    // Point2 of a rectangle read from a file is its third vertex, (1250, 1250).
    EXPECT_EQ(rectangle.getPoint2(), juce::Point<double>(1250, 1250));
    // The region takes its colour from its layer's LineColor.
    EXPECT_EQ(rectangle.getRegionColour(), juce::Colour(255, 0, 0));
    // The ruler's LengthMicrons of 126.1 is the file's value.
    EXPECT_DOUBLE_EQ(first.getRegions()[0]->lengthMicrons(), 126.1);
    // Every region of the layer is given the file's microns per pixel, 0.2521.
    for (const auto& region : first.getRegions())
        EXPECT_DOUBLE_EQ(region->getMicronsPerPixel(), 0.2521);
}

// A ruler and a box are drawn at 0.2528 um/pixel, and the writer's output must match ownFile
// exactly. The worked values are 500 × 0.2528 = 126.4 for the ruler, 300 × 0.2528 = 75.8 for the
// box, and 5000 × 0.2528² = 319.5 for the box's area.
TEST(AnnotationFileFormat, OwnRegionsAreWrittenInTheFormat)
{
    AnnotationSet set;
    set.useSlideMicronsPerPixel(0.2528);
    auto ruler = drawnRegion(AnnotationPath::ruler, {{100, 200}, {400, 600}}, 0.2528);
    // The float 0.66 is written with nine significant digits as "0.660000026". The box keeps the
    // default zoom and is written as Zoom="1".
    ruler->setZoom(66.0f / 100.0f);
    ASSERT_TRUE(set.addRegion(ruler));
    auto box = drawnRegion(AnnotationPath::rectangle, {{10.5, 20.25}, {110.5, 70.25}}, 0.2528);
    ASSERT_TRUE(set.addRegion(box));
    // In this output only the box, the region added last, is written with Selected="1". The first
    // layer gets LineColor 65280.
    EXPECT_EQ(set.createAnnotationText().toStdString(), crlf(ownFile));
}

TEST(AnnotationFileFormat, EmptySetIsTheRootAlone)
{
    AnnotationSet set;
    // Even with no layers, the root is written with a default MicronsPerPixel of 0.466667 and ends
    // in CR LF.
    EXPECT_EQ(set.createAnnotationText().toStdString(),
              "<Annotations MicronsPerPixel=\"0.466667\"/>\r\n");
}

// Each case sets a region's Text, checks the escaped form in the written attribute, and then loads
// the text back to check the reverse mapping.
TEST(AnnotationFileFormat, AttributeValuesAreEscapedAsTheFormatSays)
{
    struct Case
    {
        // The source text, given as UTF-8 bytes.
        const char* text; // UTF-8
        // The exact form expected inside Text="…".
        const char* written;
    };
    // The characters & " < > use named entities, ^ and ` use numeric references, and CR, LF, TAB
    // and 127 become decimal references. Each non-ASCII code point becomes one decimal reference,
    // a four-byte sequence included. The last case shows that all other printable ASCII,
    // apostrophe included, is written as is.
    const Case cases[] = {
        {"a&b", "a&amp;b"},
        {"\"q\" <x>", "&quot;q&quot; &lt;x&gt;"},
        {"^`", "&#94;&#96;"},
        {"l1\r\nl2\tx\x7f", "l1&#13;&#10;l2&#9;x&#127;"},
        {"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80", "&#233;&#8364;&#128512;"},
        {" !#$%'()*+,-./09:;=?@AZ[\\]_az{|}~", " !#$%'()*+,-./09:;=?@AZ[\\]_az{|}~"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.written);
        AnnotationSet set;
        // A microns per pixel of zero leaves the micron values out of the picture, since only the
        // text matters here.
        auto region = drawnRegion(AnnotationPath::ruler, {{0, 0}, {1, 1}}, 0.0);
        region->setText(juce::String::fromUTF8(c.text));
        ASSERT_TRUE(set.addRegion(region));
        const auto text = set.createAnnotationText().toStdString();
        // The match includes both quotes, so a longer or partial escape would fail.
        EXPECT_NE(text.find(std::string("Text=\"") + c.written + "\""), std::string::npos) << text;

        // And the reader gives the same characters back.
        const auto dir = corvane::test::scratchDir("format-escape");
        writeText(dir / "a.xml", text);
        AnnotationSet loaded;
        ASSERT_TRUE(loaded.loadAnnotations(10, 10, str(dir / "a.xml")));
        // The reader must turn every reference, named or numeric, back into the same characters
        // that were set.
        EXPECT_EQ(loaded.getLayers()[0]->getRegions()[0]->text(), juce::String::fromUTF8(c.text));
    }
}

// formatDouble gives nine significant digits, switching to exponent form for very small or very
// large values, and formatOneDecimal gives one fixed decimal. Both must use a decimal point
// whatever the process locale is. For example, 1234567.891 becomes "1234567.89" and "1234567.9",
// 1e-7 becomes "1e-07" and "0.0", and 123456789012 becomes "1.23456789e+11".
TEST(AnnotationFileFormat, NumbersUseTheFormatsOfTheFile)
{
    struct Case
    {
        double value;
        const char* nineDigits;
        const char* oneDecimal;
    };
    const Case cases[] = {
        {1.0, "1", "1.0"},
        {0.0, "0", "0.0"},
        {static_cast<double>(0.66f), "0.660000026", "0.7"},
        {1234567.891, "1234567.89", "1234567.9"},
        {-0.5, "-0.5", "-0.5"},
        {1e-7, "1e-07", "0.0"},
        {123456789012.0, "1.23456789e+11", "123456789012.0"},
        {0.25, "0.25", "0.2"}, // halves round to even, as printf does
        {2.8284271247461903, "2.82842712", "2.8"},
    };
    // A locale with a decimal comma must not leak into the file.
    // The C library's reading of each text, taken before the comma locale is in force.
    std::vector<double> read;
    // std::stod depends on the C locale's decimal point, so the reference values are read before
    // the comma locale is set. Under that locale it would stop at the '.'.
    for (const auto& c : cases)
        read.push_back(std::stod(c.nineDigits));
    {
        // The comma locale is in force only inside this block and is left when german goes out of
        // scope.
        const corvane::test::GermanNumbers german;
        // The test cannot check anything unless the system can build the German locale.
        ASSERT_TRUE(german.active()) << "localedef cannot build de_DE.UTF-8 (package locales)";
        for (size_t i = 0; i < std::size(cases); ++i)
        {
            const auto& c = cases[i];
            SCOPED_TRACE(c.nineDigits);
            EXPECT_EQ(AnnotationNumbers::formatDouble(c.value), c.nineDigits);
            EXPECT_EQ(AnnotationNumbers::formatOneDecimal(c.value), c.oneDecimal);
            // parseDouble must give exactly the value the C library read in the "C" locale, with
            // no loss from its own parsing.
            EXPECT_EQ(AnnotationNumbers::parseDouble(c.nineDigits), read[i]);
        }
    }

    // Outside the German block, a comma is still not a decimal separator. Trailing text, nan and
    // values that overflow a double are rejected.
    EXPECT_FALSE(AnnotationNumbers::parseDouble("1,5"));
    EXPECT_FALSE(AnnotationNumbers::parseDouble("12abc"));
    EXPECT_FALSE(AnnotationNumbers::parseDouble("nan"));
    EXPECT_FALSE(AnnotationNumbers::parseDouble("1e999"));
    // Surrounding spaces and a leading plus sign are accepted.
    EXPECT_EQ(AnnotationNumbers::parseDouble(" +2.5 "), 2.5);
    // parseInt rejects any decimal point, even ".0", and rejects values beyond its range.
    EXPECT_FALSE(AnnotationNumbers::parseInt("3.0"));
    EXPECT_FALSE(AnnotationNumbers::parseInt("99999999999"));
}

// A byte order mark, an XML declaration and blank lines before the root are accepted on load, but
// the writer begins directly with the root element.
TEST(AnnotationFileFormat, DeclarationAndByteOrderMarkAreReadButNotWritten)
{
    const auto dir = corvane::test::scratchDir("format-declaration");
    const std::string body = crlf(ownFile);
    writeText(dir / "a.xml",
              "\xef\xbb\xbf<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n" + body);
    AnnotationSet set;
    ASSERT_TRUE(set.loadAnnotations(10, 10, str(dir / "a.xml"))) << set.getLastError();
    // The written text must equal the body alone, so none of the prefix is kept in the model.
    EXPECT_EQ(set.createAnnotationText().toStdString(), body);
}
