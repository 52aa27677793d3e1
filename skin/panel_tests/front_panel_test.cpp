// The front panel on Qt's offscreen platform: the power switch's state table,
// the volume steps seen on the window and heard in the sound output, the
// drawer's slides step by step with input dropped meanwhile, the lamps, and
// the title strip's hot zones.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <chrono>

#include "app/main_loop.h"
#include "app/player_state.h"
#include "audio_engine.h"
#include "platform/toolkit.h"
#include "skin/front_panel.h"
#include "skin/front_panel_layout.h"
#include "skin/panel_tests/panel_test_support.h"
#include "skin/skin_loader.h"

namespace {

// Each test starts from the panel's reset state rather than from whatever the previous test left,
// so tests may run in any order.
class FrontPanel : public testing::Test {
protected:
    void SetUp() override
    {
        // Skipping in SetUp leaves the body unrun, so without a platform each test reports skipped
        // instead of failing on a missing window.
        if (!playerCreated)
            GTEST_SKIP() << "needs a Qt platform";
        resetFrontPanel();
    }
};

// Every height the drawer takes while a handler runs, as the toolkit sees it between steps.
std::vector<int> heightsDuring(void (*handler)(), double *seconds = nullptr)
{
    std::vector<int> heights;
    // A zero-interval timer fires only on passes of the event loop, so heights are sampled only
    // while the handler itself runs the loop between its steps. A handler that never runs the loop
    // returns an empty vector.
    QTimer recorder;
    recorder.setInterval(0);
    QObject::connect(&recorder, &QTimer::timeout, [&heights] {
        const int height = windowGeometry(Window::PlaylistWindow).height;
        // Only changes are kept: passes that see 0, 0, 6, 6, 12 record {0, 6, 12}, so the result
        // lists the steps and not how many passes each took.
        if (heights.empty() || heights.back() != height)
            heights.push_back(height);
    });
    recorder.start();
    const auto start = std::chrono::steady_clock::now();
    handler();
    // The time is measured around the handler alone, so a slide that skipped its pauses would come
    // in under the tests' lower bounds.
    if (seconds)
        *seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return heights;
}

// Inclusive run from first towards last, and the sign of step picks the comparison: (0, 396, 6)
// gives 0, 6, …, 396, which is 67 heights, and (400, 4, -6) gives 400, 394, …, 4. A last value
// that is not hit exactly is not passed: (0, 10, 4) gives 0, 4, 8. step must not be zero, since
// the loop ends only once height passes last.
std::vector<int> heightsFromTo(int first, int last, int step)
{
    std::vector<int> heights;
    for (int height = first; step > 0 ? height <= last : height >= last; height += step)
        heights.push_back(height);
    return heights;
}

// pushButtonY is where all four push buttons must sit, darkFaceOffset the expected
// player.darkFaceOffset, and needleRest the value each of the four needle coordinates must hold.
struct PowerStateExpectation {
    int pushButtonY, darkFaceOffset, needleRest;
};

// Figures are parked along x only, so their y must stay kVolumeDigitY[step] whether shown or not.
// Only x tells the two states apart.
void expectPowerState(const PowerStateExpectation &expected, bool digitsShown)
{
    for (Control button : kPushButtons)
        EXPECT_EQ(controlGeometry(button).y, expected.pushButtonY);
    for (int step = 0; step < kVolumeStepCount; ++step) {
        const PixelRect digit = controlGeometry(VolumeDigit(step));
        EXPECT_EQ(digit.x, digitsShown ? kVolumeDigitShownX[static_cast<size_t>(step)] : kVolumeDigitParkedX);
        EXPECT_EQ(digit.y, kVolumeDigitY[static_cast<size_t>(step)]);
    }
    EXPECT_EQ(player.darkFaceOffset, expected.darkFaceOffset);
    for (int32_t needle : {player.leftNeedleX, player.leftNeedleLift, player.rightNeedleX, player.rightNeedleLift})
        EXPECT_EQ(needle, expected.needleRest);
}

void expectVolumeStepShown(int step)
{
    // Exactly one knob may stand at kVolumeKnobShownX; every other knob must be parked.
    for (int knob = 0; knob < kVolumeStepCount; ++knob)
        EXPECT_EQ(controlGeometry(VolumeKnob(knob)).x, knob == step ? kVolumeKnobShownX : kVolumeKnobParkedX)
            << "knob " << knob;
    // Only the chosen figure's region may show its lit image; every other figure must show none.
    for (int digit = 0; digit < kVolumeStepCount; ++digit) {
        const PixelRect rect = controlGeometry(VolumeDigit(digit));
        EXPECT_TRUE(regionShows(Window::MainWindow, rect.x, rect.y, digit == step ? &DigitLit(digit) : nullptr))
            << "figure " << digit;
    }
}

TEST_F(FrontPanel, PowerSwitchesBetweenItsStates)
{
    // Before any power on, the buttons are parked, the dark face offset is 0 and the needles rest
    // at 3.
    expectPowerState({kPushButtonParkedY, 0, 3}, false);
    for (int step = 0; step < kVolumeStepCount; ++step)
        EXPECT_EQ(controlGeometry(VolumeKnob(step)).x, kVolumeKnobParkedX) << "no knob shown before the first power on";
    // The advance and the FM lamp are set by hand beforehand, so that power on can be seen to
    // leave both alone and power off to clear both.
    player.autoAdvance = 1;
    setControlImage(Control::LabelFm, imageOf(SkinImage::LabelFmLit));

    OnPowerClick();
    EXPECT_EQ(player.powerOn, 1);
    expectPowerState({kPushButtonShownY, 1000, 5}, true);
    expectVolumeStepShown(5);
    EXPECT_EQ(player.autoAdvance, 1) << "power on leaves the advance alone";
    EXPECT_TRUE(regionShows(Window::MainWindow, 79, 105, imageOf(SkinImage::LabelFmLit))) << "and the lamps";

    // Figure 8 is chosen first, so that power off can be checked to keep both the 0.8 volume and
    // knob 8's place.
    OnVolumeDigitClick(8);
    OnPowerClick();
    EXPECT_EQ(player.powerOn, 0);
    expectPowerState({kPushButtonParkedY, 0, 3}, false);
    EXPECT_EQ(player.autoAdvance, 0);
    EXPECT_EQ(player.panelOpen, 0);
    EXPECT_FLOAT_EQ(player.volume, 0.8f) << "power off keeps the volume";
    EXPECT_EQ(controlGeometry(VolumeKnob(8)).x, kVolumeKnobShownX) << "the last knob stays in place";
    // The FM lamp lit by hand at power on must now be dark, along with the other lamps.
    for (const Lamp &lamp : kLamps)
        EXPECT_TRUE(
            regionShows(Window::MainWindow, controlGeometry(lamp.label).x, controlGeometry(lamp.label).y, nullptr));
}

TEST_F(FrontPanel, PowerOnShowsTheStepNearestTheVolume)
{
    const struct {
        float volume;
        int step;
    } cases[] = {{0.5f, 5}, {0.7f, 7}, {0.0f, 0}, {1.0f, 10}, {0.3f, 3}};
    for (const auto &test : cases) {
        SCOPED_TRACE(test.volume);
        player.volume = test.volume;
        OnPowerClick();
        EXPECT_FLOAT_EQ(player.volume, test.volume);
        expectVolumeStepShown(test.step);
        // The second click turns the power off again, so the next case powers on from the off
        // state.
        OnPowerClick();
    }
}

TEST_F(FrontPanel, EachFigureTurnsTheKnobLightsItselfAndSetsTheVolume)
{
    OnPowerClick();
    for (int step = 0; step < kVolumeStepCount; ++step) {
        SCOPED_TRACE(step);
        OnVolumeDigitClick(step);
        // Dividing in double and then narrowing matches the float literal: step 7 gives 0.7f.
        EXPECT_FLOAT_EQ(player.volume, static_cast<float>(step / 10.0));
        expectVolumeStepShown(step);
    }
    // The loop left figure 10 lit, and the lit 10 is 12 wide where the layout gives every figure
    // 11.
    EXPECT_EQ(controlGeometry(VolumeDigit(10)).width, 12) << "the lit 10 is wider";
    OnVolumeDigitClick(10);
    expectVolumeStepShown(10);
}

TEST_F(FrontPanel, TheChosenVolumeIsHeardAndPowerOffStopsTheStreamButKeepsIt)
{
    QTemporaryDir folder;
    const std::filesystem::path tone = folder.filePath("tone.wav").toStdString();
    constexpr int amplitude = 20000;
    // The tone's level is the amplitude as a fraction of full scale, so an unscaled output would
    // peak near 20000.
    constexpr double level = amplitude / double(test_kit::kFullScale);
    ASSERT_TRUE(test_kit::writeToneWav(tone, {440, 6.0, 44100, 2, level, level}));
    // Flags of zero open the whole file from its start as an ordinary stream; a zero handle means
    // the file could not be opened.
    player.stream = BASS_StreamCreateFile(0, tone.c_str(), 0, 0, 0);
    ASSERT_NE(player.stream, 0u);
    player.volume = 0.7f;
    OnPowerClick();
    ASSERT_TRUE(BASS_ChannelPlay(player.stream, 0));
    const test_kit::DiskOutput output(soundOutputFile());
    const auto processEvents = [] { QApplication::processEvents(); };
    auto heardPeak = [&] {
        // Past the output's buffering and the volume ramp (400 ms), then 350 ms heard.
        EXPECT_TRUE(output.waitForFramesAfter(output.frames(), 17640, 10s, processEvents));
        const size_t mark = output.frames();
        EXPECT_TRUE(output.waitForFramesAfter(mark, 15435, 10s, processEvents));
        return peakOfOutputFrom(mark);
    };
    // The tolerance is 3 % of 20000, so volume 0.7 must peak within 14000 ± 600.
    EXPECT_NEAR(heardPeak(), amplitude * 0.7, amplitude * 0.03) << "power on hands the volume to the stream";
    for (int step : {2, 10, 0, 5}) {
        SCOPED_TRACE(step);
        OnVolumeDigitClick(step);
        // Step 2, for example, must peak near 4000. Going 2, 10, 0, 5 covers both ends and moves
        // both up and down.
        EXPECT_NEAR(heardPeak(), amplitude * step / 10.0, amplitude * 0.03);
    }
    const HSTREAM stream = player.stream;
    OnPowerClick();
    EXPECT_EQ(BASS_ChannelIsActive(stream), static_cast<DWORD>(BASS_ACTIVE_STOPPED));
    // Power off must stop the stream but not free it: the handle stays in player.stream, and a
    // length other than -1 shows it still exists.
    EXPECT_EQ(player.stream, stream);
    EXPECT_NE(BASS_ChannelGetLength(stream, BASS_POS_BYTE), static_cast<QWORD>(-1)) << "still allocated";
    // 64 leaves room for rounding noise around silence.
    EXPECT_LE(heardPeak(), 64) << "silence after power off";
    BASS_StreamFree(stream);
    // Freed and cleared here, so no later test finds a handle to a freed stream.
    player.stream = 0;
}

TEST_F(FrontPanel, PowerOffLetsTheMusicPlayThroughTheRetractionAndThenStopsIt)
{
    QTemporaryDir folder;
    const std::filesystem::path tone = folder.filePath("tone.wav").toStdString();
    constexpr double level = 10000 / double(test_kit::kFullScale);
    ASSERT_TRUE(test_kit::writeToneWav(tone, {440, 5.0, 44100, 2, level, level}));
    player.stream = BASS_StreamCreateFile(0, tone.c_str(), 0, 0, 0);
    ASSERT_NE(player.stream, 0u);
    // The drawer is opened first, so that power off has a retraction to run while the stream is
    // watched.
    OnPowerClick();
    OnOpenClick();
    ASSERT_TRUE(BASS_ChannelPlay(player.stream, 0));
    int playingSteps = 0, steps = 0;
    QTimer watcher;
    watcher.setInterval(0);
    // Counts every loop pass inside the power-off handler; the stream must be playing on each of
    // them and stopped only once the handler returns.
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        ++steps;
        playingSteps += BASS_ChannelIsActive(player.stream) == BASS_ACTIVE_PLAYING;
    });
    watcher.start();
    OnPowerClick();
    watcher.stop();
    EXPECT_GT(steps, 0);
    EXPECT_EQ(playingSteps, steps) << "the stream plays on while the drawer retracts";
    EXPECT_EQ(BASS_ChannelIsActive(player.stream), static_cast<DWORD>(BASS_ACTIVE_STOPPED));
    BASS_StreamFree(player.stream);
    player.stream = 0;
}

TEST_F(FrontPanel, SlidesGoThroughEveryStepAndTakeTheirTime)
{
    OnPowerClick();
    double seconds = 0;
    // 0.536 s is 67 × 8 ms, one for each height in the list.
    EXPECT_EQ(heightsDuring(OnOpenClick, &seconds), heightsFromTo(0, 396, 6));
    EXPECT_GE(seconds, 0.536);
    EXPECT_EQ(player.panelOpen, 1);
    EXPECT_EQ(windowGeometry(Window::PlaylistWindow).height, kPanelOpenHeight);
    EXPECT_TRUE(windowClientOnScreen(Window::PlaylistWindow).has_value());

    // A right click with the drawer open closes it from 400 down to 4 in steps of 6.
    EXPECT_EQ(heightsDuring(OnRightButtonUp, &seconds), heightsFromTo(400, 4, -6));
    EXPECT_GE(seconds, 0.536);
    EXPECT_EQ(player.panelOpen, 0);
    EXPECT_FALSE(windowClientOnScreen(Window::PlaylistWindow).has_value()) << "hidden after closing";

    OnOpenClick();
    // The power switch's own retraction starts at 384 and reaches 0 exactly, unlike the
    // right-click close, which stops at 4.
    EXPECT_EQ(heightsDuring(OnPowerClick), heightsFromTo(384, 0, -6)) << "the power switch's own retraction";
    EXPECT_EQ(player.panelOpen, 0);
    EXPECT_EQ(windowGeometry(Window::PlaylistWindow).height, 0);
    OnPowerClick();
    // Reopening from height 0 must replay the same 67 steps as the first opening.
    EXPECT_EQ(heightsDuring(OnOpenClick), heightsFromTo(0, 396, 6)) << "reopens from the collapsed window";
}

TEST_F(FrontPanel, RightClickTogglesTheDrawerOnlyWithThePowerOn)
{
    // With the power off, a right click must neither open the drawer nor show it.
    OnRightButtonUp();
    EXPECT_EQ(player.panelOpen, 0);
    EXPECT_FALSE(windowClientOnScreen(Window::PlaylistWindow).has_value());
    OnPowerClick();
    OnRightButtonUp();
    EXPECT_EQ(player.panelOpen, 1);
    EXPECT_TRUE(windowClientOnScreen(Window::PlaylistWindow).has_value());
    // 127, 105 is LabelOpen's place, so opening by right click leaves the OPEN lamp dark.
    EXPECT_TRUE(regionShows(Window::MainWindow, 127, 105, nullptr)) << "opening by right click lights nothing";
    OnRightButtonUp();
    EXPECT_EQ(player.panelOpen, 0);
}

TEST_F(FrontPanel, ADoubleClickOnOpenTogglesOnceAndInputDuringTheSlideIsLost)
{
    OnPowerClick();
    QWindow *main = playerQtWindow(Window::MainWindow);
    // Each point is the middle of its 50 × 25 button at the shown row: 25 across and 12 down.
    const QPoint openButton(119 + 25, kPushButtonShownY + 12);
    const QPoint fmButton(66 + 25, kPushButtonShownY + 12);
    QTest::mouseDClick(main, Qt::LeftButton, {}, openButton);
    // 150 ms after the double-click falls inside the slide, so this FM click must be lost.
    QTimer::singleShot(150, [&] { QTest::mouseClick(main, Qt::LeftButton, {}, fmButton); });
    runPassesUntil([] { return player.panelOpen == 1; }, 5000ms);
    // Extra passes give any queued second toggle or FM press time to act before the checks.
    runPassesFor(300ms);
    EXPECT_EQ(player.panelOpen, 1);
    EXPECT_EQ(windowGeometry(Window::PlaylistWindow).height, kPanelOpenHeight);
    EXPECT_TRUE(regionShows(Window::MainWindow, 79, 105, nullptr)) << "the FM click during the slide was dropped";
    EXPECT_TRUE(regionShows(Window::MainWindow, 127, 105, imageOf(SkinImage::LabelOpenLit)));
}

TEST_F(FrontPanel, PressesOnTheWindowReachTheirHandlersThroughTheLoop)
{
    QWindow *main = playerQtWindow(Window::MainWindow);
    auto settle = [] { runPassesFor(150ms); };
    // 332, 10 lies inside PowerButton's rectangle; 250, 185 is bare background.
    const QPoint background(250, 185), powerControl(332, 10);
    // Five across and four down is inside each 11 × 8 figure at its shown place.
    const QPoint figure7(kVolumeDigitShownX[7] + 5, kVolumeDigitY[7] + 4);
    const QPoint figure3(kVolumeDigitShownX[3] + 5, kVolumeDigitY[3] + 4);

    QTest::mouseClick(main, Qt::RightButton, {}, background);
    settle();
    EXPECT_EQ(player.panelOpen, 0) << "a right click with the power off does nothing";
    QTest::mouseDClick(main, Qt::LeftButton, {}, powerControl);
    settle();
    EXPECT_EQ(player.powerOn, 1) << "a double-click on the switch acts once";
    QTest::mouseClick(main, Qt::LeftButton, {}, figure7);
    settle();
    EXPECT_FLOAT_EQ(player.volume, 0.7f);
    expectVolumeStepShown(7);

    // A right click on the power control toggles the drawer like a right click anywhere else.
    QTest::mouseClick(main, Qt::RightButton, {}, powerControl);
    runPassesUntil([] { return player.panelOpen == 1; }, 3000ms);
    settle();
    EXPECT_EQ(player.powerOn, 1) << "a right click never switches the power";
    EXPECT_EQ(player.panelOpen, 1);
    QTest::mouseClick(main, Qt::RightButton, {}, figure3);
    runPassesUntil([] { return player.panelOpen == 0; }, 3000ms);
    settle();
    EXPECT_EQ(player.panelOpen, 0);
    EXPECT_FLOAT_EQ(player.volume, 0.7f) << "the figure's own right click was lost in the slide";
}

TEST_F(FrontPanel, LampsFollowTheirTable)
{
    // The lamps are indexed in the same order as the lit() arguments.
    const Lamp lamps[] = {kLampMp3, kLampFm, kLampOpen, kLampPause};
    auto lit = [&](bool mp3, bool fm, bool open, bool pause) {
        const bool wanted[] = {mp3, fm, open, pause};
        for (int index = 0; index < 4; ++index) {
            const PixelRect rect = controlGeometry(lamps[index].label);
            EXPECT_TRUE(regionShows(Window::MainWindow, rect.x, rect.y,
                                    wanted[index] ? imageOf(lamps[index].litImage) : nullptr))
                << "lamp " << index;
        }
    };
    OnPowerClick();
    // PAUSE is lit by hand, so that the FM press after it can be seen to put it out.
    setControlImage(Control::LabelPause, imageOf(SkinImage::LabelPauseLit));
    OnFmClick();
    lit(false, true, false, false);
    OnOpenClick();
    lit(false, false, true, false);
    OnFmClick();
    lit(false, true, false, false);
    OnOpenClick();
    lit(false, false, false, false);
    EXPECT_EQ(player.panelOpen, 0) << "the second OPEN closed the drawer";

    // With trackLit set, closing the drawer lights MP3, as the checks below show.
    player.trackLit = 1;
    OnOpenClick();
    OnRightButtonUp();
    lit(true, false, false, false);
    OnFmClick();
    OnRightButtonUp();
    lit(false, true, false, false);
    OnRightButtonUp();
    SCOPED_TRACE("closing hands the lamp back to MP3 and leaves FM");
    lit(true, true, false, false);
    // PAUSE is lit again, so that power off can be seen to put out every lamp.
    setControlImage(Control::LabelPause, imageOf(SkinImage::LabelPauseLit));
    OnPowerClick();
    lit(false, false, false, false);
}

// The three title-strip controls side by side, where their glows may overlap.
constexpr PixelRect kTitleStrip = {330, 0, 62, 13};

TEST_F(FrontPanel, TitleStripHotZonesIncludeTheirEdges)
{
    // The cases probe each hot zone on both sides of its edges. At y 1, x 336 lights the power
    // glow but 335 does not, and 332, 10 lies inside PowerButton's rectangle yet lights nothing.
    // So the zones are not the controls' rectangles.
    const struct {
        int x, y;
        Control lit;
    } cases[] = {
        {348, 6, Control::PowerButton},    {349, 6, Control::None},        {336, 1, Control::PowerButton},
        {335, 1, Control::None},           {336, 0, Control::None},        {354, 1, Control::MinimizeButton},
        {366, 6, Control::MinimizeButton}, {367, 6, Control::None},        {371, 2, Control::None},
        {371, 3, Control::CloseButton},    {386, 6, Control::CloseButton}, {386, 7, Control::None},
        {332, 10, Control::None},          {-1, -1, Control::None},
    };
    for (const auto &test : cases) {
        SCOPED_TRACE(testing::Message() << "(" << test.x << ", " << test.y << ")");
        UpdateTitleButtonGlow(test.x, test.y);
        const PixelRect lit = controlGeometry(test.lit);
        // The whole strip is compared, not one control's rectangle, so a glow spilling onto a
        // neighbour fails too; None must leave the strip unlit.
        EXPECT_TRUE(areaShows(Window::MainWindow, kTitleStrip, lit.x, lit.y,
                              test.lit == Control::None ? nullptr : imageOf(SkinImage::TitleButtonGlow)));
    }
}

// A background that failed to decode leaves its window the plain window colour,
// not whatever its pixels held: the window paints all of itself.
TEST_F(FrontPanel, AWindowWhoseSkinFailedToDecodeShowsThePlainWindowColour)
{
    auto table = kEmbeddedSkinPngs;
    // Halving the recorded size cuts the PNG short, so MainBackground fails to decode while the
    // other images load.
    table[static_cast<std::size_t>(SkinImage::MainBackground)].size /= 2;
    loadSkinImagesFrom(table);
    QWidget *window = playerWindow(Window::MainWindow);
    // The panel's lettering at the bottom, where no control lies.
    const QRect strip(60, 178, 120, 10);
    // No visible child may cover the strip, or the grab would show that child instead of the
    // window's own paint.
    for (const QWidget *child : window->findChildren<QWidget *>())
        ASSERT_FALSE(child->isVisible() && child->geometry().intersects(strip));
    const bool decodeFailed = skinImage(SkinImage::MainBackground).isNull();
    const QImage shown = window->grab(strip).toImage().convertToFormat(QImage::Format_RGB32);
    // The real skin is restored before any assertion, since a failing ASSERT returns at once and
    // would leave later tests with the broken background.
    LoadSkin();
    ASSERT_TRUE(decodeFailed);
    QImage plain(shown.size(), QImage::Format_RGB32);
    plain.fill(window->palette().color(QPalette::Window));
    EXPECT_EQ(test_kit::differingPixels(shown, plain), 0);
}

} // namespace
