/*
 * Checks the status bar's text helpers and the component that shows them: zoom text with objective
 * magnification, position and colour readouts per display mode, numbers unaffected by the C
 * locale, the four fields the component keeps, and how it sizes and colours them when painted.
 */
#include "StatusBarComp.h"
#include "StatusBarText.h"

#include <clocale>
#include <gtest/gtest.h>

TEST(StatusBarText, ZoomAndMagnification)
{
    struct Case
    {
        double zoom;
        double objective;
        const char* text;
    };
    // Zooms of 100 % and more show as whole numbers, so 250.7 gives 250, while smaller ones keep
    // three digits, so 66.66667 gives 66.7. A zero zoom gives empty text and a zero objective
    // drops the bracket. Otherwise the bracket holds zoom times objective over 100: 25 % at 2.5 is
    // 0.625, shown as 0.6X.
    const Case cases[] = {
        {0, 40, ""},
        {250, 0, "250%"},
        {250.7, 0, "250%"},
        {100, 0, "100%"},
        {66.66667, 0, "66.7%"},
        {8.3333, 0, "8.33%"},
        {12.5, 0, "12.5%"},
        {25, 40, "25% (10X)"},
        {33.3333, 40, "33.3% (13.3X)"},
        {250, 40, "250% (100X)"},
        {50, 20, "50% (10X)"},
        // A fractional objective stays fractional (it was cut to 2X: "(0.5X)").
        {25, 2.5, "25% (0.6X)"},
        {100, 2.5, "100% (2.5X)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StatusBarText::zoom(c.zoom, c.objective), juce::String(c.text))
            << c.zoom << " " << c.objective;
}

TEST(StatusBarText, ReadoutsByDisplayMode)
{
    EXPECT_EQ(StatusBarText::position({12, 3400}, {2220, 2967}), "X:12 (2220) / Y:3400 (2967)");
    // Mode 3 pads each channel to three places; mode 4 shows only the second channel as a single
    // value.
    EXPECT_EQ(StatusBarText::colour(juce::Colour(255, 7, 40), 3), "R:255 G:  7 B: 40");
    EXPECT_EQ(StatusBarText::colour(juce::Colour(1, 99, 3), 4), "Value: 99");
    const uint16_t samples[3] = {65535, 12, 300};
    // Sixteen-bit samples pad to five places; mode 5 reports only the second sample.
    EXPECT_EQ(StatusBarText::samples(samples, 6), "R:65535 G:   12 B:  300");
    EXPECT_EQ(StatusBarText::samples(samples, 5), "Value:   12");
}

TEST(StatusBarText, NumbersIgnoreTheLocale)
{
    // The locale is restored before the check, so a failing expectation cannot leave the comma
    // locale set for later tests. Here 12.5 times 2.5 over 100 is 0.3125, shown as 0.3X.
    const std::string saved = std::setlocale(LC_NUMERIC, nullptr);
    // A comma locale when the machine has one; the C locale proves nothing but does no harm.
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    const juce::String text = StatusBarText::zoom(12.5, 2.5);
    std::setlocale(LC_NUMERIC, saved.c_str());
    EXPECT_EQ(text, "12.5% (0.3X)");
}

TEST(StatusBarComp, FieldsFollowTheReadouts)
{
    StatusBarComp bar;
    EXPECT_EQ(bar.getName(), "StatusBar");
    bar.setObjectiveMagnification(20);
    bar.showZoom(25);
    // Field 2 holds the zoom text: 25 % at a 20X objective gives 5X.
    EXPECT_EQ(bar.getFieldText(2), "25% (5X)");

    // The same zoom for another slide's magnification is written anew.
    bar.setObjectiveMagnification(40);
    bar.showZoom(25);
    EXPECT_EQ(bar.getFieldText(2), "25% (10X)");
    bar.showZoom(0);
    EXPECT_EQ(bar.getFieldText(2), "");

    bar.showColour({5, 6}, juce::Colour(1, 2, 3), {100, 200}, 3);
    EXPECT_EQ(bar.getFieldText(0), "X:5 (100) / Y:6 (200)");
    EXPECT_EQ(bar.getFieldText(1), "R:  1 G:  2 B:  3");
    // A negative coordinate empties both the position field and the colour field.
    bar.showColour({-1, 6}, juce::Colour(1, 2, 3), {100, 200}, 3);
    EXPECT_EQ(bar.getFieldText(0), "");
    EXPECT_EQ(bar.getFieldText(1), "");

    const uint16_t samples[3] = {10, 20, 30};
    bar.showSamples({7, 8}, samples, {100, 200}, 5);
    EXPECT_EQ(bar.getFieldText(1), "Value:   20");
    bar.clearReadout();
    EXPECT_EQ(bar.getFieldText(0), "");
    EXPECT_EQ(bar.getFieldText(1), "");
    // The reserved field stays empty.
    EXPECT_EQ(bar.getFieldText(3), "");
    EXPECT_EQ(bar.describeForTrace(), " |  |  | ");
}

TEST(StatusBarComp, FieldWidthsComeFromSampleTextsAtTheFirstPaint)
{
    StatusBarComp bar;
    bar.setSize(1200, 16);
    // Widths stay 0 until the first paint measures the sample texts in the default font.
    EXPECT_EQ(bar.getFieldWidth(0), 0);
    juce::Image image(juce::Image::RGB, 1200, 16, true);
    juce::Graphics g(image);
    bar.paintEntireComponent(g, false);
    const juce::Font font;
    EXPECT_EQ(bar.getFieldWidth(0), font.getStringWidth("000000 (000000) / Y:000000 (000000)"));
    EXPECT_EQ(bar.getFieldWidth(2), font.getStringWidth("1000% (10.0x)") + 1);

    // Above 100 % the zoom field is green.
    bar.showZoom(250);
    image.clear(image.getBounds());
    bar.paintEntireComponent(g, false);
    // This point lies just inside the zoom field, which starts after the first two field widths.
    const int zoomX = 1 + bar.getFieldWidth(0) + bar.getFieldWidth(1) + 3;
    EXPECT_EQ(image.getPixelAt(zoomX, 3).getGreen(), 255);
    EXPECT_EQ(image.getPixelAt(zoomX, 3).getRed(), 0);
    bar.showZoom(100);
    bar.paintEntireComponent(g, false);
    // At exactly 100 % the field is light grey, so green needs a zoom strictly above 100.
    EXPECT_EQ(image.getPixelAt(zoomX, 3), juce::Colour(240, 240, 240));
}
