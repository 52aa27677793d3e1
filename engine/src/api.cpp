// The C calls: each finds its stream, takes the locks in the order engine.cpp
// gives, and answers its failure value for a handle that names no stream.
#include "audio_engine.h"
#include "engine_core.h"
#include "engine_stats.h"

#include <climits>
#include <cmath>

using engine::Engine;
using engine::PlayState;
using engine::Stream;

namespace {

// Output rate BASS_Init uses when freq is 0.
constexpr int kDefaultRate = 44100;
// Seconds of sound restartPrefilled has fillAhead decode right after moving a stream, before the
// call returns.
constexpr double kSeekPrefillSeconds = 0.1;
// All bits set: the (QWORD)-1 that the header gives as the failure value of the length and
// position queries.
constexpr QWORD kFailedQuery = ~QWORD(0);
constexpr DWORD kFailedLevel = ~DWORD(0);

// Caller holds the stream's decodeMutex.
bool restartPrefilled(Engine &engine, Stream &stream, uint64_t frame)
{
    // restartAt is handed mixMutex, which is not held here. Its answer is kept, while the fill and
    // the clearing of refilling under mixMutex go ahead whatever it was.
    const bool sought = engine::restartAt(stream, engine.mixMutex, frame);
    engine.fillAhead(stream, kSeekPrefillSeconds);
    std::lock_guard lock(engine.mixMutex);
    stream.refilling = false;
    return sought;
}

} // namespace

extern "C" {

BOOL BASS_Init(int, DWORD freq, DWORD, void *, const void *)
{
    // A rate above INT_MAX would turn negative in the int cast below, so it is refused.
    if (freq > INT_MAX)
        return 0;
    return Engine::instance().init(freq ? int(freq) : kDefaultRate);
}

HSTREAM BASS_StreamCreateFile(BOOL mem, const void *file, QWORD offset, QWORD length, DWORD)
{
    // Only a whole file named by path is supported; memory input or a range gives 0.
    if (mem || offset || length)
        return 0;
    return Engine::instance().createStream(static_cast<const char *>(file));
}

BOOL BASS_StreamFree(HSTREAM handle)
{
    return Engine::instance().freeStream(handle);
}

BOOL BASS_ChannelPlay(DWORD handle, BOOL restart)
{
    Engine &engine = Engine::instance();
    const auto stream = engine.find(handle);
    if (!stream)
        return 0;
    {
        // decodeMutex is taken before mixMutex and held to the end, so no other call can move the
        // decoder between reading the state and restarting it.
        std::lock_guard decodeLock(stream->decodeMutex);
        PlayState state;
        {
            std::lock_guard lock(engine.mixMutex);
            // The state is read only after noteEndIfHeard has been given the device frame heard
            // now.
            engine::noteEndIfHeard(*stream, engine.heardDeviceFrame());
            state = stream->state;
        }
        // Both cases start over from frame 0: restart non-zero, or a stream that played to its
        // end. A failed seek is not reported.
        if (restart || state == PlayState::Ended)
            restartPrefilled(engine, *stream, 0);
        std::lock_guard lock(engine.mixMutex);
        // Only a change into Playing stamps playCallTime and sets waitingForFirstMix, so playing
        // an already playing stream leaves the first-mix timing of streamStats alone.
        if (stream->state != PlayState::Playing) {
            stream->state = PlayState::Playing;
            stream->playCallTime = engine::Clock::now();
            stream->waitingForFirstMix = true;
        }
    }
    // With no device open the stream is stalled until the engine thread opens one.
    engine.outputWanted();
    return 1;
}

BOOL BASS_ChannelPause(DWORD handle)
{
    Engine &engine = Engine::instance();
    const auto stream = engine.find(handle);
    if (!stream)
        return 0;
    std::lock_guard lock(engine.mixMutex);
    engine::noteEndIfHeard(*stream, engine.heardDeviceFrame());
    if (stream->state == PlayState::Playing)
        stream->state = PlayState::Paused;
    // Also true for a stream that was already paused; a stopped or ended one gives 0.
    return stream->state == PlayState::Paused;
}

BOOL BASS_ChannelStop(DWORD handle)
{
    Engine &engine = Engine::instance();
    const auto stream = engine.find(handle);
    if (!stream)
        return 0;
    std::lock_guard decodeLock(stream->decodeMutex);
    uint64_t heardFrame = 0;
    PlayState state;
    {
        std::lock_guard lock(engine.mixMutex);
        // One device frame serves both the end check and the heard position, so the two describe
        // the same moment.
        const uint64_t heardDevice = engine.heardDeviceFrame();
        engine::noteEndIfHeard(*stream, heardDevice);
        heardFrame = engine::heardSourceFrame(*stream, heardDevice);
        state = stream->state;
        // Stopped and Ended streams keep their state and are not restarted, yet the call still
        // answers 1.
        if (state == PlayState::Playing || state == PlayState::Paused)
            stream->state = PlayState::Stopped;
    }
    // What was decoded ahead is thrown away, so the next play goes on from what was heard.
    if (state == PlayState::Playing || state == PlayState::Paused)
        restartPrefilled(engine, *stream, heardFrame);
    return 1;
}

DWORD BASS_ChannelIsActive(DWORD handle)
{
    Engine &engine = Engine::instance();
    const auto stream = engine.find(handle);
    if (!stream)
        return BASS_ACTIVE_STOPPED;
    std::lock_guard lock(engine.mixMutex);
    engine::noteEndIfHeard(*stream, engine.heardDeviceFrame());
    switch (stream->state) {
    case PlayState::Playing:
        // A playing stream answers STALLED while it is marked stalled or while no output device is
        // live.
        return stream->stalled || !engine.outputLive() ? BASS_ACTIVE_STALLED : BASS_ACTIVE_PLAYING;
    case PlayState::Paused:
        return BASS_ACTIVE_PAUSED;
    case PlayState::Stopped:
    case PlayState::Ended:
        break;
    }
    return BASS_ACTIVE_STOPPED;
}

BOOL BASS_ChannelSetAttribute(DWORD handle, DWORD attrib, float value)
{
    Engine &engine = Engine::instance();
    const auto stream = engine.find(handle);
    // Only the volume attribute is known. NaN fails, and any other value is clamped below, so 1.5
    // becomes 1.0.
    if (!stream || attrib != BASS_ATTRIB_VOL || std::isnan(value))
        return 0;
    std::lock_guard lock(engine.mixMutex);
    stream->targetGain = std::fmin(1.0f, std::fmax(0.0f, value));
    // Only a playing stream keeps its current gain, so that the change is ramped in; any other
    // takes the new value at once.
    if (stream->state != PlayState::Playing)
        stream->gain = stream->targetGain;
    return 1;
}

// Bytes are frames times bytesPerFrame: 44100 frames of 16-bit stereo, at 4 bytes a frame, give
// 176400.
QWORD BASS_ChannelGetLength(DWORD handle, DWORD mode)
{
    const auto stream = Engine::instance().find(handle);
    if (!stream || mode != BASS_POS_BYTE)
        return kFailedQuery;
    // The best length known now: an estimate until it is exact (Stream::length).
    return stream->length().frames * stream->format.bytesPerFrame();
}

QWORD BASS_ChannelGetPosition(DWORD handle, DWORD mode)
{
    Engine &engine = Engine::instance();
    const auto stream = engine.find(handle);
    if (!stream || mode != BASS_POS_BYTE)
        return kFailedQuery;
    std::lock_guard lock(engine.mixMutex);
    const uint64_t heardDevice = engine.heardDeviceFrame();
    engine::noteEndIfHeard(*stream, heardDevice);
    // Counts the frames the device has played, not those decoded ahead, turned into bytes the same
    // way.
    return engine::heardSourceFrame(*stream, heardDevice) * stream->format.bytesPerFrame();
}

double BASS_ChannelBytes2Seconds(DWORD handle, QWORD pos)
{
    const auto stream = Engine::instance().find(handle);
    if (!stream)
        return -1.0;
    // pos is not checked against the stream: 176400 bytes of 44100 Hz 16-bit stereo give 176400 /
    // (44100 × 4) = 1.0 second.
    return double(pos) / (double(stream->format.sourceRate) * double(stream->format.bytesPerFrame()));
}

BOOL BASS_ChannelSetPosition(DWORD handle, QWORD pos, DWORD mode)
{
    Engine &engine = Engine::instance();
    const auto stream = engine.find(handle);
    if (!stream || mode != BASS_POS_BYTE)
        return 0;
    // The byte position is rounded down to a whole frame, so byte 7 of 16-bit stereo is frame 1.
    const uint64_t frame = pos / stream->format.bytesPerFrame();
    // A frame at or past the known length fails before any lock is taken and changes nothing.
    if (frame >= stream->length().frames)
        return 0;
    std::lock_guard decodeLock(stream->decodeMutex);
    {
        std::lock_guard lock(engine.mixMutex);
        engine::noteEndIfHeard(*stream, engine.heardDeviceFrame());
        // An ended stream becomes Stopped, so the next play goes on from the new position instead
        // of starting over at 0.
        if (stream->state == PlayState::Ended)
            stream->state = PlayState::Stopped;
    }
    // Playing and paused streams keep their state and go on from the new frame. The answer is
    // whether restartAt's seek worked.
    return restartPrefilled(engine, *stream, frame);
}

DWORD BASS_ChannelGetLevel(DWORD handle)
{
    Engine &engine = Engine::instance();
    const auto stream = engine.find(handle);
    if (!stream)
        return kFailedLevel;
    std::lock_guard lock(engine.mixMutex);
    const uint64_t heardDevice = engine.heardDeviceFrame();
    engine::noteEndIfHeard(*stream, heardDevice);
    // Nothing is heard while no device takes the sound.
    return engine.outputLive() ? engine::heardLevel(*stream, heardDevice) : 0;
}

const char *BASS_ChannelGetTags(DWORD handle, DWORD tags)
{
    const auto stream = Engine::instance().find(handle);
    // NULL unless the call asks for the ID3 block and the file ended in one.
    if (!stream || tags != BASS_TAG_ID3 || !stream->hasId3Tag)
        return nullptr;
    return stream->id3Tag.data();
}

} // extern "C"

bool engine::streamStats(uint32_t handle, StreamStats *stats)
{
    Engine &engine = Engine::instance();
    const auto stream = engine.find(handle);
    if (!stream)
        return false;
    std::lock_guard lock(engine.mixMutex);
    // A first mix counts only when it followed the latest play call: waitingForFirstMix is
    // cleared, firstMixTime is not before playCallTime, and playCallTime was set at all rather
    // than left at its default.
    stats->firstMixed = !stream->waitingForFirstMix && stream->firstMixTime >= stream->playCallTime &&
                        stream->playCallTime != Clock::time_point{};
    stats->playToFirstMixSeconds =
        stats->firstMixed ? std::chrono::duration<double>(stream->firstMixTime - stream->playCallTime).count() : 0.0;
    stats->underruns = stream->underruns;
    stats->drained = stream->drained;
    stats->drainedTime = stream->drainedTime;
    return true;
}

bool engine::outputDeviceOpen()
{
    return Engine::instance().outputOpen();
}

uint64_t engine::outputOpenAttempts()
{
    return Engine::instance().outputOpenAttempts();
}

void engine::refuseOutput(bool refused)
{
    Engine::instance().refuseOutput(refused);
}

void engine::setOutputIdleGrace(double seconds)
{
    Engine::instance().setIdleGrace(seconds);
}
