// Decodes a PNG held in memory with libpng. Never reads outside the given
// bytes; anything it cannot decode (truncated, corrupt, oversized) gives a null
// image. Opaque results are Format_RGB32, results with alpha Format_ARGB32
// with the PNG's straight alpha.
#pragma once

#include <QImage>

#include <cstddef>

QImage decodePng(const unsigned char *bytes, std::size_t size);

// What decodePng would make of a PNG, read from its header alone: the size and
// whether it has alpha. All zero when the header is unreadable.
struct PngLayout {
    int width = 0;
    int height = 0;
    bool hasAlpha = false;
    bool operator==(const PngLayout &) const = default;
};
PngLayout readPngLayout(const unsigned char *bytes, std::size_t size);

// Skip leaves the chunks' CRCs and the compressed stream's Adler-32 unchecked,
// a tenth of the decoding time: for bytes built into the program, which nothing
// can have damaged. Anything else is still read safely, bounds and all.
enum class PngChecksums { Verify, Skip };

// Decodes into memory the caller owns, as decodePng would into its image: rows
// of width * 4 bytes, `bytesPerLine` apart. False, with the memory partly
// written, when the PNG cannot be decoded or is not laid out as `layout` says.
bool decodePngInto(const unsigned char *bytes, std::size_t size, const PngLayout &layout, unsigned char *pixels,
                   std::size_t bytesPerLine, PngChecksums checksums = PngChecksums::Verify);
