// One small interface for every decoder; each decoder lives in a file of its own
// and exposes one const table of these operations. The engine picks a decoder by
// the file's content (probe), never by its name.
#pragma once

#include <cstddef>
#include <cstdint>

namespace engine {

// An ID3v1 tag: the last 128 bytes of a file, starting "TAG".
constexpr size_t kId3v1Bytes = 128;

struct DecoderInfo {
    int sampleRate = 0; // frames per second of the decoded PCM
    int channels = 0;   // 1 or 2
    // The length when open returns: exact, unless the decoder has an exactLength
    // op, which tells when it is (until then this is an estimate).
    uint64_t totalFrames = 0;
};

struct Decoder; // a decoder's own state, opaque to the engine

struct DecoderOps {
    // True when the first bytes of a file look like this decoder's format.
    bool (*probe)(const unsigned char *head, size_t size);
    // Opens a path given as bytes; nullptr when the file cannot be decoded.
    Decoder *(*open)(const char *path, DecoderInfo *info);
    // Fills up to `frames` interleaved 16-bit frames; returns the number written,
    // 0 at the end of the stream, negative on a read error (treated as the end).
    long (*read)(Decoder *decoder, int16_t *out, long frames);
    // Continues from `frame` (< the length); false when it cannot.
    bool (*seek)(Decoder *decoder, uint64_t frame);
    void (*close)(Decoder *decoder);
    // For a decoder that finds its exact length after open, off the caller's
    // thread: that length once known, else 0. Any thread may call it while the
    // decoder is open. nullptr when open's length is always exact.
    uint64_t (*exactLength)(Decoder *decoder);
};

extern const DecoderOps kWavDecoder;
extern const DecoderOps kMp3Decoder;
extern const DecoderOps kMidiDecoder;

} // namespace engine
