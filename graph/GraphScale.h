#pragma once

// The scales of the intensity plot: horizontal pixels per image column, and the vertical
// mapping of (inverted) sample values to the 256-pixel plot band. A stored sample s is drawn at
// y = s × vScale + vOffset; vStart is the lowest value on screen (at y = 255) and vEnd the
// highest (at y = 0). Every vertical operation keeps
//     vOffset = vScale × vStart − (vScale × vSize − 255).
// All arithmetic is in 32-bit floats, each intermediate stored as one, so that a restored
// plot lines up exactly with its axis.
//
// The operations keep the scales usable whatever they are given: the value range never
// shrinks below 255 / maxVScale values or leaves 0..vSize, and stored values that are not
// finite or not positive are refused. A plain value type.
struct GraphScale
{
    static constexpr float maxVScale = 64.0f;
    static constexpr float plotHeight = 255.0f;

    float minHScale = 1.0f;
    float maxHScale = 16.0f;
    float hScale = 1.0f;
    float vScale = 1.0f;
    float vOffset = 0.0f;
    float vSize = 255.0f;
    float vStart = 0.0f;
    float vEnd = 255.0f;

    // The whole range 0..65535 (16-bit) or 0..255 at full height.
    void resetVertical(bool sixteenBit);
    // Zooms in about value v (M: the largest value the axis allows); nothing at the limit.
    void zoomInValues(float v, float maximum);
    // Zooms out by 3/4 about the middle of the visible range, never past the whole range.
    bool zoomOutValues();
    // Shows the values low..high (clamped to 0..vSize, at least 255 / maxVScale apart).
    void setValueRange(float high, float low);
    // Moves the visible range by d values.
    void scrollValues(float d);
    // Above the whole-range scale (compared as zoomOutValues computes it, so that zooming out
    // ends exactly there).
    bool isZoomedIn() const { return vScale > plotHeight / vSize; }
    // vOffset from the invariant.
    void updateOffset();
    // Refuses values a settings file may hold but the plot cannot use (not finite, not
    // positive, a range outside 0..vSize); true when every value was kept.
    bool sanitise();

    // The horizontal scale of a drag over `columns` image columns shown in `width` pixels,
    // limited so that the plot of `sampleCount` columns stays exactly addressable.
    static float scaleForSpan(float width, int columns, int sampleCount);
};
