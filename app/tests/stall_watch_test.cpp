// The stall log: a loop pass or a delivered event that keeps the GUI thread busy past
// 50 ms is written down with what it was; short work and drawer slides are not.
#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include <QEvent>
#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <cstdlib>

#include "app/bench/process_clock.h"
#include "platform/toolkit.h"

namespace {

QString logPath;
int tickSleepMs = 0;

QString logText()
{
    QFile log(logPath);
    return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
}

void tick()
{
    if (tickSleepMs > 0)
        QThread::msleep(static_cast<unsigned long>(std::exchange(tickSleepMs, 0)));
}

enum class PassWork { Sleeps, Slides, OpensTheFileDialog, SharesItsProcessor };

// Works for `ownMs` of processor time on a processor two busy threads of another
// program share with it, so that most of the pass is spent waiting its turn.
// Returns the pass's wall time in milliseconds.
double workOnASharedProcessor(double ownMs)
{
    cpu_set_t was;
    pthread_getaffinity_np(pthread_self(), sizeof was, &was);
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(sched_getcpu(), &one);
    std::atomic<bool> stop = false;
    std::vector<std::thread> others;
    for (int i = 0; i < 2; ++i)
        others.emplace_back([&] {
            pthread_setaffinity_np(pthread_self(), sizeof one, &one);
            while (!stop)
                ;
        });
    pthread_setaffinity_np(pthread_self(), sizeof one, &one);
    const auto start = std::chrono::steady_clock::now();
    for (const double until = threadCpuSeconds() + ownMs / 1e3; threadCpuSeconds() < until;)
        ;
    const double wallMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    stop = true;
    for (std::thread &other : others)
        other.join();
    pthread_setaffinity_np(pthread_self(), sizeof was, &was);
    return wallMs;
}
double sharedPassWallMs = 0;

// What is logged while the loop runs a few passes, one of them busy for passMs.
QString loggedDuring(int passMs, PassWork work, int tickMs)
{
    const QString before = logText();
    tickSleepMs = tickMs;
    for (int pass = 0; pass < 4; ++pass) {
        waitForUiEvent();
        if (pass != 1)
            continue;
        if (work == PassWork::OpensTheFileDialog) {
            // The user takes a while to cancel it.
            QTimer::singleShot(passMs, [] {
                if (QWidget *dialog = QApplication::activeModalWidget())
                    dialog->close();
            });
            openFileDialog();
            continue;
        }
        if (work == PassWork::SharesItsProcessor) {
            sharedPassWallMs = workOnASharedProcessor(passMs);
            continue;
        }
        if (work == PassWork::Slides)
            pumpPendingEventsDiscarding(1);
        QThread::msleep(static_cast<unsigned long>(passMs));
    }
    return logText().mid(before.size());
}

TEST(StallWatch, LongPassesAndLongEventsAreLoggedButNotSlidesDialogsOrShortWork)
{
    startDisplayTimer(35, tick);
    EXPECT_EQ(loggedDuring(10, PassWork::Sleeps, 10), QString());
    EXPECT_EQ(loggedDuring(120, PassWork::Slides, 0), QString());
    EXPECT_EQ(loggedDuring(300, PassWork::OpensTheFileDialog, 0), QString());

    const QString pass = loggedDuring(120, PassWork::Sleeps, 0);
    EXPECT_TRUE(pass.startsWith(QStringLiteral("busy 1")) && pass.count('\n') == 1) << pass.toStdString();
    EXPECT_TRUE(pass.contains(QStringLiteral("loop pass for event kind %1 window %2")
                                  .arg(static_cast<int>(EventKind::OtherEvent))
                                  .arg(static_cast<int>(Window::MainWindow))))
        << pass.toStdString();

    const QString event = loggedDuring(0, PassWork::Sleeps, 120);
    EXPECT_TRUE(event.startsWith(QStringLiteral("busy 1")) && event.count('\n') == 1) << event.toStdString();
    EXPECT_TRUE(event.contains(QStringLiteral("Qt event of type %1").arg(static_cast<int>(QEvent::Timer))))
        << event.toStdString();
}

TEST(StallWatch, TimeSpentWaitingForAProcessorOtherProgramsHoldIsNotCounted)
{
    if (access("/proc/thread-self/schedstat", R_OK) != 0)
        GTEST_SKIP() << "this kernel keeps no scheduler statistics";
    startDisplayTimer(35, tick);
    const QString logged = loggedDuring(25, PassWork::SharesItsProcessor, 0);
    ASSERT_GT(sharedPassWallMs, 60) << "the pass did not wait for its processor; nothing was shown";
    EXPECT_EQ(logged, QString()) << "a pass of " << sharedPassWallMs << " ms";
}

} // namespace

int main(int argc, char **argv)
{
    testing::InitGoogleTest(&argc, argv);
    QTemporaryDir folder;
    logPath = folder.filePath(QStringLiteral("stalls.log"));
    setenv("QUORVEL_STALL_LOG", logPath.toLocal8Bit().constData(), 1);
    // Also when CTest lists the tests, with no display.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    startToolkit(argc, argv);
    return RUN_ALL_TESTS();
}
