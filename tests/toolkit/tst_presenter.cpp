// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/RecordingPresenter.h"
#include "toolkit/DialogPresenter.h"
#include "toolkit/DownloadPromptDialog.h"
#include "toolkit/QuitQuestionDialog.h"
#include "toolkit/UnfinishedDownloadsDialog.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QWidget>

// The one way message boxes and questions reach the user, and the stand-in
// tests use to answer them.
class PresenterTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup();

    void msgBoxGoesThroughTheInstalledPresenter_data();
    void msgBoxGoesThroughTheInstalledPresenter();
    void installingNothingRestoresRealDialogs();
    void recordingPresenterAnswersFromItsQueues();
    void recordingPresenterBacksOutWhenItsQueuesAreEmpty();
    void messageBoxStyles_data();
    void messageBoxStyles();
    void lineBreaksShowOnce_data();
    void lineBreaksShowOnce();
    void downloadWindowsAnswerByTheirButtons_data();
    void downloadWindowsAnswerByTheirButtons();
};

// Runs after each test row, also one that stopped early at a failed check. Tests here install the
// address of a local RecordingPresenter, which is gone once the test function returns, so the
// pointer is taken back before the next row can reach it.
void PresenterTest::cleanup()
{
    MessagePresenter::install(nullptr);
}

void PresenterTest::msgBoxGoesThroughTheInstalledPresenter_data()
{
    // The style column is an int because MsgBox() takes the style as a number, and the recorder
    // hands that number back.
    QTest::addColumn<QString>("title");
    QTest::addColumn<int>("style");
    QTest::addColumn<QString>("expectedTitle");

    QTest::newRow("titled, critical") << QStringLiteral("Failure") << MsgBoxStyle::Critical
                                      << QStringLiteral("Failure");
    // An empty title must come out as the application's display name, which main() sets to
    // "Presenter Test" before the tests run.
    QTest::newRow("untitled takes the application's name")
        << QString() << MsgBoxStyle::OkOnly << QStringLiteral("Presenter Test");
}

void PresenterTest::msgBoxGoesThroughTheInstalledPresenter()
{
    QFETCH(QString, title);
    QFETCH(int, style);
    QFETCH(QString, expectedTitle);

    RecordingPresenter presenter;
    MessagePresenter::install(&presenter);
    QWidget parent;
    // The "&" would mark a mnemonic in a button or menu, so the text has to arrive unaltered. The
    // parent is a real widget to show that its address is passed on too.
    MsgBox(&parent, QStringLiteral("first & only"), style, title);

    // Comparing the whole list also proves that the box was recorded once: text, title, style and
    // parent, in that order.
    QCOMPARE(presenter.messages(),
             (QList<RecordingPresenter::Message>{{QStringLiteral("first & only"), expectedTitle, style, &parent}}));
}

void PresenterTest::installingNothingRestoresRealDialogs()
{
    RecordingPresenter presenter;
    MessagePresenter::install(&presenter);
    // current() gives a reference, so the addresses are compared to tell which presenter is in
    // place.
    QCOMPARE(&MessagePresenter::current(), &presenter);

    MessagePresenter::install(nullptr);
    // Casting the pointer yields null for another type, where casting the reference would throw
    // and end the test run.
    QVERIFY(dynamic_cast<DialogPresenter*>(&MessagePresenter::current()) != nullptr);
}

void PresenterTest::recordingPresenterAnswersFromItsQueues()
{
    // Answers are queued by kind before anything is asked. The questions below then come in mixed
    // order, to show that one kind's queue is not used up by another's.
    RecordingPresenter presenter;
    presenter.setNextDownloadAnswer(DownloadAnswer::SaveFile);
    presenter.setNextDownloadAnswer(DownloadAnswer::Cancel);
    presenter.setNextSaveFileName(QStringLiteral("/d/one"));
    // A queued nullopt is an answer of its own, the file dialog being cancelled. It must come
    // second, after "/d/one".
    presenter.setNextSaveFileName(std::nullopt);
    presenter.setNextReplaceAnswer(true);
    presenter.setNextQuitAnswer(QuitAnswer::CancelDownloads);
    presenter.setNextUnfinishedAnswer(UnfinishedAnswer::DiscardAll);

    DownloadRequest offer;
    offer.fileName = QStringLiteral("a.zip");
    QCOMPARE(presenter.askDownload(nullptr, offer), DownloadAnswer::SaveFile);
    QCOMPARE(presenter.askSaveFileName(nullptr, QStringLiteral("/d/a.zip")),
             std::optional<QString>(QStringLiteral("/d/one")));
    QCOMPARE(presenter.askReplace(nullptr, QStringLiteral("/d/one")), true);
    // A message needs no queued answer. It sits between the questions to show that it takes
    // nothing from the queues: the next askDownload() still gets Cancel, the second answer queued.
    presenter.showMessage(nullptr, QStringLiteral("note"), QStringLiteral("t"), 0);
    QCOMPARE(presenter.askDownload(nullptr, offer), DownloadAnswer::Cancel);
    QCOMPARE(presenter.askSaveFileName(nullptr, QStringLiteral("/d/b.zip")), std::nullopt);
    QCOMPARE(presenter.askQuit(nullptr, 2), QuitAnswer::CancelDownloads);
    const QList<UnfinishedDownload> kept{{QStringLiteral("a.zip"), QStringLiteral("/d"), 10, 20, QStringLiteral("h")}};
    QCOMPARE(presenter.offerUnfinished(nullptr, kept), UnfinishedAnswer::DiscardAll);

    using Kind = RecordingPresenter::Kind;
    // One list runs across the kinds, in the order of the eight calls above. The lists by kind,
    // checked next, could not show that the replace question came between the file dialog and the
    // message.
    QCOMPARE(presenter.order(),
             (QList<Kind>{Kind::DownloadPrompt, Kind::SaveFileDialog, Kind::ReplaceQuestion, Kind::Message,
                          Kind::DownloadPrompt, Kind::SaveFileDialog, Kind::QuitQuestion, Kind::UnfinishedOffer}));
    QCOMPARE(presenter.quitQuestions(), QList<int>{2});
    QCOMPARE(presenter.unfinishedOffers(), QList<QList<UnfinishedDownload>>{kept});
    // The same offer was put twice, so it is recorded twice: repeats are not merged.
    QCOMPARE(presenter.downloadPrompts(), (QList<DownloadRequest>{offer, offer}));
    QCOMPARE(presenter.saveFileSuggestions(), (QStringList{QStringLiteral("/d/a.zip"), QStringLiteral("/d/b.zip")}));
    QCOMPARE(presenter.replaceQuestions(), QStringList{QStringLiteral("/d/one")});

    // Clearing empties the records, so one presenter can serve several phases of a test.
    presenter.clear();
    QVERIFY(presenter.order().isEmpty());
    QVERIFY(presenter.messages().isEmpty());
}

// With nothing queued, each question gets the answer that starts, replaces or ends nothing. A test
// that forgets to queue an answer therefore gets a refusal.
void PresenterTest::recordingPresenterBacksOutWhenItsQueuesAreEmpty()
{
    RecordingPresenter presenter;
    QCOMPARE(presenter.askDownload(nullptr, DownloadRequest()), DownloadAnswer::Cancel);
    QCOMPARE(presenter.askSaveFileName(nullptr, QStringLiteral("/d/a")), std::nullopt);
    QCOMPARE(presenter.askReplace(nullptr, QStringLiteral("/d/a")), false);
    QCOMPARE(presenter.askQuit(nullptr, 1), QuitAnswer::DontQuit);
    QCOMPARE(presenter.offerUnfinished(nullptr, {}), UnfinishedAnswer::NotNow);
}

void PresenterTest::messageBoxStyles_data()
{
    QTest::addColumn<int>("style");
    QTest::addColumn<QMessageBox::Icon>("icon");

    QTest::newRow("0: OK, no icon") << MsgBoxStyle::OkOnly << QMessageBox::NoIcon;
    QTest::newRow("16: OK, critical") << MsgBoxStyle::Critical << QMessageBox::Critical;
}

// createMessageBox() hands the box back without showing it, so its properties can be read with no
// modal loop waiting for a click.
void PresenterTest::messageBoxStyles()
{
    QFETCH(int, style);
    QFETCH(QMessageBox::Icon, icon);

    const auto box =
        DialogPresenter::createMessageBox(nullptr, QStringLiteral("<b>not bold</b>"), QStringLiteral("Title"), style);
    QCOMPARE(box->icon(), icon);
    QCOMPARE(box->standardButtons(), QMessageBox::StandardButtons(QMessageBox::Ok));
    QCOMPARE(box->windowTitle(), QStringLiteral("Title"));
    QCOMPARE(box->text(), QStringLiteral("<b>not bold</b>"));
    // text() returns the string as it was set, tags and all, in either format, so the check before
    // this one cannot tell whether the tags would be drawn as bold. The format decides that: left
    // on automatic, Qt would take this text for rich text.
    QCOMPARE(box->textFormat(), Qt::PlainText);
}

void PresenterTest::lineBreaksShowOnce_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");

    // A break may be LF, CR or either order of the pair, and each becomes one LF.
    QTest::newRow("LF") << QStringLiteral("one\ntwo") << QStringLiteral("one\ntwo");
    QTest::newRow("CR") << QStringLiteral("one\rtwo") << QStringLiteral("one\ntwo");
    QTest::newRow("CR LF") << QStringLiteral("one\r\ntwo") << QStringLiteral("one\ntwo");
    QTest::newRow("LF CR") << QStringLiteral("one\n\rtwo") << QStringLiteral("one\ntwo");
    // Read from the left, the first LF stands alone because another LF follows it, and the second
    // LF pairs with the CR: two breaks from three characters.
    QTest::newRow("two breaks") << QStringLiteral("one\n\n\rtwo") << QStringLiteral("one\n\ntwo");
    // Two equal characters are no pair, so they stay two breaks.
    QTest::newRow("CR CR") << QStringLiteral("one\r\rtwo") << QStringLiteral("one\n\ntwo");
}

void PresenterTest::lineBreaksShowOnce()
{
    QFETCH(QString, text);
    QFETCH(QString, shown);
    const auto box = DialogPresenter::createMessageBox(nullptr, text, QStringLiteral("Title"), MsgBoxStyle::OkOnly);
    QCOMPARE(box->text(), shown);
}

void PresenterTest::downloadWindowsAnswerByTheirButtons_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("button"); // empty: the window is closed
    // Three enums share this column, so each row casts its value to int, and the test casts the
    // dialog's answer the same way.
    QTest::addColumn<int>("answer");     // QuitAnswer, UnfinishedAnswer or DownloadAnswer

    QTest::newRow("quit, Resume Later") << "quit"
                                        << "resumeLaterButton" << int(QuitAnswer::ResumeLater);
    QTest::newRow("quit, Cancel Downloads") << "quit"
                                            << "cancelDownloadsButton" << int(QuitAnswer::CancelDownloads);
    QTest::newRow("quit, Don't Quit") << "quit"
                                      << "dontQuitButton" << int(QuitAnswer::DontQuit);
    // Closing the window has to give the same answer as its mildest button. The "closed" rows of
    // the other two windows ask for the same.
    QTest::newRow("quit, closed") << "quit"
                                  << "" << int(QuitAnswer::DontQuit);
    QTest::newRow("unfinished, Resume All") << "unfinished"
                                            << "resumeAllButton" << int(UnfinishedAnswer::ResumeAll);
    QTest::newRow("unfinished, Discard All") << "unfinished"
                                             << "discardAllButton" << int(UnfinishedAnswer::DiscardAll);
    QTest::newRow("unfinished, Not Now") << "unfinished"
                                         << "notNowButton" << int(UnfinishedAnswer::NotNow);
    QTest::newRow("unfinished, closed") << "unfinished"
                                        << "" << int(UnfinishedAnswer::NotNow);
    QTest::newRow("kept download's prompt, Resume") << "prompt"
                                                    << "resumeButton" << int(DownloadAnswer::Resume);
    QTest::newRow("kept download's prompt, Save File") << "prompt"
                                                       << "saveFileButton" << int(DownloadAnswer::SaveFile);
    QTest::newRow("kept download's prompt, Cancel") << "prompt"
                                                    << "cancelButton" << int(DownloadAnswer::Cancel);
    QTest::newRow("kept download's prompt, closed") << "prompt"
                                                    << "" << int(DownloadAnswer::Cancel);
}

void PresenterTest::downloadWindowsAnswerByTheirButtons()
{
    QFETCH(QString, window);
    QFETCH(QString, button);
    QFETCH(int, answer);

    // Each row builds the three windows and shows just the one it names; the other two stay hidden
    // and are destroyed at the end of the row.
    QuitQuestionDialog quit(3);
    UnfinishedDownloadsDialog unfinished(
        {{QStringLiteral("a.zip"), QStringLiteral("/d"), 10, 20, QStringLiteral("h")}});
    DownloadRequest offer;
    offer.fileName = QStringLiteral("a.zip");
    offer.size = 20;
    // The third argument is the text for resuming. Its figures agree with the offer: 10 bytes kept
    // out of a size of 20.
    DownloadPromptDialog prompt(offer, nullptr, QStringLiteral("Resume (10 bytes of 20 bytes)"));
    // The branches have different types, so two are cast to QDialog* to give the expression a
    // common type; the last converts by itself.
    QDialog* dialog = window == u"quit"     ? static_cast<QDialog*>(&quit)
                      : window == u"prompt" ? static_cast<QDialog*>(&prompt)
                                            : &unfinished;
    // show() returns at once, where exec() would block before the button could be pressed. It also
    // has to come before close(), since QDialog turns closing into a rejection just for a visible
    // window.
    dialog->show();
    if (button.isEmpty()) {
        dialog->close();
    } else {
        // Buttons are found by object name, not by their label. The check below stops the row on a
        // null result before it is used.
        auto* pressed = dialog->findChild<QPushButton*>(button);
        QVERIFY(pressed);
        pressed->click();
    }

    // The window must also have gone away, not merely noted an answer.
    QVERIFY(!dialog->isVisible());
    QCOMPARE(window == u"quit"     ? int(quit.answer())
             : window == u"prompt" ? int(prompt.answer())
                                   : int(unfinished.answer()),
             answer);
}

// Written out instead of using QTEST_MAIN, because the display name has to be set between creating
// the application and running the tests; the untitled message box row depends on it.
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationDisplayName(QStringLiteral("Presenter Test"));
    PresenterTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_presenter.moc"
