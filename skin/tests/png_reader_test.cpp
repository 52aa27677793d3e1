// The in-memory PNG reader against the real embedded skin files, against Qt's
// own PNG reader as a second opinion, and against broken and hostile input.
#include "skin/embedded_skin.h"
#include "skin/png_reader.h"
#include "skin/tests/skin_expectations.h"

#include <QBuffer>
#include <QImage>

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// An owned copy of exactly the embedded bytes, so a test can alter it and a read past its end
// leaves the heap allocation.
Bytes embeddedBytes(SkinImage name)
{
    const EmbeddedPng &png = kEmbeddedSkinPngs[static_cast<std::size_t>(name)];
    return Bytes(png.bytes, png.bytes + png.size);
}

// PNG stores its lengths, sizes and CRCs most significant byte first.
uint32_t readBigEndian(const unsigned char *p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

void writeBigEndian(unsigned char *p, uint32_t value)
{
    p[0] = static_cast<unsigned char>(value >> 24);
    p[1] = static_cast<unsigned char>(value >> 16);
    p[2] = static_cast<unsigned char>(value >> 8);
    p[3] = static_cast<unsigned char>(value);
}

struct Chunk {
    std::string type;
    std::size_t offset; // of the chunk's length field
    uint32_t length;
};

// Starts past the 8-byte signature. Each chunk takes 12 bytes (length, type and CRC) plus its
// data, and the walk stops once fewer than 12 bytes remain.
std::vector<Chunk> chunksOf(const Bytes &png)
{
    std::vector<Chunk> chunks;
    std::size_t at = 8;
    while (at + 12 <= png.size()) {
        const uint32_t length = readBigEndian(&png[at]);
        chunks.push_back({std::string(reinterpret_cast<const char *>(&png[at + 4]), 4), at, length});
        at += 12 + std::size_t(length);
    }
    return chunks;
}

// The CRC covers the type and the data, that is length + 4 bytes from the type field, and sits
// right after the data. Recomputing it keeps an edited chunk's damage to the field that was
// changed.
void fixChunkCrc(Bytes &png, const Chunk &chunk)
{
    const uLong crc = crc32(0, &png[chunk.offset + 4], chunk.length + 4);
    writeBigEndian(&png[chunk.offset + 8 + chunk.length], static_cast<uint32_t>(crc));
}

QImage decode(const Bytes &bytes)
{
    return decodePng(bytes.data(), bytes.size());
}

TEST(PngReader, EveryEmbeddedImageHasTheRequiredHeaderAndOnlyImageChunks)
{
    for (const ExpectedImage &expected : kExpectedImages) {
        const Bytes png = embeddedBytes(expected.name);
        SCOPED_TRACE(std::string(kSkinImageNames[static_cast<std::size_t>(expected.name)]));
        // 33 bytes is the signature plus the whole IHDR chunk: 8 + 4 + 4 + 13 + 4.
        ASSERT_GT(png.size(), 33u);
        const auto chunks = chunksOf(png);
        ASSERT_FALSE(chunks.empty());
        ASSERT_EQ(chunks.front().type, "IHDR");
        const unsigned char *ihdr = &png[chunks.front().offset + 8];
        // In IHDR's data, width and height are the first two 4-byte fields, then bit depth at byte
        // 8, colour type at 9 (2 is RGB, 6 is RGB with alpha) and interlace at 12.
        EXPECT_EQ(readBigEndian(ihdr), uint32_t(expected.width));
        EXPECT_EQ(readBigEndian(ihdr + 4), uint32_t(expected.height));
        EXPECT_EQ(ihdr[8], 8) << "bit depth";
        EXPECT_EQ(ihdr[9], expected.alpha ? 6 : 2) << "colour type";
        EXPECT_EQ(ihdr[12], 0) << "interlace";
        for (const Chunk &chunk : chunks)
            EXPECT_TRUE(chunk.type == "IHDR" || chunk.type == "IDAT" || chunk.type == "IEND") << chunk.type;
        EXPECT_EQ(chunks.back().type, "IEND");
    }
}

TEST(PngReader, DecodesEveryEmbeddedImageExactlyAsQtsReaderDoes)
{
    for (const ExpectedImage &expected : kExpectedImages) {
        const Bytes png = embeddedBytes(expected.name);
        SCOPED_TRACE(std::string(kSkinImageNames[static_cast<std::size_t>(expected.name)]));
        const QImage ours = decode(png);
        ASSERT_FALSE(ours.isNull());
        EXPECT_EQ(ours.format(), expected.alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
        // Qt's result is converted to our format, so only the pixels are compared.
        const QImage qts =
            QImage::fromData(png.data(), static_cast<int>(png.size()), "PNG").convertToFormat(ours.format());
        ASSERT_EQ(qts.size(), ours.size());
        EXPECT_TRUE(qts == ours);
    }
}

TEST(PngReader, ConvertsOtherPngKindsToo)
{
    // Red and alpha both run from 0 to 242 in steps of 11 across the 23 columns, and green from 0
    // to 216 down the 7 rows, so no channel wraps.
    QImage source(23, 7, QImage::Format_ARGB32);
    for (int y = 0; y < source.height(); ++y)
        for (int x = 0; x < source.width(); ++x)
            source.setPixel(x, y, qRgba(x * 11, y * 36, (x * y) % 256, x * 11));
    // Grey, palette, 16-bit and 8-bit RGBA PNGs, each encoded by Qt's writer.
    const QImage kinds[] = {source.convertToFormat(QImage::Format_Grayscale8),
                            source.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither),
                            source.convertToFormat(QImage::Format_RGBA64), source};
    for (const QImage &kind : kinds) {
        QByteArray encoded;
        QBuffer buffer(&encoded);
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(kind.save(&buffer, "PNG"));
        const auto *bytes = reinterpret_cast<const unsigned char *>(encoded.constData());
        const QImage ours = decodePng(bytes, static_cast<std::size_t>(encoded.size()));
        ASSERT_FALSE(ours.isNull()) << kind.format();
        const QImage qts = QImage::fromData(encoded, "PNG").convertToFormat(ours.format());
        EXPECT_TRUE(qts == ours) << kind.format();
    }
}

TEST(PngReader, BrokenInputGivesANullImage)
{
    const Bytes good = embeddedBytes(SkinImage::MeterCap);
    ASSERT_FALSE(decode(good).isNull());
    const auto chunks = chunksOf(good);
    const Chunk &ihdr = chunks.front();
    const Chunk &idat = chunks.at(1);
    ASSERT_EQ(idat.type, "IDAT");

    struct Case {
        const char *what;
        Bytes bytes;
    };
    std::vector<Case> cases;
    cases.push_back({"empty", {}});
    cases.push_back({"garbage", Bytes(300, 0x5a)});
    // Cuts at the end of the signature, inside IHDR, right after IHDR, 20 bytes into IDAT,
    // halfway, one byte before the 12-byte IEND chunk, and one byte short of the end.
    for (std::size_t cut : {std::size_t(8), std::size_t(20), std::size_t(33), idat.offset + 20, good.size() / 2,
                            good.size() - 13, good.size() - 1})
        cases.push_back({"truncated", Bytes(good.begin(), good.begin() + static_cast<long>(cut))});
    Bytes badIhdrCrc = good;
    // Byte 9 is the colour type. XOR 0x04 turns 6 into 2 or 2 into 6, both valid, so only the
    // stale CRC marks the change.
    badIhdrCrc[ihdr.offset + 8 + 9] ^= 0x04;
    cases.push_back({"IHDR changed without its CRC", badIhdrCrc});
    Bytes badCompressed = good;
    // Every seventh byte from index 2 on, past the two-byte zlib header, is flipped and the CRC is
    // rewritten, so only inflating can fail.
    for (uint32_t i = 2; i < idat.length; i += 7)
        badCompressed[idat.offset + 8 + i] ^= 0xa5;
    fixChunkCrc(badCompressed, idat);
    cases.push_back({"corrupt compressed data", badCompressed});
    Bytes huge = good;
    // 2^20 by 2^20 pixels, 2^40 in all, with a valid CRC, so the size alone has to be refused.
    writeBigEndian(&huge[ihdr.offset + 8], 1u << 20);
    writeBigEndian(&huge[ihdr.offset + 12], 1u << 20);
    fixChunkCrc(huge, ihdr);
    cases.push_back({"huge dimensions", huge});
    Bytes zeroWidth = good;
    writeBigEndian(&zeroWidth[ihdr.offset + 8], 0);
    fixChunkCrc(zeroWidth, ihdr);
    cases.push_back({"zero width", zeroWidth});
    Bytes badDepth = good;
    // PNG allows bit depths 1, 2, 4, 8 and 16 only; 7 is none of them.
    badDepth[ihdr.offset + 8 + 8] = 7;
    fixChunkCrc(badDepth, ihdr);
    cases.push_back({"impossible bit depth", badDepth});

    for (const Case &c : cases) {
        // An exact-size heap copy, so a read past the end would be caught by ASan.
        const Bytes exact(c.bytes);
        EXPECT_TRUE(decode(exact).isNull()) << c.what;
    }
    // A null pointer with a nonzero size also gives a null image.
    EXPECT_TRUE(decodePng(nullptr, 100).isNull());
}

} // namespace
