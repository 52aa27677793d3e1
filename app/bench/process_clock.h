// CPU time and memory of the running process for the benchmark programs, from the
// scheduler's nanosecond accounting: getrusage charges whole clock ticks to whoever
// runs at the tick, far too coarse for a player that wakes 28 times a second for some
// tens of microseconds.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

inline double schedulerSeconds(const std::filesystem::path &schedstat)
{
    std::ifstream stat(schedstat);
    unsigned long long runNanoseconds = 0;
    stat >> runNanoseconds;
    return static_cast<double>(runNanoseconds) / 1e9;
}

// The calling thread alone.
inline double threadCpuSeconds()
{
    return schedulerSeconds("/proc/thread-self/schedstat");
}

// Every thread alive now.
inline double processCpuSeconds()
{
    double total = 0;
    for (const auto &task : std::filesystem::directory_iterator("/proc/self/task"))
        total += schedulerSeconds(task.path() / "schedstat");
    return total;
}

// A field of /proc/self/status in megabytes: "VmRSS" now, "VmHWM" at its peak.
inline double statusMegabytes(const std::string &field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field + ":", 0) == 0)
            return std::strtod(line.c_str() + field.size() + 1, nullptr) / 1024.0;
    return -1;
}
