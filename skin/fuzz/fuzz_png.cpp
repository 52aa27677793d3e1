// Any bytes at all go through decodePng from an exact-size buffer: the reader
// must neither read outside it nor crash, and a result must be self-consistent.
// They go through decodePngInto with the checksums left unchecked too, as the
// skin's own images are decoded, where bad bytes get that much further.
#include "skin/png_reader.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::vector<unsigned char> exact(data, data + size);
    const QImage image = decodePng(exact.data(), exact.size());
    if (!image.isNull()) {
        if (image.format() != QImage::Format_RGB32 && image.format() != QImage::Format_ARGB32)
            std::abort();
        volatile unsigned sink = 0;
        for (int y = 0; y < image.height(); ++y)
            sink = sink + image.constScanLine(y)[0];
    }
    const PngLayout layout = readPngLayout(exact.data(), exact.size());
    const auto pixels = static_cast<std::size_t>(layout.width) * static_cast<std::size_t>(layout.height);
    if (pixels > 0 && pixels <= (std::size_t{1} << 22)) {
        std::vector<unsigned char> into(pixels * 4);
        decodePngInto(exact.data(), exact.size(), layout, into.data(), std::size_t(layout.width) * 4,
                      PngChecksums::Skip);
    }
    return 0;
}
