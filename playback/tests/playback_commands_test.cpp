// The user's commands through the real widgets: drops on both windows, the
// open-file dialog accepted and cancelled, double-clicks on the list and the
// PAUSA button, each handled by the main loop's passes.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include "app/player_state.h"
#include "audio_engine.h"
#include "platform/toolkit.h"
#include "playback/playback.h"
#include "playback/tests/playback_test_support.h"

namespace {

using namespace playback_test;

// Length in seconds of every generated track, for the fixture's three files and the extra files
// the tests write.
constexpr double kTrackSeconds = 3.0;

// Each test starts from a fresh PlayerState and its own folder holding one.wav, two.wav and
// three.wav; `player` is shared with the code under test, so it is reset both before and after
// every test.
class Commands : public testing::Test {
protected:
    void SetUp() override
    {
        // The previous stream is freed first because the reset below replaces its handle, after
        // which it could no longer be stopped.
        BASS_StreamFree(player.stream);
        player = PlayerState{};
        player.volume = 0.0f; // nothing here listens
        // The rows follow the directory's order, not this one, so the tests pick rows by name
        // rather than by position.
        for (const char *name : {"one.wav", "two.wav", "three.wav"})
            writeWav(folder / name, steadyTone(0.2, kTrackSeconds));
    }
    void TearDown() override
    {
        // Frees and resets again so that no stream plays on into the next test.
        BASS_StreamFree(player.stream);
        player = PlayerState{};
    }

    // True only while the engine reports the current stream as playing; a paused, stopped or freed
    // stream gives false.
    bool playing() { return BASS_ChannelIsActive(player.stream) == BASS_ACTIVE_PLAYING; }
    // Starts a track the way the list does: remember the path, rescan its folder, select the row
    // by name and start it; a failed ASSERT here returns from this helper only, and the calling
    // test goes on.
    void startFrom(const TempFolder &where, const std::string &name)
    {
        player.currentPath = where / name;
        scanPlaylistFolder();
        ASSERT_TRUE(selectRowByName(name));
        startSelectedTrack();
        ASSERT_TRUE(playing());
    }
    // Empty when no row is selected, which playlistBoxSelectedRow reports as -1.
    std::string selectedName()
    {
        const int row = playlistBoxSelectedRow();
        return row < 0 ? std::string() : playlistBoxRowText(row);
    }

    // gtest builds a new fixture for each test, so every test gets a folder of its own.
    TempFolder folder;
};

// Answers every open-file dialog while it lives: chooses `path`, or cancels when it is empty.
class DialogAnswerer {
public:
    // Polls every 20 ms from a QTimer, so an answer can come while a modal dialog's own event loop
    // is running.
    explicit DialogAnswerer(std::string path) : path_(std::move(path))
    {
        QObject::connect(&poll_, &QTimer::timeout, [this] { answerOpenDialog(); });
        poll_.start(20);
    }
    // Each dialog is counted once, because the mark set on it stops later polls from counting it
    // again.
    int dialogsSeen = 0;
    // Read when a dialog is first seen, before any answer, so it is the folder the dialog opened
    // in.
    std::string startFolder;

private:
    void answerOpenDialog()
    {
        // Polls that find no QFileDialog as the active modal widget do nothing.
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        // The mark is a dynamic property on the dialog itself, so a newly opened dialog is
        // answered while one already answered is not answered twice.
        if (dialog->property(kAnsweredMark).toBool()) {
            // A dialog that ignores its answer is cancelled, so that the test fails instead of hanging.
            if (++pollsSinceAnswer_ > kGiveUpAfterPolls)
                dialog->reject();
            return;
        }
        dialog->setProperty(kAnsweredMark, true);
        // The give-up count starts again for each new dialog.
        pollsSinceAnswer_ = 0;
        ++dialogsSeen;
        startFolder = dialog->directory().absolutePath().toStdString();
        // An empty path means the user cancels.
        if (path_.empty()) {
            dialog->reject();
            return;
        }
        // Typed into the file name field and confirmed, as a user would.
        auto *nameField = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        // Without the field there is no way to type the name, so the dialog is cancelled rather
        // than left open.
        if (!nameField) {
            dialog->reject();
            return;
        }
        // QFile::decodeName converts the path's bytes the way Qt converts file names, so the text
        // typed matches the file on disk.
        nameField->setText(QFile::decodeName(QByteArray::fromStdString(path_)));
        // Return in the name field accepts the dialog, as the Open button would.
        QTest::keyClick(nameField, Qt::Key_Return);
    }

    // 100 polls at 20 ms each: about two seconds before an answered dialog still open is
    // cancelled.
    static constexpr int kGiveUpAfterPolls = 100;
    // Name of the dynamic property that marks a dialog as already answered.
    static constexpr const char *kAnsweredMark = "answeredByTest";
    int pollsSinceAnswer_ = 0;
    std::string path_;
    // The timer stops when the answerer is destroyed, so only dialogs opened while it is in scope
    // are answered.
    QTimer poll_;
};

// The push buttons wait below the window until the power brings them in;
// here they are brought onto it so that Qt itself sees and pairs the presses.
constexpr ScreenPoint kMp3ButtonOnWindow{14, 150};
// Where the PAUSA button is moved before it is pressed.
constexpr ScreenPoint kPauseButtonOnWindow{172, 150};
// Added to a button's corner so the press lands inside it: the Mp3 button at (14, 150) is clicked
// at (24, 160).
constexpr QPoint kIntoButton(10, 10);

// The press goes to the main window's QWindow, so Qt itself finds the widget under the point; with
// doubleClick, Qt's double-click sequence is sent, and the tests below rely on each of its presses
// reaching the button.
void pressButton(Control button, ScreenPoint place, bool doubleClick)
{
    moveControl(button, place.x, place.y);
    QWindow *main = playerWindow(Window::MainWindow)->windowHandle();
    const QPoint point = QPoint(place.x, place.y) + kIntoButton;
    if (doubleClick)
        QTest::mouseDClick(main, Qt::LeftButton, {}, point);
    else
        QTest::mouseClick(main, Qt::LeftButton, {}, point);
    // Turns what the press queued into main loop passes, so the player state has changed before
    // the caller checks it.
    handleQueuedInput();
}

void clickMp3(bool doubleClick)
{
    pressButton(Control::ButtonMp3, kMp3ButtonOnWindow, doubleClick);
}
void pressPause()
{
    pressButton(Control::ButtonPause, kPauseButtonOnWindow, false);
}

// Each window gets the same list: a remote address, a file in the fixture folder, then a file in
// another folder; the first local file is started and its folder listed, and the later entries are
// ignored.
TEST_F(Commands, ADropOnEitherWindowListsTheFolderAndStartsTheFirstLocalFile)
{
    TempFolder other;
    writeWav(other / "elsewhere.wav", steadyTone(0.2, kTrackSeconds));
    for (const Window window : {Window::MainWindow, Window::PlaylistWindow}) {
        // Cast so that a failure message shows which window was dropped on.
        SCOPED_TRACE(int(window));
        const std::string uriList = "http://example.org/remote.wav\r\n" + fileUri(folder / "two.wav") + "\r\n" +
                                    fileUri(other / "elsewhere.wav") + "\r\n";
        ASSERT_TRUE(dropUriList(window, uriList)) << "the drop is taken as a link";
        EXPECT_EQ(player.currentPath, folder / "two.wav");
        EXPECT_EQ(player.trackCount, 3);
        EXPECT_EQ(selectedName(), "two.wav");
        EXPECT_TRUE(playing());
        // The ticker text ends in three spaces followed by the file name.
        EXPECT_TRUE(player.tickerText.ends_with("   two.wav"));
        // The header shows the listed folder with its trailing slash.
        EXPECT_EQ(labelText(Control::ListHeader), folder.slash());
        // Freed so that the second window's round starts with no stream playing.
        BASS_StreamFree(player.stream);
    }
}

// Doubled and trailing spaces, bytes outside ASCII, an embedded newline and an upper-case
// extension; fileUri percent-encodes all of them, so the drop has to decode each name back to the
// same bytes.
TEST_F(Commands, DroppedNamesKeepTheirBytes)
{
    for (const std::string name : {"with  spaces .wav", "\xE9t\xE9 \xCF\xF3.wav", "line\nfeed.wav", "UPPER.WAV"}) {
        SCOPED_TRACE(name);
        writeWav(folder / name, steadyTone(0.2, kTrackSeconds));
        // one.wav comes second, so a later local file in the list must not replace the first.
        ASSERT_TRUE(dropUriList(Window::PlaylistWindow, fileUri(folder / name) + "\r\n" + fileUri(folder / "one.wav")));
        EXPECT_EQ(player.currentPath, folder / name);
        EXPECT_EQ(selectedName(), name);
        EXPECT_TRUE(playing());
    }
}

// A folder dropped with or without its trailing slash ends up as folder.slash() in currentPath,
// and row 0 is started.
TEST_F(Commands, ADroppedFolderListsItselfAndStartsItsFirstRow)
{
    TempFolder empty;
    for (const std::string &dropped : {folder.path().string(), folder.slash()}) {
        SCOPED_TRACE(dropped);
        ASSERT_TRUE(dropUriList(Window::MainWindow, fileUri(dropped)));
        EXPECT_EQ(player.currentPath, folder.slash());
        EXPECT_EQ(player.trackCount, 3);
        EXPECT_EQ(playlistBoxSelectedRow(), 0);
        EXPECT_TRUE(playing());
        EXPECT_TRUE(player.tickerText.ends_with("   " + playlistBoxRowText(0)));
    }
    // Then an empty folder: the list empties while the earlier stream keeps its handle and goes on
    // playing.
    const HSTREAM before = player.stream;
    ASSERT_TRUE(dropUriList(Window::MainWindow, fileUri(empty.path().string())));
    EXPECT_EQ(player.trackCount, 0);
    EXPECT_EQ(player.stream, before) << "an empty folder starts nothing";
    EXPECT_TRUE(playing());
    EXPECT_EQ(labelText(Control::ListHeader), empty.slash()) << "the header names the folder listed";
}

// The list and its header both show the new folder, while the old track plays on.
TEST_F(Commands, AFileThatIsNotListedStartsNothingAndTheStreamGoesOn)
{
    TempFolder other;
    writeBytes(other / "notes.txt", "text");
    writeWav(other / "lower.wav", steadyTone(0.2, kTrackSeconds));
    struct Case {
        const char *how;
        std::string name;
        bool byDialog;
    };
    // A text file, and LOWER.WAV, which has a playable extension but names no row, since the only
    // row is lower.wav; the dialog round repeats the text file.
    for (const Case &chosen : {Case{"dropped", "notes.txt", false}, Case{"dropped", "LOWER.WAV", false},
                               Case{"opened", "notes.txt", true}}) {
        SCOPED_TRACE(std::string(chosen.how) + " " + chosen.name);
        // Restarted each round, because the previous round freed the stream.
        startFrom(folder, "one.wav");
        ASSERT_EQ(labelText(Control::ListHeader), folder.slash());
        const HSTREAM before = player.stream;
        if (chosen.byDialog) {
            // The answerer lives only in this block, so its timer stops before any later round.
            DialogAnswerer answer(other / chosen.name);
            clickMp3(false);
            EXPECT_EQ(answer.dialogsSeen, 1);
        } else {
            ASSERT_TRUE(dropUriList(Window::PlaylistWindow, fileUri(other / chosen.name)));
        }
        EXPECT_EQ(player.currentPath, other / chosen.name);
        EXPECT_EQ(listRows(), std::vector<std::string>{"lower.wav"});
        EXPECT_EQ(labelText(Control::ListHeader), other.slash());
        // The new folder is listed but no row matches the chosen name, so none is selected.
        EXPECT_EQ(playlistBoxSelectedRow(), -1);
        // The same handle as before: the old track is neither restarted nor replaced.
        EXPECT_EQ(player.stream, before);
        EXPECT_TRUE(playing());
        BASS_StreamFree(player.stream);
    }
}

// 1100 empty .mid files make more than a thousand rows, and target.wav must be found wherever the
// directory places it among them.
TEST_F(Commands, EveryRowIsSearchedNotOnlyTheFirstThousand)
{
    TempFolder big;
    for (int index = 0; index < 1100; ++index)
        writeBytes(big / ("filler" + std::to_string(index) + ".mid"), "");
    writeWav(big / "target.wav", steadyTone(0.2, kTrackSeconds));
    player.currentPath = big / "target.wav";
    scanPlaylistFolder();
    const std::vector<std::string> rows = listRows();
    // The expected row is taken from the listing, since its place depends on the directory's
    // order; if the name were missing, targetRow would equal rows.size() and the check below would
    // fail.
    const int targetRow = int(std::find(rows.begin(), rows.end(), "target.wav") - rows.begin());
    ASSERT_TRUE(dropUriList(Window::MainWindow, fileUri(big / "target.wav")));
    EXPECT_EQ(playlistBoxSelectedRow(), targetRow);
    EXPECT_TRUE(playing());
    // Both the first and the last row can be selected by name.
    for (const std::string &row : {rows.front(), rows.back()}) {
        EXPECT_TRUE(selectRowByName(row));
        EXPECT_EQ(playlistBoxRowText(playlistBoxSelectedRow()), row);
    }
}

TEST_F(Commands, TheOpenDialogStartsTheChosenFileAndKeepsThePause)
{
    startFrom(folder, "one.wav");
    pressPause();
    ASSERT_EQ(player.paused, 1);
    // Recorded to check where the dialog opens and that choosing a file leaves the working
    // directory unchanged.
    const fs::path workingDirectory = fs::current_path();

    DialogAnswerer answer(folder / "three.wav");
    clickMp3(false);
    EXPECT_EQ(answer.dialogsSeen, 1);
    EXPECT_EQ(answer.startFolder, workingDirectory.string()) << "the dialog opens in the working directory";
    EXPECT_EQ(fs::current_path(), workingDirectory);
    EXPECT_EQ(player.currentPath, folder / "three.wav");
    EXPECT_EQ(selectedName(), "three.wav");
    EXPECT_TRUE(playing()) << "the new track plays although paused is still set";
    EXPECT_EQ(player.paused, 1);
    // The Mp3 lamp is lit by the new track while the Pause lamp stays dark, although paused is
    // still 1.
    EXPECT_TRUE(lampLit(Control::LabelMp3));
    EXPECT_FALSE(lampLit(Control::LabelPause));

    pressPause();
    EXPECT_EQ(player.paused, 0) << "the next press only resumes";
    EXPECT_TRUE(playing());
}

TEST_F(Commands, ACancelledOpenDialogChangesNothing)
{
    startFrom(folder, "two.wav");
    const HSTREAM before = player.stream;
    const std::vector<std::string> rows = listRows();
    setControlImage(Control::LabelPause, nullptr);

    // Both a single and a double click must open exactly one dialog.
    for (const bool doubleClick : {false, true}) {
        SCOPED_TRACE(doubleClick);
        // An empty path cancels every dialog.
        DialogAnswerer answer("");
        clickMp3(doubleClick);
        EXPECT_EQ(answer.dialogsSeen, 1) << "only the Click opens the dialog";
        EXPECT_EQ(answer.startFolder, fs::current_path().string()) << "the dialog opens in the working directory";
        EXPECT_EQ(player.currentPath, folder / "two.wav");
        EXPECT_EQ(listRows(), rows);
        EXPECT_EQ(selectedName(), "two.wav");
        EXPECT_EQ(player.stream, before);
        EXPECT_TRUE(playing());
        EXPECT_TRUE(lampLit(Control::LabelMp3));
        EXPECT_FALSE(lampLit(Control::LabelOpen));
    }
}

// Unlike a double-click on a row, a drop leaves the pause flag and its lamp as they were while the
// new track starts.
TEST_F(Commands, ADropWhilePausedKeepsThePauseAndItsLamp)
{
    startFrom(folder, "one.wav");
    pressPause();
    ASSERT_TRUE(lampLit(Control::LabelPause));
    ASSERT_TRUE(dropUriList(Window::MainWindow, fileUri(folder / "three.wav")));
    EXPECT_TRUE(playing());
    EXPECT_EQ(player.paused, 1);
    EXPECT_TRUE(lampLit(Control::LabelPause));
}

TEST_F(Commands, ADoubleClickOnARowStartsItAndClearsThePause)
{
    startFrom(folder, "one.wav");
    pressPause();
    // The engine itself reports the stream as paused, not only the player's flag.
    ASSERT_EQ(BASS_ChannelIsActive(player.stream), DWORD(BASS_ACTIVE_PAUSED));

    // The first QListWidget in the playlist window.
    auto *list = playerWindow(Window::PlaylistWindow)->findChild<QListWidget *>();
    const int row = 2;
    const QRect rowRect = list->visualItemRect(list->item(row));
    // A point inside the list frame, 40 pixels from its left edge and at the row's height; it is
    // sent to the playlist window's QWindow so Qt routes it as a real double-click. Row 2 is the
    // third row.
    const QPoint inPanel(kListFrameRect.x + 40, kListFrameRect.y + rowRect.center().y() + 1);
    QTest::mouseDClick(playerWindow(Window::PlaylistWindow)->windowHandle(), Qt::LeftButton, {}, inPanel);
    handleQueuedInput();
    EXPECT_EQ(playlistBoxSelectedRow(), row);
    // A double-click on a row clears the pause, unlike a drop or the open dialog.
    EXPECT_EQ(player.paused, 0);
    EXPECT_FALSE(lampLit(Control::LabelPause));
    EXPECT_TRUE(lampLit(Control::LabelMp3));
    EXPECT_TRUE(playing());
    EXPECT_TRUE(player.tickerText.ends_with("   " + playlistBoxRowText(row)));
}

// A double click counts as two presses, pause then resume, so the flag is 0 and the track plays;
// one more press then pauses both the flag and the engine.
TEST_F(Commands, EveryPressOfPausaTogglesSoADoubleClickTogglesTwice)
{
    startFrom(folder, "one.wav");
    pressButton(Control::ButtonPause, kPauseButtonOnWindow, true);
    EXPECT_EQ(player.paused, 0);
    EXPECT_TRUE(playing());
    pressPause();
    EXPECT_EQ(player.paused, 1);
    EXPECT_EQ(BASS_ChannelIsActive(player.stream), DWORD(BASS_ACTIVE_PAUSED));
}

// With no stream yet, each press only toggles the flag and the Pause lamp; the stream handle stays
// 0 and the Mp3 lamp stays dark.
TEST_F(Commands, PausaBeforeAnyTrackOnlyChangesTheLamps)
{
    pressPause();
    EXPECT_EQ(player.paused, 1);
    EXPECT_TRUE(lampLit(Control::LabelPause));
    pressPause();
    EXPECT_EQ(player.paused, 0);
    EXPECT_FALSE(lampLit(Control::LabelPause));
    EXPECT_FALSE(lampLit(Control::LabelMp3)) << "no track has lit it yet";
    EXPECT_EQ(player.stream, 0u);
}

} // namespace
