// SPDX-License-Identifier: GPL-3.0-or-later
#include "DownloadRig.h"
#include "tests/support/FakeVerifier.h"
#include "tests/support/TestFiles.h"
#include "tests/support/TestHttpServer.h"

#include "downloads/job/DownloadJob.h"
#include "downloads/verification/ReleaseCheck.h"
#include "toolkit/DownloadProgressWindow.h"
#include "toolkit/WebBrowser.h"

#include <QCryptographicHash>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>

using Status = DownloadResult::Status;
using testFiles::contentsOf;
using testFiles::filesIn;
using testFiles::pattern;
using testFiles::writeFile;

// A finished download passes the verifier before it gets its name: the
// verifier sees the whole, flushed .part with its size and checksum; a
// refusal leaves nothing behind; its word on the file is on the receipt.
class DownloadVerifyTest final : public QObject, private DownloadRig
{
    Q_OBJECT

public:
    // Each value picks both what the factory hands out and which branch of the final switch checks
    // the result, so a new value needs a data row and handling in both places. Q_ENUM also lets a
    // failed comparison print the name.
    enum class Verdict { Accepted, Rejected, NoVerifier, CancelledWhileVerifying };
    Q_ENUM(Verdict)

private Q_SLOTS:
    // Qt Test runs this pair around every data row, not just around each test function, so the
    // four verdicts don't share a rig.
    void init() { setUpRig(); }
    void cleanup() { tearDownRig(); }

    // Qt Test finds the data function by its _data suffix, so the two names must change together.
    void verifiesBeforeTheFinalName_data();
    void verifiesBeforeTheFinalName();
    void showInFolderOpensTheFolder();
};

void DownloadVerifyTest::verifiesBeforeTheFinalName_data()
{
    QTest::addColumn<Verdict>("verdict");
    QTest::addColumn<QString>("expectedReceiptLine"); // empty: no receipt

    // The same text is set as the fake's outcome in the test body; the row passes only if it
    // reaches the result and the window unchanged.
    QTest::newRow("accepted") << Verdict::Accepted
                              << QStringLiteral("Signed by Ada Example <ada@example.org>, key 0123 4567 89AB CDEF");
    QTest::newRow("rejected") << Verdict::Rejected << QString();
    // No fake exists in this row, so this line has to come from the download code itself.
    QTest::newRow("no verifier for this address")
        << Verdict::NoVerifier << QStringLiteral("Not verified: no signature is known for files from this address.");
    QTest::newRow("cancelled while verifying") << Verdict::CancelledWhileVerifying << QString();
}

void DownloadVerifyTest::verifiesBeforeTheFinalName()
{
    QFETCH(Verdict, verdict);
    QFETCH(QString, expectedReceiptLine);

    // The size fixes the receipt text checked below: 200,000 bytes / 1000 = 200.0 kB.
    const QByteArray body = pattern(200'000);
    // The redirect makes the requested and the final address differ, so a mix-up of the two in the
    // verifier's input shows.
    TestHttpServer::Response redirect;
    redirect.status = 302;
    redirect.reason = "Found";
    redirect.addHeader("Location", "/files/tool.tar.gz");
    m_server->route("/get/tool", redirect);
    m_server->route("/files/tool.tar.gz", TestHttpServer::file(body));

    // The factory keeps its own reference and passes it to the fake, so the list doesn't depend on
    // the verifier's lifetime.
    auto records = std::make_shared<QList<FakeVerifier::Record>>();
    QList<QUrl> askedFor;
    QList<qint64> askedWithTimeoutMs;
    // A timeout no other setting has shows that the verifier gets the
    // download's own HTTP settings, not defaults.
    const std::chrono::milliseconds transferTimeout(4321);
    m_browser->setTransferTimeout(transferTimeout);
    // This must be set before the download starts. Apart from records, the locals are captured by
    // reference, so the factory may only be called while this function runs.
    m_browser->setVerifierFactory(
        [&, records](const QUrl& requested, const HttpTransfer::Settings& http) -> std::unique_ptr<DownloadVerifier> {
            askedFor.append(requested);
            askedWithTimeoutMs.append(http.stallTimeout.count());
            if (verdict == Verdict::NoVerifier)
                return nullptr;
            VerificationOutcome outcome;
            outcome.accepted = verdict == Verdict::Accepted;
            outcome.receiptLine = QStringLiteral("Signed by Ada Example <ada@example.org>, key 0123 4567 89AB CDEF");
            // The cancelled row carries this refusal too. That gives its later check for zero
            // messages something to catch: a refusal that leaks through after the cancel.
            if (!outcome.accepted)
                outcome.refusal = QVariant::fromValue(ReleaseVerdict{
                    .reason = ReleaseVerdict::Reason::SignatureRefused,
                    .name = QStringLiteral("tool.tar.gz"),
                    .signature = {.outcome = SignatureVerdict::Outcome::BadSignature,
                                  .signer = QStringLiteral("Ada Example <ada@example.org>")},
                });
            // The second argument is true only for the cancelled row, where the job must still be
            // verifying when the button is clicked.
            return std::make_unique<FakeVerifier>(outcome, verdict == Verdict::CancelledWhileVerifying, records);
        });

    // The user agreed to replace an older file; it must survive a refusal.
    const QString target = m_dir->filePath(QStringLiteral("tool.tar.gz"));
    const QByteArray older = "the older copy";
    writeFile(target, older);
    // Taken as the download starts: a refused file closes its window at once.
    QPointer<DownloadProgressWindow> window;
    // Connected before startSaving so that the signal can't be missed. The QPointer turns null by
    // itself when the window is deleted.
    connect(m_browser.get(), &WebBrowser::downloadStarted, this,
            [&] { window = m_browser->findChild<DownloadProgressWindow*>(QStringLiteral("DownloadProgressWindow")); });
    startSaving("/get/tool", target);
    // Only a rejected download may have lost its window by now; the other rows use it below.
    QVERIFY(window || verdict == Verdict::Rejected);

    if (verdict == Verdict::CancelledWhileVerifying) {
        // Waiting for the record puts the click in the verifying phase and not in the transfer.
        QTRY_COMPARE_WITH_TIMEOUT(records->size(), 1, kWaitMs);
        QCOMPARE(m_browser->activeDownloads().value(0)->state(), DownloadJob::State::Verifying);
        QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("cancelButton")), Qt::LeftButton);
    }
    const DownloadResult result = waitForResult();

    // Comparing with a one-element list also proves that the factory was asked once, with the
    // address before the redirect.
    QCOMPARE(askedFor, QList<QUrl>{m_server->url("/get/tool")});
    QCOMPARE(askedWithTimeoutMs, QList<qint64>{transferTimeout.count()});
    const QString sha256 = QString::fromLatin1(QCryptographicHash::hash(body, QCryptographicHash::Sha256).toHex());
    if (verdict != Verdict::NoVerifier) {
        // The count comes first: a failed QCOMPARE leaves the function, so first() is never called
        // on an empty list.
        QCOMPARE(records->size(), 1);
        const FakeVerifier::Record& record = records->first();
        QCOMPARE(record.input.partPath, DownloadJob::partPathFor(target));
        QCOMPARE(record.partContents, body); // whole and flushed
        QCOMPARE(record.input.requestedUrl, m_server->url("/get/tool"));
        QCOMPARE(record.input.finalUrl, m_server->url("/files/tool.tar.gz"));
        QCOMPARE(record.input.size, body.size());
        QCOMPARE(record.input.sha256, sha256);
        QCOMPARE(record.cancelled, verdict == Verdict::CancelledWhileVerifying);
    }
    // Holds for every verdict: the part file has either become the target or been removed.
    QVERIFY(!QFile::exists(DownloadJob::partPathFor(target)));

    switch (verdict) {
    case Verdict::Accepted:
    case Verdict::NoVerifier: {
        QCOMPARE(result.status, Status::Completed);
        QCOMPARE(result.receiptLine, expectedReceiptLine);
        QCOMPARE(contentsOf(target), body);
        const auto* receipt = window->findChild<QPlainTextEdit*>(QStringLiteral("receiptText"));
        QVERIFY(receipt);
        // The three-argument arg() replaces all markers in one pass, so a percent sign in the path
        // can't be taken for a marker.
        QCOMPARE(receipt->toPlainText(), QStringLiteral("Saved to: %1\nSize: 200.0 kB (200,000 bytes)\nSHA-256: %2\n%3")
                                             .arg(target, sha256, expectedReceiptLine));
        QCOMPARE(m_presenter->messages().size(), 0);
        break;
    }
    case Verdict::Rejected:
        QCOMPARE(result.status, Status::Failed);
        QCOMPARE(contentsOf(target), older);
        QCOMPARE(m_presenter->messages().size(), 1);
        // The expected words combine the name, outcome and signer set in the factory. Only a part
        // of the message is matched, and a failure prints all of it.
        QVERIFY2(m_presenter->messages().first().text.contains(
                     QStringLiteral("tool.tar.gz: The signature did not verify: the signature by Ada Example "
                                    "<ada@example.org> does not match the file")),
                 qPrintable(m_presenter->messages().first().text));
        // Comparing the whole folder catches any stray file, not just a leftover under the
        // expected part name.
        QCOMPARE(filesIn(m_dir->path()), (QMap<QString, QByteArray>{{QStringLiteral("tool.tar.gz"), older}}));
        break;
    case Verdict::CancelledWhileVerifying:
        QCOMPARE(result.status, Status::Cancelled);
        QCOMPARE(contentsOf(target), older);
        // Cancelling is the user's own choice, so unlike a refusal it shows no message.
        QCOMPARE(m_presenter->messages().size(), 0);
        // A cancelled verifier that answered anyway would change nothing.
        QTest::qWait(50);
        QCOMPARE(filesIn(m_dir->path()), (QMap<QString, QByteArray>{{QStringLiteral("tool.tar.gz"), older}}));
        break;
    }
}

void DownloadVerifyTest::showInFolderOpensTheFolder()
{
    m_server->route("/a.bin", TestHttpServer::file(pattern(100)));
    // The file manager is asked first, with the file; when it does not
    // answer, the folder is opened.
    QList<QUrl> asked;
    QList<QUrl> opened;
    m_browser->setFileManagerCall([&asked](const QUrl& file, const ShowInFolder::FileManagerAnswer& answer) {
        asked.append(file);
        answer(false);
    });
    // The empty answer counts as success, which the check for zero messages confirms.
    m_browser->setDesktopOpener([&opened](const QUrl& folder, const ShowInFolder::OpenerAnswer& answer) {
        opened.append(folder);
        answer({});
    });
    const QString target = m_dir->filePath(QStringLiteral("a.bin"));
    startSaving("/a.bin", target);
    QCOMPARE(waitForResult().status, Status::Completed);

    auto* window = m_browser->findChild<DownloadProgressWindow*>(QStringLiteral("DownloadProgressWindow"));
    QVERIFY(window);
    auto* show = window->findChild<QPushButton*>(QStringLiteral("showInFolderButton"));
    QVERIFY(show && show->isVisible());
    QTest::mouseClick(show, Qt::LeftButton);
    // One entry in each list shows that the file manager got the file itself and the fallback got
    // its folder, once each.
    QCOMPARE(asked, QList<QUrl>{QUrl::fromLocalFile(target)});
    QCOMPARE(opened, QList<QUrl>{QUrl::fromLocalFile(m_dir->path())});
    QCOMPARE(m_presenter->messages().size(), 0);
    // Closing the receipt touches nothing.
    QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("closeButton")), Qt::LeftButton);
    // Polled, because the window may be deleted only after the click has returned to the event
    // loop.
    QTRY_VERIFY(!m_browser->findChild<DownloadProgressWindow*>(QStringLiteral("DownloadProgressWindow")));
    QCOMPARE(contentsOf(target), pattern(100));
}

// The class is declared in a .cpp file, so its moc output has to be included here, after the
// declaration.
QTEST_MAIN(DownloadVerifyTest)
#include "tst_downloadverify.moc"
