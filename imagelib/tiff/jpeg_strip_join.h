#pragma once

#include <cstdint>
#include <span>
#include <vector>

// Joins the JPEG strips of one picture (a slide's thumbnail or macro) into a single baseline JPEG
// stream, at the level of DCT coefficients: nothing is decoded to pixels, so nothing is lost.
//
// Each strip is completed with tables (the directory's JPEGTables, may be empty) as assembleJPEG
// does. The strips must agree in width, component count, sampling factors, quantisation tables
// and colour space, and every strip but the last must be a whole number of MCU rows high (TIFF
// requires this of JPEG strips): a strip boundary inside an MCU cannot be joined without
// re-encoding, so such input fails. pictureHeight, when non-zero, is the height of the result;
// it may cut off the padding rows of the last strip but may not exceed the strips' summed height.
//
// Returns the joined stream, or an empty vector after printing one line on stderr. A strip that
// libjpeg cannot read fails the join; damage libjpeg only warns about (a strip cut short) is
// tolerated as libtiff tolerates it. libjpeg's errors are caught inside: its error exit longjmps
// to a frame that holds only C objects, so no destructor is skipped and nothing is thrown through
// libjpeg. Coefficient memory is capped, so a hostile frame size fails instead of allocating.
// Pure function; safe from any thread.
std::vector<uint8_t> joinJPEGStrips(std::span<const std::span<const uint8_t>> strips,
                                    std::span<const uint8_t> tables, int pictureHeight = 0);
