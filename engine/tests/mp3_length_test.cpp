// MP3 length off the caller's thread: creation answers at once with an estimate,
// the length then turns into what mpg123's full scan counts, the stream plays
// exactly that to its end, and freeing a stream in the middle of its scan is
// prompt. Real files in a temporary folder, real sound through SDL's disk driver.
#include "../src/stream.h"
#include "fixtures.h"

#include <mpg123.h>

using namespace fixtures;

namespace {

constexpr int kOutputRate = 44100;
constexpr size_t kMp3FrameSamples = 1152;
constexpr QWORD kStereoFrameBytes = 4;
// Files larger than the engine walks on the caller's thread.
constexpr size_t kLargeFileBytes = 24 << 20;
constexpr size_t kHugeFileBytes = 64 << 20;

class Mp3Length : public DiskOutputTest {
protected:
    std::string mp3Of(const Tone &tone, const std::string &lameOptions)
    {
        const fs::path path = folder / "made.mp3";
        writeMp3(path, tone, lameOptions);
        return readBytes(path);
    }

    TempFolder folder;
};

// What mpg123's full scan counts, asked the way the engine decodes.
uint64_t scannedFrames(const fs::path &path)
{
    mpg123_handle *handle = mpg123_new(nullptr, nullptr);
    mpg123_param(handle, MPG123_FLAGS, MPG123_QUIET | MPG123_GAPLESS | MPG123_NO_FRANKENSTEIN, 0);
    mpg123_param(handle, MPG123_RESYNC_LIMIT, 1 << 17, 0);
    long rate = 0;
    int channels = 0, encoding = 0;
    uint64_t frames = 0;
    if (mpg123_open(handle, path.c_str()) == MPG123_OK &&
        mpg123_getformat(handle, &rate, &channels, &encoding) == MPG123_OK && mpg123_scan(handle) == MPG123_OK)
        frames = uint64_t(std::max<off_t>(mpg123_length(handle), 0));
    mpg123_delete(handle);
    return frames;
}

// Junk that holds no frame sync, so that mpg123 skips it and goes on.
std::string syncFreeJunk(size_t count, unsigned seed)
{
    std::string bytes = randomBytes(count, seed);
    for (char &byte : bytes)
        byte = char(byte & 0x7F);
    return bytes;
}

// The same file with its Info tag claiming `frames` frames.
std::string withInfoFrames(std::string mp3, uint32_t frames)
{
    size_t tag = mp3.find("Info");
    if (tag == std::string::npos || tag > 200)
        return std::string();
    const unsigned char bytes[4] = {uint8_t(frames >> 24), uint8_t(frames >> 16), uint8_t(frames >> 8),
                                    uint8_t(frames)};
    mp3.replace(tag + 8, 4, reinterpret_cast<const char *>(bytes), 4);
    return mp3;
}

uint32_t infoFrames(const std::string &mp3)
{
    const size_t tag = mp3.find("Info");
    if (tag == std::string::npos || tag + 12 > mp3.size())
        return 0;
    const auto *bytes = reinterpret_cast<const unsigned char *>(mp3.data() + tag + 8);
    return uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | bytes[3];
}

// Copies of `clip` up to `bytes`, each followed by `junkBytes` of junk.
void writeLargeFile(const fs::path &path, const std::string &clip, size_t bytes, size_t junkBytes)
{
    std::ofstream out(path, std::ios::binary);
    for (size_t written = 0, copy = 0; written < bytes; ++copy) {
        const std::string piece = clip + syncFreeJunk(junkBytes, unsigned(copy) + 1);
        out.write(piece.data(), std::streamsize(piece.size()));
        written += piece.size();
    }
}

int threadsNamed(const std::string &name)
{
    int count = 0;
    std::error_code error;
    for (const auto &task : fs::directory_iterator("/proc/self/task", error)) {
        std::ifstream comm(task.path() / "comm");
        std::string value;
        std::getline(comm, value);
        count += value == name;
    }
    return count;
}

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

TEST_F(Mp3Length, DamagedFilesGetTheScannedLengthAndPlayItToTheEnd)
{
    const std::string tagged = mp3Of(Tone{440, 0.8}, "");
    const std::string tagless = mp3Of(Tone{440, 0.4}, "-t");
    const std::string loud = mp3Of(Tone{550, 0.3}, "-t -b 320");
    const std::string thin = mp3Of(Tone{550, 1.0}, "-t -b 32 --resample 44.1");
    ASSERT_GT(infoFrames(tagged), 0u);
    struct Case {
        const char *name;
        std::string contents;
    };
    const Case cases[] = {
        {"junk-between-frames.mp3", tagless + syncFreeJunk(3000, 1) + tagless + syncFreeJunk(5000, 2) + tagless},
        {"random-junk-mid-frame.mp3",
         tagged.substr(0, tagged.size() / 2) + randomBytes(2000, 3) + tagged.substr(tagged.size() / 2)},
        {"info-tag-claims-more.mp3", withInfoFrames(tagged, infoFrames(tagged) * 2)},
        {"info-tag-claims-fewer.mp3", withInfoFrames(tagged, infoFrames(tagged) / 2)},
        {"cut-end.mp3", tagged.substr(0, tagged.size() * 2 / 3)},
        {"junk-at-start.mp3", randomBytes(5000, 4) + tagged},
        {"bitrate-drops-after-junk.mp3", loud + syncFreeJunk(3000, 5) + thin},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        const fs::path path = folder / test.name;
        writeBytes(path, test.contents);
        const uint64_t expected = scannedFrames(path);
        ASSERT_GT(expected, 4 * kMp3FrameSamples);
        const HSTREAM stream = BASS_StreamCreateFile(0, path.c_str(), 0, 0, 0);
        ASSERT_NE(stream, 0u);
        EXPECT_TRUE(
            waitFor([&] { return BASS_ChannelGetLength(stream, BASS_POS_BYTE) == expected * kStereoFrameBytes; }, 10))
            << BASS_ChannelGetLength(stream, BASS_POS_BYTE) / kStereoFrameBytes << " frames, the scan counts "
            << expected;

        CapturedOutput output(outputFile());
        const size_t mark = output.framesSoFar();
        ASSERT_TRUE(BASS_ChannelPlay(stream, 0));
        EXPECT_TRUE(playToEnd(stream, double(expected) / kOutputRate + 10));
        EXPECT_EQ(BASS_ChannelGetPosition(stream, BASS_POS_BYTE), expected * kStereoFrameBytes);
        // Silence follows once the stream has ended; wait until the driver has written some.
        ASSERT_TRUE(test_kit::DiskOutput(outputFile())
                        .waitForFramesAfter(mark, expected + kOutputRate / 4, std::chrono::seconds(10)));
        output.read(mark);
        const auto [first, last] = output.soundingRange();
        ASSERT_LT(first, last);
        // The encoder's delay and padding at either end are near-silent: about a frame each.
        const double sounded = double(last - first + 1);
        EXPECT_LE(sounded, double(expected));
        EXPECT_GE(sounded, double(expected) - 3.0 * kMp3FrameSamples);
        BASS_StreamFree(stream);
    }
}

// A scan of a small file is done long before decoding ends, so here the stream
// is kept from hearing of it: decoding then runs past a short estimate to the
// real end, or stops short of a long one, and the length turns exact there.
TEST_F(Mp3Length, UntilTheLengthIsExactTheDecoderAloneEndsTheStream)
{
    const std::string tagless = mp3Of(Tone{440, 0.5}, "-t");
    const std::string loud = mp3Of(Tone{550, 0.3}, "-t -b 320");
    const std::string thin = mp3Of(Tone{550, 1.5}, "-t -b 32 --resample 44.1");
    struct Case {
        const char *name;
        std::string contents;
        bool estimateShort;
    };
    const Case cases[] = {
        {"bitrate-drops-after-junk.mp3", loud + syncFreeJunk(3000, 5) + thin, true},
        {"junk-between-frames.mp3", tagless + syncFreeJunk(20000, 6) + tagless, false},
    };
    engine::DecoderOps unrefined = engine::kMp3Decoder;
    unrefined.exactLength = [](engine::Decoder *) -> uint64_t { return 0; };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        const fs::path path = folder / test.name;
        writeBytes(path, test.contents);
        const uint64_t expected = scannedFrames(path);
        engine::DecoderInfo info;
        engine::Decoder *decoder = unrefined.open(path.c_str(), &info);
        ASSERT_NE(decoder, nullptr);
        ASSERT_EQ(info.channels, 2);
        EXPECT_EQ(info.totalFrames < expected, test.estimateShort) << info.totalFrames << " estimated";
        const engine::StreamFormat format{info.sampleRate, info.channels, info.totalFrames, info.sampleRate};
        engine::Stream stream(1, &unrefined, decoder, format,
                              engine::Converter::create(info.sampleRate, info.channels, info.sampleRate));
        EXPECT_FALSE(stream.length().exact);
        engine::MixMutex mixMutex;
        uint64_t delivered = 0;
        while (engine::fillStep(stream, mixMutex, stream.ring.capacity())) {
            std::lock_guard lock(mixMutex);
            delivered += stream.ring.filled();
            stream.ring.drop(stream.ring.filled());
            ASSERT_LE(stream.nextSourceFrame, stream.length().frames);
        }
        EXPECT_EQ(delivered, expected);
        EXPECT_TRUE(stream.length().exact);
        EXPECT_EQ(stream.length().frames, expected);
        // The end is known now: a restart there or past it delivers nothing.
        EXPECT_TRUE(engine::restartAt(stream, mixMutex, expected + 1));
        engine::fillStep(stream, mixMutex, stream.ring.capacity());
        EXPECT_EQ(stream.ring.filled(), 0u);
        EXPECT_TRUE(stream.inputEnded);
    }
}

// Past the quick walk's limit: a clean file and a damaged one both answer at
// once, reach the scanned length later, seek near it and play to it.
TEST_F(Mp3Length, LargeFilesAnswerAtOnceAndFindTheirExactLengthLater)
{
    const std::string clip = mp3Of(Tone{440, 5.0}, "-t");
    for (const bool damaged : {false, true}) {
        SCOPED_TRACE(damaged ? "damaged" : "clean");
        const fs::path path = folder / "large.mp3";
        writeLargeFile(path, clip, kLargeFileBytes, damaged ? 3000 : 0);
        const uint64_t expected = scannedFrames(path);
        ASSERT_GT(expected, 0u);
        const auto started = std::chrono::steady_clock::now();
        const HSTREAM stream = BASS_StreamCreateFile(0, path.c_str(), 0, 0, 0);
        EXPECT_LT(secondsSince(started), 0.25); // no walk or scan of the whole file
        ASSERT_NE(stream, 0u);
        // A jump far ahead while the scan may still run lands exactly.
        const QWORD middle = BASS_ChannelGetLength(stream, BASS_POS_BYTE) / 2 / kStereoFrameBytes * kStereoFrameBytes;
        ASSERT_TRUE(BASS_ChannelSetPosition(stream, middle, BASS_POS_BYTE));
        EXPECT_EQ(BASS_ChannelGetPosition(stream, BASS_POS_BYTE), middle);
        EXPECT_TRUE(
            waitFor([&] { return BASS_ChannelGetLength(stream, BASS_POS_BYTE) == expected * kStereoFrameBytes; }, 30));
        const QWORD nearEnd = (expected - kOutputRate / 2) * kStereoFrameBytes;
        ASSERT_TRUE(BASS_ChannelSetPosition(stream, nearEnd, BASS_POS_BYTE));
        EXPECT_EQ(BASS_ChannelGetPosition(stream, BASS_POS_BYTE), nearEnd);
        ASSERT_TRUE(BASS_ChannelPlay(stream, 0));
        EXPECT_TRUE(playToEnd(stream, 10));
        EXPECT_EQ(BASS_ChannelGetPosition(stream, BASS_POS_BYTE), expected * kStereoFrameBytes);
        BASS_StreamFree(stream);
        fs::remove(path);
    }
}

TEST_F(Mp3Length, FreeingAStreamStopsItsScanAtOnce)
{
    // Mostly junk, which mpg123 skips a byte at a time: its scan takes a good while.
    const fs::path path = folder / "huge-damaged.mp3";
    writeLargeFile(path, mp3Of(Tone{440, 5.0}, "-t"), kHugeFileBytes, 100000);
    ASSERT_TRUE(waitFor([] { return threadsNamed("mp3-length") == 0; }, 10));
    for (int run = 0; run < 3; ++run) {
        SCOPED_TRACE(run);
        const auto started = std::chrono::steady_clock::now();
        const HSTREAM stream = BASS_StreamCreateFile(0, path.c_str(), 0, 0, 0);
        EXPECT_LT(secondsSince(started), 0.25);
        ASSERT_NE(stream, 0u);
        ASSERT_EQ(threadsNamed("mp3-length"), 1) << "the scan runs";
        const QWORD estimate = BASS_ChannelGetLength(stream, BASS_POS_BYTE);
        EXPECT_FALSE(BASS_ChannelSetPosition(stream, estimate + kStereoFrameBytes, BASS_POS_BYTE));
        EXPECT_LE(BASS_ChannelGetPosition(stream, BASS_POS_BYTE), BASS_ChannelGetLength(stream, BASS_POS_BYTE));
        const auto freeing = std::chrono::steady_clock::now();
        EXPECT_TRUE(BASS_StreamFree(stream));
        // The whole scan takes seconds; the one read it may be in takes milliseconds, and a
        // busy machine may add a few scheduler slices to that.
        EXPECT_LT(secondsSince(freeing), 0.5);
        EXPECT_TRUE(waitFor([] { return threadsNamed("mp3-length") == 0; }, 1)) << "the scan goes on";
    }
}

} // namespace
