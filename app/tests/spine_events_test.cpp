// Real mouse input on the real windows, recorded as the UiEvents the main
// loop would take.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QListWidget>
#include <QMimeData>
#include <QTest>
#include <QWidget>
#include <QWindow>
#include <functional>

#include "app/main_loop.h"
#include "app/tests/spine_test_support.h"
#include "platform/toolkit.h"

namespace {

using Kind = EventKind;
using Sub = ControlSubType;
constexpr Window kMain = Window::MainWindow;
constexpr Window kPanel = Window::PlaylistWindow;

// Windows and the three playlist rows are set up once for the whole suite, so a test that changes
// the rows or the header must put them back.
class SpineEvents : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(toolkitStarted);
        createPlayerWindowsOnce();
        playlistBoxClear();
        for (const char *name : {"one.wav", "two.mp3", "three.mid"})
            playlistBoxAppend(name);
        showBothWindowsOpen();
    }
    // Drops events left over from set-up or earlier tests, so each test sees only its own input.
    void SetUp() override { takeEvents(); }
};

// Window-relative points that the cases below expect to hit the background, the FM label and the
// list header in the current layout.
const QPoint kBackgroundOfMain(250, 185);
const QPoint kBackgroundOfPanel(10, 380);
const QPoint kLabelFmCentre(92, 109);
const QPoint kListHeaderCentre(201, 97);
// Rows start at ListFrame's top-left, since the list's 2-pixel edge lies outside it.
QPoint listRowPoint(int row)
{
    QListWidget *list = playerWindow(kPanel)->findChild<QListWidget *>();
    // visualItemRect is in the list viewport's coordinates, hence the shift by ListFrame's origin;
    // x + 40 lies inside the row horizontally.
    const QRect rowRect = list->visualItemRect(list->item(row));
    return QPoint(kListFrameRect.x + 40, kListFrameRect.y + rowRect.center().y() + 1);
}

struct InputCase {
    const char *what;
    std::function<void()> input;
    std::vector<ExpectedEvent> expected;
};

// Input goes to the player's QWindow, so Qt routes it to whichever widget lies under the point, as
// it would for real input.
void leftClick(Window window, QPoint point)
{
    QTest::mouseClick(playerQtWindow(window), Qt::LeftButton, {}, point);
}
void leftDoubleClick(Window window, QPoint point)
{
    QTest::mouseDClick(playerQtWindow(window), Qt::LeftButton, {}, point);
}
void rightClick(Window window, QPoint point)
{
    QTest::mouseClick(playerQtWindow(window), Qt::RightButton, {}, point);
}
void rightDoubleClick(Window window, QPoint point)
{
    QTest::mouseDClick(playerQtWindow(window), Qt::RightButton, {}, point);
}

TEST_F(SpineEvents, MouseInputMapsOntoUiEvents)
{
    // The table shows that an image control reports Click on the press with no LeftPress, and that
    // a right click on one gives RightRelease before its RightClick. The background, the list
    // header and the list only give window events, and a double-click there adds just one
    // LeftPress. Where controls overlap, only the upper one reports.
    const std::vector<InputCase> cases = {
        {"left click on an image control without image",
         [] { leftClick(kMain, kLabelFmCentre); },
         {{Kind::ControlEvent, kMain, Control::LabelFm, Sub::Click}}},
        {"double-click on an image control",
         [] { leftDoubleClick(kMain, kLabelFmCentre); },
         {{Kind::ControlEvent, kMain, Control::LabelFm, Sub::Click},
          {Kind::LeftDoubleClick, kMain, Control::LabelFm},
          {Kind::ControlEvent, kMain, Control::LabelFm, Sub::DoubleClick}}},
        {"right click on an image control",
         [] { rightClick(kMain, kLabelFmCentre); },
         {{Kind::RightRelease, kMain}, {Kind::ControlEvent, kMain, Control::LabelFm, Sub::RightClick}}},
        {"right double-click on an image control",
         [] { rightDoubleClick(kMain, kLabelFmCentre); },
         {{Kind::RightRelease, kMain},
          {Kind::ControlEvent, kMain, Control::LabelFm, Sub::RightClick},
          {Kind::ControlEvent, kMain, Control::LabelFm, Sub::RightDoubleClick},
          {Kind::RightRelease, kMain}}},
        {"left click on a meter showing its canvas",
         [] { leftClick(kMain, QPoint(60, 40)); },
         {{Kind::ControlEvent, kMain, Control::LeftMeterView, Sub::Click}}},
        {"press on MainWindow's background", [] { leftClick(kMain, kBackgroundOfMain); }, {{Kind::LeftPress, kMain}}},
        {"press on PlaylistWindow's background",
         [] { leftClick(kPanel, kBackgroundOfPanel); },
         {{Kind::LeftPress, kPanel}}},
        {"press on ListHeader falls through to the window",
         [] { leftClick(kPanel, kListHeaderCentre); },
         {{Kind::LeftPress, kPanel}}},
        {"double-click on the background",
         [] { leftDoubleClick(kMain, kBackgroundOfMain); },
         {{Kind::LeftPress, kMain}, {Kind::LeftDoubleClick, kMain}}},
        {"double-click on ListHeader",
         [] { leftDoubleClick(kPanel, kListHeaderCentre); },
         {{Kind::LeftPress, kPanel}, {Kind::LeftDoubleClick, kPanel, Control::ListHeader}}},
        {"right click on the background", [] { rightClick(kMain, kBackgroundOfMain); }, {{Kind::RightRelease, kMain}}},
        {"right click on the list", [] { rightClick(kPanel, listRowPoint(2)); }, {{Kind::RightRelease, kPanel}}},
        {"PowerButton lies over MinimizeButton",
         [] { leftClick(kMain, QPoint(350, 5)); },
         {{Kind::ControlEvent, kMain, Control::PowerButton, Sub::Click}}},
        {"MinimizeButton lies over CloseButton",
         [] { rightClick(kMain, QPoint(370, 5)); },
         {{Kind::RightRelease, kMain}, {Kind::ControlEvent, kMain, Control::MinimizeButton, Sub::RightClick}}},
        {"TickerView lies over LcdView",
         [] { leftClick(kPanel, QPoint(70, 25)); },
         {{Kind::ControlEvent, kPanel, Control::TickerView, Sub::Click}}},
        {"LcdView outside the ticker",
         [] { leftClick(kPanel, QPoint(30, 50)); },
         {{Kind::ControlEvent, kPanel, Control::LcdView, Sub::Click}}},
        {"click on the progress bar",
         [] { leftClick(kPanel, QPoint(100, 69)); },
         {{Kind::ControlEvent, kPanel, Control::ProgressView, Sub::Click}}},
    };
    for (const InputCase &inputCase : cases) {
        // Empties the queue before each case, since SetUp runs only once for the whole table.
        takeEvents();
        inputCase.input();
        const std::vector<ExpectedEvent> recorded = summarise(takeEvents());
        // describe turns both lists into text for the failure message.
        EXPECT_EQ(recorded, inputCase.expected)
            << inputCase.what << ": recorded " << describe(recorded) << " expected " << describe(inputCase.expected);
    }
}

TEST_F(SpineEvents, PressOnARowSelectsItThenReachesTheWindow)
{
    // Clearing the selection first makes the selected-row check depend on this click alone.
    playlistBoxSelect(-1);
    leftClick(kPanel, listRowPoint(1));
    // The row press selects the row and still reaches the window as a plain LeftPress.
    EXPECT_EQ(summarise(takeEvents()), (std::vector<ExpectedEvent>{{Kind::LeftPress, kPanel}}));
    EXPECT_EQ(playlistBoxSelectedRow(), 1);
}

TEST_F(SpineEvents, DoubleClickOnTheListNamesPlaylistBox)
{
    // Both presses of the double-click add only one LeftPress; the double-click itself names
    // PlaylistBox.
    leftDoubleClick(kPanel, listRowPoint(2));
    EXPECT_EQ(summarise(takeEvents()), (std::vector<ExpectedEvent>{
                                           {Kind::LeftPress, kPanel},
                                           {Kind::LeftDoubleClick, kPanel, Control::PlaylistBox},
                                       }));
    EXPECT_EQ(playlistBoxSelectedRow(), 2);
}

TEST_F(SpineEvents, DragStartOnlyBeyondTheDragDistanceAndOncePerPress)
{
    // The platform's own threshold is used, so the test holds whatever value it has.
    const int distance = QApplication::startDragDistance();
    const QPoint start(60, 40);
    QTest::mousePress(playerQtWindow(kMain), Qt::LeftButton, {}, start);
    // One pixel short of the threshold: only the Click from the press is recorded, with no move or
    // drag.
    QTest::mouseMove(playerQtWindow(kMain), start + QPoint(distance - 1, 0));
    EXPECT_EQ(summarise(takeEvents()),
              (std::vector<ExpectedEvent>{{Kind::ControlEvent, kMain, Control::LeftMeterView, Sub::Click}}));
    // Past the threshold, the first move gives MouseMove then DragStart; the second gives only
    // MouseMove, so DragStart comes once per press.
    QTest::mouseMove(playerQtWindow(kMain), start + QPoint(distance + 1, 0));
    QTest::mouseMove(playerQtWindow(kMain), start + QPoint(distance + 8, 3));
    const std::vector<UiEvent> moved = takeEvents(true);
    // The release comes after the moves are taken; the final check shows it adds no event.
    QTest::mouseRelease(playerQtWindow(kMain), Qt::LeftButton, {}, start + QPoint(distance + 8, 3));
    EXPECT_EQ(summarise(moved), (std::vector<ExpectedEvent>{
                                    {Kind::MouseMove, kMain},
                                    {Kind::ControlEvent, kMain, Control::LeftMeterView, Sub::DragStart},
                                    {Kind::MouseMove, kMain},
                                }));
    EXPECT_TRUE(takeEvents().empty());
}

TEST_F(SpineEvents, CloseRequestIsQueuedAndTheWindowStays)
{
    // Each close request only queues a CloseRequest for that window; nothing closes it here, so it
    // stays visible.
    for (Window window : {kMain, kPanel}) {
        QCloseEvent close;
        QApplication::sendEvent(playerQtWindow(window), &close);
        EXPECT_EQ(summarise(takeEvents()), (std::vector<ExpectedEvent>{{Kind::CloseRequest, window}}));
        EXPECT_TRUE(playerWindow(window)->isVisible());
    }
}

// Sends a drag-enter and then a drop at (5, 150) carrying only a URI list.
std::vector<UiEvent> dropOn(Window window, const QByteArray &uriList, Qt::DropActions offered)
{
    QMimeData mime;
    mime.setData(QStringLiteral("text/uri-list"), uriList);
    QWidget *target = playerWindow(window);
    QDragEnterEvent enter(QPoint(5, 150), offered, &mime, Qt::LeftButton, {});
    QApplication::sendEvent(target, &enter);
    QDropEvent drop(QPointF(5, 150), offered, &mime, Qt::LeftButton, {});
    QApplication::sendEvent(target, &drop);
    // A taken drop must not pick MoveAction, which would tell the source to delete its files.
    if (drop.isAccepted()) {
        EXPECT_NE(drop.dropAction(), Qt::MoveAction);
    }
    return takeEvents();
}

TEST_F(SpineEvents, DroppedFilesKeepTheirBytesAndAreLinked)
{
    // File URLs are percent-decoded into raw bytes (%E9 becomes byte 0xE9, %0A a newline inside
    // the name). The "#" line and the http URL are skipped, and the paths are joined by "\n" into
    // one FilesDropped event.
    const std::vector<UiEvent> events =
        dropOn(kPanel, "file:///tmp/a%20b.wav\r\n# comment\r\nfile:///tmp/%E9t%E9%0Anew.mp3\r\nhttp://x/y.mp3\r\n",
               Qt::CopyAction | Qt::MoveAction | Qt::LinkAction);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, EventKind::FilesDropped);
    EXPECT_EQ(events[0].window, kPanel);
    EXPECT_EQ(events[0].droppedText, "/tmp/a b.wav\n/tmp/\xE9t\xE9\nnew.mp3");

    struct Refused {
        const char *what;
        QByteArray uriList;
        Qt::DropActions offered;
    };
    // A drop offering only a move, one with no local file and an empty list each produce no event
    // at all.
    for (const Refused &refused : {Refused{"only a move is offered", "file:///tmp/x.wav\r\n", Qt::MoveAction},
                                   Refused{"no local file", "http://example.org/x.wav\r\n", Qt::CopyAction},
                                   Refused{"empty list", "", Qt::CopyAction}})
        EXPECT_TRUE(dropOn(kMain, refused.uriList, refused.offered).empty()) << refused.what;
}

TEST_F(SpineEvents, PumpingDropsInputThatArrivesMeanwhile)
{
    // A queued close request and a click must both be discarded by the pumping; nothing is left to
    // take and the window stays open.
    QCloseEvent close;
    QApplication::sendEvent(playerQtWindow(kMain), &close);
    leftClick(kMain, kLabelFmCentre);
    pumpPendingEventsDiscarding(10);
    EXPECT_FALSE(takePendingUiEvent().has_value());
    EXPECT_TRUE(playerWindow(kMain)->isVisible());
}

TEST_F(SpineEvents, HandCursorLastsUntilThePointerMoves)
{
    // One call sets the hand cursor on both windows, and a pointer move over the main window puts
    // both back to the arrow.
    setHandCursor();
    for (Window window : {kMain, kPanel})
        EXPECT_EQ(playerWindow(window)->cursor().shape(), Qt::PointingHandCursor);
    QTest::mouseMove(playerQtWindow(kMain), kBackgroundOfMain);
    for (Window window : {kMain, kPanel})
        EXPECT_EQ(playerWindow(window)->cursor().shape(), Qt::ArrowCursor);
}

TEST_F(SpineEvents, HeaderAndRowsShowNamesAsOneLineOfPlainText)
{
    QLabel *header = playerWindow(kPanel)->findChild<QLabel *>();
    QListWidget *list = playerWindow(kPanel)->findChild<QListWidget *>();
    ASSERT_NE(header, nullptr);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(header->text(), QString::fromUtf8("Название"));
    // Plain-text format shows markup such as "<b>" as literal characters.
    EXPECT_EQ(header->textFormat(), Qt::PlainText);
    struct Case {
        std::string bytes;
        const char *shown;
    };
    // Every character that would end a line: control characters (C0, DEL and C1, NEL among
    // them) and the Unicode line and paragraph separators, in UTF-8 and in code page 1251 names.
    for (const Case &name : {
             // Each control or separator character is shown as U+FFFD, and a name that is not
             // valid UTF-8 is read as code page 1251 throughout. U+2027, U+202A and the no-break
             // space do not end a line, so they stay.
             Case{"/music/<b>bold</b>\n\x01\xCF\xE5\xF1\xED\xE8", "/music/<b>bold</b>\uFFFD\uFFFDПесни"},
             Case{"line\xE2\x80\xA8sep \xE2\x80\xA9par \xC2\x85nel \xC2\x9F"
                  "end",
                  "line\uFFFDsep \uFFFDpar \uFFFDnel \uFFFDend"},
             Case{"\r\t\x0B\x0C\x1F\x7F", "\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD"},
             Case{"\xC2\x85 \xE8\xEC\xFF", "В… имя"}, // not UTF-8: 0x85 is an ellipsis in code page 1251
             Case{"\xE2\x80\xA7 \xE2\x80\xAA \xC2\xA0", "\u2027 \u202A \u00A0"},
         }) {
        SCOPED_TRACE(name.shown);
        setLabelText(Control::ListHeader, name.bytes);
        EXPECT_EQ(header->text().toStdString(), name.shown);
        playlistBoxAppend(name.bytes);
        EXPECT_EQ(list->item(list->count() - 1)->text().toStdString(), name.shown);
        // Only the shown text is changed; playlistBoxRowText still returns the bytes that were
        // given.
        EXPECT_EQ(playlistBoxRowText(list->count() - 1), name.bytes) << "the row keeps its bytes";
    }
    // Restores the header and the three rows, because later tests in the suite share these
    // windows.
    setLabelText(Control::ListHeader, kListHeaderStartText);
    playlistBoxClear();
    for (const char *row : {"one.wav", "two.mp3", "three.mid"})
        playlistBoxAppend(row);
}

// Counted by the timer callback, which must be a plain function and so uses a global.
int displayTicks = 0;
void countDisplayTick()
{
    ++displayTicks;
}

TEST_F(SpineEvents, DisplayTimerTicksAreOtherEventsAndRunWhilePumping)
{
    startDisplayTimer(35, countDisplayTick);
    // Waits for one UI event; its content does not matter here.
    const UiEvent first = waitForUiEvent();
    (void)first;
    QTest::qWait(200);
    ASSERT_GT(displayTicks, 0);
    bool sawTick = false;
    // Drains the queue; at least one timer tick must have been queued as an OtherEvent for the
    // main window.
    while (std::optional<UiEvent> event = takePendingUiEvent())
        sawTick = sawTick || (event->kind == EventKind::OtherEvent && event->window == kMain);
    EXPECT_TRUE(sawTick);

    const int ticksBefore = displayTicks;
    leftClick(kMain, kLabelFmCentre);
    // Pumps about 30 times with short sleeps; the callback must keep counting while the pumping
    // discards the click and leaves the queue empty.
    for (int step = 0; step < 30; ++step) {
        pumpPendingEventsDiscarding(10);
        sleepMilliseconds(8);
    }
    EXPECT_GT(displayTicks, ticksBefore);
    EXPECT_FALSE(takePendingUiEvent().has_value());
}

TEST_F(SpineEvents, MousePositionIsRelativeToMainWindowOrMinusOne)
{
    // Cursor positions below are offsets from the main window's top-left, turned into global
    // coordinates.
    const QPoint origin = playerWindow(kMain)->mapToGlobal(QPoint(0, 0));
    struct Case {
        QPoint cursor;
        int x, y;
    };
    // Inside the 400x200 window the offset comes back unchanged; one past the right or bottom
    // edge, or left of it, gives -1 for both.
    for (const Case &sample : {Case{{0, 0}, 0, 0}, Case{{399, 199}, 399, 199}, Case{{123, 45}, 123, 45},
                               Case{{400, 10}, -1, -1}, Case{{10, 200}, -1, -1}, Case{{-1, 5}, -1, -1}}) {
        QCursor::setPos(origin + sample.cursor);
        QApplication::processEvents();
        // Discards events caused by the cursor move, so the loop pass below takes the key press.
        while (takePendingUiEvent()) {
        }
        QTest::keyClick(playerWindow(kMain), Qt::Key_A);
        // The key press makes this pass yield an OtherEvent, whose mouse fields are read from the
        // global uiEvent.
        runLoopPass();
        EXPECT_EQ(uiEvent.kind, EventKind::OtherEvent);
        EXPECT_EQ(uiEvent.mouseX, sample.x) << sample.cursor.x() << "," << sample.cursor.y();
        EXPECT_EQ(uiEvent.mouseY, sample.y) << sample.cursor.x() << "," << sample.cursor.y();
    }
}

} // namespace
