// Shared body of the decoder fuzz targets: the input becomes a file, then the
// decoder's probe, open, read to the end, seek and read again, and close run on it.
#pragma once

#include "decoder.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace fuzzing {

// A scratch file in $TMPDIR (else /tmp), removed when it goes out of scope; a
// tmpfs there spares each input a trip to the disk.
class ScratchFile {
public:
    ScratchFile()
    {
        const char *folder = std::getenv("TMPDIR");
        std::snprintf(path_, sizeof path_, "%s/engine-fuzz-XXXXXX", folder && *folder ? folder : "/tmp");
        const int fd = mkstemp(path_);
        if (fd < 0)
            std::abort();
        close(fd);
    }
    ScratchFile(const ScratchFile &) = delete;
    ScratchFile &operator=(const ScratchFile &) = delete;
    ~ScratchFile() { unlink(path_); }

    const char *path() const { return path_; }
    void write(const uint8_t *data, size_t size) const
    {
        FILE *file = std::fopen(path_, "wb");
        if (!file)
            std::abort();
        if (size)
            std::fwrite(data, 1, size, file);
        std::fclose(file);
    }

private:
    char path_[4096];
};

// One scratch file per process for the input under test.
inline const ScratchFile &inputFile()
{
    static const ScratchFile file;
    return file;
}

inline void exercise(const engine::DecoderOps &ops, const uint8_t *data, size_t size)
{
    constexpr long chunkFrames = 4096;
    if (!ops.probe(data, size))
        return;
    inputFile().write(data, size);
    engine::DecoderInfo info;
    engine::Decoder *decoder = ops.open(inputFile().path(), &info);
    if (!decoder)
        return;
    if (info.channels < 1 || info.channels > 2 || info.sampleRate <= 0)
        std::abort();
    std::vector<int16_t> buffer(size_t(chunkFrames) * size_t(info.channels));
    uint64_t decoded = 0;
    const uint64_t limit = info.totalFrames + uint64_t(chunkFrames);
    for (long got; decoded <= limit && (got = ops.read(decoder, buffer.data(), chunkFrames)) > 0;)
        decoded += uint64_t(got);
    if (info.totalFrames > 0 && ops.seek(decoder, info.totalFrames / 2))
        ops.read(decoder, buffer.data(), chunkFrames);
    ops.close(decoder);
}

} // namespace fuzzing
