#pragma once

#include <cstddef>

// The 228 x 59 PNG logo of the start-up splash screen, generated at build time by
// tools/SplashLogoGen.cpp and compiled into the binary.
namespace SplashLogo
{
extern const unsigned char png[];
extern const std::size_t pngSize;
constexpr int width = 228;
constexpr int height = 59;
} // namespace SplashLogo
