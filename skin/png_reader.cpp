// libpng reports errors by longjmp. Each setjmp below sits in a small function
// whose locals are all trivially destructible, and the jump never crosses a
// C++ frame with live objects, so unwinding by longjmp is well defined here.
#include "skin/png_reader.h"

#include <png.h>

#include <csetjmp>
#include <cstring>
#include <vector>

namespace {

// The skin never holds anything larger; limits keep hostile headers from
// asking for huge buffers.
constexpr png_uint_32 kMaxSide = 4096;
constexpr png_alloc_size_t kMaxChunkBytes = 1u << 20;

struct MemoryInput {
    const unsigned char *bytes;
    std::size_t size;
    std::size_t offset;
};

void readFromMemory(png_structp png, png_bytep out, png_size_t length)
{
    auto *input = static_cast<MemoryInput *>(png_get_io_ptr(png));
    if (length > input->size - input->offset)
        png_error(png, "read past end of data");
    std::memcpy(out, input->bytes + input->offset, length);
    input->offset += length;
}

[[noreturn]] void failQuietly(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

void ignoreWarning(png_structp, png_const_charp)
{}

struct Header {
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    bool hasAlpha = false;
};

// Reads the header and sets up the conversion to 8-bit BGRA as QImage stores it.
bool readHeader(png_structp png, png_infop info, Header *header)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_read_info(png, info);
    int bitDepth = 0, colourType = 0;
    png_get_IHDR(png, info, &header->width, &header->height, &bitDepth, &colourType, nullptr, nullptr, nullptr);
    header->hasAlpha = (colourType & PNG_COLOR_MASK_ALPHA) != 0 || png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    png_set_interlace_handling(png);
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
    png_set_bgr(png);
    if (!header->hasAlpha)
        png_set_filler(png, 0xff, PNG_FILLER_AFTER);
#else
    if (header->hasAlpha)
        png_set_swap_alpha(png);
    else
        png_set_filler(png, 0xff, PNG_FILLER_BEFORE);
#endif
    png_read_update_info(png, info);
    return png_get_rowbytes(png, info) == header->width * 4u;
}

bool readRows(png_structp png, png_bytepp rows)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_read_image(png, rows);
    png_read_end(png, nullptr);
    return true;
}

// One libpng read of a PNG held in memory, up to its header and set up for
// 8-bit BGRA rows; `header` is valid only when `ready`.
class PngRead {
public:
    PngRead(const unsigned char *bytes, std::size_t size, PngChecksums checksums = PngChecksums::Verify)
        : input_{bytes, size, 0}
    {
        if (!bytes || size < 8 || png_sig_cmp(bytes, 0, 8) != 0)
            return;
        png_ = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, failQuietly, ignoreWarning);
        info_ = png_ ? png_create_info_struct(png_) : nullptr;
        if (!info_)
            return;
        png_set_read_fn(png_, &input_, readFromMemory);
        png_set_user_limits(png_, kMaxSide, kMaxSide);
        png_set_chunk_malloc_max(png_, kMaxChunkBytes);
        if (checksums == PngChecksums::Skip) {
            png_set_crc_action(png_, PNG_CRC_QUIET_USE, PNG_CRC_QUIET_USE);
            png_set_option(png_, PNG_IGNORE_ADLER32, PNG_OPTION_ON);
        }
        ready = readHeader(png_, info_, &header);
    }
    ~PngRead() { png_destroy_read_struct(&png_, &info_, nullptr); }
    PngRead(const PngRead &) = delete;
    PngRead &operator=(const PngRead &) = delete;

    PngLayout layout() const
    {
        return ready ? PngLayout{static_cast<int>(header.width), static_cast<int>(header.height), header.hasAlpha}
                     : PngLayout{};
    }

    bool readInto(unsigned char *pixels, std::size_t bytesPerLine)
    {
        std::vector<png_bytep> rows(header.height);
        for (png_uint_32 y = 0; y < header.height; ++y)
            rows[y] = pixels + y * bytesPerLine;
        return readRows(png_, rows.data());
    }

    bool ready = false;
    Header header;

private:
    MemoryInput input_;
    png_structp png_ = nullptr;
    png_infop info_ = nullptr;
};

} // namespace

QImage decodePng(const unsigned char *bytes, std::size_t size)
{
    PngRead read(bytes, size);
    if (!read.ready)
        return {};
    QImage image(static_cast<int>(read.header.width), static_cast<int>(read.header.height),
                 read.header.hasAlpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    if (image.isNull() || !read.readInto(image.bits(), static_cast<std::size_t>(image.bytesPerLine())))
        return {};
    return image;
}

PngLayout readPngLayout(const unsigned char *bytes, std::size_t size)
{
    return PngRead(bytes, size).layout();
}

bool decodePngInto(const unsigned char *bytes, std::size_t size, const PngLayout &layout, unsigned char *pixels,
                   std::size_t bytesPerLine, PngChecksums checksums)
{
    PngRead read(bytes, size, checksums);
    return read.ready && read.layout() == layout && pixels && bytesPerLine >= std::size_t{read.header.width} * 4 &&
           read.readInto(pixels, bytesPerLine);
}
