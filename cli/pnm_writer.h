#pragma once

#include <string>

class imageContainer;

// Writes the visible pixels of a container as binary PNM: P6 for colour (formats 1, 4, 12),
// P5 for gray (6, 11); 16-bit formats with maxval 65535 and big-endian samples. False with a
// one-line reason when the format has no PNM form or the file cannot be written (a partly
// written file is removed).
bool writePnm(imageContainer& picture, const std::string& path, std::string& reason);
