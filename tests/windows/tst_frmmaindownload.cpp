// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/TestHttpServer.h"

#include "downloads/job/DownloadResult.h"
#include "tests/support/RecordingPresenter.h"
#include "tests/support/TestFiles.h"
#include "toolkit/ListBox.h"
#include "toolkit/WebBrowser.h"
#include "windows/frmMain.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using testFiles::contentsOf;
using testFiles::filesIn;
using testFiles::writeFile;

namespace {

const QString kFixtures = QStringLiteral(ORVEK_SOURCE_DIR "/tests/downloads/fixtures/hello-2.10");
const QByteArray kHelloPin = "hello/hello-2.10.tar.gz 725946 "
                             "31e066137a962676e89f69d1b65382de95a7ef7d914b8cb956f41ea72e0f516b "
                             "8ED396E37E38D471A00530D3A9553245FDE9B739\n";

} // namespace

// The main window checks a download of one of its catalogue's files with the
// pins file in the catalogue's folder, read only when the first such file is
// saved.
class FrmMainDownloadTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void catalogueFilesAreCheckedAgainstThePinsBesideIt_data();
    void catalogueFilesAreCheckedAgainstThePinsBesideIt();
};

void FrmMainDownloadTest::catalogueFilesAreCheckedAgainstThePinsBesideIt_data()
{
    QTest::addColumn<QString>("catalogue"); // the catalogue file, in the test's folder
    QTest::addColumn<QByteArray>("pins");
    QTest::addColumn<bool>("saved");
    QTest::addColumn<QString>("told"); // the receipt when saved, the message when not; "PINS" is the pins file

    const QString signedBy = QStringLiteral("Signed by Sami Kerola (https://www.iki.fi/kerolasa/) <kerolasa@iki.fi>, "
                                            "key 8ED396E37E38D471A00530D3A9553245FDE9B739");
    const QByteArray malformed = "hello/hello-2.10.tar.gz 725946\n";
    const QString notChecked = QStringLiteral("could not be checked against the catalogue's pins: PINS, line 1");
    QTest::newRow("pinned and signed") << QStringLiteral("program/Pimbro.dat") << kHelloPin << true << signedBy;
    QTest::newRow("malformed pins") << QStringLiteral("program/Pimbro.dat") << malformed << false << notChecked;
    // A catalogue of the user's own, under another name: the pins and keys
    // are those in its folder, not the program's.
    QTest::newRow("own catalogue, pinned and signed") << QStringLiteral("own/gnu.dat") << kHelloPin << true << signedBy;
    QTest::newRow("own catalogue, malformed pins") << QStringLiteral("own/gnu.dat") << malformed << false << notChecked;
}

void FrmMainDownloadTest::catalogueFilesAreCheckedAgainstThePinsBesideIt()
{
    QFETCH(QString, catalogue);
    QFETCH(QByteArray, pins);
    QFETCH(bool, saved);
    QFETCH(QString, told);

    TestHttpServer server;
    QVERIFY(server.listen());
    const QByteArray body = contentsOf(kFixtures + QStringLiteral("/hello-2.10.tar.gz"));
    server.route("/gnu/hello/hello-2.10.tar.gz", TestHttpServer::file(body, "application/gzip"));
    server.route("/gnu/hello/hello-2.10.tar.gz.sig",
                 TestHttpServer::file(contentsOf(kFixtures + QStringLiteral("/hello-2.10.tar.gz.asc"))));

    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString cataloguePath = folder.filePath(catalogue);
    const QDir program(QFileInfo(cataloguePath).path());
    QVERIFY(QDir().mkpath(program.filePath(QStringLiteral("keys"))));
    writeFile(cataloguePath,
              "1\r\n" + server.url("/gnu/").toEncoded() + "\r\nHello,greets,hello/hello-2.10.tar.gz,Says hello.\r\n");
    RecordingPresenter presenter;
    MessagePresenter::install(&presenter);
    const auto uninstall = qScopeGuard([] { MessagePresenter::install(nullptr); });
    frmMain window(CatalogueLocation::ofFile(cataloguePath));
    window.Form_Load();

    // The pins file and keys arrive after start-up: only a window that reads
    // them at the download, not at start-up, finds them.
    const QString pinsPath = program.filePath(QStringLiteral("Pimbro.pins"));
    writeFile(pinsPath, pins);
    QVERIFY(QFile::copy(kFixtures + QStringLiteral("/signing-key.asc"),
                        program.filePath(QStringLiteral("keys/hello.asc"))));
    told.replace(QStringLiteral("PINS"), pinsPath);

    auto* browser = window.findChild<WebBrowser*>(QStringLiteral("WebBrowser1"));
    QVERIFY(browser);
    browser->setTransferTimeout(std::chrono::seconds(3));
    QSignalSpy finished(browser, &WebBrowser::downloadFinished);
    const QString saveFolder = folder.filePath(QStringLiteral("saved"));
    QVERIFY(QDir().mkpath(saveFolder));
    const QString target = QDir(saveFolder).filePath(QStringLiteral("hello-2.10.tar.gz"));
    presenter.setNextDownloadAnswer(DownloadAnswer::SaveFile);
    presenter.setNextSaveFileName(target);
    window.findChild<ListBox*>(QStringLiteral("lstFile"))->setListIndex(0);
    QTest::mouseClick(window.findChild<QLabel*>(QStringLiteral("lblDLFile")), Qt::LeftButton, {}, QPoint(5, 5));
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 15000);
    const DownloadResult result = finished.at(0).at(0).value<DownloadResult>();

    if (saved) {
        QCOMPARE(result.status, DownloadResult::Status::Completed);
        QCOMPARE(result.receiptLine, told);
        QCOMPARE(filesIn(saveFolder).keys(), QStringList{QStringLiteral("hello-2.10.tar.gz")});
        QCOMPARE(presenter.messages().size(), 0);
        return;
    }
    QCOMPARE(result.status, DownloadResult::Status::Failed);
    QCOMPARE(filesIn(saveFolder).size(), 0);
    QCOMPARE(presenter.messages().size(), 1);
    QVERIFY2(presenter.messages().first().text.contains(told), qPrintable(presenter.messages().first().text));
}

QTEST_MAIN(FrmMainDownloadTest)
#include "tst_frmmaindownload.moc"
