// Internal figures of a stream for the benchmark and the tests; not part of
// the public interface.
#pragma once

#include <chrono>
#include <cstdint>

namespace engine {

struct StreamStats {
    bool firstMixed = false;            // a frame has reached the device since the last play call
    double playToFirstMixSeconds = 0.0; // from that play call to the first frame handed to the device
    uint64_t underruns = 0;             // callbacks that found the stream's ring empty before its end
    bool drained = false;               // the last frame has been handed to the device
    std::chrono::steady_clock::time_point drainedTime{};
};

bool streamStats(uint32_t handle, StreamStats *stats);

// The output device closes once nothing has played for the grace time (a few
// seconds by default) and the engine thread reopens it when a stream is played.
bool outputDeviceOpen();
void setOutputIdleGrace(double seconds);
// How many times the engine thread has tried to open a device.
uint64_t outputOpenAttempts();
// While refused, no device opens and an open one is handled as lost: what a
// sound server going away and coming back looks like to the engine.
void refuseOutput(bool refused);

} // namespace engine
