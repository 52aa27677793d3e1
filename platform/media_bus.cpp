/*
 * Puts the player on the session bus through two adaptors, one per MPRIS2 interface, both hung on
 * one exported object and both reading the single MediaBus record. Bus calls that change playback
 * only append a MediaRequest to that record's queue and wake the main loop, while a close or an
 * opened file becomes a UiEvent instead. The loop drains the queue with takeMediaRequest and hands
 * its state back through publishMediaState, which stores it for property reads and sends only what
 * changed. startMediaBus must succeed before publishMediaState or announceSeek do anything.
 * handFileToRunningPlayer is the client side of OpenUri.
 */
#include "platform/media_bus.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <cmath>
#include <deque>

#include "platform/text_codec.h"
#include "platform/toolkit.h"
#include "platform/widgets.h"

namespace {

// This is the well-known name that handFileToRunningPlayer addresses. A player that cannot claim
// it registers a per-process variant instead (see claimServiceName).
const QString kServiceName = QStringLiteral("org.mpris.MediaPlayer2.quorvel");
const QString kObjectPath = QStringLiteral("/org/mpris/MediaPlayer2");
const QString kPlayerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");
// This track id is reported while trackNumber is 0. Per-track ids are the prefix below plus the
// number, so track 7 gives /org/quorvel/track/7.
const QString kNoTrackPath = QStringLiteral("/org/mpris/MediaPlayer2/TrackList/NoTrack");
const QString kTrackPathPrefix = QStringLiteral("/org/quorvel/track/");
// A second start waits this long for the running player's answer before it starts a player of its own.
constexpr int kHandOverPatienceMs = 10'000;

// One shared record sits behind both adaptors and the free functions. started marks that
// startMediaBus has acted once, whether or not it succeeded. running is true only after both the
// object and a name were registered. published is the last state handed in, and the next publish
// compares against it. requests is FIFO: bus calls push at the back and the loop takes from the
// front.
struct MediaBus {
    bool started = false;
    bool running = false;
    MediaState published;
    std::deque<MediaRequest> requests;
    // This is the reader given to startMediaBus. It stays null unless registration succeeded, and
    // position() answers 0 then.
    int64_t (*readPositionMicroseconds)() = nullptr;
};

// The record is a function-local static, so it is built on first use, whichever caller comes
// first.
MediaBus &mediaBus()
{
    static MediaBus bus;
    return bus;
}

// A request waits for the main loop's next pass, which the OtherEvent brings about.
void queueRequest(MediaRequest request)
{
    mediaBus().requests.push_back(request);
    // Without this wake-up, a request would sit in the deque until some unrelated event ran the
    // loop.
    queueOtherEvent(Window::MainWindow);
}

QString statusText(MediaStatus status)
{
    // Stopped breaks out to the shared return, so any value outside the three cases also reads
    // "Stopped".
    switch (status) {
    case MediaStatus::Playing:
        return QStringLiteral("Playing");
    case MediaStatus::Paused:
        return QStringLiteral("Paused");
    case MediaStatus::Stopped:
        break;
    }
    return QStringLiteral("Stopped");
}

// Any bytes make a valid URI: everything outside the unreserved set is percent-encoded.
QString fileUri(const std::string &pathBytes)
{
    QByteArray path = QByteArray::fromStdString(pathBytes);
    if (!path.startsWith('/'))
        path = QFile::encodeName(QDir::currentPath()) + '/' + path;
    // toPercentEncoding leaves only unreserved ASCII and the '/' separators bare, so fromLatin1
    // sees pure ASCII and changes nothing.
    return QStringLiteral("file://") + QString::fromLatin1(path.toPercentEncoding("/"));
}

bool isThisHost(const QByteArray &host)
{
    if (host.isEmpty() || host == "localhost")
        return true;
    // The buffer is zero-filled and read with one byte to spare, so the name stays terminated even
    // if gethostname truncates it. The caller has already lowercased the URI's host; the system's
    // name is lowercased here to match.
    char name[256] = {};
    return gethostname(name, sizeof name - 1) == 0 && host == QByteArray(name).toLower();
}

// The local path a file URI names, byte for byte (Qt's own decoding would
// replace bytes that are not UTF-8); empty for anything else.
std::string localPathOfUri(const QString &uri)
{
    // This works on the UTF-8 bytes so that percent-escapes later decode into raw bytes, not into
    // QString characters.
    QByteArray rest = uri.toUtf8();
    if (!rest.toLower().startsWith("file:"))
        return {};
    rest.remove(0, 5);
    if (rest.startsWith("//")) {
        const qsizetype pathStart = rest.indexOf('/', 2);
        if (pathStart < 0 || !isThisHost(rest.mid(2, pathStart - 2).toLower()))
            return {};
        rest.remove(0, pathStart);
    }
    // Without "//", a single-slash form such as file:/tmp/a is accepted as it stands. Anything not
    // starting with '/' is refused.
    if (!rest.startsWith('/'))
        return {};
    // A name's own "?" and "#" come encoded; bare, they end the path.
    for (const char delimiter : {'?', '#'})
        if (const qsizetype at = rest.indexOf(delimiter); at >= 0)
            rest.truncate(at);
    // Decoding happens after the cut, so an escaped %3F or %23 ends up inside the name instead of
    // acting as a delimiter.
    const QByteArray path = QByteArray::fromPercentEncoding(rest);
    // An escaped %00 would decode to a NUL, so the whole URI is refused.
    if (path.contains('\0'))
        return {};
    return path.toStdString();
}

// The player keeps single precision: 0.7 is reported as 0.7, not 0.69999998.
double shownVolume(double volume)
{
    // Example: a float 0.7 widened to double is about 0.699999988. Times 1e6 it rounds to 700000,
    // which divides back to 0.7.
    constexpr double Resolution = 1e6;
    return std::round(volume * Resolution) / Resolution;
}

QVariantMap metadataOf(const MediaState &state)
{
    QVariantMap metadata;
    // With no track, only the id is sent, holding the no-track path. Title, url and length are
    // left out.
    if (state.trackNumber == 0) {
        metadata.insert(QStringLiteral("mpris:trackid"), QVariant::fromValue(QDBusObjectPath(kNoTrackPath)));
        return metadata;
    }
    const QString trackPath = kTrackPathPrefix + QString::number(state.trackNumber);
    metadata.insert(QStringLiteral("mpris:trackid"), QVariant::fromValue(QDBusObjectPath(trackPath)));
    // Name bytes go through decodeScreenText, so a name that is not valid UTF-8 is shown through
    // the code page fallback instead of being lost.
    metadata.insert(QStringLiteral("xesam:title"), decodeScreenText(state.nameBytes));
    metadata.insert(QStringLiteral("xesam:url"), fileUri(state.pathBytes));
    // qlonglong is the type QtDBus marshals as a signed 64-bit integer.
    metadata.insert(QStringLiteral("mpris:length"), QVariant::fromValue(qlonglong(state.lengthMicroseconds)));
    return metadata;
}

// This is the root MPRIS interface: a fixed identity, raise and quit, and no track list. Qt reads
// it through the Q_PROPERTY table, so the getter names must match those declarations.
class MediaPlayerRoot : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2")
    Q_PROPERTY(bool CanQuit READ canQuit)
    Q_PROPERTY(bool CanRaise READ canRaise)
    Q_PROPERTY(bool HasTrackList READ hasTrackList)
    Q_PROPERTY(QString Identity READ identity)
    Q_PROPERTY(QString DesktopEntry READ desktopEntry)
    Q_PROPERTY(QStringList SupportedUriSchemes READ supportedUriSchemes)
    Q_PROPERTY(QStringList SupportedMimeTypes READ supportedMimeTypes)

public:
    explicit MediaPlayerRoot(QObject *parent) : QDBusAbstractAdaptor(parent) {}
    // Quit is the window manager's close: the same UiEvent, the same exit.
    bool canQuit() const { return true; }
    bool canRaise() const { return true; }
    bool hasTrackList() const { return false; }
    QString identity() const { return QStringLiteral("QUORVEL"); }
    QString desktopEntry() const { return QStringLiteral("quorvel"); }
    // Only the file scheme is offered, which matches OpenUri refusing every other scheme.
    QStringList supportedUriSchemes() const { return {QStringLiteral("file")}; }
    QStringList supportedMimeTypes() const
    {
        return {QStringLiteral("audio/x-wav"), QStringLiteral("audio/wav"), QStringLiteral("audio/mpeg"),
                QStringLiteral("audio/midi"), QStringLiteral("audio/x-midi")};
    }

public slots:
    // Like the player commands, raising is only queued; nothing is done inside the bus call.
    void Raise() { queueRequest({MediaCommand::Raise}); }
    // Queued once this call has been answered, and the answer is known to
    // have left: the exit ends the process at once.
    void Quit()
    {
        // The zero-delay timer runs after this slot has returned and Qt has queued the empty
        // reply. isServiceRegistered is a blocking round trip on the same connection, and its
        // answer is thrown away. Messages on a connection go out in order, so by the time it
        // returns the earlier reply has been sent; only then is the close queued.
        QTimer::singleShot(0, [] {
            QDBusConnection::sessionBus().interface()->isServiceRegistered(kServiceName);
            UiEvent close;
            close.kind = EventKind::CloseRequest;
            close.window = Window::MainWindow;
            queueUiEvent(std::move(close));
        });
    }
};

// This is the Player interface. Getters read the last published state, except position, which is
// read live. Each setter and method either only queues work for the main loop or does nothing.
class MediaPlayerControls : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
    Q_PROPERTY(QString PlaybackStatus READ playbackStatus)
    Q_PROPERTY(double Rate READ rate WRITE setRate)
    Q_PROPERTY(double MinimumRate READ rate)
    Q_PROPERTY(double MaximumRate READ rate)
    Q_PROPERTY(QVariantMap Metadata READ metadata)
    Q_PROPERTY(double Volume READ volume WRITE setVolume)
    Q_PROPERTY(qlonglong Position READ position)
    Q_PROPERTY(bool CanGoNext READ canGoNext)
    Q_PROPERTY(bool CanGoPrevious READ canGoPrevious)
    Q_PROPERTY(bool CanPlay READ canPlay)
    Q_PROPERTY(bool CanPause READ canPause)
    Q_PROPERTY(bool CanSeek READ canSeek)
    Q_PROPERTY(bool CanControl READ canControl)

public:
    explicit MediaPlayerControls(QObject *parent) : QDBusAbstractAdaptor(parent) {}
    QString playbackStatus() const { return statusText(mediaBus().published.status); }
    // Rate, MinimumRate and MaximumRate all read this, so clients see a player fixed at normal
    // speed. setRate ignores its argument.
    double rate() const { return 1.0; }
    void setRate(double) {}
    QVariantMap metadata() const { return metadataOf(mediaBus().published); }
    double volume() const { return shownVolume(mediaBus().published.volume); }
    // The volume is queued as it came, without clamping. published.volume changes only when the
    // loop publishes again.
    void setVolume(double volume) { queueRequest({MediaCommand::SetVolume, volume}); }
    qlonglong position() const
    {
        // The position is asked afresh on each read, since publishMediaState never puts Position
        // into PropertiesChanged.
        return mediaBus().readPositionMicroseconds ? mediaBus().readPositionMicroseconds() : 0;
    }
    bool canGoNext() const { return mediaBus().published.canGoNext; }
    bool canGoPrevious() const { return mediaBus().published.canGoPrevious; }
    bool canPlay() const { return mediaBus().published.canPlay; }
    bool canPause() const { return mediaBus().published.canPause; }
    // Seeking is the progress bar's alone.
    bool canSeek() const { return false; }
    bool canControl() const { return mediaBus().published.canControl; }

public slots:
    void Next() { queueRequest({MediaCommand::Next}); }
    void Previous() { queueRequest({MediaCommand::Previous}); }
    void Pause() { queueRequest({MediaCommand::Pause}); }
    void PlayPause() { queueRequest({MediaCommand::PlayPause}); }
    void Stop() { queueRequest({MediaCommand::Stop}); }
    void Play() { queueRequest({MediaCommand::Play}); }
    // Seek and SetPosition are accepted and ignored, consistent with CanSeek being false.
    void Seek(qlonglong) {}
    void SetPosition(const QDBusObjectPath &, qlonglong) {}
    // An opened URI is a drop of that one file on MainWindow, whatever the power.
    void OpenUri(const QString &uri)
    {
        // An empty result covers other schemes, other hosts, relative forms and escaped NULs. Such
        // calls return normally, with no error reply.
        std::string path = localPathOfUri(uri);
        if (path.empty())
            return;
        UiEvent dropped;
        dropped.kind = EventKind::FilesDropped;
        dropped.window = Window::MainWindow;
        dropped.droppedText = std::move(path);
        queueUiEvent(std::move(dropped));
    }

signals:
    // Nothing in the class emits this; announceSeek builds a signal of the same name and sends it
    // on the bus directly.
    void Seeked(qlonglong position);
};

// A second player takes a name of its own, as the bus convention asks.
bool claimServiceName(QDBusConnection &bus)
{
    // If the main name is taken, the fallback adds ".instance" and the process id: with pid 4242,
    // the name is org.mpris.MediaPlayer2.quorvel.instance4242.
    if (bus.registerService(kServiceName))
        return true;
    return bus.registerService(kServiceName + QStringLiteral(".instance") + QString::number(getpid()));
}

// This lets publishMediaState list every property in one form while inserting only those that
// changed.
void addChange(QVariantMap &changes, const QString &name, bool changed, const QVariant &value)
{
    if (changed)
        changes.insert(name, value);
}

} // namespace

bool sessionBusAnnounced()
{
    // This only checks that a bus is announced. Connecting is left to the caller, and nothing here
    // starts a bus.
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return true;
    const QString runtimeFolder = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return !runtimeFolder.isEmpty() && QFileInfo::exists(runtimeFolder + QStringLiteral("/bus"));
}

bool startMediaBus(int64_t (*readPositionMicroseconds)())
{
    MediaBus &bus = mediaBus();
    // Without a QCoreApplication it returns without setting started, so a call made later, once
    // the application exists, can still act. After the first real attempt, every call just reports
    // running.
    if (bus.started || !QCoreApplication::instance())
        return bus.running;
    bus.started = true;
    if (!sessionBusAnnounced())
        return false;
    QDBusConnection connection = QDBusConnection::sessionBus();
    if (!connection.isConnected())
        return false;
    // The adaptors are children of this object, and its interfaces are exported through them. Its
    // parent is the application, so it lives as long as the application does.
    auto *exported = new QObject(QCoreApplication::instance());
    new MediaPlayerRoot(exported);
    new MediaPlayerControls(exported);
    // If the object was exported but no name could be claimed, the export is withdrawn so nothing
    // stays registered after a false return.
    if (!connection.registerObject(kObjectPath, exported) || !claimServiceName(connection)) {
        connection.unregisterObject(kObjectPath);
        return false;
    }
    // The reader is stored only on success, so while running is true both registrations hold.
    bus.readPositionMicroseconds = readPositionMicroseconds;
    bus.running = true;
    return true;
}

bool mediaBusRunning()
{
    return mediaBus().running;
}

void publishMediaState(const MediaState &state)
{
    MediaBus &bus = mediaBus();
    // A state equal to the last one sends nothing. Before a successful start nothing is stored
    // either, so the first publish compares against a default MediaState. Because every field of
    // MediaState is compared below, an unequal state always puts at least one entry into changes.
    if (!bus.running || state == bus.published)
        return;
    // before refers to bus.published itself, so every comparison below must run before the
    // assignment that overwrites it.
    const MediaState &before = bus.published;
    QVariantMap changes;
    addChange(changes, QStringLiteral("PlaybackStatus"), state.status != before.status, statusText(state.status));
    // A change to any of the four track fields resends the whole Metadata map, since it travels as
    // one property.
    const bool trackChanged = state.trackNumber != before.trackNumber || state.nameBytes != before.nameBytes ||
                              state.pathBytes != before.pathBytes ||
                              state.lengthMicroseconds != before.lengthMicroseconds;
    addChange(changes, QStringLiteral("Metadata"), trackChanged, metadataOf(state));
    // The comparison uses the raw value, while the value sent is the rounded one.
    addChange(changes, QStringLiteral("Volume"), state.volume != before.volume, shownVolume(state.volume));
    addChange(changes, QStringLiteral("CanGoNext"), state.canGoNext != before.canGoNext, state.canGoNext);
    addChange(changes, QStringLiteral("CanGoPrevious"), state.canGoPrevious != before.canGoPrevious,
              state.canGoPrevious);
    addChange(changes, QStringLiteral("CanPlay"), state.canPlay != before.canPlay, state.canPlay);
    addChange(changes, QStringLiteral("CanPause"), state.canPause != before.canPause, state.canPause);
    addChange(changes, QStringLiteral("CanControl"), state.canControl != before.canControl, state.canControl);
    bus.published = state;
    // The arguments are the standard PropertiesChanged triple: the interface name, the changed
    // values, and an empty list of invalidated names.
    QDBusMessage signal = QDBusMessage::createSignal(kObjectPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                     QStringLiteral("PropertiesChanged"));
    signal << kPlayerInterface << changes << QStringList();
    QDBusConnection::sessionBus().send(signal);
}

void raiseMainWindow()
{
    // The window is looked up through its native handle. A window that is not found, or is hidden,
    // is left alone rather than shown.
    QWidget *window = QWidget::find(reinterpret_cast<WId>(nativeWindowHandle(Window::MainWindow)));
    if (!window || !window->isVisible())
        return;
    // Restoring reports the state change, so the drawer docks again as after any restore.
    if (window->isMinimized())
        window->showNormal();
    window->raise();
    window->activateWindow();
}

void announceSeek(int64_t positionMicroseconds)
{
    // Without a running bus there is no registered object to signal from.
    if (!mediaBus().running)
        return;
    // The signal is emitted on the Player interface, with the new position as its only argument.
    QDBusMessage signal = QDBusMessage::createSignal(kObjectPath, kPlayerInterface, QStringLiteral("Seeked"));
    signal << qlonglong(positionMicroseconds);
    QDBusConnection::sessionBus().send(signal);
}

std::optional<MediaRequest> takeMediaRequest()
{
    auto &requests = mediaBus().requests;
    if (requests.empty())
        return std::nullopt;
    // The request is copied out before pop_front destroys the front element.
    const MediaRequest request = requests.front();
    requests.pop_front();
    return request;
}

void discardMediaRequests()
{
    mediaBus().requests.clear();
}

bool handFileToRunningPlayer(const std::string &pathBytes)
{
    // Each missing piece gives false at once, without any wait.
    if (!QCoreApplication::instance() || !sessionBusAnnounced())
        return false;
    QDBusConnection connection = QDBusConnection::sessionBus();
    if (!connection.isConnected())
        return false;
    QDBusMessage call =
        QDBusMessage::createMethodCall(kServiceName, kObjectPath, kPlayerInterface, QStringLiteral("OpenUri"));
    // Only a player already running may answer: nothing is launched for the name.
    call.setAutoStartService(false);
    // This uses the same encoding as Metadata's url, so the receiver's localPathOfUri recovers the
    // exact bytes.
    call << fileUri(pathBytes);
    // This blocks the calling thread for up to kHandOverPatienceMs. An error reply, such as no
    // owner for the name, or a timeout both give false. Only the main name is asked, never an
    // ".instance" fallback.
    return connection.call(call, QDBus::Block, kHandOverPatienceMs).type() == QDBusMessage::ReplyMessage;
}

#include "media_bus.moc"
