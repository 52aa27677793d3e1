// How the engine works.
//
// Three kinds of thread touch a stream:
//  - callers (the player's GUI thread, or any other) make the API calls;
//  - the engine thread, started by the first BASS_Init, keeps each stream's ring
//    filled (two seconds ahead while it plays, refilled in one batch whenever it
//    falls below half, a tenth of a second before it is first played) and owns
//    the output device: every SDL audio call is made there;
//  - SDL's audio thread runs outputCallback, which mixes the playing streams'
//    rings into the device buffer.
// The callback never does file I/O and never waits for a lock a slow call holds:
// decoding, seeking and file opening run under a stream's decodeMutex, which the
// callback never takes; the callback takes only mixMutex, which everyone holds
// just long enough to copy frames or read a few counters. Creation, seeking and
// stop refill a tenth of a second on the caller's thread before they return.
// No call waits for the device: opening one can take long on a sound server.
//
// The output comes and goes. The engine thread opens a device whenever a stream
// plays and none is open, retrying every few hundred milliseconds while that
// fails; a stream playing meanwhile answers "stalled" and its position holds.
// SDL keeps calling back at the device's pace after its device is lost (a sound
// server killed or restarted, a device unplugged), so while a device is open the
// engine thread looks at its status, and at how late its callback is, every
// tenth of a second. A lost device is closed, SDL's audio is started afresh (a
// server connection does not survive its server), and every stream is moved back
// to the frame last heard, so what was decoded ahead and queued in the dead
// device is played again. Once nothing has played for a few seconds the device
// is closed too, because its thread wakes for every buffer even to give silence.
// The disk driver stays open: it rewrites its file on every open.
//
// Position and level are of what is heard, not of what was decoded: the device
// clock (DeviceClock) tells which device frame is sounding now, one buffer behind
// what the callback handed out, and each stream remembers where its last mixed
// frame landed, so the frames still queued in the device are not yet counted.
//
// Locks, always taken in this order (a thread may skip any of them):
//   1. Engine::registryMutex_   handle -> stream map, handle counter
//   2. Stream::decodeMutex      the decoder, its converter, decode-side fields
//   3. Engine::mixMutex         rings, play states, mix list, device clock
//   4. Engine::wakeMutex_       the engine thread's wake-up flag (a leaf)
// sdlAudioSubsystemMutex() is a leaf of its own, held only while SDL's audio
// subsystem starts or stops and while FluidSynth makes its settings.
// The engine thread closes a device holding none of them: SDL waits for the
// device's thread, whose callback may be waiting for mixMutex.
// Streams are shared_ptr-owned by the registry; the mix list holds plain pointers
// that are removed under mixMutex before the registry lets a stream go, so the
// callback never sees a stream die and never destroys one.
#include "engine_core.h"
#include "sdl_audio_lock.h"

#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <utility>

namespace engine {

namespace {

constexpr size_t kProbeBytes = 64 * 1024;
// About 46 ms at 44.1 kHz. SDL's output thread costs tens of microseconds per
// wake-up even when it only gives silence, more than the mixing itself; a
// change (pause, seek, volume, a new track) reaches the output at the next
// buffer, so this is as long as the buffer can be for that to take under 60 ms.
constexpr uint16_t kDeviceBufferFrames = 2048;
constexpr double kPrefillSeconds = 0.1;
constexpr double kDefaultIdleGraceSeconds = 3.0;
constexpr auto kOpenRetryInterval = std::chrono::milliseconds(300);
constexpr auto kIdleWatchInterval = std::chrono::seconds(1);
constexpr auto kShutdownWait = std::chrono::seconds(5);

// How a driver shows that its device is lost, and so how the engine thread
// watches it while a stream plays. Most keep calling back at the device's pace
// and report the loss in the device status, which the callback itself looks at;
// a callback that stops for long counts as a loss too, but a sound server may
// hold a new stream for a couple of seconds before it takes any sound. SDL's
// PipeWire driver reports nothing: its callback just stops for good. Its
// callbacks come one or two server cycles apart, up to 90 ms at PipeWire's
// usual 2048-frame cycle, so only a silence well past that, with room for the
// stalls of a busy machine, counts as a loss.
struct OutputWatch {
    Clock::duration interval;
    Clock::duration lateCallbackLimit;
};
constexpr OutputWatch kReportingDriverWatch{std::chrono::seconds(1), std::chrono::seconds(5)};
constexpr OutputWatch kSilentDriverWatch{std::chrono::milliseconds(100), std::chrono::milliseconds(250)};

OutputWatch watchFor(const char *driver)
{
    return driver && std::strcmp(driver, "pipewire") == 0 ? kSilentDriverWatch : kReportingDriverWatch;
}

bool startSdlAudio()
{
    std::lock_guard lock(sdlAudioSubsystemMutex());
    return SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
}

void stopSdlAudio()
{
    std::lock_guard lock(sdlAudioSubsystemMutex());
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

// Rates outside this range are no real recording; refusing them also bounds the resampler's buffers.
constexpr int kLowestSourceRate = 1000;
constexpr int kHighestSourceRate = 768000;

const std::array<const DecoderOps *, 3> kDecodersByProbeOrder = {&kWavDecoder, &kMidiDecoder, &kMp3Decoder};
static_assert(kDecodersByProbeOrder.size() == 3, "one entry per decoder file");

struct FileHead {
    std::vector<unsigned char> head;
    bool hasId3Tag = false;
    std::array<char, kId3v1Bytes> id3Tag{};
};

// Reads the start and the last 128 bytes of a regular file. Directories, FIFOs
// and devices are refused here so that no decoder can block on them.
bool readFileHead(const char *path, FileHead *out)
{
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat status {};
    bool ok = fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0;
    if (ok) {
        out->head.resize(std::min<size_t>(kProbeBytes, static_cast<size_t>(status.st_size)));
        const ssize_t got = pread(fd, out->head.data(), out->head.size(), 0);
        ok = got > 0;
        out->head.resize(ok ? static_cast<size_t>(got) : 0);
    }
    if (ok && static_cast<size_t>(status.st_size) >= kId3v1Bytes) {
        const ssize_t got = pread(fd, out->id3Tag.data(), kId3v1Bytes, status.st_size - off_t(kId3v1Bytes));
        out->hasId3Tag = got == ssize_t(kId3v1Bytes) && std::memcmp(out->id3Tag.data(), "TAG", 3) == 0;
    }
    close(fd);
    return ok;
}

// Clamps mixed samples to 16 bits, in runs of a fixed length that the compiler
// turns into vector code.
void toDeviceSamples(const float *mixed, int16_t *out, size_t samples)
{
    constexpr size_t runSamples = 16;
    size_t done = 0;
    for (; done + runSamples <= samples; done += runSamples)
        for (size_t i = done; i < done + runSamples; ++i)
            out[i] = static_cast<int16_t>(std::clamp(mixed[i], -32768.0f, 32767.0f));
    for (; done < samples; ++done)
        out[done] = static_cast<int16_t>(std::clamp(mixed[done], -32768.0f, 32767.0f));
}

} // namespace

std::mutex &sdlAudioSubsystemMutex()
{
    static std::mutex mutex;
    return mutex;
}

Engine &Engine::instance()
{
    // Never destroyed: shutdown() ends it at exit, and leaves it alone if its
    // thread can't be stopped, so nothing that thread still uses goes away.
    static Engine *const engine = [] {
        Engine *created = new Engine;
        std::atexit([] { instance().shutdown(); });
        return created;
    }();
    return *engine;
}

Engine::Engine() : idleGraceSeconds_(kDefaultIdleGraceSeconds)
{}

// At exit. The engine thread closes its device before it ends, and a device
// that never lets go (a driver stuck in SDL) must not keep the program from
// exiting: past a bounded wait the thread is left to the exit.
void Engine::shutdown()
{
    {
        std::unique_lock lock(wakeMutex_);
        stopping_ = true;
        wake_.notify_one();
        if (engineThread_.joinable() && !loopEnded_.wait_for(lock, kShutdownWait, [this] { return loopHasEnded_; })) {
            std::fprintf(stderr, "audio engine: the output did not close; exiting without it\n");
            engineThread_.detach();
            return;
        }
    }
    if (engineThread_.joinable())
        engineThread_.join();
    std::lock_guard lock(registryMutex_);
    {
        std::lock_guard mixLock(mixMutex);
        mixList_.clear();
    }
    streams_.clear();
}

// Succeeds whenever the engine thread can run: a device that can't be opened now
// is opened later, when something plays.
bool Engine::init(int rate)
{
    std::lock_guard lock(initMutex_);
    if (running_)
        return true;
    // SDL would otherwise turn SIGINT and SIGTERM into quit events nobody reads,
    // and the program that uses us could no longer be ended by a signal.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // SDL's PulseAudio driver asks the server to queue one device buffer (46 ms) and
    // writes only once there is room for a whole one, so the queue runs nearly dry
    // before every write and a server held off for a few ms on a busy machine plays
    // silence. libpulse's own setting makes the queue 150 ms; SDL still writes 46 ms
    // at a time, so about 100 ms stay queued. A value the user set wins. Set before
    // our threads start, as setenv must be.
    setenv("PULSE_LATENCY_MSEC", "150", 0);
    rate_ = rate;
    wantedSpec_ = SDL_AudioSpec{};
    wantedSpec_.freq = rate;
    wantedSpec_.format = AUDIO_S16SYS;
    wantedSpec_.channels = RingBuffer::kChannels;
    wantedSpec_.samples = kDeviceBufferFrames;
    wantedSpec_.callback = outputCallback;
    wantedSpec_.userdata = this;
    try {
        engineThread_ = std::thread([this] { engineLoop(); });
    } catch (const std::system_error &) {
        return false;
    }
    running_ = true;
    return true;
}

void Engine::refuseOutput(bool refused)
{
    outputRefused_ = refused;
    requestDecode();
}

// Engine thread. SDL converts to the wanted format itself (no changes allowed),
// so every device runs at the rate the streams were converted to.
bool Engine::openOutput()
{
    ++openAttempts_;
    if (outputRefused_)
        return false;
    if (!audioSubsystemUp_) {
        if (!startSdlAudio())
            return false;
        audioSubsystemUp_ = true;
        const char *driver = SDL_GetCurrentAudioDriver();
        closesWhenIdle_ = !driver || std::strcmp(driver, "disk") != 0;
        callbackWantsPriority_ = driver && std::strcmp(driver, "disk") != 0 && std::strcmp(driver, "dummy") != 0;
        const OutputWatch watch = watchFor(driver);
        watchInterval_ = watch.interval;
        lateCallbackLimit_ = watch.lateCallbackLimit;
    }
    SDL_AudioSpec obtained{};
    device_ = SDL_OpenAudioDevice(nullptr, 0, &wantedSpec_, &obtained, 0);
    if (!device_) {
        // The driver may hold a dead server connection: start afresh next time.
        stopSdlAudio();
        audioSubsystemUp_ = false;
        return false;
    }
    {
        std::lock_guard mixLock(mixMutex);
        clock_.rate = obtained.freq;
        clock_.bufferFrames = obtained.samples;
        mixBuffer_.assign(size_t(obtained.samples) * RingBuffer::kChannels, 0.0f);
        outputLive_ = true;
        callbackDevice_ = device_;
    }
    openedTime_ = Clock::now();
    idleSince_ = Clock::time_point{};
    deviceOpen_ = true;
    SDL_PauseAudioDevice(device_, 0);
    return true;
}

// Engine thread, no lock held: SDL waits for the device's thread to end.
void Engine::closeOutput()
{
    {
        std::lock_guard mixLock(mixMutex);
        outputLive_ = false;
    }
    SDL_CloseAudioDevice(device_);
    device_ = 0;
}

// Engine thread. The device is gone with whatever it had queued: every stream
// goes back to the frame last heard, and the clock stops there until a device
// opens again.
void Engine::loseOutput()
{
    {
        std::lock_guard mixLock(mixMutex);
        const uint64_t heard = heardDeviceFrame();
        for (Stream *stream : mixList_) {
            noteEndIfHeard(*stream, heard);
            if (stream->state == PlayState::Playing || stream->state == PlayState::Paused) {
                stream->resumeFrame = heardSourceFrame(*stream, heard);
                stream->resumesAfterLoss = true;
            }
        }
        outputLive_ = false;
        clock_.outputLost(heard);
    }
    closeOutput();
    stopSdlAudio();
    audioSubsystemUp_ = false;
    deviceOpen_ = false;
    for (const auto &stream : streamSnapshot()) {
        std::lock_guard decodeLock(stream->decodeMutex);
        uint64_t frame = 0;
        {
            std::lock_guard mixLock(mixMutex);
            // A seek or stop since then has already thrown away what was ahead.
            if (!stream->resumesAfterLoss)
                continue;
            frame = stream->resumeFrame;
        }
        restartAt(*stream, mixMutex, frame);
        std::lock_guard mixLock(mixMutex);
        stream->refilling = false;
    }
}

// Engine thread: opens, watches and closes the device. Returns how soon it
// wants to look again, or nothing when only a call can give it work.
std::optional<Clock::duration> Engine::tendOutput()
{
    const Clock::time_point now = Clock::now();
    bool playing = false;
    bool callbackLate = false;
    {
        std::lock_guard lock(mixMutex);
        const uint64_t heard = heardDeviceFrame();
        for (Stream *stream : mixList_) {
            noteEndIfHeard(*stream, heard);
            playing |= stream->state == PlayState::Playing;
        }
        const Clock::time_point lastSign = std::max(clock_.lastCallbackTime, openedTime_);
        callbackLate = device_ && now - lastSign > lateCallbackLimit_;
    }
    if (device_) {
        if (outputRefused_ || callbackLate || SDL_GetAudioDeviceStatus(device_) == SDL_AUDIO_STOPPED) {
            loseOutput();
            nextOpenAttempt_ = now;
        } else if (playing || !closesWhenIdle_) {
            idleSince_ = Clock::time_point{};
            return playing ? watchInterval_ : kIdleWatchInterval;
        } else {
            if (idleSince_ == Clock::time_point{})
                idleSince_ = now;
            const auto grace =
                std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(idleGraceSeconds_.load()));
            if (now - idleSince_ < grace)
                return std::min<Clock::duration>(grace - (now - idleSince_), kIdleWatchInterval);
            {
                std::lock_guard lock(mixMutex);
                outputLive_ = false;
                clock_.outputClosed();
            }
            closeOutput();
            deviceOpen_ = false;
            return std::nullopt;
        }
    }
    const bool wanted = playing || std::exchange(openAtStart_, false);
    if (!wanted)
        return std::nullopt;
    if (now >= nextOpenAttempt_ && openOutput())
        return playing ? watchInterval_ : kIdleWatchInterval;
    if (now >= nextOpenAttempt_)
        nextOpenAttempt_ = now + kOpenRetryInterval;
    if (!playing)
        return std::nullopt;
    return nextOpenAttempt_ - now;
}

std::vector<std::shared_ptr<Stream>> Engine::streamSnapshot()
{
    std::vector<std::shared_ptr<Stream>> snapshot;
    std::lock_guard lock(registryMutex_);
    snapshot.reserve(streams_.size());
    for (const auto &entry : streams_)
        snapshot.push_back(entry.second);
    return snapshot;
}

uint32_t Engine::createStream(const char *path)
{
    if (!running_ || !path)
        return 0;
    FileHead file;
    if (!readFileHead(path, &file))
        return 0;
    const DecoderOps *ops = nullptr;
    Decoder *decoder = nullptr;
    DecoderInfo info;
    for (const DecoderOps *candidate : kDecodersByProbeOrder) {
        if (!candidate->probe(file.head.data(), file.head.size()))
            continue;
        info = DecoderInfo{};
        decoder = candidate->open(path, &info);
        if (decoder) {
            ops = candidate;
            break;
        }
    }
    if (!decoder)
        return 0;
    const int rate = deviceRate();
    std::unique_ptr<Converter> converter;
    const bool rateIsReal = info.sampleRate >= kLowestSourceRate && info.sampleRate <= kHighestSourceRate;
    if (rateIsReal && (info.channels == 1 || info.channels == 2))
        converter = Converter::create(info.sampleRate, info.channels, rate);
    if (!converter) {
        ops->close(decoder);
        return 0;
    }
    uint32_t handle = 0;
    {
        std::lock_guard lock(registryMutex_);
        handle = nextHandle_;
        if (handle != 0)
            ++nextHandle_; // wraps to 0 after the last handle: no handle is ever given twice
    }
    const StreamFormat format{info.sampleRate, info.channels, info.totalFrames, rate};
    auto stream = std::make_shared<Stream>(handle, ops, decoder, format, std::move(converter));
    if (handle == 0)
        return 0;
    stream->hasId3Tag = file.hasId3Tag;
    stream->id3Tag = file.id3Tag;
    {
        std::lock_guard decodeLock(stream->decodeMutex);
        fillAhead(*stream, kPrefillSeconds);
    }
    std::lock_guard lock(registryMutex_);
    streams_.emplace(handle, stream);
    std::lock_guard mixLock(mixMutex);
    mixList_.push_back(stream.get());
    return handle;
}

bool Engine::freeStream(uint32_t handle)
{
    std::shared_ptr<Stream> released;
    std::lock_guard lock(registryMutex_);
    const auto found = streams_.find(handle);
    if (found == streams_.end())
        return false;
    released = std::move(found->second);
    streams_.erase(found);
    std::lock_guard mixLock(mixMutex);
    std::erase(mixList_, released.get());
    return true;
}

std::shared_ptr<Stream> Engine::find(uint32_t handle)
{
    std::lock_guard lock(registryMutex_);
    const auto found = streams_.find(handle);
    return found == streams_.end() ? nullptr : found->second;
}

void Engine::fillAhead(Stream &stream, double seconds)
{
    const size_t target = static_cast<size_t>(stream.format.deviceRate * seconds);
    while (fillStep(stream, mixMutex, target)) {
    }
}

// SDL calls back from a thread of its own at the ordinary priority, also with the
// PulseAudio and PipeWire drivers, which then hand the sound on to the server's
// real-time thread: on a busy machine every busy program competes with it, and a
// late callback is a dropout. Its work is short and never waits for slow work, so
// it asks for a low real-time priority (the range desktops grant sound threads, and
// below a sound server's own), or else a better nice level; where neither is
// allowed it stays as it is. SDL's disk and dummy drivers are left alone.
namespace {
void raiseOutputThreadPriority()
{
    constexpr int kRealtimePriority = 10;
    constexpr int kNiceLevel = -11;
    const sched_param realtime{kRealtimePriority};
    if (pthread_setschedparam(pthread_self(), SCHED_FIFO, &realtime) == 0)
        return;
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), kNiceLevel);
}
} // namespace

void SDLCALL Engine::outputCallback(void *engine, Uint8 *out, int bytes)
{
    // Drivers may call from a new thread after each open.
    static thread_local bool priorityRaised = false;
    Engine *self = static_cast<Engine *>(engine);
    if (!priorityRaised) {
        priorityRaised = true;
        if (self->callbackWantsPriority_)
            raiseOutputThreadPriority();
    }
    constexpr int deviceFrameBytes = RingBuffer::kChannels * sizeof(int16_t);
    self->mixInto(reinterpret_cast<int16_t *>(out), uint32_t(bytes / deviceFrameBytes));
}

void Engine::mixInto(int16_t *out, uint32_t frames)
{
    const Clock::time_point now = Clock::now();
    bool wakeEngineThread = false;
    {
        std::lock_guard lock(mixMutex);
        // A device being closed gives silence and leaves the clock alone; so
        // does a lost one, which SDL goes on calling, and the engine thread is
        // told at once.
        const bool lost = outputLive_ && SDL_GetAudioDeviceStatus(callbackDevice_) == SDL_AUDIO_STOPPED;
        if (!outputLive_ || lost) {
            std::fill_n(out, size_t(frames) * RingBuffer::kChannels, int16_t(0));
            wakeEngineThread = lost;
            frames = 0;
        }
        const uint32_t sliceFrames = static_cast<uint32_t>(mixBuffer_.size() / RingBuffer::kChannels);
        for (uint32_t done = 0; done < frames && sliceFrames > 0;) {
            const uint32_t slice = std::min(sliceFrames, frames - done);
            if (clock_.started)
                clock_.framesBeforeLastCallback += clock_.lastCallbackFrames;
            clock_.started = true;
            clock_.lastCallbackFrames = slice;
            clock_.lastCallbackTime = now;
            std::fill_n(mixBuffer_.begin(), size_t(slice) * RingBuffer::kChannels, 0.0f);
            for (Stream *stream : mixList_)
                wakeEngineThread |= mixStream(*stream, mixBuffer_.data(), slice, clock_.framesBeforeLastCallback, now);
            toDeviceSamples(mixBuffer_.data(), out + size_t(done) * RingBuffer::kChannels,
                            size_t(slice) * RingBuffer::kChannels);
            done += slice;
        }
    }
    if (wakeEngineThread)
        requestDecode();
}

void Engine::requestDecode()
{
    {
        std::lock_guard lock(wakeMutex_);
        wakeRequested_ = true;
    }
    wake_.notify_one();
}

size_t Engine::decodeTarget(Stream &stream)
{
    std::lock_guard lock(mixMutex);
    switch (stream.state) {
    case PlayState::Playing:
        return stream.ring.capacity();
    case PlayState::Stopped:
    case PlayState::Paused:
        return static_cast<size_t>(stream.format.deviceRate * kPrefillSeconds);
    case PlayState::Ended:
        break;
    }
    return 0;
}

void Engine::engineLoop()
{
    pthread_setname_np(pthread_self(), "engine-decode");
    for (;;) {
        {
            std::lock_guard lock(wakeMutex_);
            if (stopping_)
                break;
            wakeRequested_ = false;
        }
        bool worked = false;
        for (const auto &stream : streamSnapshot()) {
            const size_t target = decodeTarget(*stream);
            std::lock_guard decodeLock(stream->decodeMutex);
            worked |= fillStep(*stream, mixMutex, target);
        }
        const std::optional<Clock::duration> lookAgain = tendOutput();
        if (worked)
            continue;
        std::unique_lock lock(wakeMutex_);
        const auto woken = [this] { return stopping_ || wakeRequested_; };
        if (lookAgain)
            wake_.wait_for(lock, *lookAgain, woken);
        else
            wake_.wait(lock, woken);
    }
    if (device_)
        closeOutput();
    deviceOpen_ = false;
    if (audioSubsystemUp_)
        stopSdlAudio();
    audioSubsystemUp_ = false;
    // SDL keeps per-thread data (its error text) that only its own threads free.
    SDL_TLSCleanup();
    std::lock_guard lock(wakeMutex_);
    loopHasEnded_ = true;
    loopEnded_.notify_all();
}

} // namespace engine
