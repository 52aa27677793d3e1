// The player at a device pixel ratio of 2 (QT_SCALE_FACTOR=2).
//
// Crispness: the same program grabs its windows once at scale 1 and once at
// scale 2, each in a child process of its own (Qt reads the scale factor only
// at start). At 2 the skin is drawn anew, not doubled: along the edges and
// text of the 1x picture most 2x2 blocks of the second are not of one colour,
// yet each block's average stays close to its 1x pixel. On a real X server the
// window shows those same pixels, and clicks at physical pixel positions must
// name the control under the logical position, half of it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QProcess>
#include <QTest>
#include <QTemporaryDir>
#include <QWidget>

#include <cmath>
#include <cstring>
#include <string>

#include "app/tests/spine_test_support.h"
#include "display/displays.h"
#include "platform/toolkit.h"
#include "skin/skin.h"

namespace {

constexpr int kScale = 2;
const char *const kGrabOption = "--grab-windows";
// Runs the X11 tests in this process, on $DISPLAY, at scale 2.
const char *const kOnX11Option = "--on-x11";

QString programPath;

struct GrabbedWindows {
    QImage main, playlist;
};

GrabbedWindows grabAtScale(const QString &directory, int scale)
{
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("QT_SCALE_FACTOR"), QString::number(scale));
    environment.insert(QStringLiteral("SDL_AUDIODRIVER"), QStringLiteral("dummy"));
    child.setProcessEnvironment(environment);
    const QString prefix = directory + QStringLiteral("/scale%1-").arg(scale);
    child.start(programPath, {QString::fromLatin1(kGrabOption), prefix});
    if (!child.waitForFinished(60000) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) {
        ADD_FAILURE() << "grabbing at scale " << scale << " failed: " << child.readAllStandardError().toStdString();
        return {};
    }
    return {QImage(prefix + QStringLiteral("main.png")), QImage(prefix + QStringLiteral("playlist.png"))};
}

// The 2x picture against the 1x one, block by block.
struct BlockComparison {
    // Mean over every pixel and channel of |block average - 1x pixel|, in levels of 255.
    double meanDifference = 0;
    // Of the 1x pixels on a corner of an edge (differing clearly from both the
    // pixel right of and the one below them), the share whose 2x block is not
    // of one colour.
    double edgeBlocksNotUniform = 0;
    int edgePixels = 0;
};

BlockComparison compareBlocks(const QImage &small, const QImage &large)
{
    const QImage one = small.convertToFormat(QImage::Format_RGB32);
    const QImage two = large.convertToFormat(QImage::Format_RGB32);
    auto grey = [&one](int x, int y) { return qGray(one.pixel(x, y)); };
    double difference = 0;
    int notUniform = 0;
    BlockComparison result;
    for (int y = 0; y + 1 < one.height(); ++y) {
        for (int x = 0; x + 1 < one.width(); ++x) {
            int sum[3] = {0, 0, 0};
            bool uniform = true;
            const QRgb first = two.pixel(x * kScale, y * kScale);
            for (int dy = 0; dy < kScale; ++dy) {
                for (int dx = 0; dx < kScale; ++dx) {
                    const QRgb p = two.pixel(x * kScale + dx, y * kScale + dy);
                    uniform = uniform && p == first;
                    sum[0] += qRed(p);
                    sum[1] += qGreen(p);
                    sum[2] += qBlue(p);
                }
            }
            const QRgb expected = one.pixel(x, y);
            const int channels[3] = {qRed(expected), qGreen(expected), qBlue(expected)};
            for (int c = 0; c < 3; ++c)
                difference += std::abs(sum[c] / double(kScale * kScale) - channels[c]);
            // Edges that run neither straight across nor straight down (curves, slants,
            // lettering): a straight edge on a pixel boundary stays one at any scale.
            const bool edge = std::abs(grey(x, y) - grey(x + 1, y)) > 40 && std::abs(grey(x, y) - grey(x, y + 1)) > 40;
            if (edge) {
                ++result.edgePixels;
                notUniform += !uniform;
            }
        }
    }
    result.meanDifference = difference / (3.0 * (one.width() - 1) * (one.height() - 1));
    result.edgeBlocksNotUniform = result.edgePixels ? double(notUniform) / result.edgePixels : 0;
    return result;
}

// Each average of a 2x2 block lies this close to its 1x pixel, on the mean: the
// same art at twice the resolution, not another look (the grain is drawn anew at
// each scale, and so are the edges of every shape and letter).
// Measured: 1.6 (MainWindow) and 1.1 (PlaylistWindow).
constexpr double kMaxMeanBlockDifference = 4.0;
// Most such edge blocks carry detail inside: they are drawn, not doubled (measured
// 0.57 and 0.80; the pixel-set legends keep their straight strokes solid).
constexpr double kMinEdgeBlocksNotUniform = 0.5;

TEST(HiDpi, WindowsAreDrawnAtTwiceTheResolutionNotDoubled)
{
    QTemporaryDir directory;
    ASSERT_TRUE(directory.isValid());
    const GrabbedWindows atOne = grabAtScale(directory.path(), 1);
    const GrabbedWindows atTwo = grabAtScale(directory.path(), kScale);
    ASSERT_FALSE(atOne.main.isNull());
    ASSERT_FALSE(atTwo.main.isNull());
    ASSERT_FALSE(atOne.playlist.isNull());
    ASSERT_FALSE(atTwo.playlist.isNull());
    EXPECT_EQ(atOne.main.size(), QSize(kMainWindowWidth, kMainWindowHeight));
    EXPECT_EQ(atTwo.main.size(), atOne.main.size() * kScale);
    EXPECT_EQ(atTwo.playlist.size(), atOne.playlist.size() * kScale);

    const struct {
        const char *what;
        const QImage &one, &two;
    } windows[] = {{"MainWindow", atOne.main, atTwo.main}, {"PlaylistWindow", atOne.playlist, atTwo.playlist}};
    for (const auto &window : windows) {
        const BlockComparison comparison = compareBlocks(window.one, window.two);
        RecordProperty(std::string(window.what) + "MeanBlockDifference", std::to_string(comparison.meanDifference));
        EXPECT_GT(comparison.edgePixels, 200) << window.what;
        EXPECT_LE(comparison.meanDifference, kMaxMeanBlockDifference) << window.what;
        EXPECT_GE(comparison.edgeBlocksNotUniform, kMinEdgeBlocksNotUniform) << window.what;
    }
}

std::vector<UiEvent> waitForEvents(int wanted)
{
    std::vector<UiEvent> events;
    for (int attempt = 0; attempt < 200 && static_cast<int>(events.size()) < wanted; ++attempt) {
        QApplication::processEvents(QEventLoop::AllEvents, 25);
        const std::vector<UiEvent> arrived = takeEvents();
        events.insert(events.end(), arrived.begin(), arrived.end());
    }
    return events;
}

int runTool(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(20000);
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

void showOnX11()
{
    createPlayerWindowsOnce();
    showBothWindowsOpen();
    moveWindow(Window::MainWindow, 0, 0);
    moveWindow(Window::PlaylistWindow, 0, kMainWindowHeight + 4);
    QApplication::processEvents();
}

// What the X server holds for MainWindow, read back with ImageMagick's import.
QImage serverPixels(QWidget *widget, const QString &directory)
{
    const QString path = directory + QStringLiteral("/server-main.png");
    QProcess import;
    import.start(QStringLiteral("import"), {QStringLiteral("-window"), QString::number(widget->winId()), path});
    import.waitForFinished(20000);
    return QImage(path);
}

// What a move to a screen of ratio 1 and back does: the windows show the 1x art
// under the same controls, then exactly what they showed before.
TEST(HiDpi, SwitchingSetsInPlaceRedrawsTheWindows)
{
    QTemporaryDir directory;
    ASSERT_TRUE(directory.isValid());
    const GrabbedWindows atOne = grabAtScale(directory.path(), 1);
    const GrabbedWindows atTwo = grabAtScale(directory.path(), kScale);
    const QString prefix = directory.path() + QStringLiteral("/scale%1-").arg(kScale);
    const QImage withSetOne(prefix + QStringLiteral("main-set1.png"));
    const QImage again(prefix + QStringLiteral("main-again.png"));
    ASSERT_FALSE(atOne.main.isNull());
    ASSERT_EQ(withSetOne.size(), atTwo.main.size());
    EXPECT_TRUE(again.convertToFormat(QImage::Format_RGB32) == atTwo.main.convertToFormat(QImage::Format_RGB32));
    EXPECT_FALSE(withSetOne.convertToFormat(QImage::Format_RGB32) == atTwo.main.convertToFormat(QImage::Format_RGB32));
    EXPECT_LE(compareBlocks(atOne.main, withSetOne).meanDifference, kMaxMeanBlockDifference);
}

TEST(HiDpiX11, TheServerShowsTheWindowAsDrawnAtScaleTwo)
{
    if (!toolkitStarted)
        GTEST_SKIP() << "run with " << kOnX11Option << " on an X server";
    showOnX11();
    QWidget *mainWindow = playerWindow(Window::MainWindow);
    ASSERT_EQ(mainWindow->devicePixelRatio(), kScale);
    // Painted as the grab at scale 2 is: one tick.
    displayTick();
    QTest::qWait(300);
    QTemporaryDir directory;
    ASSERT_TRUE(directory.isValid());
    const QImage onServer = serverPixels(mainWindow, directory.path()).convertToFormat(QImage::Format_RGB32);
    const GrabbedWindows atTwo = grabAtScale(directory.path(), kScale);
    ASSERT_FALSE(onServer.isNull());
    ASSERT_FALSE(atTwo.main.isNull());
    ASSERT_EQ(onServer.size(), atTwo.main.size());
    int differing = 0;
    const QImage drawn = atTwo.main.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < drawn.height(); ++y)
        for (int x = 0; x < drawn.width(); ++x)
            differing += onServer.pixel(x, y) != drawn.pixel(x, y);
    EXPECT_EQ(differing, 0);
}

TEST(HiDpiX11, ClicksAtPhysicalPixelsNameTheControlUnderThem)
{
    if (!toolkitStarted)
        GTEST_SKIP() << "run with " << kOnX11Option << " on an X server";
    showOnX11();
    ASSERT_EQ(playerWindow(Window::MainWindow)->devicePixelRatio(), kScale);

    struct Case {
        const char *what;
        Window window;
        QPoint logical;
        ExpectedEvent expected;
    };
    const Case cases[] = {
        {"PowerButton",
         Window::MainWindow,
         {350, 5},
         {EventKind::ControlEvent, Window::MainWindow, Control::PowerButton, ControlSubType::Click}},
        {"FM label",
         Window::MainWindow,
         {92, 109},
         {EventKind::ControlEvent, Window::MainWindow, Control::LabelFm, ControlSubType::Click}},
        {"right meter",
         Window::MainWindow,
         {170, 40},
         {EventKind::ControlEvent, Window::MainWindow, Control::RightMeterView, ControlSubType::Click}},
        {"MainWindow background", Window::MainWindow, {240, 180}, {EventKind::LeftPress, Window::MainWindow}},
        {"progress bar, 2 pixels high",
         Window::PlaylistWindow,
         {100, 69},
         {EventKind::ControlEvent, Window::PlaylistWindow, Control::ProgressView, ControlSubType::Click}},
        {"LcdView beside the ticker",
         Window::PlaylistWindow,
         {30, 50},
         {EventKind::ControlEvent, Window::PlaylistWindow, Control::LcdView, ControlSubType::Click}},
    };
    for (const Case &sample : cases) {
        takeEvents();
        const QString windowId = QString::number(playerWindow(sample.window)->winId());
        const QPoint physical = sample.logical * kScale;
        ASSERT_EQ(runTool(QStringLiteral("xdotool"), {"mousemove", "--window", windowId, QString::number(physical.x()),
                                                      QString::number(physical.y()), "click", "1"}),
                  0);
        const std::vector<ExpectedEvent> recorded = summarise(waitForEvents(1));
        ASSERT_FALSE(recorded.empty()) << sample.what;
        EXPECT_EQ(recorded.front(), sample.expected)
            << sample.what << ": recorded " << describe(recorded) << " expected " << describe({sample.expected});
        // Let the double-click interval pass, so the next click is a click of its own.
        QTest::qWait(QApplication::doubleClickInterval() + 50);
    }
}

int grabWindows(int argc, char **argv)
{
    const QString prefix = QString::fromLocal8Bit(argv[2]);
    startToolkit(argc, argv);
    createPlayerWindowsOnce();
    showBothWindowsOpen();
    // One tick paints the five canvases: meters, LCD readings, ticker and bar.
    displayTick();
    QApplication::processEvents();
    QWidget *mainWindow = playerWindow(Window::MainWindow);
    QWidget *playlistWindow = playerWindow(Window::PlaylistWindow);
    if (!mainWindow || !playlistWindow)
        return 1;
    const QImage mainPicture = mainWindow->grab().toImage();
    const QImage playlistPicture = playlistWindow->grab().toImage();
    if (!mainPicture.save(prefix + QStringLiteral("main.png")) ||
        !playlistPicture.save(prefix + QStringLiteral("playlist.png")))
        return 1;
    // The way a move to a screen of another ratio redraws: the other set put in
    // place under the same controls, then this screen's set again.
    const int ownSet = skinScale();
    for (const auto &[set, name] : {std::pair(1, "main-set1.png"), std::pair(ownSet, "main-again.png")}) {
        useSkinScale(set);
        refreshSkinnedWindows();
        displayTick();
        QApplication::processEvents();
        if (!mainWindow->grab().toImage().save(prefix + QString::fromLatin1(name)))
            return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 3 && std::strcmp(argv[1], kGrabOption) == 0)
        return grabWindows(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    programPath = QString::fromLocal8Bit(argv[0]);
    if (argc == 2 && std::strcmp(argv[1], kOnX11Option) == 0 && !GTEST_FLAG_GET(list_tests)) {
        qputenv("QT_SCALE_FACTOR", QByteArray::number(kScale));
        qputenv("QT_QPA_PLATFORM", "xcb");
        startToolkit(argc, argv);
        toolkitStarted = true;
    }
    return RUN_ALL_TESTS();
}
