// MP3 through libmpg123. Gapless mode trims the encoder delay and padding.
// Open answers at once whatever the file's size. A clean file (frames from its
// start to its end, nothing else) small enough to walk quickly is counted there
// by a walk over its frame headers, so its length is exact at once. Any other
// file gets an estimate (its Info tag, or its size and bitrate), and a thread of
// the decoder's own runs mpg123's full scan with a second handle, which copes
// with junk, cut files and lying Info tags. That handle then knows where every
// frame lies and counts the way the scan did, so decoding moves over to it.
// mpg123 resyncs over almost anything, so the probe first demands a run of
// consecutive well-formed frame headers before a file counts as MP3.
#include "decoder.h"

#include <mpg123.h>

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace engine {

namespace {

constexpr int kRequiredFrameRun = 4;
constexpr long kJunkSkipLimit = 1 << 17;
constexpr int kId3v2HeaderSize = 10;

// kbit/s by [MPEG-1 or 2/2.5][layer I, II, III][index 1..14]
constexpr std::array<std::array<std::array<int, 15>, 3>, 2> kBitrateTable = {{
    {{{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
      {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
      {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320}}},
    {{{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
      {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
      {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}}},
}};
constexpr std::array<int, 3> kMpeg1SampleRates = {44100, 48000, 32000};

struct FrameHeader {
    unsigned version = 0; // bits of the header: 0 MPEG-2.5, 2 MPEG-2, 3 MPEG-1
    unsigned layer = 0;   // 1..3
    int sampleRate = 0;
    size_t bytes = 0;
    bool mono = false;
    bool crc = false;
};

bool parseFrameHeader(const unsigned char *at, FrameHeader *header)
{
    if (at[0] != 0xFF || (at[1] & 0xE0) != 0xE0)
        return false;
    const unsigned version = (at[1] >> 3) & 3;
    const unsigned layerBits = (at[1] >> 1) & 3;
    const unsigned bitrateIndex = at[2] >> 4;
    const unsigned rateIndex = (at[2] >> 2) & 3;
    if (version == 1 || layerBits == 0 || bitrateIndex == 0 || bitrateIndex == 15 || rateIndex == 3)
        return false;
    const unsigned layer = 4 - layerBits;
    const bool mpeg1 = version == 3;
    const long bitrate = 1000L * kBitrateTable[mpeg1 ? 0 : 1][layer - 1][bitrateIndex];
    const int shift = version == 3 ? 0 : version == 2 ? 1 : 2;
    const long rate = kMpeg1SampleRates[rateIndex] >> shift;
    const long padding = (at[2] >> 1) & 1;
    long bytes = 0;
    if (layer == 1)
        bytes = (12 * bitrate / rate + padding) * 4;
    else if (layer == 3 && !mpeg1)
        bytes = 72 * bitrate / rate + padding;
    else
        bytes = 144 * bitrate / rate + padding;
    header->version = version;
    header->layer = layer;
    header->sampleRate = static_cast<int>(rate);
    header->bytes = static_cast<size_t>(bytes);
    header->mono = (at[3] >> 6) == 3;
    header->crc = (at[1] & 1) == 0;
    return bytes > 4;
}

// A run of frames of one version, layer and rate, each starting where the last ended.
bool frameRunAt(const unsigned char *head, size_t size, size_t offset)
{
    FrameHeader first;
    if (offset + 4 > size || !parseFrameHeader(head + offset, &first))
        return false;
    int frames = 1;
    size_t next = offset + first.bytes;
    while (frames < kRequiredFrameRun) {
        if (next == size)
            return frames >= 2;
        FrameHeader header;
        if (next + 4 > size || !parseFrameHeader(head + next, &header) || header.version != first.version ||
            header.layer != first.layer || header.sampleRate != first.sampleRate)
            return false;
        ++frames;
        next += header.bytes;
    }
    return true;
}

// Bytes of the ID3v2 tag the file starts with, or 0.
size_t id3v2Bytes(const unsigned char *head, size_t size)
{
    if (size < kId3v2HeaderSize || head[0] != 'I' || head[1] != 'D' || head[2] != '3' || head[3] == 0xFF ||
        head[4] == 0xFF || ((head[6] | head[7] | head[8] | head[9]) & 0x80) != 0)
        return 0;
    const size_t tagBytes = (size_t(head[6]) << 21) | (size_t(head[7]) << 14) | (size_t(head[8]) << 7) | head[9];
    return kId3v2HeaderSize + tagBytes + ((head[5] & 0x10) ? kId3v2HeaderSize : 0);
}

bool readsAsMp3(const unsigned char *head, size_t size)
{
    const size_t start = id3v2Bytes(head, size);
    if (start >= size && start > 0)
        return true; // a tag larger than the probe window; open checks the frames
    for (size_t offset = start; offset + 4 <= size; ++offset)
        if (frameRunAt(head, size, offset))
            return true;
    return false;
}

// Files up to this size are walked on the caller's thread: a few milliseconds.
constexpr uint64_t kQuickWalkBytes = 16 << 20;
constexpr size_t kReadBlockBytes = 1 << 18;
// A seek this far ahead of the first handle waits for the scan instead (seekMp3).
constexpr long kFarSeekSeconds = 60;

// Reads a file through one large buffer, for walking its frame headers.
class BlockReader {
public:
    explicit BlockReader(const char *path) : fd_(open(path, O_RDONLY | O_CLOEXEC)), buffer_(kReadBlockBytes)
    {
        struct stat status {};
        size_ = fd_ >= 0 && fstat(fd_, &status) == 0 ? uint64_t(status.st_size) : 0;
    }
    ~BlockReader()
    {
        if (fd_ >= 0)
            close(fd_);
    }
    BlockReader(const BlockReader &) = delete;
    BlockReader &operator=(const BlockReader &) = delete;

    uint64_t size() const { return size_; }
    // `count` bytes at `offset`, or nullptr past the end of the file.
    const unsigned char *at(uint64_t offset, size_t count)
    {
        if (offset < start_ || offset + count > start_ + filled_) {
            const ssize_t got = fd_ >= 0 ? pread(fd_, buffer_.data(), buffer_.size(), off_t(offset)) : -1;
            start_ = offset;
            filled_ = got > 0 ? size_t(got) : 0;
        }
        return offset + count <= start_ + filled_ ? buffer_.data() + (offset - start_) : nullptr;
    }

private:
    int fd_;
    std::vector<unsigned char> buffer_;
    uint64_t size_ = 0;
    uint64_t start_ = 0;
    size_t filled_ = 0;
};

// The same for the scan's mpg123 handle, which reads a few bytes at a time: one
// large buffer saves a system call per frame (the scan runs many times faster),
// and once `cancelled` is set every read fails, so a scan of even a huge file
// stops within one read.
class ScanReader {
public:
    ScanReader() = default;
    ~ScanReader()
    {
        if (fd_ >= 0)
            close(fd_);
    }
    ScanReader(const ScanReader &) = delete;
    ScanReader &operator=(const ScanReader &) = delete;

    bool open(const char *path, const std::atomic<bool> *cancelled)
    {
        fd_ = ::open(path, O_RDONLY | O_CLOEXEC);
        struct stat status {};
        if (fd_ < 0 || fstat(fd_, &status) != 0)
            return false;
        size_ = status.st_size;
        buffer_.resize(kReadBlockBytes);
        cancelled_ = cancelled;
        return true;
    }

    static mpg123_ssize_t read(void *self, void *out, size_t bytes)
    {
        auto *reader = static_cast<ScanReader *>(self);
        if (reader->cancelled_->load(std::memory_order_relaxed))
            return -1;
        if (reader->position_ < reader->start_ || reader->position_ >= reader->start_ + off_t(reader->filled_)) {
            const ssize_t got = pread(reader->fd_, reader->buffer_.data(), reader->buffer_.size(), reader->position_);
            if (got < 0)
                return -1;
            reader->start_ = reader->position_;
            reader->filled_ = size_t(got);
        }
        const size_t available = size_t(reader->start_ + off_t(reader->filled_) - reader->position_);
        const size_t count = std::min(bytes, available);
        std::memcpy(out, reader->buffer_.data() + (reader->position_ - reader->start_), count);
        reader->position_ += off_t(count);
        return mpg123_ssize_t(count);
    }

    static off_t seek(void *self, off_t offset, int whence)
    {
        auto *reader = static_cast<ScanReader *>(self);
        const off_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? reader->position_ : reader->size_;
        if ((whence != SEEK_SET && whence != SEEK_CUR && whence != SEEK_END) || base + offset < 0) {
            errno = EINVAL;
            return -1;
        }
        reader->position_ = base + offset;
        return reader->position_;
    }

private:
    int fd_ = -1;
    off_t size_ = 0;
    off_t position_ = 0;
    off_t start_ = 0;
    size_t filled_ = 0;
    std::vector<unsigned char> buffer_;
    const std::atomic<bool> *cancelled_ = nullptr;
};

void deleteHandle(mpg123_handle *handle)
{
    if (handle) {
        mpg123_close(handle);
        mpg123_delete(handle);
    }
}

// Each decoder keeps its own state type; the engine only sees Decoder pointers.
// `handle` belongs to the decode side (the engine calls read and seek under the
// stream's decode lock). The length thread fills `scanned` and `scanReader` and
// then publishes `exactFrames` (release); after that it touches neither, and the
// decode side, having seen `exactFrames` (acquire), takes `scanned` over.
struct Mp3Decoder {
    mpg123_handle *handle = nullptr;
    int channels = 0;
    long rate = 0;
    mpg123_handle *scanned = nullptr;
    ScanReader scanReader;                // feeds `scanned`, and so the decode side once it takes it over
    std::atomic<uint64_t> exactFrames{0}; // 0 until known; any thread reads it
    std::atomic<bool> cancelled{false};
    std::thread lengthThread;
    std::mutex finishMutex;
    std::condition_variable finishedChanged;
    bool lengthThreadFinished = false; // guarded by finishMutex

    Mp3Decoder() = default;
    Mp3Decoder(const Mp3Decoder &) = delete;
    Mp3Decoder &operator=(const Mp3Decoder &) = delete;
    ~Mp3Decoder()
    {
        cancelled.store(true);
        if (lengthThread.joinable())
            lengthThread.join();
        deleteHandle(handle);
        deleteHandle(scanned);
    }
};

Mp3Decoder *stateOf(Decoder *decoder)
{
    return reinterpret_cast<Mp3Decoder *>(decoder);
}

struct CleanFrameCount {
    bool clean = false;     // frames run from the start (after an ID3v2 tag) to the end (before an ID3v1 tag)
    bool infoFrame = false; // the first frame is a Xing/Info tag, not sound
    uint64_t audioFrames = 0;
};

bool isInfoFrame(BlockReader &file, uint64_t offset, const FrameHeader &header)
{
    if (header.layer != 3)
        return false;
    const size_t sideInfo = header.version == 3 ? (header.mono ? 17 : 32) : (header.mono ? 9 : 17);
    const unsigned char *tag = file.at(offset + 4 + (header.crc ? 2 : 0) + sideInfo, 4);
    return tag && (std::memcmp(tag, "Xing", 4) == 0 || std::memcmp(tag, "Info", 4) == 0);
}

CleanFrameCount countCleanFrames(const char *path)
{
    BlockReader file(path);
    CleanFrameCount count;
    const unsigned char *head = file.at(0, kId3v2HeaderSize);
    uint64_t offset = head ? id3v2Bytes(head, kId3v2HeaderSize) : 0;
    FrameHeader first;
    const unsigned char *at = file.at(offset, 4);
    if (!at || !parseFrameHeader(at, &first))
        return count;
    count.infoFrame = isInfoFrame(file, offset, first);
    uint64_t frames = 0;
    FrameHeader header;
    while ((at = file.at(offset, 4)) && parseFrameHeader(at, &header) && header.version == first.version &&
           header.layer == first.layer && header.sampleRate == first.sampleRate &&
           offset + header.bytes <= file.size()) {
        ++frames;
        offset += header.bytes;
    }
    const unsigned char *tail = file.at(offset, 3);
    count.clean =
        offset == file.size() || (offset + kId3v1Bytes == file.size() && tail && std::memcmp(tail, "TAG", 3) == 0);
    count.audioFrames = frames - (count.infoFrame ? 1 : 0);
    return count;
}

// What the first handle tells before any scan, to check a walk's count against.
struct TagFacts {
    long encoderDelay = -1; // from a LAME tag; -1 without one
    off_t taggedFrames = 0; // the Info tag's frame count, or a guess from the file size
    off_t taggedLength = 0; // the length those frames give after gapless trimming
    int samplesPerFrame = 0;
};

TagFacts tagFacts(mpg123_handle *handle)
{
    TagFacts facts;
    double unused = 0;
    mpg123_getstate(handle, MPG123_ENC_DELAY, &facts.encoderDelay, &unused);
    facts.taggedFrames = mpg123_framelength(handle);
    facts.taggedLength = mpg123_length(handle);
    facts.samplesPerFrame = mpg123_spf(handle);
    return facts;
}

// The exact length from a walk's count where it can be trusted, else 0.
uint64_t lengthFromWalk(const CleanFrameCount &count, const TagFacts &facts)
{
    if (!count.clean || count.audioFrames < kRequiredFrameRun)
        return 0;
    if (count.infoFrame && facts.encoderDelay >= 0 && facts.taggedFrames == off_t(count.audioFrames))
        return facts.taggedLength > 0 ? uint64_t(facts.taggedLength) : 0;
    if (!count.infoFrame && facts.encoderDelay < 0 && facts.samplesPerFrame > 0)
        return count.audioFrames * uint64_t(facts.samplesPerFrame);
    return 0;
}

mpg123_handle *newHandle()
{
    mpg123_handle *handle = mpg123_new(nullptr, nullptr);
    if (handle) {
        mpg123_param(handle, MPG123_FLAGS, MPG123_QUIET | MPG123_GAPLESS | MPG123_NO_FRANKENSTEIN, 0);
        mpg123_param(handle, MPG123_RESYNC_LIMIT, kJunkSkipLimit, 0);
    }
    return handle;
}

// Reads the first frame's format and fixes the output to 16 bits of it.
bool startDecoding(mpg123_handle *handle, long *rate, int *channels)
{
    int encoding = 0;
    if (mpg123_getformat(handle, rate, channels, &encoding) != MPG123_OK || *rate <= 0 || *channels < 1 ||
        *channels > 2)
        return false;
    mpg123_format_none(handle);
    return mpg123_format(handle, *rate, *channels, MPG123_ENC_SIGNED_16) == MPG123_OK;
}

// A file that only looks like MP3 is refused at open: its first frames must
// decode. The resync limit bounds the bytes this reads.
bool decodesFirstFrames(mpg123_handle *handle)
{
    constexpr int attemptLimit = 2 * kRequiredFrameRun;
    int decoded = 0;
    for (int attempt = 0; attempt < attemptLimit && decoded < kRequiredFrameRun; ++attempt) {
        off_t number = 0;
        unsigned char *audio = nullptr;
        size_t bytes = 0;
        const int result = mpg123_decode_frame(handle, &number, &audio, &bytes);
        if (result == MPG123_OK)
            ++decoded;
        else if (result != MPG123_NEW_FORMAT)
            return false;
    }
    return decoded == kRequiredFrameRun && mpg123_seek(handle, 0, SEEK_SET) == 0;
}

// The length thread's work: mpg123's full scan with a handle of its own.
void scanForLength(Mp3Decoder *decoder, const std::string &path, long rate, int channels)
{
    mpg123_handle *handle = newHandle();
    long scanRate = 0;
    int scanChannels = 0;
    if (handle && decoder->scanReader.open(path.c_str(), &decoder->cancelled) &&
        mpg123_replace_reader_handle(handle, ScanReader::read, ScanReader::seek, nullptr) == MPG123_OK &&
        mpg123_open_handle(handle, &decoder->scanReader) == MPG123_OK &&
        startDecoding(handle, &scanRate, &scanChannels) && scanRate == rate && scanChannels == channels &&
        mpg123_scan(handle) == MPG123_OK && mpg123_length(handle) > 0 && !decoder->cancelled.load()) {
        decoder->scanned = handle;
        decoder->exactFrames.store(uint64_t(mpg123_length(handle)), std::memory_order_release);
        return;
    }
    deleteHandle(handle);
}

void runLengthThread(Mp3Decoder *decoder, const std::string &path, long rate, int channels)
{
    scanForLength(decoder, path, rate, channels);
    {
        std::lock_guard lock(decoder->finishMutex);
        decoder->lengthThreadFinished = true;
    }
    decoder->finishedChanged.notify_all();
}

// Decode side: once the scan is done its handle takes over, from where the
// first one is unless a seek follows. Both decode the same frames the same way,
// except past a lying Info tag, where the scanned one counts as the scan did.
void adoptScanned(Mp3Decoder *decoder, bool keepPlace)
{
    // `scanned` may be read only once `exactFrames` tells the length thread is done with it.
    if (decoder->exactFrames.load(std::memory_order_acquire) == 0 || !decoder->scanned)
        return;
    mpg123_handle *other = std::exchange(decoder->scanned, nullptr);
    const off_t at = keepPlace ? mpg123_tell(decoder->handle) : 0;
    if (!keepPlace || (at >= 0 && mpg123_seek(other, at, SEEK_SET) == at))
        std::swap(decoder->handle, other);
    deleteHandle(other);
}

Decoder *openMp3(const char *path, DecoderInfo *info)
{
    auto decoder = std::make_unique<Mp3Decoder>();
    decoder->handle = newHandle();
    mpg123_handle *handle = decoder->handle;
    long rate = 0;
    int channels = 0;
    if (!handle || mpg123_open(handle, path) != MPG123_OK || !startDecoding(handle, &rate, &channels))
        return nullptr;
    const TagFacts facts = tagFacts(handle);
    if (!decodesFirstFrames(handle))
        return nullptr;
    struct stat status {};
    if (stat(path, &status) != 0)
        return nullptr;
    const bool quickWalk = uint64_t(status.st_size) <= kQuickWalkBytes;
    const uint64_t exact = quickWalk ? lengthFromWalk(countCleanFrames(path), facts) : 0;
    decoder->channels = channels;
    decoder->rate = rate;
    if (exact > 0) {
        decoder->exactFrames.store(exact);
    } else {
        try {
            decoder->lengthThread = std::thread(runLengthThread, decoder.get(), std::string(path), rate, channels);
            pthread_setname_np(decoder->lengthThread.native_handle(), "mp3-length");
        } catch (const std::system_error &) {
            // No thread: the length stays an estimate until decoding reaches the end.
        }
    }
    info->sampleRate = static_cast<int>(rate);
    info->channels = channels;
    info->totalFrames = exact > 0 ? exact : uint64_t(std::max<off_t>(facts.taggedLength, 0));
    return reinterpret_cast<Decoder *>(decoder.release());
}

long readMp3(Decoder *handle, int16_t *out, long frames)
{
    Mp3Decoder *decoder = stateOf(handle);
    adoptScanned(decoder, true);
    constexpr int emptyReadLimit = 8;
    const size_t frameBytes = static_cast<size_t>(decoder->channels) * sizeof(int16_t);
    for (int attempt = 0; attempt < emptyReadLimit; ++attempt) {
        size_t done = 0;
        const int result =
            mpg123_read(decoder->handle, reinterpret_cast<unsigned char *>(out), frames * frameBytes, &done);
        if (done >= frameBytes)
            return static_cast<long>(done / frameBytes);
        if (result == MPG123_DONE)
            return 0;
        if (result != MPG123_OK && result != MPG123_NEW_FORMAT)
            return -1;
    }
    return -1;
}

// Only an exact landing counts: the engine's count of decoded frames starts from it.
bool seekMp3(Decoder *handle, uint64_t frame)
{
    Mp3Decoder *decoder = stateOf(handle);
    // The first handle reaches a frame it has not passed by reading every frame
    // before it, with small reads: over a large file many times slower than the
    // scan, which is running anyway. A long jump ahead waits for the scan and
    // then seeks through its index.
    const off_t at = mpg123_tell(decoder->handle);
    if (decoder->lengthThread.joinable() && at >= 0 && off_t(frame) > at + kFarSeekSeconds * decoder->rate) {
        std::unique_lock lock(decoder->finishMutex);
        decoder->finishedChanged.wait(lock, [decoder] { return decoder->lengthThreadFinished; });
    }
    adoptScanned(decoder, false);
    return mpg123_seek(decoder->handle, static_cast<off_t>(frame), SEEK_SET) == static_cast<off_t>(frame);
}

void closeMp3(Decoder *decoder)
{
    std::unique_ptr<Mp3Decoder> owned(stateOf(decoder));
}

uint64_t exactLengthMp3(Decoder *decoder)
{
    return stateOf(decoder)->exactFrames.load(std::memory_order_acquire);
}

} // namespace

const DecoderOps kMp3Decoder = {readsAsMp3, openMp3, readMp3, seekMp3, closeMp3, exactLengthMp3};

} // namespace engine
