#pragma once

#include "core/vx_image_container_format.h"
#include "core/vx_ptr.h"
#include "decode/vx_jpeg_file_info.h"
#include "decode/vx_loader_base.h"

#include <cstdint>

class imageContainer;
class vx_stream;

// Whole-picture JPEG loader on a stream (counted; the loader keeps its own reference).
//
// decodeTo reads the stream from position 0 with one decompressor: the header once, then the
// scanlines straight into the container's rows, a batch of rows per libjpeg call, with
// libjpeg's default DCT and upsampling so the pixels equal any other libjpeg-turbo decoder's.
// One thread at a time (the stream's position is the loader's state); make a loader per
// thread, they are cheap.
class vx_JPEGLoader final : public vx_loader_base
{
public:
    // Pictures above this many pixels are refused before anything is allocated: a JPEG header
    // may claim up to 65500 x 65500 in a few bytes.
    static constexpr int64_t maxPixels = int64_t {1} << 28;

    explicit vx_JPEGLoader(vx_ptr<vx_stream> source) : stream(std::move(source)) {}

    // Refuses pictures wider or higher than this (0 = no limit beyond maxPixels); a tile
    // decoder sets the tile size.
    void setMaxPictureSize(ImageSize size) { maxSize = size; }

    // Reads the header summary with a decompressor of its own (the stream is left at 0).
    bool readInfo(vx_JPEGFileInfo& out);

    // Formats: 3 YCbCr as stored, 6 grayscale, 4 red-green-blue; others are refused. A
    // container that is unallocated, of another format or smaller than the picture in either
    // direction is created (format, picture size, padded rows); otherwise it is reused as it
    // is, and whatever the picture does not cover is cleared to 0. False on any error; the
    // container's pixels are then unspecified.
    bool decodeTo(imageContainer* container, int32_t format) override;

    // Summary of the picture of the last decodeTo (invalid when its header was unreadable).
    const vx_JPEGFileInfo& getInfo() const { return info; }

private:
    vx_ptr<vx_stream> stream;
    vx_JPEGFileInfo info;
    ImageSize maxSize;
};

// A loader on the stream, with one reference for the caller; false only for a null stream.
bool vx_createJPEGLoader(vx_stream* stream, vx_ptr<vx_JPEGLoader>& out);
