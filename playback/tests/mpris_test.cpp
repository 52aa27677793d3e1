// The media controls over a private session bus: a second connection calls
// the player's service as a desktop widget would, the main loop's passes run
// the requests, and the checks look at the player, its controls and the engine.
#include <gtest/gtest.h>

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QObject>
#include <QWidget>
#include <cstdio>
#include <signal.h>

#include "app/player_state.h"
#include "audio_engine.h"
#include "platform/media_bus.h"
#include "platform/toolkit.h"
#include "platform/widgets.h"
#include "playback/media_remote.h"
#include "playback/playback.h"
#include "playback/tests/playback_test_support.h"
#include "skin/front_panel.h"
#include "skin/front_panel_layout.h"
#include "skin/skin.h"

namespace {

using namespace playback_test;

const QString kService = QStringLiteral("org.mpris.MediaPlayer2.quorvel");
const QString kObjectPath = QStringLiteral("/org/mpris/MediaPlayer2");
const QString kRootInterface = QStringLiteral("org.mpris.MediaPlayer2");
const QString kPlayerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");
const QString kPropertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
constexpr double kTrackSeconds = 2.0;
constexpr std::chrono::seconds kPatience{10};

QString busAddress;

QDBusConnection client()
{
    return QDBusConnection::connectToBus(busAddress, QStringLiteral("mpris-test-client"));
}

// Asynchronous, so that the player's passes keep running while the call is answered.
QDBusMessage callAndWait(const QString &interface, const QString &method, const QVariantList &arguments = {})
{
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kObjectPath, interface, method);
    call.setArguments(arguments);
    QDBusPendingCall pending = client().asyncCall(call);
    // A blocking call would stall this thread, which also runs the player's passes that answer the
    // call. Polling the pending call while passes run lets the reply arrive. The result of the
    // wait is not checked, so callers confirm each effect themselves.
    runPassesUntil([&] { return pending.isFinished(); }, kPatience);
    return pending.reply();
}

QDBusMessage callPlayer(const QString &method, const QVariantList &arguments = {})
{
    return callAndWait(kPlayerInterface, method, arguments);
}

// Reads one property through Properties.Get. An error reply, or a reply without arguments, gives
// an invalid QVariant, which tests then see as an empty string or false.
QVariant property(const QString &interface, const QString &name)
{
    const QDBusMessage reply = callAndWait(kPropertiesInterface, QStringLiteral("Get"), {interface, name});
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    // Get answers with the value wrapped in a variant, so the QDBusVariant is unwrapped to reach
    // the property's own value.
    return reply.arguments().first().value<QDBusVariant>().variant();
}

QVariant playerProperty(const QString &name)
{
    return property(kPlayerInterface, name);
}

// Sends the call without running any passes, so the request waits on the bus until the player next
// reads it. The slide test relies on this to land a request inside a slide.
QDBusPendingCall callPlayerWithoutWaiting(const QString &method, const QVariantList &arguments = {})
{
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kObjectPath, kPlayerInterface, method);
    call.setArguments(arguments);
    return client().asyncCall(call);
}

QVariantMap metadata()
{
    // Metadata arrives as a marshalled a{sv} inside a QDBusArgument; qdbus_cast turns it into a
    // map keyed by the MPRIS metadata names.
    return qdbus_cast<QVariantMap>(playerProperty(QStringLiteral("Metadata")).value<QDBusArgument>());
}

QString trackIdOf(const QVariantMap &metadata)
{
    // mpris:trackid is an object path; its text is compared with the per-stream path and with the
    // NoTrack path.
    return metadata.value(QStringLiteral("mpris:trackid")).value<QDBusObjectPath>().path();
}

void setVolumeOverBus(double volume)
{
    // Volume is written through Properties.Set, which takes the new value wrapped in a variant,
    // hence the QDBusVariant around the double.
    callAndWait(kPropertiesInterface, QStringLiteral("Set"),
                {kPlayerInterface, QStringLiteral("Volume"), QVariant::fromValue(QDBusVariant(volume))});
}

// Every PropertiesChanged of the Player interface, as the client saw it.
class ChangeRecorder : public QObject {
    Q_OBJECT
public:
    ChangeRecorder()
    {
        // An empty service name matches these signals from any sender on the object path. The slot
        // signatures must match the signal arguments, (sa{sv}as) and (x), or Qt does not connect
        // them.
        client().connect(QString(), kObjectPath, kPropertiesInterface, QStringLiteral("PropertiesChanged"), this,
                         SLOT(record(QString, QVariantMap, QStringList)));
        client().connect(QString(), kObjectPath, kPlayerInterface, QStringLiteral("Seeked"), this,
                         SLOT(recordSeek(qlonglong)));
    }
    ~ChangeRecorder() override
    {
        // Removes the same match rules, so a recorder destroyed at the end of one test receives
        // nothing during the next.
        client().disconnect(QString(), kObjectPath, kPropertiesInterface, QStringLiteral("PropertiesChanged"), this,
                            SLOT(record(QString, QVariantMap, QStringList)));
        client().disconnect(QString(), kObjectPath, kPlayerInterface, QStringLiteral("Seeked"), this,
                            SLOT(recordSeek(qlonglong)));
    }
    // An invalid value matches any value. For example, saw("Metadata", {}) is true after any
    // change that names Metadata, while saw("Volume", 0.8) needs that exact value.
    bool saw(const QString &name, const QVariant &value) const
    {
        for (const QVariantMap &change : changes)
            if (change.contains(name) && (!value.isValid() || change.value(name) == value))
                return true;
        return false;
    }
    // One map per PropertiesChanged of the Player interface, in arrival order. Tests clear it to
    // look only at later changes.
    std::vector<QVariantMap> changes;
    // The microsecond position carried by each Seeked signal, in arrival order.
    std::vector<qlonglong> seeks;

public slots:
    void record(const QString &interface, const QVariantMap &changed, const QStringList &)
    {
        // Changes to other interfaces, such as the root one, are dropped, so saw only reports
        // Player properties.
        if (interface == kPlayerInterface)
            changes.push_back(changed);
    }
    void recordSeek(qlonglong position) { seeks.push_back(position); }
};

class MediaControls : public testing::Test {
protected:
    void SetUp() override
    {
        // Every test talks to the running bus service; without it, no request would reach the
        // player.
        ASSERT_TRUE(mediaBusRunning());
        // The old stream is freed before the state is reset, because the reset would lose its
        // handle.
        BASS_StreamFree(player.stream);
        player = PlayerState{};
        // The power-off test relies on the volume staying at this value.
        player.volume = 0.0f; // nothing here listens
        // The playlist shows names in directory order, so the rows are read back with listRows
        // rather than assumed.
        for (const char *name : {"one.wav", "two.wav", "three.wav"})
            writeWav(folder / name, steadyTone(0.2, kTrackSeconds));
        player.currentPath = folder / "one.wav";
        scanPlaylistFolder();
        rows = listRows();
        ASSERT_EQ(rows.size(), 3u);
        // The panel's controls are within reach, and the bus says so before the first request.
        OnPowerClick();
        ASSERT_EQ(player.powerOn, 1);
        runMediaRequests();
    }
    void TearDown() override
    {
        // OnPowerClick toggles the power, so it is pressed only when the power is still on.
        if (player.powerOn == 1)
            OnPowerClick();
        BASS_StreamFree(player.stream);
        player = PlayerState{};
        // Lets the player's passes publish the reset state before the next test begins.
        runPassesFor(50ms);
    }

    // Starts a row directly, not over the bus, so each test begins from a known playing track.
    void startRow(int row)
    {
        playlistBoxSelect(row);
        startSelectedTrack();
        ASSERT_TRUE(playing());
    }
    // Stalled counts: the stream plays, waiting for sound that a slow build decodes late.
    static bool playing()
    {
        const DWORD active = BASS_ChannelIsActive(player.stream);
        return active == BASS_ACTIVE_PLAYING || active == BASS_ACTIVE_STALLED;
    }
    static bool enginePaused() { return BASS_ChannelIsActive(player.stream) == BASS_ACTIVE_PAUSED; }
    static QString status() { return playerProperty(QStringLiteral("PlaybackStatus")).toString(); }
    static QString uriOf(const std::string &path) { return QString::fromStdString(fileUri(path)); }

    TempFolder folder;
    std::vector<std::string> rows;
};

TEST_F(MediaControls, RootInterfaceNamesThePlayer)
{
    EXPECT_EQ(property(kRootInterface, QStringLiteral("Identity")).toString(), QStringLiteral("QUORVEL"));
    EXPECT_EQ(property(kRootInterface, QStringLiteral("DesktopEntry")).toString(), QStringLiteral("quorvel"));
    EXPECT_TRUE(property(kRootInterface, QStringLiteral("CanQuit")).toBool());
    const QStringList types = property(kRootInterface, QStringLiteral("SupportedMimeTypes")).toStringList();
    for (const char *type : {"audio/x-wav", "audio/mpeg", "audio/midi"})
        EXPECT_TRUE(types.contains(QString::fromLatin1(type))) << type;
    EXPECT_TRUE(playerProperty(QStringLiteral("CanControl")).toBool());
}

TEST_F(MediaControls, PlayPauseIsThePausaButton)
{
    startRow(1);
    // Kept to show that the second PlayPause resumes this same stream rather than opening a new
    // one.
    const uint32_t stream = player.stream;
    callPlayer(QStringLiteral("PlayPause"));
    // PlayPause is one press of OnPauseClick. The toggle, the engine and the lamps all change
    // together: PAUSA lit, MP3 dark.
    ASSERT_TRUE(runPassesUntil(enginePaused, kPatience));
    EXPECT_EQ(player.paused, 1);
    EXPECT_TRUE(lampLit(Control::LabelPause));
    EXPECT_FALSE(lampLit(Control::LabelMp3));
    EXPECT_EQ(status(), QStringLiteral("Paused"));

    callPlayer(QStringLiteral("PlayPause"));
    ASSERT_TRUE(runPassesUntil(playing, kPatience));
    EXPECT_EQ(player.paused, 0);
    EXPECT_EQ(player.stream, stream);
    EXPECT_FALSE(lampLit(Control::LabelPause));
    EXPECT_TRUE(lampLit(Control::LabelMp3));
    EXPECT_EQ(status(), QStringLiteral("Playing"));
}

TEST_F(MediaControls, PauseAndPlayReachTheirStateWhateverTheToggleSays)
{
    startRow(0);
    callPlayer(QStringLiteral("PlayPause"));
    ASSERT_TRUE(runPassesUntil(enginePaused, kPatience));
    // A new track while paused plays with the toggle still at 1.
    startRow(2);
    // The toggle says paused while the engine plays. Pause therefore needs two presses: the first
    // only brings the toggle back to 0, and the second pauses the engine.
    ASSERT_EQ(player.paused, 1);
    const uint32_t stream = player.stream;

    callPlayer(QStringLiteral("Pause"));
    ASSERT_TRUE(runPassesUntil(enginePaused, kPatience));
    EXPECT_EQ(player.paused, 1);
    // The engine is already paused, so pause() presses nothing and the state stays as it is.
    callPlayer(QStringLiteral("Pause"));
    runPassesFor(200ms);
    EXPECT_TRUE(enginePaused());

    // play() keeps pressing until the engine is no longer paused. From a paused engine with the
    // toggle at 1, one press is enough.
    callPlayer(QStringLiteral("Play"));
    ASSERT_TRUE(runPassesUntil(playing, kPatience));
    EXPECT_EQ(player.paused, 0);
    // Play on a playing engine finds it neither paused nor stopped, so nothing is pressed; the
    // stream and row stay the same.
    callPlayer(QStringLiteral("Play"));
    runPassesFor(200ms);
    EXPECT_TRUE(playing());
    EXPECT_EQ(player.stream, stream);
    EXPECT_EQ(playlistBoxSelectedRow(), 2);
}

TEST_F(MediaControls, NextAndPreviousStartTheNeighbouringRow)
{
    struct Case {
        int fromRow;
        const char *method;
        int expectedRow; // -1: nothing new starts
    };
    // Each case starts paused. Next from the last row (2) and Previous from row 0 have no
    // neighbour, so the stream must stay paused and unchanged.
    const Case cases[] = {
        {0, "Next", 1}, {1, "Next", 2}, {2, "Next", -1}, {2, "Previous", 1}, {1, "Previous", 0}, {0, "Previous", -1},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(std::string(test.method) + " from row " + std::to_string(test.fromRow));
        startRow(test.fromRow);
        callPlayer(QStringLiteral("PlayPause"));
        ASSERT_TRUE(runPassesUntil(enginePaused, kPatience));
        const uint32_t before = player.stream;
        callPlayer(QString::fromLatin1(test.method));
        if (test.expectedRow < 0) {
            runPassesFor(200ms);
            EXPECT_EQ(player.stream, before);
            EXPECT_EQ(playlistBoxSelectedRow(), test.fromRow);
            EXPECT_TRUE(enginePaused());
            EXPECT_EQ(player.paused, 1);
            // Presses PAUSA so the toggle is back at 0 before the next case starts its row.
            OnPauseClick();
            continue;
        }
        ASSERT_TRUE(runPassesUntil([&] { return player.stream != before; }, kPatience));
        EXPECT_EQ(playlistBoxSelectedRow(), test.expectedRow);
        EXPECT_TRUE(playing());
        EXPECT_EQ(player.paused, 0);
        EXPECT_FALSE(lampLit(Control::LabelPause));
        // The title is the row text noted when this new stream was first seen, so it names the
        // neighbouring row.
        EXPECT_EQ(metadata().value(QStringLiteral("xesam:title")).toString().toStdString(),
                  rows[static_cast<size_t>(test.expectedRow)]);
    }
}

TEST_F(MediaControls, StopLeavesTheRowAndAdvancesNowhere)
{
    startRow(1);
    const uint32_t stream = player.stream;
    callPlayer(QStringLiteral("Stop"));
    // stop() clears autoAdvance before stopping the engine, so checkAutoAdvance does not start the
    // next row once the stream reports stopped.
    ASSERT_TRUE(runPassesUntil([] { return BASS_ChannelIsActive(player.stream) == BASS_ACTIVE_STOPPED; }, kPatience));
    EXPECT_EQ(player.autoAdvance, 0);
    // Half a second of passes would be enough for auto-advance to act; the stream and row must
    // still be unchanged.
    runPassesFor(500ms);
    EXPECT_EQ(player.stream, stream);
    EXPECT_EQ(playlistBoxSelectedRow(), 1);
    EXPECT_EQ(status(), QStringLiteral("Stopped"));

    // A stopped engine with a selected row makes play() double-click that row. This opens a new
    // stream for row 1 and sets autoAdvance back to 1.
    callPlayer(QStringLiteral("Play"));
    ASSERT_TRUE(runPassesUntil(playing, kPatience));
    EXPECT_NE(player.stream, stream);
    EXPECT_EQ(playlistBoxSelectedRow(), 1);
    EXPECT_EQ(player.autoAdvance, 1);
}

TEST_F(MediaControls, VolumeTakesTheNearestStepThroughTheKnob)
{
    startRow(0);
    struct Case {
        double asked;
        int step;
    };
    // Expected steps per requested volume: 0.04 goes to 0, 0.06 to 1, 0.73 to 7, 0.95 to 10.
    // Out-of-range requests such as 1.7 and -0.3 land on the end steps 10 and 0.
    const Case cases[] = {{0.0, 0},   {0.04, 0}, {0.06, 1}, {0.5, 5},  {0.73, 7},
                          {0.95, 10}, {1.0, 10}, {1.7, 10}, {-0.3, 0}, {0.31, 3}};
    for (const Case &test : cases) {
        SCOPED_TRACE("asked " + std::to_string(test.asked));
        // Moves to a different step first, so the bus request itself has to change the volume.
        OnVolumeDigitClick((test.step + 5) % kVolumeStepCount); // somewhere else first
        setVolumeOverBus(test.asked);
        // Step n stands for volume n/10 as a float. For example, step 7 gives 0.7f, compared
        // exactly with player.volume.
        const float expected = static_cast<float>(test.step / 10.0);
        ASSERT_TRUE(runPassesUntil([&] { return player.volume == expected; }, kPatience));
        for (int step = 0; step < kVolumeStepCount; ++step) {
            const bool chosen = step == test.step;
            // Only the chosen step's knob sits at the shown x and only its digit shows the lit
            // image; every other knob and digit must not.
            EXPECT_EQ(controlGeometry(VolumeKnob(step)).x == kVolumeKnobShownX, chosen) << "knob " << step;
            auto *digit = dynamic_cast<ImageControlWidget *>(controlWidgetOf(VolumeDigit(step)));
            ASSERT_NE(digit, nullptr);
            EXPECT_EQ(digit->image() == &DigitLit(step), chosen) << "digit " << step;
        }
        EXPECT_DOUBLE_EQ(playerProperty(QStringLiteral("Volume")).toDouble(), test.step / 10.0);
    }
}

TEST_F(MediaControls, MetadataDescribesTheStartedRow)
{
    const std::string oddName = "caf\xE9 tune\x01.wav"; // not UTF-8, with a control byte
    writeWav(folder / oddName, steadyTone(0.2, kTrackSeconds));
    scanPlaylistFolder();
    // Rows hold the file system's bytes, so the match is made on the raw name.
    ASSERT_TRUE(selectRowByName(oddName));
    startSelectedTrack();
    ASSERT_TRUE(playing());
    // Gives the passes time to note the started track and publish its metadata.
    runPassesFor(300ms);

    const QVariantMap data = metadata();
    // The track id is built from the stream handle, so every new stream gets a new id.
    EXPECT_EQ(trackIdOf(data), QStringLiteral("/org/quorvel/track/") + QString::number(player.stream));
    const QString title = data.value(QStringLiteral("xesam:title")).toString();
    // Only the start of the title is checked; how the control byte is shown is left open.
    EXPECT_TRUE(title.startsWith(QStringLiteral("caf\u0439 tune"))) << title.toStdString();
    const QString url = data.value(QStringLiteral("xesam:url")).toString();
    ASSERT_TRUE(url.startsWith(QStringLiteral("file:///")));
    EXPECT_EQ(QByteArray::fromPercentEncoding(url.mid(7).toLatin1()).toStdString(), folder / oddName);
    // The 2.0-second tone gives 2.0 × 1e6 = 2'000'000 microseconds.
    EXPECT_EQ(data.value(QStringLiteral("mpris:length")).toLongLong(), 2'000'000);

    // A click elsewhere in the list starts nothing and changes nothing.
    playlistBoxSelect(0);
    runPassesFor(100ms);
    // noteStartedTrack only refreshes the name when the stream changes, so moving the selection
    // leaves the title as it was.
    EXPECT_EQ(metadata().value(QStringLiteral("xesam:title")).toString(), title);
    const qlonglong position = playerProperty(QStringLiteral("Position")).toLongLong();
    // The position is read live from the engine and lies between zero and the track's length.
    EXPECT_GT(position, 0);
    EXPECT_LE(position, 2'000'000);
}

TEST_F(MediaControls, AFileTheEngineCannotOpenIsNoTrack)
{
    // Too short for the engine to open.
    writeBytes(folder / "broken.wav", "RIFF\x04");
    scanPlaylistFolder();
    ASSERT_TRUE(selectRowByName("broken.wav"));
    player.autoAdvance = 0;
    startSelectedTrack();
    player.autoAdvance = 0; // stay on the broken row
    runPassesFor(100ms);
    // With stream 0, no name, path or length is published. The track id is the NoTrack path, and
    // CanPause is false because there is no stream.
    ASSERT_EQ(player.stream, 0u);
    EXPECT_EQ(trackIdOf(metadata()), QStringLiteral("/org/mpris/MediaPlayer2/TrackList/NoTrack"));
    EXPECT_EQ(status(), QStringLiteral("Stopped"));
    EXPECT_FALSE(playerProperty(QStringLiteral("CanPause")).toBool());
}

TEST_F(MediaControls, ChangesAreSignalled)
{
    // Created before the track starts, so the first Metadata change is seen.
    ChangeRecorder recorder;
    startRow(0);
    ASSERT_TRUE(runPassesUntil([&] { return recorder.saw(QStringLiteral("Metadata"), {}); }, kPatience));
    callPlayer(QStringLiteral("PlayPause"));
    EXPECT_TRUE(runPassesUntil([&] { return recorder.saw(QStringLiteral("PlaybackStatus"), QStringLiteral("Paused")); },
                               kPatience));
    setVolumeOverBus(0.8);
    EXPECT_TRUE(runPassesUntil([&] { return recorder.saw(QStringLiteral("Volume"), 0.8); }, kPatience));
    // Cleared so the checks below see only the changes that Next causes.
    recorder.changes.clear();
    callPlayer(QStringLiteral("Next"));
    EXPECT_TRUE(runPassesUntil(
        [&] { return recorder.saw(QStringLiteral("PlaybackStatus"), QStringLiteral("Playing")); }, kPatience));
    EXPECT_TRUE(recorder.saw(QStringLiteral("Metadata"), {}));
    // Nothing changes: nothing is sent.
    runPassesFor(200ms);
    // The first 200 ms lets any change from Next settle. The next 300 ms of unchanged state must
    // then send nothing.
    recorder.changes.clear();
    runPassesFor(300ms);
    EXPECT_TRUE(recorder.changes.empty());
}

TEST_F(MediaControls, AJumpOfThePositionIsAnnounced)
{
    // Long enough that a jump to 8 s lands well inside the track.
    constexpr double LongSeconds = 12.0;
    writeWav(folder / "long.wav", steadyTone(0.2, LongSeconds));
    scanPlaylistFolder();
    ASSERT_TRUE(selectRowByName("long.wav"));
    startSelectedTrack();
    ChangeRecorder recorder;
    // In steady playback the position advances with elapsed time, within the one-second tolerance,
    // so nothing is announced.
    runPassesFor(500ms);
    EXPECT_TRUE(recorder.seeks.empty());

    // Where a click on the progress bar would put it.
    constexpr QWORD BytesPerSecond = kOutputRate * 4;
    // Eight seconds of output bytes, at kOutputRate times four bytes per second. The position
    // jumps about 7.5 s past what elapsed time explains, far beyond the tolerance, so announceSeek
    // fires.
    BASS_ChannelSetPosition(player.stream, 8 * BytesPerSecond, BASS_POS_BYTE);
    ASSERT_TRUE(runPassesUntil([&] { return !recorder.seeks.empty(); }, kPatience));
    EXPECT_GE(recorder.seeks.front(), 8'000'000);
    // The announced position is read on a later pass, so it is at least 8 s; the 10 s bound leaves
    // room for slow passes.
    EXPECT_LT(recorder.seeks.front(), 10'000'000);
}

TEST_F(MediaControls, RaiseBringsTheMinimisedWindowBack)
{
    EXPECT_TRUE(property(kRootInterface, QStringLiteral("CanRaise")).toBool());
    QWidget *mainWindow = playerWindow(Window::MainWindow);
    ASSERT_NE(mainWindow, nullptr);
    minimizeWindow(Window::MainWindow);
    ASSERT_TRUE(runPassesUntil([&] { return mainWindow->isMinimized(); }, kPatience));
    // Raise passes panelCouldDo whatever the power, and runMediaRequest hands it to
    // raiseMainWindow.
    callAndWait(kRootInterface, QStringLiteral("Raise"));
    EXPECT_TRUE(runPassesUntil([&] { return !mainWindow->isMinimized() && mainWindow->isVisible(); }, kPatience));
}

TEST_F(MediaControls, OpenUriIsADropOfThatFile)
{
    const std::string path = folder / "three.wav";
    // Percent-encodes every byte except "/", so the URI carries the path's bytes unchanged.
    const QByteArray encoded = QByteArray::fromStdString(path).toPercentEncoding("/");
    callPlayer(QStringLiteral("OpenUri"), {QStringLiteral("file://") + QString::fromLatin1(encoded)});
    ASSERT_TRUE(runPassesUntil(playing, kPatience));
    EXPECT_EQ(playlistBoxRowText(playlistBoxSelectedRow()), "three.wav");
    EXPECT_EQ(player.currentPath, path);
}

TEST_F(MediaControls, OpenUriKeepsEveryByteOfTheName)
{
    // A space, non-UTF-8 bytes, a line feed and URI-reserved characters; each must survive
    // encoding and come back as the row text and currentPath.
    const std::string names[] = {"two words.wav", "caf\xE9 \xFF.wav", "line\nbreak.wav", "100% #1?.wav"};
    for (const std::string &name : names)
        writeWav(folder / name, steadyTone(0.2, kTrackSeconds));
    for (const std::string &name : names) {
        SCOPED_TRACE(name);
        const uint32_t before = player.stream;
        callPlayer(QStringLiteral("OpenUri"), {uriOf(folder / name)});
        ASSERT_TRUE(runPassesUntil([&] { return player.stream != before && playing(); }, kPatience));
        EXPECT_EQ(playlistBoxRowText(playlistBoxSelectedRow()), name);
        EXPECT_EQ(player.currentPath, folder / name);
    }

    // Another host's file, or another scheme, is nothing to open; this host by name is.
    const std::string last = folder / names[0];
    // Keeps the encoded path from its leading slash, so the cases can put a different scheme or
    // host in front of it.
    const QString path = uriOf(last).mid(7);
    struct Case {
        QString uri;
        bool opens;
    };
    const Case cases[] = {{QStringLiteral("http://localhost") + path, false},
                          {QStringLiteral("file://elsewhere.invalid") + path, false},
                          {QStringLiteral("file:") + path, true},
                          {QStringLiteral("FILE://localhost") + path, true}};
    for (const Case &test : cases) {
        SCOPED_TRACE(test.uri.toStdString());
        const uint32_t before = player.stream;
        callPlayer(QStringLiteral("OpenUri"), {test.uri});
        if (test.opens) {
            EXPECT_TRUE(runPassesUntil([&] { return player.stream != before && playing(); }, kPatience));
            EXPECT_EQ(player.currentPath, last);
        } else {
            runPassesFor(200ms);
            EXPECT_EQ(player.stream, before);
        }
    }
}

// With the power off the push buttons, the figures and the list are out of
// reach: what would need them does nothing. A drop still works.
TEST_F(MediaControls, WithThePowerOffOnlyOpenUriActs)
{
    OnPowerClick();
    ASSERT_EQ(player.powerOn, 0);
    // OpenUri goes through the drop path, which works with the power off.
    callPlayer(QStringLiteral("OpenUri"), {uriOf(folder / rows[1])});
    ASSERT_TRUE(runPassesUntil(playing, kPatience));
    ASSERT_EQ(playlistBoxSelectedRow(), 1);
    const uint32_t stream = player.stream;

    // Each call is answered during a pass, and that pass runs the queued requests before it ends.
    const char *methods[] = {"PlayPause", "Pause", "Stop", "Next", "Previous", "Play"};
    // panelCouldDo refuses every one of these with the power off, so playback, row, toggle,
    // autoAdvance and lamp all stay as they were.
    for (const char *method : methods) {
        SCOPED_TRACE(method);
        callPlayer(QString::fromLatin1(method));
        EXPECT_TRUE(playing());
        EXPECT_EQ(player.stream, stream);
        EXPECT_EQ(playlistBoxSelectedRow(), 1);
        EXPECT_EQ(player.paused, 0);
        EXPECT_EQ(player.autoAdvance, 1);
        EXPECT_FALSE(lampLit(Control::LabelPause));
    }
    setVolumeOverBus(0.8);
    // Still the zero set in SetUp: SetVolume is refused as well.
    EXPECT_EQ(player.volume, 0.0f);
    for (int step = 0; step < kVolumeStepCount; ++step)
        EXPECT_NE(controlGeometry(VolumeDigit(step)).x, kVolumeDigitShownX[static_cast<size_t>(step)]);

    // readMediaState ANDs each of these with canControl, which is false while the power is off.
    for (const char *name : {"CanControl", "CanPlay", "CanPause", "CanGoNext", "CanGoPrevious"})
        EXPECT_FALSE(playerProperty(QString::fromLatin1(name)).toBool()) << name;
    // The status follows the engine, not the power.
    EXPECT_EQ(status(), QStringLiteral("Playing"));

    // Switched on again, the same request acts.
    OnPowerClick();
    callPlayer(QStringLiteral("PlayPause"));
    EXPECT_TRUE(runPassesUntil(enginePaused, kPatience));
}

TEST_F(MediaControls, TheCanPropertiesFollowThePower)
{
    ChangeRecorder recorder;
    startRow(1); // a row in the middle, playing: every one of them is true
    ASSERT_TRUE(runPassesUntil([&] { return recorder.saw(QStringLiteral("CanGoPrevious"), true); }, kPatience));
    const char *names[] = {"CanControl", "CanPlay", "CanPause", "CanGoNext", "CanGoPrevious"};
    // The power goes off, then back on; each flip must signal all five properties with the new
    // value and report it on Get.
    for (const bool on : {false, true}) {
        SCOPED_TRACE(on ? "power on" : "power off");
        recorder.changes.clear();
        OnPowerClick();
        ASSERT_EQ(player.powerOn, on ? 1 : 0);
        ASSERT_TRUE(runPassesUntil([&] { return recorder.saw(QStringLiteral("CanControl"), on); }, kPatience));
        for (const char *name : names) {
            EXPECT_TRUE(recorder.saw(QString::fromLatin1(name), on)) << name;
            EXPECT_EQ(playerProperty(QString::fromLatin1(name)).toBool(), on) << name;
        }
    }
}

// A slide drains the input that arrives meanwhile; a media request goes with it.
TEST_F(MediaControls, ARequestDuringASlideIsLost)
{
    // Three slides take seconds in a sanitizer build: the row must outlast them.
    writeWav(folder / rows[1], steadyTone(0.2, 12.0));
    startRow(1);
    const uint32_t stream = player.stream;
    struct Case {
        const char *method;
        QVariantList arguments;
    };
    const Case cases[] = {{"PlayPause", {}}, {"Next", {}}, {"OpenUri", {uriOf(folder / rows[2])}}};
    for (const Case &test : cases) {
        SCOPED_TRACE(test.method);
        // Sent without running any passes, so the request is still pending when the slide begins.
        QDBusPendingCall pending = callPlayerWithoutWaiting(QString::fromLatin1(test.method), test.arguments);
        OnOpenClick(); // the drawer opens or closes: a slide of more than half a second
        // The bus answered during the slide, yet the request must not act afterwards.
        ASSERT_TRUE(pending.isFinished()) << "the request was not answered during the slide";
        // Runs whatever requests and input are still queued. The stream, toggle and row must be
        // unchanged, showing the request was drained during the slide.
        runMediaRequests();
        handleQueuedInput();
        EXPECT_TRUE(playing());
        EXPECT_EQ(player.stream, stream);
        EXPECT_EQ(player.paused, 0);
        EXPECT_EQ(playlistBoxSelectedRow(), 1);
    }
    // The three slides leave the drawer open, so it is closed before the final check.
    if (player.panelOpen == 1)
        OnOpenClick();
    // Once the slide is over, the same request acts.
    callPlayer(QStringLiteral("PlayPause"));
    EXPECT_TRUE(runPassesUntil(enginePaused, kPatience));
}

} // namespace

// A private session bus for this process, gone when the process is.
int main(int argc, char **argv)
{
    testing::InitGoogleTest(&argc, argv);
    // When tests are only listed, no daemon is started and no player runs.
    if (!GTEST_FLAG_GET(list_tests)) {
        // The daemon forks into the background and prints its address and then its pid, one per
        // line.
        FILE *daemon = popen("dbus-daemon --session --fork --print-address=1 --print-pid=1", "r");
        char address[1024] = {};
        char pidText[64] = {};
        // Both lines are required; without the daemon or either line, the run ends with status 1.
        if (!daemon || !std::fgets(address, sizeof address, daemon) || !std::fgets(pidText, sizeof pidText, daemon)) {
            std::fprintf(stderr, "no dbus-daemon\n");
            return 1;
        }
        // Closes the pipe; the forked daemon keeps running.
        pclose(daemon);
        // Static, so the capture-free lambda passed to atexit can use it.
        static pid_t daemonPid = static_cast<pid_t>(std::atol(pidText));
        // atexit takes a plain function, so the daemon is sent SIGTERM when the process exits
        // normally.
        std::atexit([] { kill(daemonPid, SIGTERM); });
        busAddress = QString::fromLocal8Bit(address).trimmed();
        // Points the session bus at the private daemon, so the player's connection lands on it
        // too.
        setenv("DBUS_SESSION_BUS_ADDRESS", busAddress.toLocal8Bit().constData(), 1);
        playback_test::startPlayerForTests();
        playback_test::showBothWindowsOpen();
    }
    return RUN_ALL_TESTS();
}

#include "mpris_test.moc"
