// Draws the splash logo and writes it as a PNG file and as a C++ source holding its bytes.
// Usage: SplashLogoGen OUT.png OUT.cpp
//
// Everything is computed from fixed shapes (no fonts, no clock), so the output is the same on
// every build. A dot-matrix word mark beside a stained tissue section on a glass slide.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <png.h>
#include <string>
#include <vector>

namespace
{
constexpr int width = 228;
constexpr int height = 59;
constexpr int supersample = 4;

struct Rgb
{
    double r, g, b;
};

Rgb mix(Rgb a, Rgb b, double t)
{
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

// 5 x 7 glyphs, one string per row.
struct Glyph
{
    char c;
    const char* rows[7];
};

const Glyph glyphs[] = {
    {'A', {".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}},
    {'C', {".###.", "#...#", "#....", "#....", "#....", "#...#", ".###."}},
    {'D', {"####.", "#...#", "#...#", "#...#", "#...#", "#...#", "####."}},
    {'E', {"#####", "#....", "#....", "####.", "#....", "#....", "#####"}},
    {'G', {".###.", "#...#", "#....", "#.###", "#...#", "#...#", ".###."}},
    {'H', {"#...#", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}},
    {'I', {".###.", "..#..", "..#..", "..#..", "..#..", "..#..", ".###."}},
    {'L', {"#....", "#....", "#....", "#....", "#....", "#....", "#####"}},
    {'N', {"#...#", "##..#", "#.#.#", "#..##", "#...#", "#...#", "#...#"}},
    {'O', {".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}},
    {'P', {"####.", "#...#", "#...#", "####.", "#....", "#....", "#...."}},
    {'R', {"####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"}},
    {'T', {"#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."}},
    {'V', {"#...#", "#...#", "#...#", "#...#", "#...#", ".#.#.", "..#.."}},
    {'W', {"#...#", "#...#", "#...#", "#.#.#", "#.#.#", "##.##", "#...#"}},
    {'Y', {"#...#", "#...#", ".#.#.", "..#..", "..#..", "..#..", "..#.."}},
};

const Glyph* findGlyph(char c)
{
    for (const auto& g : glyphs)
        if (g.c == c)
            return &g;
    return nullptr;
}

// True when (x, y) lies on a lit cell of the text drawn at (left, top) with the given cell
// size; round cells when dots is set, square ones otherwise.
bool onText(const std::string& text, double left, double top, double cell, bool dots, double x,
            double y)
{
    const double advance = cell * 6;
    if (y < top || y >= top + cell * 7 || x < left)
        return false;
    const int index = static_cast<int>((x - left) / advance);
    if (index >= static_cast<int>(text.size()))
        return false;
    const Glyph* g = findGlyph(text[static_cast<std::size_t>(index)]);
    if (g == nullptr)
        return false;
    const double gx = x - left - index * advance;
    const int col = static_cast<int>(gx / cell);
    const int row = static_cast<int>((y - top) / cell);
    if (col > 4 || g->rows[row][col] != '#')
        return false;
    if (!dots)
        return true;
    const double cx = (col + 0.5) * cell, cy = (row + 0.5) * cell;
    const double dx = gx - cx, dy = (y - top) - cy;
    return dx * dx + dy * dy <= cell * cell * 0.3;
}

bool inRoundedRect(double x, double y, double l, double t, double r, double b, double radius)
{
    if (x < l || x > r || y < t || y > b)
        return false;
    const double cx = std::fmax(l + radius, std::fmin(x, r - radius));
    const double cy = std::fmax(t + radius, std::fmin(y, b - radius));
    return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= radius * radius;
}

// Colour of the logo at a point in pixel coordinates.
Rgb shade(double x, double y)
{
    const Rgb teal {0, 96, 112};
    const Rgb azure {240, 255, 255};
    const Rgb white {255, 255, 255};

    if (x < 1 || y < 1 || x >= width - 1 || y >= height - 1)
        return teal;
    Rgb c = mix(white, azure, y / height);

    // Glass slide with a frosted label end.
    if (inRoundedRect(x, y, 6, 8, 52, 51, 4))
    {
        c = {214, 234, 238};
        if (x < 18)
            c = {190, 200, 206};
        // Tissue section: a lobed blob in eosin pink with haematoxylin nuclei.
        const double dx = x - 35, dy = y - 29.5;
        const double angle = std::atan2(dy, dx);
        const double radius = 12.5 + 2.2 * std::sin(3 * angle) + 1.2 * std::cos(5 * angle + 0.7);
        if (dx * dx + dy * dy <= radius * radius)
        {
            c = {232, 150, 190};
            static const double nuclei[][2] = {{30, 24}, {38, 22}, {42, 30}, {35, 35},
                                               {28, 32}, {40, 37}, {33, 28}};
            for (const auto& n : nuclei)
            {
                const double nx = x - n[0], ny = y - n[1];
                if (nx * nx + ny * ny <= 2.6 * 2.6)
                    c = {92, 58, 150};
            }
        }
    }

    if (onText("CORVANE", 62, 8, 3.6, true, x, y))
        c = teal;
    if (onText("DIGITAL PATHOLOGY VIEWER", 62, 41, 1.0, false, x, y))
        c = {60, 60, 80};
    return c;
}

bool writePng(const char* path, const std::vector<std::uint8_t>& rgb)
{
    FILE* f = std::fopen(path, "wb");
    if (f == nullptr)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (png == nullptr || info == nullptr || setjmp(png_jmpbuf(png)))
    {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, 9);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y)
        png_write_row(png, rgb.data() + static_cast<std::size_t>(y) * width * 3);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return std::fclose(f) == 0;
}

bool writeSource(const char* path, const std::vector<unsigned char>& bytes)
{
    FILE* f = std::fopen(path, "w");
    if (f == nullptr)
        return false;
    std::fprintf(f, "// Generated by SplashLogoGen; do not edit.\n#include \"SplashLogo.h\"\n\n");
    std::fprintf(f, "namespace SplashLogo\n{\nconst unsigned char png[] = {");
    for (std::size_t i = 0; i < bytes.size(); ++i)
        std::fprintf(f, "%s%u,", i % 20 == 0 ? "\n    " : "", bytes[i]);
    std::fprintf(f, "\n};\nconst std::size_t pngSize = sizeof(png);\n} // namespace SplashLogo\n");
    return std::fclose(f) == 0;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf(stderr, "usage: %s OUT.png OUT.cpp\n", argv[0]);
        return 2;
    }
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            Rgb sum {0, 0, 0};
            for (int sy = 0; sy < supersample; ++sy)
                for (int sx = 0; sx < supersample; ++sx)
                {
                    const Rgb c = shade(x + (sx + 0.5) / supersample, y + (sy + 0.5) / supersample);
                    sum = {sum.r + c.r, sum.g + c.g, sum.b + c.b};
                }
            const double n = supersample * supersample;
            auto* p = &rgb[(static_cast<std::size_t>(y) * width + x) * 3];
            p[0] = static_cast<std::uint8_t>(std::lround(sum.r / n));
            p[1] = static_cast<std::uint8_t>(std::lround(sum.g / n));
            p[2] = static_cast<std::uint8_t>(std::lround(sum.b / n));
        }

    if (!writePng(argv[1], rgb))
    {
        std::fprintf(stderr, "SplashLogoGen: cannot write %s\n", argv[1]);
        return 1;
    }
    FILE* f = std::fopen(argv[1], "rb");
    std::vector<unsigned char> bytes;
    if (f != nullptr)
    {
        int c;
        while ((c = std::fgetc(f)) != EOF)
            bytes.push_back(static_cast<unsigned char>(c));
        std::fclose(f);
    }
    if (bytes.empty() || !writeSource(argv[2], bytes))
    {
        std::fprintf(stderr, "SplashLogoGen: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
