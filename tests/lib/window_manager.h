// For the tests on a real X server: the window manager of $DISPLAY, held still for a
// while as a busy machine may hold it, so that it answers a burst of requests late.
#pragma once

#include <dirent.h>
#include <poll.h>
#include <signal.h>
#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>

#include <xcb/xcb.h>
#include <xcb/xcbext.h>

// The pid of the openbox that runs on $DISPLAY, or 0: its name and its own DISPLAY say so.
inline pid_t windowManagerPid()
{
    const char *display = std::getenv("DISPLAY");
    if (!display)
        return 0;
    DIR *processes = opendir("/proc");
    if (!processes)
        return 0;
    const std::string wanted = std::string("DISPLAY=") + display;
    pid_t found = 0;
    while (dirent *entry = readdir(processes)) {
        const std::string name = entry->d_name;
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::string comm;
        std::getline(std::ifstream("/proc/" + name + "/comm"), comm);
        if (comm != "openbox")
            continue;
        std::ifstream variables("/proc/" + name + "/environ");
        for (std::string variable; std::getline(variables, variable, '\0');)
            if (variable == wanted)
                found = static_cast<pid_t>(std::stol(name));
        if (found)
            break;
    }
    closedir(processes);
    return found;
}

// Whether the X server answers `connection` within `within`: it does not while a
// stopped window manager holds a grab of it.
inline bool serverAnswers(xcb_connection_t *connection, std::chrono::milliseconds within)
{
    const xcb_get_input_focus_cookie_t question = xcb_get_input_focus(connection);
    xcb_flush(connection);
    const auto deadline = std::chrono::steady_clock::now() + within;
    for (;;) {
        void *reply = nullptr;
        xcb_generic_error_t *error = nullptr;
        if (xcb_poll_for_reply(connection, question.sequence, &reply, &error)) {
            std::free(reply);
            std::free(error);
            return true;
        }
        if (xcb_connection_has_error(connection) || std::chrono::steady_clock::now() >= deadline)
            return false;
        pollfd socket{xcb_get_file_descriptor(connection), POLLIN, 0};
        poll(&socket, 1, 10);
    }
}

// Stops the window manager for as long as it lives, and at most `longest`. It is stopped
// only between two of its tasks: stopped inside a grab of the server, it would hold every
// other client still, this one too.
class WindowManagerPause {
public:
    WindowManagerPause(pid_t pid, std::chrono::milliseconds longest)
        : pid_(pid), connection_(xcb_connect(nullptr, nullptr))
    {
        for (int attempt = 0; attempt < 50; ++attempt) {
            kill(pid_, SIGSTOP);
            if (serverAnswers(connection_, std::chrono::milliseconds(200)))
                break;
            kill(pid_, SIGCONT);
            serverAnswers(connection_, std::chrono::milliseconds(5000));
        }
        watchdog_ = std::thread([this, longest] {
            std::unique_lock lock(mutex_);
            ended_.wait_for(lock, longest, [this] { return over_; });
            kill(pid_, SIGCONT);
        });
    }
    ~WindowManagerPause()
    {
        {
            const std::lock_guard lock(mutex_);
            over_ = true;
        }
        ended_.notify_one();
        watchdog_.join();
        xcb_disconnect(connection_);
    }
    WindowManagerPause(const WindowManagerPause &) = delete;
    WindowManagerPause &operator=(const WindowManagerPause &) = delete;

private:
    pid_t pid_;
    xcb_connection_t *connection_;
    std::mutex mutex_;
    std::condition_variable ended_;
    bool over_ = false;
    std::thread watchdog_;
};
