// SPDX-License-Identifier: GPL-3.0-or-later
#include "toolkit/DownloadProgressWindow.h"
#include "toolkit/DownloadPromptDialog.h"

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

namespace {

DownloadRequest request(const QString& name, qint64 size, const QString& type = QStringLiteral("application/zip"))
{
    DownloadRequest r;
    r.url = QUrl(QStringLiteral("https://files.example/pub/x"));
    r.fileName = name;
    r.contentType = type;
    r.size = size;
    return r;
}

QString labelText(const QWidget& window, const char* name)
{
    const auto* label = window.findChild<QLabel*>(QString::fromLatin1(name));
    return label ? label->text() : QStringLiteral("<no label %1>").arg(QString::fromLatin1(name));
}

} // namespace

// The download control's prompt and progress windows, as a user sees them.
class DownloadWindowsTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Figures as an English desktop shows them, whatever the machine's locale.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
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
    void pauseReadsResumeWhilePaused();
    void receiptReplacesTheProgress();
    void receiptShowsEveryLineWhole();
    void wrappedStatusIsShownWhole();
};

void DownloadWindowsTest::promptNamesWhatIsOffered_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<qint64>("size");
    QTest::addColumn<QString>("expectedSize");

    QTest::newRow("known size") << QStringLiteral("tool.zip") << qint64(10 * 1024) << QStringLiteral("10.2 kB");
    QTest::newRow("unknown size") << QStringLiteral("tool.zip") << qint64(-1) << QStringLiteral("Unknown size");
    QTest::newRow("markup in the name shows as typed")
        << QStringLiteral("<b>bold</b>.zip") << qint64(5) << QStringLiteral("5 bytes");
}

void DownloadWindowsTest::promptNamesWhatIsOffered()
{
    QFETCH(QString, name);
    QFETCH(qint64, size);
    QFETCH(QString, expectedSize);

    DownloadPromptDialog dialog(request(name, size));
    QCOMPARE(dialog.objectName(), QStringLiteral("DownloadPromptDialog"));
    QCOMPARE(labelText(dialog, "fileNameLabel"), name);
    QCOMPARE(dialog.findChild<QLabel*>(QStringLiteral("fileNameLabel"))->textFormat(), Qt::PlainText);
    QCOMPARE(labelText(dialog, "sizeLabel"), expectedSize);
    QCOMPARE(labelText(dialog, "hostLabel"), QStringLiteral("files.example"));
    QVERIFY2(labelText(dialog, "typeLabel").contains(QStringLiteral("application/zip")),
             qPrintable(labelText(dialog, "typeLabel")));
}

void DownloadWindowsTest::promptButtonsAnswer_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<int>("expected");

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
    dialog.setResult(-1);
    dialog.show();
    auto* pushButton = dialog.findChild<QPushButton*>(button);
    QVERIFY(pushButton);
    QCOMPARE(pushButton->text(), caption);
    QTest::mouseClick(pushButton, Qt::LeftButton);
    QCOMPARE(dialog.result(), expected);
    QVERIFY(!dialog.isVisible());
}

void DownloadWindowsTest::progressShowsBytesRateAndTimeLeft()
{
    DownloadProgressWindow window(request(QStringLiteral("tool.zip"), 4000), QStringLiteral("/downloads/tool.zip"));
    QCOMPARE(window.windowTitle(), QStringLiteral("Downloading tool.zip"));
    QCOMPARE(labelText(window, "fileNameLabel"), QStringLiteral("tool.zip from files.example"));

    window.setProgressAt(0, 0, 4000);
    QCOMPARE(labelText(window, "timeLeftLabel"), QStringLiteral("Unknown time left"));
    window.setProgressAt(1000, 1000, 4000);

    QCOMPARE(labelText(window, "bytesLabel"), QStringLiteral("1.0 kB of 4.0 kB"));
    QCOMPARE(labelText(window, "rateLabel"), QStringLiteral("1.0 kB/s"));
    QCOMPARE(labelText(window, "timeLeftLabel"), QStringLiteral("3 seconds left"));
    const auto* bar = window.findChild<QProgressBar*>(QStringLiteral("progressBar"));
    QVERIFY(bar);
    QCOMPARE(bar->value() - bar->minimum(), (bar->maximum() - bar->minimum()) / 4);
}

void DownloadWindowsTest::progressWithUnknownTotal()
{
    DownloadProgressWindow window(request(QStringLiteral("stream.bin"), -1), QStringLiteral("/downloads/stream.bin"));
    window.setProgressAt(0, 0, -1);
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

    QTest::newRow("Cancel button") << true << false << 1;
    QTest::newRow("closing the window mid-way") << false << false << 1;
    QTest::newRow("closing after the end") << false << true << 0;
}

void DownloadWindowsTest::progressWindowAsksToCancel()
{
    QFETCH(bool, clickCancel);
    QFETCH(bool, finishedFirst);
    QFETCH(int, expectedRequests);

    DownloadProgressWindow window(request(QStringLiteral("a.zip"), 10), QStringLiteral("/d/a.zip"));
    QSignalSpy cancelRequests(&window, &DownloadProgressWindow::cancelRequested);
    window.show();
    if (finishedFirst)
        window.markFinished();
    if (clickCancel) {
        auto* cancel = window.findChild<QPushButton*>(QStringLiteral("cancelButton"));
        QVERIFY(cancel);
        QTest::mouseClick(cancel, Qt::LeftButton);
    } else {
        window.close();
        QVERIFY(!window.isVisible());
    }
    QCOMPARE(cancelRequests.count(), expectedRequests);
}

void DownloadWindowsTest::progressWindowKeys_data()
{
    QTest::addColumn<bool>("receipt");
    QTest::addColumn<bool>("inReceiptText"); // the focus in the receipt's text, not on a button
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("closes");
    QTest::addColumn<int>("expectedRequests");

    QTest::newRow("Escape while downloading asks as Cancel does")
        << false << false << int(Qt::Key_Escape) << false << 1;
    QTest::newRow("Enter while downloading presses the focused Cancel")
        << false << false << int(Qt::Key_Return) << false << 1;
    QTest::newRow("Escape closes the receipt") << true << false << int(Qt::Key_Escape) << true << 0;
    QTest::newRow("Enter presses Close on the receipt") << true << false << int(Qt::Key_Return) << true << 0;
    QTest::newRow("keypad Enter presses Close on the receipt") << true << false << int(Qt::Key_Enter) << true << 0;
    QTest::newRow("Escape from the receipt's text") << true << true << int(Qt::Key_Escape) << true << 0;
    QTest::newRow("Enter in the receipt's text presses Close") << true << true << int(Qt::Key_Return) << true << 0;
}

void DownloadWindowsTest::progressWindowKeys()
{
    QFETCH(bool, receipt);
    QFETCH(bool, inReceiptText);
    QFETCH(int, key);
    QFETCH(bool, closes);
    QFETCH(int, expectedRequests);

    DownloadProgressWindow window(request(QStringLiteral("a.zip"), 10), QStringLiteral("/d/a.zip"));
    QSignalSpy cancelRequests(&window, &DownloadProgressWindow::cancelRequested);
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    if (receipt) {
        DownloadResult result;
        result.status = DownloadResult::Status::Completed;
        result.targetPath = QStringLiteral("/d/a.zip");
        result.size = 10;
        window.showReceipt(result);
        QCOMPARE(QApplication::focusWidget(), window.findChild<QPushButton*>(QStringLiteral("closeButton")));
    }
    if (inReceiptText)
        window.findChild<QPlainTextEdit*>(QStringLiteral("receiptText"))->setFocus();
    QWidget* focused = QApplication::focusWidget();
    QVERIFY(focused && focused->window() == &window);
    QTest::keyClick(focused, Qt::Key(key));
    QCOMPARE(window.isVisible(), !closes);
    QCOMPARE(cancelRequests.count(), expectedRequests);
}

void DownloadWindowsTest::retryIsOfferedOnceTheRetriesRunOut()
{
    DownloadProgressWindow window(request(QStringLiteral("a.zip"), 10), QStringLiteral("/d/a.zip"));
    QSignalSpy retries(&window, &DownloadProgressWindow::retryRequested);
    window.show();
    auto* retry = window.findChild<QPushButton*>(QStringLiteral("retryButton"));
    auto* status = window.findChild<QLabel*>(QStringLiteral("statusLabel"));
    QVERIFY(retry && status);
    QVERIFY(!retry->isVisible());
    QVERIFY(!status->isVisible());

    window.setStatus(QStringLiteral("Connection lost at 4 bytes; trying again in 1 s (attempt 1 of 5)"));
    QVERIFY(status->isVisible());
    QVERIFY(!retry->isVisible());
    window.offerRetry(QStringLiteral("Connection lost at 4 bytes; gave up after 6 attempts."));
    QCOMPARE(status->text(), QStringLiteral("Connection lost at 4 bytes; gave up after 6 attempts."));
    QVERIFY(retry->isVisible());
    QVERIFY(window.findChild<QPushButton*>(QStringLiteral("cancelButton"))->isVisible());
    QTest::mouseClick(retry, Qt::LeftButton);
    QCOMPARE(retries.count(), 1);
    QVERIFY(!retry->isVisible()); // one press, one retry
}

void DownloadWindowsTest::pauseReadsResumeWhilePaused()
{
    DownloadProgressWindow window(request(QStringLiteral("a.zip"), 10), QStringLiteral("/d/a.zip"));
    QSignalSpy pauses(&window, &DownloadProgressWindow::pauseRequested);
    QSignalSpy resumes(&window, &DownloadProgressWindow::resumeRequested);
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    auto* pause = window.findChild<QPushButton*>(QStringLiteral("pauseButton"));
    auto* cancel = window.findChild<QPushButton*>(QStringLiteral("cancelButton"));
    auto* retry = window.findChild<QPushButton*>(QStringLiteral("retryButton"));
    auto* rate = window.findChild<QLabel*>(QStringLiteral("rateLabel"));
    auto* timeLeft = window.findChild<QLabel*>(QStringLiteral("timeLeftLabel"));
    QVERIFY(pause && cancel && retry && rate && timeLeft);
    QVERIFY(pause->isVisible());
    QCOMPARE(pause->text(), QStringLiteral("Pause"));
    QCOMPARE(pause->accessibleName(), QStringLiteral("Pause"));

    // From the keyboard: Tab goes from Cancel to Pause, and Space presses it.
    QCOMPARE(QApplication::focusWidget(), cancel);
    QTest::keyClick(cancel, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), pause);
    QTest::keyClick(pause, Qt::Key_Space);
    QCOMPARE(pauses.count(), 1);
    // The caption changes when the download says it has stopped, not at the press.
    QCOMPARE(pause->text(), QStringLiteral("Pause"));

    window.setPaused(true);
    QCOMPARE(pause->text(), QStringLiteral("Resume"));
    QCOMPARE(pause->accessibleName(), QStringLiteral("Resume"));
    QVERIFY(!rate->isVisible());
    QVERIFY(!timeLeft->isVisible());
    QTest::keyClick(pause, Qt::Key_Space);
    QCOMPARE(resumes.count(), 1);
    QCOMPARE(pauses.count(), 1);

    window.setPaused(false);
    QCOMPARE(pause->text(), QStringLiteral("Pause"));
    QVERIFY(rate->isVisible());
    QVERIFY(timeLeft->isVisible());
    QTest::mouseClick(pause, Qt::LeftButton);
    QCOMPARE(pauses.count(), 2);
    QCOMPARE(resumes.count(), 1);

    // Once the retries have run out there is nothing to pause; Retry sets
    // the download going, and Pause is back.
    window.offerRetry(QStringLiteral("Connection lost at 4 bytes; gave up after 6 attempts."));
    QVERIFY(!pause->isVisible());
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
    QList<QUrl> opened;
    window.setShowInFolder(
        ShowInFolder([](const QUrl&, const ShowInFolder::FileManagerAnswer& answer) { answer(false); },
                     [&opened](const QUrl& folder, const ShowInFolder::OpenerAnswer& answer) {
                         opened.append(folder);
                         answer({});
                     }));
    window.show();
    QCOMPARE(labelText(window, "targetLabel"), QStringLiteral("Saving to /d"));

    DownloadResult result;
    result.status = DownloadResult::Status::Completed;
    result.targetPath = QStringLiteral("/d/a.zip");
    result.size = 10;
    result.sha256 = QStringLiteral("ab12");
    result.receiptLine = QStringLiteral("Not verified: no signature.");
    window.showReceipt(result);

    QCOMPARE(window.windowTitle(), QStringLiteral("Downloaded a.zip"));
    QCOMPARE(labelText(window, "targetLabel"), QStringLiteral("Saved to /d"));
    const auto* receipt = window.findChild<QPlainTextEdit*>(QStringLiteral("receiptText"));
    QVERIFY(receipt && receipt->isVisible());
    QVERIFY(receipt->isReadOnly());
    QVERIFY(receipt->textInteractionFlags() & Qt::TextSelectableByMouse);
    QCOMPARE(receipt->toPlainText(),
             QStringLiteral("Saved to: /d/a.zip\nSize: 10 bytes\nSHA-256: ab12\nNot verified: no signature."));
    QVERIFY(!window.findChild<QPushButton*>(QStringLiteral("cancelButton"))->isVisible());
    QTest::mouseClick(window.findChild<QPushButton*>(QStringLiteral("showInFolderButton")), Qt::LeftButton);
    QCOMPARE(opened, QList<QUrl>{QUrl::fromLocalFile(QStringLiteral("/d"))});
    QTest::mouseClick(window.findChild<QPushButton*>(QStringLiteral("closeButton")), Qt::LeftButton);
    QVERIFY(!window.isVisible());
    QCOMPARE(cancelRequests.count(), 0); // closing a receipt cancels nothing
}

void DownloadWindowsTest::receiptShowsEveryLineWhole()
{
    // A real receipt: a 64-digit checksum and a signer with a long user id.
    // The window grows to show each on one line, and nothing is ever hidden
    // behind a scroll bar.
    DownloadProgressWindow window(request(QStringLiteral("hello-2.10.tar.gz"), 725946),
                                  QStringLiteral("/d/hello-2.10.tar.gz"));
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
    QCOMPARE(receipt->horizontalScrollBar()->maximum(), 0);
    const int screenWidth = window.screen()->availableGeometry().width();
    const QFontMetrics metrics(receipt->font());
    const int signerWidth = metrics.horizontalAdvance(result.receiptLine);
    if (signerWidth < screenWidth * 3 / 4) {
        QVERIFY2(receipt->viewport()->width() >= signerWidth,
                 qPrintable(QStringLiteral("%1 < %2").arg(receipt->viewport()->width()).arg(signerWidth)));
    }
    QVERIFY(receipt->verticalScrollBar()->maximum() == 0 || signerWidth >= screenWidth * 3 / 4);
}

void DownloadWindowsTest::wrappedStatusIsShownWhole()
{
    // Seen under Xvfb: the retry notice wrapped onto a second line that the
    // window, sized before it appeared, cut in half.
    DownloadProgressWindow window(request(QStringLiteral("a.zip"), 10 * 1024 * 1024), QStringLiteral("/d/a.zip"));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.setStatus(QStringLiteral("Connection lost at 293.0 kB; trying again in 16 s (attempt 5 of 5), because the "
                                    "server closed the connection before the whole file had arrived"));
    auto* status = window.findChild<QLabel*>(QStringLiteral("statusLabel"));
    QVERIFY(status && status->isVisible());
    QTRY_VERIFY(status->height() >= status->heightForWidth(status->width()));
}

QTEST_MAIN(DownloadWindowsTest)
#include "tst_downloadwindows.moc"
