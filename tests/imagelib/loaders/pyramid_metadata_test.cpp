// Scale and layout metadata of pyramid slides: the Aperio description fields, the resolution
// tags, and the sorting of untiled directories into thumbnail, label and macro. The pure rules
// are checked on their own, then end to end on generated slides.

#include "fixture_reference.h"
#include "fixture_slides.h"
#include "german_numbers.h"
#include "loaders/pyramid_directory_roles.h"
#include "loaders/pyramid_slide_scale.h"
#include "loaders/pyramid_vendor_layout.h"
#include "pyramid_test_support.h"

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>

using namespace corvane::test;
using namespace pyramid_test;

TEST(PyramidMetadata, AperioDescriptionFields)
{
    struct Case
    {
        const char* description;
        bool aperio;
        int magnification;
        double pixelsPerInch;
    };
    // With a readable MPP the expected resolution is 25400 / MPP, micrometres per inch over
    // micrometres per pixel, so 0.25 gives 101600. Without an MPP key it follows AppMag at 10
    // micrometres per pixel for 1x, so AppMag 20 gives 25400 / (10 / 20) = 50800. An MPP key with
    // a bad value gives 0 rather than that fallback, and AppMag 20.5 reads as 20.
    const Case cases[] = {
        {"Aperio Image Library|AppMag = 40|MPP = 0.2500|Left = 1", true, 40, 101600},
        {"Aperio|AppMag = 40|StripeWidth = 2040", true, 40, 101600}, // 25400 / (10 / 40)
        {"Aperio|AppMag = 20", true, 20, 50800},
        {"Aperio|AppMag = 20|MPP = 0.4990", true, 20, 25400 / 0.499},
        {"Aperio|MPP = 0.4990|AppMag = 20", true, 20, 25400 / 0.499},
        {"Aperio|AppMag = 20|MPP = 0.4990\r\n", true, 20, 25400 / 0.499},
        {"Aperio|AppMag = 20.5|MPP = 0.25", true, 20, 101600},
        // Unreadable or impossible values leave the resolution unknown, never infinite.
        {"Aperio|AppMag = 20|MPP = abc", true, 20, 0},
        {"Aperio|AppMag = 20|MPP = 0", true, 20, 0},
        {"Aperio|AppMag = 20|MPP = -0.5", true, 20, 0},
        {"Aperio|AppMag = 20|MPP = 1e-320", true, 20, 0},
        {"Aperio|AppMag = 20|MPP = ", true, 20, 0},
        {"Aperio|AppMag = 0", true, 0, 0},
        {"Aperio|AppMag = x|MPP = 0.25", true, 0, 101600},
        {"Aperio|AppMag = -20", true, 0, 0},
        {"Aperio|AppMag = 99999999999999999999", true, 0, 0},
        {"Aperio|AppMag = ", true, 0, 0},
        {"Aperio|appmag = 20", false, 0, 0}, // searches are case-sensitive
        {"Aperio|AppMag=20", false, 0, 0},
        {"", false, 0, 0},
    };
    for (const auto& c : cases)
    {
        const auto scale = parseAperioScale(c.description);
        // In this table every case that yields a value contains the exact text "AppMag = ". The
        // lowercase and spaceless spellings and the empty string yield none, so their field checks
        // are skipped.
        ASSERT_EQ(scale.has_value(), c.aperio) << c.description;
        if (!scale)
            continue;
        EXPECT_EQ(scale->magnification, c.magnification) << c.description;
        EXPECT_NEAR(scale->pixelsPerInch, c.pixelsPerInch, 1e-6) << c.description;
        // This is a separate guard for inputs such as MPP = 1e-320, where 25400 / MPP would exceed
        // the double range.
        EXPECT_TRUE(std::isfinite(scale->pixelsPerInch)) << c.description;
    }
}

TEST(PyramidMetadata, ResolutionTags)
{
    struct Case
    {
        int64_t numerator, denominator;
        int unit;
        bool found;
        int magnification;
        double pixelsPerInch;
    };
    // Unit follows the TIFF ResolutionUnit tag, with 2 for inch and 3 for centimetre. So 40000 per
    // cm gives 40000 × 2.54 = 101600 per inch, and 28346/1000 gives 71.99884. Magnification is set
    // for 40000 per cm (0.25 micrometres per pixel, 40) and 20040 per cm (about 0.499, 20), but
    // stays 0 for 999 and 201000 per cm and for the per-inch case. Unit 1, a zero denominator and
    // a zero or negative numerator yield nothing.
    const Case cases[] = {
        {40000, 1, 3, true, 40, 101600},
        {20040, 1, 3, true, 20, 50901.6},
        {999, 1, 3, true, 0, 2537.46},
        {201000, 1, 3, true, 0, 510540},
        {28346, 1000, 3, true, 0, 71.99884},
        {300, 1, 2, true, 0, 300},
        {72, 1, 1, false, 0, 0},
        {40000, 0, 3, false, 0, 0},
        {0, 1, 3, false, 0, 0},
        {-40000, 1, 3, false, 0, 0},
    };
    for (const auto& c : cases)
    {
        const auto scale = scaleFromResolution(c.numerator, c.denominator, c.unit);
        // Each failure is labelled with its inputs, as these cases carry no name of their own.
        const std::string name = std::to_string(c.numerator) + "/" + std::to_string(c.denominator) +
                                 " unit " + std::to_string(c.unit);
        ASSERT_EQ(scale.has_value(), c.found) << name;
        if (!scale)
            continue;
        EXPECT_EQ(scale->magnification, c.magnification) << name;
        EXPECT_NEAR(scale->pixelsPerInch, c.pixelsPerInch, 1e-3) << name;
    }
}

TEST(PyramidMetadata, UntiledDirectoriesSortIntoAssociatedPictures)
{
    using R = AssociatedRole;
    struct Case
    {
        const char* name;
        UntiledDirectoryFacts facts;
        AssociatedRole role;
    };
    // The facts hold, in order, the first/later flag, the optional description, the tables flag
    // and an optional subfile number, matching the words of each case name. For a first directory
    // without a description the tables flag decides thumbnail or none, and an Aperio description
    // with a size arrow counts as a thumbnail. Later directories take subfile 9 or a macro word as
    // macro and subfile 1 or a label word as label, with macro winning when both match.
    const Case cases[] = {
        {"first, no description, tables", {true, std::nullopt, true, std::nullopt}, R::thumbnail},
        {"first, no description, no tables", {true, std::nullopt, false, std::nullopt}, R::none},
        {"first, Aperio thumbnail description",
         {true, "Aperio Image Library v11.2.1 \r\n2220x2967 -> 574x768 - ;AppMag = 20", true,
          int64_t {0}},
         R::thumbnail},
        {"first, other description",
         {true, "Aperio Image Library v10", true, int64_t {0}},
         R::none},
        {"first, macro description", {true, "macro 1280x431", true, std::nullopt}, R::macro},
        {"first, Macro description", {true, "Macro", false, std::nullopt}, R::macro},
        {"first, label when there is no thumbnail",
         {true, "Aperio\r\nlabel 387x463", false, int64_t {1}},
         R::label},
        {"later, subfile 9", {false, "anything", false, int64_t {9}}, R::macro},
        {"later, macro hint", {false, "Aperio\r\nmacro 1280x431", false, int64_t {0}}, R::macro},
        {"later, subfile 1", {false, std::nullopt, false, int64_t {1}}, R::label},
        {"later, label hint", {false, "Label", false, std::nullopt}, R::label},
        {"later, macro wins over label", {false, "label and macro", false, int64_t {1}}, R::macro},
        {"later, nothing", {false, "something", true, int64_t {0}}, R::none},
        {"later, no description, tables", {false, std::nullopt, true, std::nullopt}, R::none},
    };
    for (const auto& c : cases)
        EXPECT_EQ(classifyUntiledDirectory(c.facts), c.role) << c.name;
}

// Each detector gets a match and a near miss. The iScan check needs the iScan element in parseable
// XML, so the unclosed tag and the empty packet fail. The Leica check needs an XML document, not
// the namespace text alone, and trailing or missing words defeat the label and Philips checks.
TEST(PyramidMetadata, VendorPacketsAndTexts)
{
    const std::string iscan = "<?xml version=\"1.0\"?><iScan Magnification=\"20\"/>";
    const std::string other = "<?xml version=\"1.0\"?><Other/>";
    const std::string broken = "<iScan Magnification=\"20\">";
    auto bytes = [](const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); };
    EXPECT_TRUE(isIScanXmp(bytes(iscan)));
    EXPECT_FALSE(isIScanXmp(bytes(other)));
    EXPECT_FALSE(isIScanXmp(bytes(broken)));
    EXPECT_FALSE(isIScanXmp({}));
    EXPECT_TRUE(isLabelImageDescription("LABEL image"));
    EXPECT_FALSE(isLabelImageDescription("Label Image 2"));
    EXPECT_TRUE(isPhilipsSoftware("PHILIPS DP v1.0"));
    EXPECT_FALSE(isPhilipsSoftware("Philips"));
    EXPECT_TRUE(
        isLeicaScnDescription("<?xml version=\"1.0\"?><scn "
                              "xmlns=\"http://www.leica-microsystems.com/scn/2010/10/01\"/>"));
    EXPECT_FALSE(isLeicaScnDescription("http://www.leica-microsystems.com/scn/2010/10/01"));
}

TEST(PyramidMetadata, SlidesReportMagnificationResolutionAndSubsampling)
{
    struct Case
    {
        const char* name;
        SvsOptions options;
        int magnification;
        double pixelsPerInch;
        // This is the value getFormatKind must report: 2 for the Aperio cases and 0 for those with
        // a generic description.
        int kind;
    };
    // Options are built from the defaults plus one change, so each case states only what it
    // alters. The defaults carry AppMag 20 and an MPP of 0.4990, as the "AppMag 20 alone", "MPP
    // unreadable" and locale cases show.
    auto svs = [](const std::function<void(SvsOptions&)>& change)
    {
        SvsOptions o;
        change(o);
        return o;
    };
    const Case cases[] = {
        {"AppMag 40 MPP 0.25",
         svs(
             [](SvsOptions& o)
             {
                 o.appMag = "40";
                 o.mpp = "0.2500";
             }),
         40, 101600, 2},
        {"AppMag 40 without MPP",
         svs(
             [](SvsOptions& o)
             {
                 o.appMag = "40";
                 o.mpp.clear();
             }),
         40, 101600, 2},
        {"AppMag 20 alone", svs([](SvsOptions& o) { o.mpp.clear(); }), 20, 50800, 2},
        {"MPP unreadable", svs([](SvsOptions& o) { o.mpp = "n/a"; }), 20, 0, 2},
        {"AppMag wins over the tags",
         svs(
             [](SvsOptions& o)
             {
                 // The tags alone would mean 40x and 101600, yet the expected result follows
                 // AppMag 20 with its 50800.
                 o.resolution = ResolutionTags {40000, 1, 3};
                 o.mpp.clear();
             }),
         20, 50800, 2},
        {"tags without AppMag",
         svs(
             [](SvsOptions& o)
             {
                 // A description without Aperio keys sends the loader to the resolution tags, and
                 // the format kind drops to 0.
                 o.description = "Generic scanner description";
                 o.resolution = ResolutionTags {40000, 1, 3};
             }),
         40, 101600, 0},
        {"tags per inch",
         svs(
             [](SvsOptions& o)
             {
                 o.description = "Generic scanner description";
                 o.resolution = ResolutionTags {300, 1, 2};
             }),
         0, 300, 0},
        {"description empty: tags not consulted",
         svs(
             [](SvsOptions& o)
             {
                 // An empty description stops the tag lookup altogether, unlike the generic
                 // description above, so nothing is known.
                 o.description = "";
                 o.resolution = ResolutionTags {40000, 1, 3};
             }),
         0, 0, 0},
    };
    const auto folder = scratchDir("pyramid-metadata");
    int index = 0;
    for (const auto& c : cases)
    {
        SvsOptions options = c.options;
        // Distinct file names keep each generated slide apart inside the one scratch folder.
        options.name = "meta" + std::to_string(index++) + ".svs";
        const auto slide = buildSvs(folder, options);
        auto loader = openPyramid(slide.path);
        ASSERT_TRUE(loader) << c.name;
        EXPECT_EQ(loader->getMagnification(0), c.magnification) << c.name;
        EXPECT_NEAR(loader->getResolution().x, c.pixelsPerInch, 1e-6) << c.name;
        EXPECT_NEAR(loader->getResolution().y, c.pixelsPerInch, 1e-6) << c.name;
        EXPECT_EQ(loader->getFormatKind(), c.kind) << c.name;
    }

    // A tiled TIFF without description: nothing known.
    PyramidOptions plain;
    // These tags match the "tags without AppMag" case, but with no description they are ignored,
    // just as with the empty description.
    plain.resolution = ResolutionTags {40000, 1, 3};
    auto loader = openPyramid(buildPyramid(folder, plain).path);
    ASSERT_TRUE(loader);
    EXPECT_EQ(loader->getMagnification(0), 0.0);
    EXPECT_EQ(loader->getResolution().x, 0.0);
    EXPECT_EQ(loader->getResolution().y, 0.0);
    EXPECT_EQ(loader->getSubsampling(0), 5);
    EXPECT_TRUE(loader->getDescription().empty());
}

TEST(PyramidMetadata, NumbersReadTheSameInEveryLocale)
{
    // The C library's number parsing follows LC_NUMERIC ("0.4990" reads as 0 in German); ours
    // must not.
    const auto folder = scratchDir("pyramid-locale");
    float cParsed = 1;
    std::optional<SlideScale> scale;
    vx_ptr<vx_tileloader_base> loader;
    {
        // Parsing and opening happen while german is in scope; the checks run after the block,
        // once it has been destroyed. An ASSERT failure inside the block still leaves it through
        // german's destructor.
        const GermanNumbers german;
        ASSERT_TRUE(german.active()) << "localedef cannot build de_DE.UTF-8 (package locales)";
        std::sscanf("0.4990", "%f", &cParsed);
        scale = parseAperioScale("Aperio|AppMag = 20|MPP = 0.4990");
        SvsOptions o;
        o.name = "locale.svs";
        loader = openPyramid(buildSvs(folder, o).path);
    }

    // This shows the locale really applied. Without it, a locale that silently failed would let
    // the two checks below pass without testing anything.
    EXPECT_NE(cParsed, 0.499f) << "the locale is in force: the C library reads a comma";
    ASSERT_TRUE(scale);
    EXPECT_NEAR(scale->pixelsPerInch, 25400 / 0.499, 1e-6);
    ASSERT_TRUE(loader);
    // The slide's default MPP of 0.4990, read under the German locale, must still give 25400 /
    // 0.499.
    EXPECT_NEAR(loader->getResolution().x, 25400 / 0.499, 1e-6);
}
