// SPDX-License-Identifier: GPL-3.0-or-later
#include "toolkit/DownloadProgressWindow.h"
#include "toolkit/DownloadPromptDialog.h"
#include "toolkit/UnfinishedDownloadsDialog.h"

#include <QAccessible>
#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTreeWidget>
#include <QWindow>

using namespace Qt::StringLiterals;

namespace {

// The application's font at pointSize (0: as it is) until the end of the scope.
class ApplicationFontSize
{
    // A second copy would put the old font back at the end of its own scope, while the first scope
    // still counts on the new size.
    Q_DISABLE_COPY_MOVE(ApplicationFontSize)

public:
    // The font in force is saved in the initialiser list, before anything changes it, so nested
    // guards would unwind in the right order.
    explicit ApplicationFontSize(int pointSize)
        : m_before(QApplication::font())
    {
        // QFont::setPointSize() takes sizes above zero, so 0 must not reach it. The destructor
        // then sets the font that is already in force.
        if (pointSize <= 0)
            return;
        // Working on a copy keeps the platform's family and weight, and leaves m_before as it was
        // for the destructor.
        QFont font = m_before;
        font.setPointSize(pointSize);
        QApplication::setFont(font);
    }
    // QVERIFY and QCOMPARE return from the test function when they fail. Doing this in a
    // destructor restores the font on that path too, so the next row starts from the platform's
    // size.
    ~ApplicationFontSize() { QApplication::setFont(m_before); }

private:
    const QFont m_before;
};

// A size of -1 stands for a total the server did not tell. The tests rely on the host
// "files.example" set here when they check what the windows say about the source.
DownloadRequest request(const QString& name, qint64 size, const QString& type = QStringLiteral("application/zip"))
{
    DownloadRequest r;
    // The path ends in "x", unlike the file names the tests pass, so a window that took its name
    // from the URL instead of fileName would fail the name checks.
    r.url = QUrl(QStringLiteral("https://files.example/pub/x"));
    r.fileName = name;
    r.contentType = type;
    r.size = size;
    return r;
}

// The text is read whether the label is visible or not, so a test that cares about visibility asks
// shown() as well. A missing label yields a placeholder with its name, which makes the QCOMPARE
// fail with a readable message instead of following a null pointer.
QString labelText(const QWidget& window, const char* name)
{
    const auto* label = window.findChild<QLabel*>(QString::fromLatin1(name));
    return label ? label->text() : QStringLiteral("<no label %1>").arg(QString::fromLatin1(name));
}

// isVisible() is true once the window itself has been shown, so show() has to come first. A
// missing widget counts as not shown, which means a negative check relies on the object name being
// spelt right.
bool shown(const QWidget& window, const char* name)
{
    const auto* widget = window.findChild<QWidget*>(QString::fromLatin1(name));
    return widget && widget->isVisible();
}

// The checksum and the receipt line stay at their defaults; a test that needs those lines in the
// receipt sets them itself.
DownloadResult completed(const QString& path, qint64 size)
{
    DownloadResult result;
    result.status = DownloadResult::Status::Completed;
    result.targetPath = path;
    result.size = size;
    return result;
}

// What the window shows in each state a test puts it in.
enum class Phase { Running, Failed, Receipt };

// Running needs no call, since a newly built window is already in that state. The other two are
// entered straight from Running, so call this once on a fresh window.
void enterPhase(DownloadProgressWindow& window, Phase phase)
{
    if (phase == Phase::Failed)
        window.offerRetry(QStringLiteral("Connection lost at 4 bytes; gave up after 6 attempts."));
    if (phase == Phase::Receipt)
        window.showReceipt(completed(QStringLiteral("/d/a.zip"), 10));
}

} // namespace

// The macro specialises a Qt template and so has to stand outside the unnamed namespace, and ahead
// of the first addColumn<Phase>().
Q_DECLARE_METATYPE(Phase)

// The download control's prompt and progress windows, as a user sees them.
class DownloadWindowsTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Figures as an English desktop shows them, whatever the machine's locale.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    // Qt Test pairs a slot with the one of the same name plus "_data": the data slot runs first
    // and the test then runs once per row. Rename both together, or the test runs without its
    // rows.
    void promptNamesWhatIsOffered_data();
    void promptNamesWhatIsOffered();
    void promptButtonsAnswer_data();
    void promptButtonsAnswer();
    void progressShowsBytesRateAndTimeLeft();
    void progressWithUnknownTotal();
    void progressWindowAsksToCancel_data();
    void progressWindowAsksToCancel();
    void progressWindowKeys_data();
    void progressWindowKeys();
    void retryIsOfferedOnceTheRetriesRunOut();
    void waitingToRetryShowsNoRate();
    void opensCentredOverItsWindow_data();
    void opensCentredOverItsWindow();
    void screenReaderMeetsADialog_data();
    void screenReaderMeetsADialog();
    void pauseReadsResumeWhilePaused();
    void receiptReplacesTheProgress();
    void receiptShowsEveryLineWhole_data();
    void receiptShowsEveryLineWhole();
    void wrappedStatusIsShownWhole();
    void unfinishedDownloadsShowEveryColumn_data();
    void unfinishedDownloadsShowEveryColumn();
};

void DownloadWindowsTest::promptNamesWhatIsOffered_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<qint64>("size");
    QTest::addColumn<QString>("expectedSize");

    // Sizes are counted in powers of ten: 10 * 1024 is 10240 bytes, which reads 10.2 kB. Counting
    // in units of 1024 would give 10.0.
    QTest::newRow("known size") << QStringLiteral("tool.zip") << qint64(10 * 1024) << QStringLiteral("10.2 kB");
    QTest::newRow("unknown size") << QStringLiteral("tool.zip") << qint64(-1) << QStringLiteral("Unknown size");
    // A QLabel guesses the text format by default and would draw this name in bold without its
    // tags, hiding part of what is being offered.
    QTest::newRow("markup in the name shows as typed")
        << QStringLiteral("<b>bold</b>.zip") << qint64(5) << QStringLiteral("5 bytes");
}

void DownloadWindowsTest::promptNamesWhatIsOffered()
{
    QFETCH(QString, name);
    QFETCH(qint64, size);
    QFETCH(QString, expectedSize);

    // The dialog is not shown here: its labels have their text from the constructor on.
    DownloadPromptDialog dialog(request(name, size));
    QCOMPARE(dialog.objectName(), QStringLiteral("DownloadPromptDialog"));
    QCOMPARE(labelText(dialog, "fileNameLabel"), name);
    // text() returns the string with its tags in either format, so the comparison above cannot
    // tell whether they would be drawn as markup. The format needs a check of its own.
    QCOMPARE(dialog.findChild<QLabel*>(QStringLiteral("fileNameLabel"))->textFormat(), Qt::PlainText);
    QCOMPARE(labelText(dialog, "sizeLabel"), expectedSize);
    QCOMPARE(labelText(dialog, "hostLabel"), QStringLiteral("files.example"));
    // Looking for the type inside the text leaves the label free to say more around it. The
    // macro's second argument prints the label when the check fails.
    QVERIFY2(labelText(dialog, "typeLabel").contains(QStringLiteral("application/zip")),
             qPrintable(labelText(dialog, "typeLabel")));
}

void DownloadWindowsTest::promptButtonsAnswer_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<int>("expected");

    // The enum value is cast to int because the column is declared as int, and so is the value
    // QDialog::result() returns.
    QTest::newRow("Save File") << QStringLiteral("saveFileButton") << QStringLiteral("Save File")
                               << int(QDialog::Accepted);
    QTest::newRow("Cancel") << QStringLiteral("cancelButton") << QStringLiteral("Cancel") << int(QDialog::Rejected);
}

void DownloadWindowsTest::promptButtonsAnswer()
{
    QFETCH(QString, button);
    QFETCH(QString, caption);
    QFETCH(int, expected);

    DownloadPromptDialog dialog(request(QStringLiteral("a.zip"), 1));
    // A new QDialog's result is 0, the same as Rejected, so the Cancel row would pass without the
    // button doing anything. With -1 set first, the expected value has to come from the click.
    dialog.setResult(-1);
    // show() returns at once, where exec() would block in its own event loop and keep the test
    // from clicking.
    dialog.show();
    auto* pushButton = dialog.findChild<QPushButton*>(button);
    QVERIFY(pushButton);
    QCOMPARE(pushButton->text(), caption);
    QTest::mouseClick(pushButton, Qt::LeftButton);
    QCOMPARE(dialog.result(), expected);
    QVERIFY(!dialog.isVisible());
}

// setProgressAt() takes the time in milliseconds, the bytes so far and the total. Passing the time
// in makes the rate exact without the test having to wait.
void DownloadWindowsTest::progressShowsBytesRateAndTimeLeft()
{
    DownloadProgressWindow window(request(QStringLiteral("tool.zip"), 4000), QStringLiteral("/downloads/tool.zip"));
    QCOMPARE(window.windowTitle(), QStringLiteral("Downloading tool.zip"));
    QCOMPARE(labelText(window, "fileNameLabel"), QStringLiteral("tool.zip from files.example"));

    // The first sample gives the rate a starting point. With nothing to measure it against there
    // is no rate yet, and hence no time left.
    window.setProgressAt(0, 0, 4000);
    QCOMPARE(labelText(window, "timeLeftLabel"), QStringLiteral("Unknown time left"));
    // 1000 bytes in 1000 ms make 1.0 kB/s, and the remaining 3000 bytes at that rate take 3
    // seconds.
    window.setProgressAt(1000, 1000, 4000);

    QCOMPARE(labelText(window, "bytesLabel"), QStringLiteral("1.0 kB of 4.0 kB"));
    QCOMPARE(labelText(window, "rateLabel"), QStringLiteral("1.0 kB/s"));
    QCOMPARE(labelText(window, "timeLeftLabel"), QStringLiteral("3 seconds left"));
    const auto* bar = window.findChild<QProgressBar*>(QStringLiteral("progressBar"));
    QVERIFY(bar);
    // 1000 of 4000 bytes is a quarter. It is measured against the bar's own range, so the window
    // may choose whatever minimum and maximum it likes.
    QCOMPARE(bar->value() - bar->minimum(), (bar->maximum() - bar->minimum()) / 4);
}

void DownloadWindowsTest::progressWithUnknownTotal()
{
    DownloadProgressWindow window(request(QStringLiteral("stream.bin"), -1), QStringLiteral("/downloads/stream.bin"));
    window.setProgressAt(0, 0, -1);
    // 4096 bytes in 2000 ms are 2048 bytes a second, shown as 2.0 kB/s. The rate needs no total,
    // but the time left does and stays unknown.
    window.setProgressAt(2000, 4096, -1);

    QCOMPARE(labelText(window, "bytesLabel"), QStringLiteral("4.1 kB of unknown size"));
    QCOMPARE(labelText(window, "rateLabel"), QStringLiteral("2.0 kB/s"));
    QCOMPARE(labelText(window, "timeLeftLabel"), QStringLiteral("Unknown time left"));
    const auto* bar = window.findChild<QProgressBar*>(QStringLiteral("progressBar"));
    QVERIFY(bar);
    QCOMPARE(bar->maximum(), 0); // a busy bar
}

void DownloadWindowsTest::progressWindowAsksToCancel_data()
{
    QTest::addColumn<bool>("clickCancel");
    QTest::addColumn<bool>("finishedFirst");
    QTest::addColumn<int>("expectedRequests");
    QTest::addColumn<int>("expectedKeeps");

    // The click counts as one cancel request and no keep request; the two signals exclude each
    // other in these rows.
    QTest::newRow("Cancel button") << true << false << 1 << 0;
    // Only Cancel throws the bytes away; a closed window keeps them for later.
    QTest::newRow("closing the window mid-way") << false << false << 0 << 1;
    // Once markFinished() has been called there is nothing left to cancel or to keep, so closing
    // emits neither signal.
    QTest::newRow("closing after the end") << false << true << 0 << 0;
}

void DownloadWindowsTest::progressWindowAsksToCancel()
{
    QFETCH(bool, clickCancel);
    QFETCH(bool, finishedFirst);
    QFETCH(int, expectedRequests);
    QFETCH(int, expectedKeeps);

    DownloadProgressWindow window(request(QStringLiteral("a.zip"), 10), QStringLiteral("/d/a.zip"));
    // A spy counts from the moment it is made, so both are set up before the window is shown or
    // touched.
    QSignalSpy cancelRequests(&window, &DownloadProgressWindow::cancelRequested);
    QSignalSpy keepRequests(&window, &DownloadProgressWindow::keepRequested);
    window.show();
    if (finishedFirst)
        window.markFinished();
    if (clickCancel) {
        auto* cancel = window.findChild<QPushButton*>(QStringLiteral("cancelButton"));
        QVERIFY(cancel);
        QTest::mouseClick(cancel, Qt::LeftButton);
    } else {
        // close() goes through the window's close event, as the title bar's button does, so it
        // exercises the path on which keepRequested is emitted.
        window.close();
        QVERIFY(!window.isVisible());
    }
    // Both counts are compared in each row, so a signal sent in addition to the expected one fails
    // the test as well.
    QCOMPARE(cancelRequests.count(), expectedRequests);
    QCOMPARE(keepRequests.count(), expectedKeeps);
}

// Escape asks to cancel for as long as there is a download to cancel, and closes the window once
// it shows a receipt. Enter presses the button that fits the state: Cancel, Retry or Close.
void DownloadWindowsTest::progressWindowKeys_data()
{
    QTest::addColumn<Phase>("phase");
    QTest::addColumn<bool>("inReceiptText"); // the focus in the receipt's text, not on a button
    QTest::addColumn<int>("key");
    // False means that the key leaves the window open: while running or failed, a key press shows
    // up as a signal, not as a closed window.
    QTest::addColumn<bool>("closes");
    // The count of cancelRequested signals; retries have a column of their own.
    QTest::addColumn<int>("expectedRequests");
    QTest::addColumn<int>("expectedRetries");

    QTest::newRow("Escape while downloading asks as Cancel does")
        << Phase::Running << false << int(Qt::Key_Escape) << false << 1 << 0;
    QTest::newRow("Enter while downloading presses the focused Cancel")
        << Phase::Running << false << int(Qt::Key_Return) << false << 1 << 0;
    QTest::newRow("Enter once it failed retries") << Phase::Failed << false << int(Qt::Key_Return) << false << 0 << 1;
    // The keypad's key arrives as Qt::Key_Enter and the main one as Qt::Key_Return, so handling
    // one does not cover the other.
    QTest::newRow("keypad Enter once it failed retries")
        << Phase::Failed << false << int(Qt::Key_Enter) << false << 0 << 1;
    QTest::newRow("Escape once it failed asks as Cancel does")
        << Phase::Failed << false << int(Qt::Key_Escape) << false << 1 << 0;
    QTest::newRow("Escape closes the receipt") << Phase::Receipt << false << int(Qt::Key_Escape) << true << 0 << 0;
    QTest::newRow("Enter presses Close on the receipt")
        << Phase::Receipt << false << int(Qt::Key_Return) << true << 0 << 0;
    QTest::newRow("keypad Enter presses Close on the receipt")
        << Phase::Receipt << false << int(Qt::Key_Enter) << true << 0 << 0;
    // The key is delivered to the text edit here, not to a button, so it has to get from there to
    // the window to have its effect.
    QTest::newRow("Escape from the receipt's text") << Phase::Receipt << true << int(Qt::Key_Escape) << true << 0 << 0;
    QTest::newRow("Enter in the receipt's text presses Close")
        << Phase::Receipt << true << int(Qt::Key_Return) << true << 0 << 0;
}

void DownloadWindowsTest::progressWindowKeys()
{
    QFETCH(Phase, phase);
    QFETCH(bool, inReceiptText);
    QFETCH(int, key);
    QFETCH(bool, closes);
    QFETCH(int, expectedRequests);
    QFETCH(int, expectedRetries);

    DownloadProgressWindow window(request(QStringLiteral("a.zip"), 10), QStringLiteral("/d/a.zip"));
    QSignalSpy cancelRequests(&window, &DownloadProgressWindow::cancelRequested);
    QSignalSpy retries(&window, &DownloadProgressWindow::retryRequested);
    window.show();
    window.activateWindow();
    // QApplication::focusWidget() is null until one of the application's windows is active. The
    // wait runs the event loop and gives up after a timeout, so a desktop that refuses activation
    // fails here and not in a puzzling way further on.
    QVERIFY(QTest::qWaitForWindowActive(&window));
    enterPhase(window, phase);
    // Cancel, which had the focus, is gone from the receipt. The window has to hand the focus to
    // Close itself, or the next key would have no useful target.
    if (phase == Phase::Receipt)
        QCOMPARE(QApplication::focusWidget(), window.findChild<QPushButton*>(QStringLiteral("closeButton")));
    if (inReceiptText)
        window.findChild<QPlainTextEdit*>(QStringLiteral("receiptText"))->setFocus();
    // The key goes to whatever has the focus rather than to a button picked by name, so a row also
    // fails when the window has put the focus in the wrong place.
    QWidget* focused = QApplication::focusWidget();
    QVERIFY(focused && focused->window() == &window);
    QTest::keyClick(focused, Qt::Key(key));
    // keyClick() delivers its events before it returns, so the result can be read without waiting.
    QCOMPARE(window.isVisible(), !closes);
    QCOMPARE(cancelRequests.count(), expectedRequests);
    QCOMPARE(retries.count(), expectedRetries);
}

void DownloadWindowsTest::retryIsOfferedOnceTheRetriesRunOut()
{
    DownloadProgressWindow window(request(QStringLiteral("a.zip"), 10), QStringLiteral("/d/a.zip"));
    QSignalSpy retries(&window, &DownloadProgressWindow::retryRequested);
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    window.setProgressAt(0, 0, 10);
    window.setProgressAt(1000, 4, 10);
    // Both figures are seen to be visible first, so that finding them hidden later proves a
    // change.
    QVERIFY(shown(window, "rateLabel") && shown(window, "timeLeftLabel"));
    auto* retry = window.findChild<QPushButton*>(QStringLiteral("retryButton"));
    auto* status = window.findChild<QLabel*>(QStringLiteral("statusLabel"));
    QVERIFY(retry && status);
    QVERIFY(!retry->isVisible());
    QVERIFY(!status->isVisible());

    // setStatus() alone brings up the notice and leaves Retry hidden: the download is still trying
    // by itself, and a button would offer what is already under way.
    window.setStatus(QStringLiteral("Connection lost at 4 bytes; trying again in 1 s (attempt 2 of 6)"));
    QVERIFY(status->isVisible());
    QVERIFY(!retry->isVisible());
    // offerRetry() moves the whole window to the failed state in one call: text, title, figures,
    // buttons and focus are all checked below.
    window.offerRetry(QStringLiteral("Connection lost at 4 bytes; gave up after 6 attempts."));
    QCOMPARE(status->text(), QStringLiteral("Connection lost at 4 bytes; gave up after 6 attempts."));
    QVERIFY(retry->isVisible());
    auto* cancel = window.findChild<QPushButton*>(QStringLiteral("cancelButton"));
    QVERIFY(cancel->isVisible());
    // The window says it failed, and shows no figures of a transfer that no
    // longer runs.
    QCOMPARE(window.windowTitle(), QStringLiteral("Download failed: a.zip"));
    QVERIFY(!shown(window, "rateLabel"));
    QVERIFY(!shown(window, "timeLeftLabel"));
    // The default button is the one Enter presses from elsewhere in a dialog. It has to move away
    // from Cancel, or Enter would drop the download the user means to resume.
    QVERIFY(retry->isDefault());
    QVERIFY(!cancel->isDefault());
    QCOMPARE(QApplication::focusWidget(), retry);

    QTest::mouseClick(retry, Qt::LeftButton);
    // Nothing but the spy listens to the signal, so the changes checked below are made by the
    // window itself at the press, before any download has answered.
    QCOMPARE(retries.count(), 1);
    QVERIFY(!retry->isVisible()); // one press, one retry
    QCOMPARE(window.windowTitle(), QStringLiteral("Downloading a.zip"));
    QVERIFY(shown(window, "pauseButton"));
    QVERIFY(shown(window, "rateLabel") && shown(window, "timeLeftLabel"));
    // Retry had the focus and has just been hidden, so the focus has to go back to Cancel, where
    // it is in a new window.
    QCOMPARE(QApplication::focusWidget(), cancel);
}

void DownloadWindowsTest::waitingToRetryShowsNoRate()
{
    // Seen: "6.0 MB/s" and "8 seconds left" beside "trying again in 16 s".
    DownloadProgressWindow window(request(QStringLiteral("a.zip"), 4000), QStringLiteral("/d/a.zip"));
    window.show();
    // Two samples one second apart put a real rate on show, which the wait then has to take away.
    window.setProgressAt(0, 0, 4000);
    window.setProgressAt(1000, 1000, 4000);
    QCOMPARE(labelText(window, "rateLabel"), QStringLiteral("1.0 kB/s"));

    // waitToRetry() differs from setStatus() in that it hides the figures of the transfer as well
    // as showing the text.
    window.waitToRetry(QStringLiteral("Connection lost at 1.0 kB; trying again in 16 s (attempt 2 of 6)"));
    QVERIFY(!shown(window, "rateLabel"));
    QVERIFY(!shown(window, "timeLeftLabel"));
    QVERIFY(shown(window, "statusLabel"));
    // Waiting is not failing: the title changes to "Download failed" when offerRetry() is called,
    // and not before.
    QCOMPARE(window.windowTitle(), QStringLiteral("Downloading a.zip"));

    // The retry is sent: its own figures, not the ones from before the wait.
    window.setStatus(QStringLiteral("Trying again (attempt 2 of 6)…"));
    QVERIFY(shown(window, "rateLabel"));
    QVERIFY(shown(window, "timeLeftLabel"));
    // This has to count as the first sample of a new measurement. Measured from the samples before
    // the wait, 1000 bytes in 17 s would give about 59 bytes a second, and the 3000 bytes left
    // would read as some 51 seconds.
    window.setProgressAt(17000, 1000, 4000);
    QCOMPARE(labelText(window, "timeLeftLabel"), QStringLiteral("Unknown time left"));
}

void DownloadWindowsTest::opensCentredOverItsWindow_data()
{
    QTest::addColumn<bool>("fromAChild"); // the window's parent is a widget inside the main window
    QTest::addColumn<QPoint>("mainAt");
    QTest::addColumn<bool>("receipt"); // the window has grown into a receipt since

    QTest::newRow("parent is the main window") << false << QPoint(30, 20) << false;
    QTest::newRow("parent inside the main window") << true << QPoint(30, 20) << false;
    // Centred, it would stick out of the screen: it is moved in.
    QTest::newRow("main window partly off the screen") << false << QPoint(-500, -400) << false;
    QTest::newRow("a receipt grows around its middle") << false << QPoint(30, 20) << true;
}

void DownloadWindowsTest::opensCentredOverItsWindow()
{
    QFETCH(bool, fromAChild);
    QFETCH(QPoint, mainAt);
    QFETCH(bool, receipt);

    QWidget main;
    main.resize(700, 500);
    main.move(mainAt);
    // It stays a plain child without a window of its own, so the progress window has to find the
    // top-level window from it.
    auto* inside = new QWidget(&main);
    main.show();
    // Frame sizes and positions are settled once the window system has shown the window; the
    // centring below is computed from them.
    QVERIFY(QTest::qWaitForWindowExposed(&main));

    // Allocated with new because the parent passed in owns it: it is deleted together with main.
    auto* window = new DownloadProgressWindow(request(QStringLiteral("a.zip"), 10), QStringLiteral("/d/a.zip"),
                                              fromAChild ? inside : &main);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    // A widget with a parent is drawn inside that parent unless its flags make it a window, so
    // this does not go without saying.
    QVERIFY(window->isWindow());
    QVERIFY(window->windowHandle());
    // The transient parent is what lets the window system keep the dialog above its main window.
    // It has to be the main window in the row with the inner parent too.
    QCOMPARE(window->windowHandle()->transientParent(), main.windowHandle());
    // A dialog to the window system, still one that can be closed and set aside.
    QVERIFY(window->windowFlags().testFlag(Qt::WindowCloseButtonHint));
    QVERIFY(window->windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    if (receipt) {
        const QSize before = window->size();
        DownloadResult result = completed(QStringLiteral("/d/a.zip"), 10);
        // The 64 digits make a line wider than the progress view needs, which forces the window to
        // grow.
        result.sha256 = QStringLiteral("31e066137a962676e89f69d1b65382de95a7ef7d914b8cb956f41ea72e0f516b");
        window->showReceipt(result);
        // Without a change of size the centring check below would merely repeat the one for the
        // window as it opened.
        QVERIFY(window->size() != before);
    }

    // The available area leaves out panels and docks, so a window inside it is not covered by
    // them.
    const QRect room = main.screen()->availableGeometry();
    // The expected place is worked out from the window's real frame, so its size need not be
    // known. With main at (-500, -400) and 700 by 500 large, the centre lies near (-150, -150),
    // off a screen that starts at the origin.
    QRect centred = window->frameGeometry();
    centred.moveCenter(main.frameGeometry().center());
    // The exact position is required where the centred frame fits. Where it does not, the check
    // that follows still demands a window wholly on the screen.
    if (room.contains(centred))
        QCOMPARE(window->frameGeometry().topLeft(), centred.topLeft());
    QVERIFY2(room.contains(window->frameGeometry()), qPrintable(QStringLiteral("%1,%2 %3x%4")
                                                                    .arg(window->x())
                                                                    .arg(window->y())
                                                                    .arg(window->width())
                                                                    .arg(window->height())));
}

// The accessible name is expected to be the same text as the window's title in each state, so a
// screen reader announces the change of state.
void DownloadWindowsTest::screenReaderMeetsADialog_data()
{
    QTest::addColumn<Phase>("phase");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("focused");

    QTest::newRow("downloading") << Phase::Running << QStringLiteral("Downloading a.zip")
                                 << QStringLiteral("cancelButton");
    QTest::newRow("failed") << Phase::Failed << QStringLiteral("Download failed: a.zip")
                            << QStringLiteral("retryButton");
    QTest::newRow("receipt") << Phase::Receipt << QStringLiteral("Downloaded a.zip") << QStringLiteral("closeButton");
}

void DownloadWindowsTest::screenReaderMeetsADialog()
{
    QFETCH(Phase, phase);
    QFETCH(QString, name);
    QFETCH(QString, focused);

    DownloadProgressWindow window(request(QStringLiteral("a.zip"), 10), QStringLiteral("/d/a.zip"));
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    enterPhase(window, phase);

    QAccessibleInterface* dialog = QAccessible::queryAccessibleInterface(&window);
    QVERIFY(dialog);
    // The role tells a screen reader to announce the window as a dialog rather than as a plain
    // window.
    QCOMPARE(dialog->role(), QAccessible::Dialog);
    QCOMPARE(dialog->text(QAccessible::Name), name);
    // Both parts are looked up in each phase, so the names have to be there even while the part is
    // hidden. The part's object name is the failure message.
    for (const char* named : {"progressBar", "receiptText"}) {
        QAccessibleInterface* part =
            QAccessible::queryAccessibleInterface(window.findChild<QWidget*>(QString::fromLatin1(named)));
        QVERIFY(part);
        QVERIFY2(!part->text(QAccessible::Name).isEmpty(), named);
    }
    auto* button = window.findChild<QPushButton*>(focused);
    QVERIFY(button);
    QAccessibleInterface* buttonAccessible = QAccessible::queryAccessibleInterface(button);
    QVERIFY(buttonAccessible->state().focused);
    // A running download is exempt: Enter reaches Cancel there because it has the focus, not
    // because it is marked as default. In the other two states the focused button has to be the
    // default as well.
    QVERIFY(buttonAccessible->state().defaultButton || phase == Phase::Running);
}

void DownloadWindowsTest::pauseReadsResumeWhilePaused()
{
    DownloadProgressWindow window(request(QStringLiteral("a.zip"), 10), QStringLiteral("/d/a.zip"));
    QSignalSpy pauses(&window, &DownloadProgressWindow::pauseRequested);
    QSignalSpy resumes(&window, &DownloadProgressWindow::resumeRequested);
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    // The pointers are fetched once and used to the end, which holds the window to reusing the
    // same widgets in all its states.
    auto* pause = window.findChild<QPushButton*>(QStringLiteral("pauseButton"));
    auto* cancel = window.findChild<QPushButton*>(QStringLiteral("cancelButton"));
    auto* retry = window.findChild<QPushButton*>(QStringLiteral("retryButton"));
    auto* rate = window.findChild<QLabel*>(QStringLiteral("rateLabel"));
    auto* timeLeft = window.findChild<QLabel*>(QStringLiteral("timeLeftLabel"));
    QVERIFY(pause && cancel && retry && rate && timeLeft);
    QVERIFY(pause->isVisible());
    QCOMPARE(pause->text(), QStringLiteral("Pause"));
    // accessibleName() returns what was set explicitly and does not fall back to the caption. It
    // therefore has to be updated together with the text, or a screen reader would go on saying
    // the old word.
    QCOMPARE(pause->accessibleName(), QStringLiteral("Pause"));

    // From the keyboard: Tab goes from Cancel to Pause, and Space presses it.
    QCOMPARE(QApplication::focusWidget(), cancel);
    // Tab goes from Cancel to Pause, so the tab order is part of what is tested.
    QTest::keyClick(cancel, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), pause);
    QTest::keyClick(pause, Qt::Key_Space);
    QCOMPARE(pauses.count(), 1);
    // The caption changes when the download says it has stopped, not at the press.
    QCOMPARE(pause->text(), QStringLiteral("Pause"));

    // This call stands in for the download reporting that it has stopped. It changes the caption
    // and hides the figures, which would describe a transfer that stands still.
    window.setPaused(true);
    QCOMPARE(pause->text(), QStringLiteral("Resume"));
    QCOMPARE(pause->accessibleName(), QStringLiteral("Resume"));
    QVERIFY(!rate->isVisible());
    QVERIFY(!timeLeft->isVisible());
    // The same button now emits the other signal. Both counts are checked, so a press that sent
    // pause and resume together would fail.
    QTest::keyClick(pause, Qt::Key_Space);
    QCOMPARE(resumes.count(), 1);
    QCOMPARE(pauses.count(), 1);

    window.setPaused(false);
    QCOMPARE(pause->text(), QStringLiteral("Pause"));
    QVERIFY(rate->isVisible());
    QVERIFY(timeLeft->isVisible());
    QTest::mouseClick(pause, Qt::LeftButton);
    // The spies are not reset: this is the keyboard's press from before plus the mouse click just
    // now.
    QCOMPARE(pauses.count(), 2);
    QCOMPARE(resumes.count(), 1);

    // Once the retries have run out there is nothing to pause; Retry sets
    // the download going, and Pause is back.
    window.offerRetry(QStringLiteral("Connection lost at 4 bytes; gave up after 6 attempts."));
    QVERIFY(!pause->isVisible());
    // The press on Retry brings Pause back without a setPaused() call.
    QTest::mouseClick(retry, Qt::LeftButton);
    QVERIFY(pause->isVisible());

    DownloadResult result;
    result.status = DownloadResult::Status::Completed;
    result.targetPath = QStringLiteral("/d/a.zip");
    result.size = 10;
    window.showReceipt(result);
    QVERIFY(!pause->isVisible());
}

void DownloadWindowsTest::receiptReplacesTheProgress()
{
    DownloadProgressWindow window(request(QStringLiteral("a.zip"), 10), QStringLiteral("/d/a.zip"));
    QSignalSpy cancelRequests(&window, &DownloadProgressWindow::cancelRequested);
    // Collects the folders the window asks to open, in place of a real desktop.
    QList<QUrl> opened;
    // The first function answers false for the file manager, which sends the request on to the
    // second one. That one notes the folder, so the test opens nothing on the machine it runs on.
    window.setShowInFolder(
        ShowInFolder([](const QUrl&, const ShowInFolder::FileManagerAnswer& answer) { answer(false); },
                     [&opened](const QUrl& folder, const ShowInFolder::OpenerAnswer& answer) {
                         opened.append(folder);
                         answer({});
                     }));
    window.show();
    // The label names the folder and leaves out the file, which is already named in the title.
    QCOMPARE(labelText(window, "targetLabel"), QStringLiteral("Saving to /d"));
    QVERIFY(shown(window, "bytesLabel"));

    DownloadResult result;
    result.status = DownloadResult::Status::Completed;
    result.targetPath = QStringLiteral("/d/a.zip");
    result.size = 10;
    result.sha256 = QStringLiteral("ab12");
    result.receiptLine = QStringLiteral("Not verified: no signature.");
    window.showReceipt(result);

    QCOMPARE(window.windowTitle(), QStringLiteral("Downloaded a.zip"));
    // Where it is and how large it is are the receipt's lines, said once.
    QVERIFY(!shown(window, "targetLabel"));
    QVERIFY(!shown(window, "bytesLabel"));
    // Going through all labels instead of a list of names catches a path or size repeated in a
    // label added later. Hidden ones are skipped because they may still hold text from the
    // progress view.
    for (const QLabel* label : window.findChildren<QLabel*>()) {
        if (!label->isVisible())
            continue;
        QVERIFY2(!label->text().contains(QStringLiteral("/d")), qPrintable(label->text()));
        QVERIFY2(!label->text().contains(QStringLiteral("10 bytes")), qPrintable(label->text()));
    }
    const auto* receipt = window.findChild<QPlainTextEdit*>(QStringLiteral("receiptText"));
    QVERIFY(receipt && receipt->isVisible());
    QVERIFY(receipt->isReadOnly());
    // Read-only text still has to be selectable, so that the user can copy the checksum or the
    // path.
    QVERIFY(receipt->textInteractionFlags() & Qt::TextSelectableByMouse);
    // One fact to a line, in this order: path, size, checksum, and last the result's receiptLine
    // word for word.
    QCOMPARE(receipt->toPlainText(),
             QStringLiteral("Saved to: /d/a.zip\nSize: 10 bytes\nSHA-256: ab12\nNot verified: no signature."));
    QVERIFY(!window.findChild<QPushButton*>(QStringLiteral("cancelButton"))->isVisible());
    QTest::mouseClick(window.findChild<QPushButton*>(QStringLiteral("showInFolderButton")), Qt::LeftButton);
    // Comparing the whole list checks the count too: one press opens the target's folder, once.
    QCOMPARE(opened, QList<QUrl>{QUrl::fromLocalFile(QStringLiteral("/d"))});
    QTest::mouseClick(window.findChild<QPushButton*>(QStringLiteral("closeButton")), Qt::LeftButton);
    QVERIFY(!window.isVisible());
    QCOMPARE(cancelRequests.count(), 0); // closing a receipt cancels nothing
}

void DownloadWindowsTest::receiptShowsEveryLineWhole_data()
{
    QTest::addColumn<int>("pointSize"); // of the application's font; 0 leaves it as it is
    QTest::newRow("the platform's font") << 0;
    // Seen under the GTK theme: the scroll bar the narrow window needed
    // stayed once it had grown, and the checksum wrapped beside it.
    for (int size : {9, 11})
        QTest::addRow("%d pt", size) << size;
}

void DownloadWindowsTest::receiptShowsEveryLineWhole()
{
    QFETCH(int, pointSize);
    // The guard comes before the window so that the window is built with the new font, and is
    // destroyed after it.
    const ApplicationFontSize fontSize(pointSize);
    // A real receipt: a 64-digit checksum and a signer with a long user id.
    // The window grows to show each on one line, and nothing is ever hidden
    // behind a scroll bar.
    DownloadProgressWindow window(request(QStringLiteral("hello-2.10.tar.gz"), 725946),
                                  QStringLiteral("/d/hello-2.10.tar.gz"));
    // Shown before the receipt is set, so the window starts at the size of the progress view and
    // has to grow, as it does in use.
    window.show();
    DownloadResult result;
    result.status = DownloadResult::Status::Completed;
    result.targetPath = QStringLiteral("/d/hello-2.10.tar.gz");
    result.size = 725946;
    result.sha256 = QStringLiteral("31e066137a962676e89f69d1b65382de95a7ef7d914b8cb956f41ea72e0f516b");
    result.receiptLine = QStringLiteral("Signed by Sami Kerola (https://www.iki.fi/kerolasa/) <kerolasa@iki.fi>, key "
                                        "8ED396E37E38D471A00530D3A9553245FDE9B739");
    window.showReceipt(result);

    auto* receipt = window.findChild<QPlainTextEdit*>(QStringLiteral("receiptText"));
    QVERIFY(receipt);
    QTRY_VERIFY(receipt->isVisible());
    // A maximum of 0 means there is nothing to scroll to sideways: no line runs past the right
    // edge.
    QCOMPARE(receipt->horizontalScrollBar()->maximum(), 0);
    const int screenWidth = window.screen()->availableGeometry().width();
    // The receipt's own font is measured, which may differ from the application's.
    const QFontMetrics metrics(receipt->font());
    const int signerWidth = metrics.horizontalAdvance(result.receiptLine);
    // One line is demanded as long as the signer takes less than three quarters of the screen: on
    // a screen 1920 pixels wide, less than 1440. A wider line may wrap, so the test also holds on
    // small screens.
    if (signerWidth < screenWidth * 3 / 4) {
        // The viewport is the area left for text once the frame and any visible scroll bar are
        // taken off, so it is the width that decides about wrapping.
        QVERIFY2(receipt->viewport()->width() >= signerWidth,
                 qPrintable(QStringLiteral("%1 < %2").arg(receipt->viewport()->width()).arg(signerWidth)));
    }
    // Scrolling down is accepted solely where the signer's line was too wide for the limit above.
    QVERIFY(receipt->verticalScrollBar()->maximum() == 0 || signerWidth >= screenWidth * 3 / 4);
    // The checksum is one word: it wraps only for want of room.
    const int checksumWidth = metrics.horizontalAdvance(u"SHA-256: "_s + result.sha256);
    // The wider of the two lines decides, since one wrapped line is enough to add height and bring
    // the scroll bar back.
    if (std::max(checksumWidth, signerWidth) < screenWidth * 3 / 4) {
        // The scroll bar can still be there until the layout has settled after the resize, so this
        // check is repeated for a while before it fails.
        QTRY_VERIFY(!receipt->verticalScrollBar()->isVisible());
        QVERIFY2(receipt->viewport()->width() >= checksumWidth,
                 qPrintable(QStringLiteral("%1 < %2").arg(receipt->viewport()->width()).arg(checksumWidth)));
    }
}

void DownloadWindowsTest::wrappedStatusIsShownWhole()
{
    // Seen under Xvfb: the retry notice wrapped onto a second line that the
    // window, sized before it appeared, cut in half.
    DownloadProgressWindow window(request(QStringLiteral("a.zip"), 10 * 1024 * 1024), QStringLiteral("/d/a.zip"));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // The text is long enough to need more than one line, and it arrives after the window has
    // taken its size.
    window.setStatus(QStringLiteral("Connection lost at 293.0 kB; trying again in 16 s (attempt 6 of 6), because the "
                                    "server closed the connection before the whole file had arrived"));
    auto* status = window.findChild<QLabel*>(QStringLiteral("statusLabel"));
    QVERIFY(status && status->isVisible());
    // heightForWidth() is the height the wrapped text needs at the label's present width; a
    // smaller label would cut off its last line. The check is retried because the window may grow
    // on a later pass of the event loop.
    QTRY_VERIFY(status->height() >= status->heightForWidth(status->width()));
}

void DownloadWindowsTest::unfinishedDownloadsShowEveryColumn_data()
{
    // Passed as the list the dialog's constructor takes, so a row fully describes what is on show.
    QTest::addColumn<QList<UnfinishedDownload>>("downloads");
    QTest::addColumn<int>("pointSize"); // of the application's font; 0 leaves it as it is
    QTest::addColumn<bool>("fitsOnScreen");

    // Names, folders and hosts that together need more than the window's
    // least width, and less than the test screen's.
    const QList<UnfinishedDownload> three = {
        {QStringLiteral("toolkit-3.4.1.tar.gz"), QStringLiteral("/home/user/Downloads"), 412'000'000, 1'200'000'000,
         QStringLiteral("mirror.example")},
        {QStringLiteral("install-12.5-amd64.iso"), QStringLiteral("/home/user/Images"), 1'500'000'000, 3'900'000'000LL,
         QStringLiteral("images.example.org")},
        {QStringLiteral("meeting-notes.txt"), QStringLiteral("/tmp"), 1500, -1, QStringLiteral("archive.example")},
    };
    QTest::newRow("three long names") << three << 0 << true;
    QTest::newRow("three long names, 11 pt") << three << 11 << true;
    // The vertical scroll bar takes its width from the columns.
    QList<UnfinishedDownload> many;
    // The index modulo 3 repeats the three entries ten times each, so the columns need the same
    // width as in the first row and the scroll bar is the one thing that differs.
    for (int i = 0; i < 30; ++i)
        many.append(three.value(i % 3));
    QTest::newRow("more than the list shows at once") << many << 0 << true;
    QList<UnfinishedDownload> wide = three;
    // The write detaches the copy, so the entries in the rows above keep their folder. The new one
    // is 11 + 12 * 26 = 323 characters long.
    wide[0].folder = QStringLiteral("/home/user/") + QStringLiteral("a-folder-with-a-long-name/").repeated(12);
    QTest::newRow("wider than the screen") << wide << 0 << false;
}

void DownloadWindowsTest::unfinishedDownloadsShowEveryColumn()
{
    QFETCH(QList<UnfinishedDownload>, downloads);
    QFETCH(int, pointSize);
    QFETCH(bool, fitsOnScreen);
    // The column widths follow from the font, so it has to be set before the dialog is built.
    const ApplicationFontSize fontSize(pointSize);

    UnfinishedDownloadsDialog dialog(downloads);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    auto* list = dialog.findChild<QTreeWidget*>(QStringLiteral("downloadList"));
    QVERIFY(list);
    QCOMPARE(list->topLevelItemCount(), downloads.size());
    // The header's length is the sum of its column widths. Waiting for it avoids measuring a list
    // that has not been laid out.
    QTRY_VERIFY(list->header()->length() > 0);
    // Lets resizes that are still queued take effect before the widths are read.
    QCoreApplication::processEvents();

    const int columns = list->header()->length();
    const int screenWidth = dialog.screen()->availableGeometry().width();
    // A check on the test's own data: with narrower columns the list might fit without the dialog
    // having widened, and the checks below would prove nothing.
    QVERIFY2(columns > 480, qPrintable(QStringLiteral("the names need only %1 px").arg(columns)));
    // Put together once, before the checks, so that a failure in whichever of them reports all
    // four widths.
    const QString widths = QStringLiteral("columns %1 px, list %2 px, window %3 px, screen %4 px")
                               .arg(columns)
                               .arg(list->viewport()->width())
                               .arg(dialog.width())
                               .arg(screenWidth);
    QVERIFY2(dialog.frameGeometry().width() <= screenWidth, qPrintable(widths));
    if (!fitsOnScreen) {
        // As wide as the screen lets it be; the rest is scrolled to.
        QVERIFY2(dialog.frameGeometry().width() >= screenWidth * 9 / 10, qPrintable(widths));
        // The checks below demand a list without sideways scrolling, which this row cannot give.
        return;
    }
    // Else the names suit no row that fits: room for the margins, the frame and a scroll bar.
    QVERIFY2(columns + 60 < screenWidth, qPrintable(widths));
    // The viewport's width is what remains beside a visible vertical scroll bar, so in the row
    // with thirty entries the dialog has to make room for that bar too.
    QVERIFY2(columns <= list->viewport()->width(), qPrintable(widths));
    QCOMPARE(list->horizontalScrollBar()->maximum(), 0);
    // Both sides are yes or no: three entries must not need scrolling and thirty must. The 10 just
    // separates those two cases.
    QCOMPARE(list->verticalScrollBar()->maximum() > 0, downloads.size() > 10);
}

// Supplies main() with the QApplication that widgets need. The include after it brings in moc's
// output for the class above, which is needed because Q_OBJECT is used in a source file and not in
// a header.
QTEST_MAIN(DownloadWindowsTest)
#include "tst_downloadwindows.moc"
