// The engine's one instance: output device, stream registry, engine thread.
// Its threading model and lock order are described at the top of engine.cpp.
#pragma once

#include "stream.h"

#include <SDL.h>

#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace engine {

class Engine {
public:
    static Engine &instance();

    bool init(int rate);
    uint32_t createStream(const char *path);
    bool freeStream(uint32_t handle);
    std::shared_ptr<Stream> find(uint32_t handle);

    // Buffers up to `seconds` of sound ahead; caller holds the stream's decodeMutex.
    void fillAhead(Stream &stream, double seconds);
    // A stream was set playing: the engine thread opens the output if it is closed.
    void outputWanted() { requestDecode(); }

    // The device frame heard now; caller holds mixMutex.
    uint64_t heardDeviceFrame() const { return clock_.heardFrame(Clock::now()); }
    // Whether a device takes sound now; caller holds mixMutex.
    bool outputLive() const { return outputLive_; }
    // Fixed by init: every stream is converted to it, whatever device comes and goes.
    int deviceRate() const { return rate_; }

    bool outputOpen() const { return deviceOpen_.load(); }
    uint64_t outputOpenAttempts() const { return openAttempts_.load(); }
    void setIdleGrace(double seconds) { idleGraceSeconds_.store(seconds); }
    // While refused, no device opens and an open one is handled as lost, as when
    // the sound server goes away.
    void refuseOutput(bool refused);

    // Guards every stream's mix-side fields, the mix list, the device clock and outputLive_.
    MixMutex mixMutex;

private:
    Engine();
    void shutdown();
    void engineLoop();
    std::optional<Clock::duration> tendOutput();
    bool openOutput();
    void closeOutput();
    void loseOutput();
    static void SDLCALL outputCallback(void *engine, Uint8 *out, int bytes);
    void mixInto(int16_t *out, uint32_t frames);
    void requestDecode();
    size_t decodeTarget(Stream &stream);
    std::vector<std::shared_ptr<Stream>> streamSnapshot();

    std::mutex initMutex_;
    std::atomic<bool> running_{false}; // init succeeded: the engine thread runs
    int rate_ = 0;                     // written once before running_ is set

    // The output, touched by the engine thread alone (SDL's audio calls all run there).
    SDL_AudioSpec wantedSpec_{};
    SDL_AudioDeviceID device_ = 0;
    bool audioSubsystemUp_ = false;
    bool closesWhenIdle_ = true;
    // Whether the callback's thread asks for a higher priority: not for the disk and dummy
    // drivers, whose threads only pace themselves (or don't, with no delay set).
    std::atomic<bool> callbackWantsPriority_{false};
    bool openAtStart_ = true;
    Clock::time_point idleSince_{};
    Clock::time_point openedTime_{};
    Clock::time_point nextOpenAttempt_{};
    Clock::duration watchInterval_{};
    Clock::duration lateCallbackLimit_{};
    std::atomic<bool> deviceOpen_{false};
    std::atomic<bool> outputRefused_{false};
    std::atomic<uint64_t> openAttempts_{0};
    std::atomic<double> idleGraceSeconds_;

    std::mutex registryMutex_;
    std::map<uint32_t, std::shared_ptr<Stream>> streams_;
    uint32_t nextHandle_ = 1;

    // Guarded by mixMutex.
    bool outputLive_ = false;
    SDL_AudioDeviceID callbackDevice_ = 0; // the device whose callback mixes
    std::vector<Stream *> mixList_;
    DeviceClock clock_;
    std::vector<float> mixBuffer_;

    std::thread engineThread_;
    std::mutex wakeMutex_;
    std::condition_variable wake_;
    bool wakeRequested_ = false;
    bool stopping_ = false;
    std::condition_variable loopEnded_;
    bool loopHasEnded_ = false;
};

} // namespace engine
