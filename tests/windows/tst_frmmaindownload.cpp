// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/TestHttpServer.h"

#include "downloads/job/DownloadResult.h"
#include "tests/support/RecordingPresenter.h"
#include "tests/support/TestFiles.h"
#include "toolkit/Application.h"
#include "toolkit/ListBox.h"
#include "toolkit/WebBrowser.h"
#include "windows/frmMain.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <sys/file.h>

using testFiles::contentsOf;
using testFiles::filesIn;
using testFiles::writeFile;

namespace {

// The macro has to expand to a string literal, as it is joined to the path at compile time. The
// fixtures are read from the source tree.
const QString kFixtures = QStringLiteral(ORVEK_SOURCE_DIR "/tests/downloads/fixtures/hello-2.10");
// The first field is the path as the catalogue's entry gives it, without the address prefix; the
// last is the key the receipt names.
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

public:
    enum class Way {
        Close,       // the window's close button
        Exit,        // File -> Exit
        ProgramEnds, // endProgram, as a termination signal or a failure ends it
    };
    Q_ENUM(Way)

private Q_SLOTS:
    void catalogueFilesAreCheckedAgainstThePinsBesideIt_data();
    void catalogueFilesAreCheckedAgainstThePinsBesideIt();
    void quittingAsksWhatBecomesOfUnfinishedDownloads_data();
    void quittingAsksWhatBecomesOfUnfinishedDownloads();
};

void FrmMainDownloadTest::catalogueFilesAreCheckedAgainstThePinsBesideIt_data()
{
    QTest::addColumn<QString>("catalogue"); // the catalogue file, in the test's folder
    QTest::addColumn<QByteArray>("pins");
    QTest::addColumn<bool>("saved");
    QTest::addColumn<QString>("told"); // the receipt when saved, the message when not; "PINS" is the pins file

    const QString signedBy = QStringLiteral("Signed by Sami Kerola (https://www.iki.fi/kerolasa/) <kerolasa@iki.fi>, "
                                            "key 8ED396E37E38D471A00530D3A9553245FDE9B739");
    // The line breaks off after its second field. Pins that cannot be read must stop the download,
    // not let the file through unchecked.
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
    // The entry's path, hello/hello-2.10.tar.gz, put after the catalogue's prefix, /gnu/. The
    // server's port differs from run to run, so a pin can match only by the part after the prefix.
    server.route("/gnu/hello/hello-2.10.tar.gz", TestHttpServer::file(body, "application/gzip"));
    // The signature is asked for at the file's own address with .sig added, although the fixture
    // on disk ends in .asc.
    server.route("/gnu/hello/hello-2.10.tar.gz.sig",
                 TestHttpServer::file(contentsOf(kFixtures + QStringLiteral("/hello-2.10.tar.gz.asc"))));

    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString cataloguePath = folder.filePath(catalogue);
    // The folder the catalogue is in, "program" or "own" depending on the row. Pins and keys go
    // here.
    const QDir program(QFileInfo(cataloguePath).path());
    QVERIFY(QDir().mkpath(program.filePath(QStringLiteral("keys"))));
    writeFile(cataloguePath,
              "1\r\n" + server.url("/gnu/").toEncoded() + "\r\nHello,greets,hello/hello-2.10.tar.gz,Says hello.\r\n");
    RecordingPresenter presenter;
    MessagePresenter::install(&presenter);
    // A failed check returns from the middle of the function, so the presenter is uninstalled by a
    // guard. The window is declared after it and is destroyed first, with the presenter still in
    // place.
    const auto uninstall = qScopeGuard([] { MessagePresenter::install(nullptr); });
    frmMain window(CatalogueLocation::ofFile(cataloguePath));
    window.Form_Load();

    // The pins file and keys arrive after start-up: only a window that reads
    // them at the download, not at start-up, finds them.
    const QString pinsPath = program.filePath(QStringLiteral("Pimbro.pins"));
    writeFile(pinsPath, pins);
    QVERIFY(QFile::copy(kFixtures + QStringLiteral("/signing-key.asc"),
                        program.filePath(QStringLiteral("keys/hello.asc"))));
    // The temporary folder's name is known only now, so the data row carries a placeholder for it.
    told.replace(QStringLiteral("PINS"), pinsPath);

    auto* browser = window.findChild<WebBrowser*>(QStringLiteral("WebBrowser1"));
    QVERIFY(browser);
    // Well below the 15 seconds waited for the end, so a transfer that hangs comes back as a
    // failed result with a reason and not as a bare timeout.
    browser->setTransferTimeout(std::chrono::seconds(3));
    QSignalSpy finished(browser, &WebBrowser::downloadFinished);
    const QString saveFolder = folder.filePath(QStringLiteral("saved"));
    QVERIFY(QDir().mkpath(saveFolder));
    const QString target = QDir(saveFolder).filePath(QStringLiteral("hello-2.10.tar.gz"));
    // Both answers have to be queued before the click, which starts the download that asks for
    // them.
    presenter.setNextDownloadAnswer(DownloadAnswer::SaveFile);
    presenter.setNextSaveFileName(target);
    // The address label offers the selected entry, so the selection must come before the click.
    window.findChild<ListBox*>(QStringLiteral("lstFile"))->setListIndex(0);
    QTest::mouseClick(window.findChild<QLabel*>(QStringLiteral("lblDLFile")), Qt::LeftButton, {}, QPoint(5, 5));
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 15000);
    const DownloadResult result = finished.at(0).at(0).value<DownloadResult>();

    if (saved) {
        QCOMPARE(result.status, DownloadResult::Status::Completed);
        QCOMPARE(result.receiptLine, told);
        // Nothing but the file itself may be left: no signature and no partial file beside it.
        QCOMPARE(filesIn(saveFolder).keys(), QStringList{QStringLiteral("hello-2.10.tar.gz")});
        QCOMPARE(presenter.messages().size(), 0);
        return;
    }
    QCOMPARE(result.status, DownloadResult::Status::Failed);
    // A file that could not be checked is not left behind, neither under its own name nor as a
    // part.
    QCOMPARE(filesIn(saveFolder).size(), 0);
    // The user is told exactly once, and the message names the pins file and the line at fault.
    QCOMPARE(presenter.messages().size(), 1);
    QVERIFY2(presenter.messages().first().text.contains(told), qPrintable(presenter.messages().first().text));
}

void FrmMainDownloadTest::quittingAsksWhatBecomesOfUnfinishedDownloads_data()
{
    QTest::addColumn<Way>("way");
    QTest::addColumn<bool>("oneCompleted");
    QTest::addColumn<int>("unfinished"); // downloads held part-way when the user quits
    QTest::addColumn<QuitAnswer>("answer");
    QTest::addColumn<bool>("quits");
    QTest::addColumn<bool>("partsKept");

    for (const Way way : {Way::Close, Way::Exit}) {
        const char* name = way == Way::Exit ? "Exit" : "close";
        // No question is expected here, and the answer queued is the one that would give it away:
        // were it asked, DontQuit would keep the window open and fail the row. The same holds for
        // a download that is already over.
        QTest::addRow("%s, no download", name) << way << false << 0 << QuitAnswer::DontQuit << true << false;
        QTest::addRow("%s, one download over", name) << way << true << 0 << QuitAnswer::DontQuit << true << false;
        QTest::addRow("%s, Resume Later", name) << way << false << 1 << QuitAnswer::ResumeLater << true << true;
        QTest::addRow("%s, Cancel Downloads", name)
            << way << false << 1 << QuitAnswer::CancelDownloads << true << false;
        // Staying leaves the download running, so its part is still there, which is why partsKept
        // is true.
        QTest::addRow("%s, Don't Quit", name) << way << false << 1 << QuitAnswer::DontQuit << false << true;
    }
    // The completed download must not be counted: the question has to say two, not three.
    QTest::newRow("close, two unfinished beside one over, Resume Later")
        << Way::Close << true << 2 << QuitAnswer::ResumeLater << true << true;
    QTest::newRow("close, two unfinished, Cancel Downloads")
        << Way::Close << false << 2 << QuitAnswer::CancelDownloads << true << false;
    // A signal, or a failure: nobody is there to answer, and nothing is lost.
    // The answer queued would cancel them, were the question asked.
    QTest::newRow("program ends, two unfinished")
        << Way::ProgramEnds << false << 2 << QuitAnswer::CancelDownloads << true << true;
}

void FrmMainDownloadTest::quittingAsksWhatBecomesOfUnfinishedDownloads()
{
    QFETCH(Way, way);
    QFETCH(bool, oneCompleted);
    QFETCH(int, unfinished);
    QFETCH(QuitAnswer, answer);
    QFETCH(bool, quits);
    QFETCH(bool, partsKept);

    // Each unfinished download has its first bytes on disk and waits for the
    // rest, which never comes.
    TestHttpServer server;
    QVERIFY(server.listen());
    TestHttpServer::Response stalled = TestHttpServer::file(QByteArray(200'000, 'z'));
    stalled.ending = TestHttpServer::Response::Ending::Stall;
    // The server sends 5000 of the 200,000 bytes and then falls silent, so each part has a known
    // size and content to compare.
    stalled.cutAt = 5000;
    // The position in this list is also the row in the window's list, since the catalogue is
    // written in the same order. The first two stall; the third completes.
    const QStringList names{QStringLiteral("first.bin"), QStringLiteral("second.bin"), QStringLiteral("done.bin")};
    server.route("/pub/first.bin", stalled);
    server.route("/pub/second.bin", stalled);
    server.route("/pub/done.bin", TestHttpServer::file("all of it"));

    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString cataloguePath = folder.filePath(QStringLiteral("program/Pimbro.dat"));
    QVERIFY(QDir().mkpath(QFileInfo(cataloguePath).path()));
    QByteArray catalogue = "3\r\n" + server.url("/pub/").toEncoded() + "\r\n";
    for (const QString& name : names)
        catalogue += name.toUtf8() + ",file," + name.toUtf8() + ",A file.\r\n";
    writeFile(cataloguePath, catalogue);
    const QString saveFolder = folder.filePath(QStringLiteral("saved"));
    QVERIFY(QDir().mkpath(saveFolder));

    RecordingPresenter presenter;
    MessagePresenter::install(&presenter);
    QList<int> ended;
    // The hook only notes the status, so File -> Exit can be triggered without ending the test
    // program.
    setEndProgramHook([&ended](int status) { ended.append(status); });
    // Declared after the list the hook writes to, so the hook is gone before the list is.
    const auto uninstall = qScopeGuard([] {
        setEndProgramHook(nullptr);
        MessagePresenter::install(nullptr);
    });
    frmMain window(CatalogueLocation::ofFile(cataloguePath));
    window.Form_Load();
    // Shown because the close rows judge the outcome by whether the window is still visible.
    window.show();
    auto* browser = window.findChild<WebBrowser*>(QStringLiteral("WebBrowser1"));
    QVERIFY(browser);
    QSignalSpy finished(browser, &WebBrowser::downloadFinished);
    // Queues one answer and one file name for each download, then selects the row and clicks its
    // address.
    const auto download = [&](int row) {
        presenter.setNextDownloadAnswer(DownloadAnswer::SaveFile);
        presenter.setNextSaveFileName(QDir(saveFolder).filePath(names.at(row)));
        window.findChild<ListBox*>(QStringLiteral("lstFile"))->setListIndex(row);
        QTest::mouseClick(window.findChild<QLabel*>(QStringLiteral("lblDLFile")), Qt::LeftButton, {}, QPoint(5, 5));
    };
    if (oneCompleted) {
        download(2);
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 15000);
        QCOMPARE(finished.at(0).at(0).value<DownloadResult>().status, DownloadResult::Status::Completed);
        // From here on the spy holds only the downloads that were unfinished at quitting.
        finished.clear();
    }
    QStringList parts;
    for (int row = 0; row < unfinished; ++row) {
        download(row);
        parts.append(QDir(saveFolder).filePath(names.at(row)) + QStringLiteral(".part"));
        // Waits until all the bytes that will come are on disk, so quitting meets each download at
        // the same point, and the second starts only once the first has stalled.
        QTRY_COMPARE_WITH_TIMEOUT(QFileInfo(parts.last()).size(), qint64(5000), 15000);
    }
    QCOMPARE(browser->unfinishedCount(), unfinished);
    // The messages so far are set aside, so the last check sees only what quitting adds.
    const qsizetype messagesBefore = presenter.messages().size();

    presenter.setNextQuitAnswer(answer);
    if (way == Way::Exit) {
        window.findChild<QAction*>(QStringLiteral("mnuFileExit"))->trigger();
    } else if (way == Way::Close) {
        window.close();
    } else {
        // The recording hook would swallow the end of the program, so it is taken out and
        // endProgram does its real work. The timer puts the call inside the event loop that
        // runGuarded runs, which must return the status passed in.
        setEndProgramHook(nullptr);
        QCOMPARE(runGuarded([] { QTimer::singleShot(0, [] { endProgram(143); }); }), 143);
    }

    // Asked only with something unfinished, naming how many, and only when
    // someone is there to answer.
    const bool asked = unfinished > 0 && way != Way::ProgramEnds;
    // The list holds one number for each time the question was asked, so {2} means asked once,
    // about two downloads; asking twice would fail too.
    QCOMPARE(presenter.quitQuestions(), asked ? QList<int>{unfinished} : QList<int>());
    // Exit is judged by the recorded status, since the hook lets the program run on; the other
    // ways by whether the window has gone.
    if (way == Way::Exit)
        QCOMPARE(ended, quits ? QList<int>{0} : QList<int>());
    else
        QCOMPARE(window.isVisible(), !quits);
    QCOMPARE(browser->unfinishedCount(), quits ? 0 : unfinished);
    for (const QString& part : parts) {
        QCOMPARE(QFile::exists(part), partsKept);
        if (!partsKept)
            continue;
        // Opened anew for the lock test below. A flock lock belongs to the open file and not to
        // the process, so this second opening is refused while the download holds its own, even
        // within one program. LOCK_NB makes the refusal come at once instead of waiting.
        QFile kept(part);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), QByteArray(5000, 'z'));
        // Still in use while the program stays; free for the next start once it quits.
        QCOMPARE(::flock(kept.handle(), LOCK_EX | LOCK_NB) == 0, quits);
    }
    if (quits) {
        // Each unfinished download reports its end exactly once: as Kept when its part stays for
        // later, as Cancelled when the part is removed.
        QCOMPARE(finished.count(), unfinished);
        for (const QList<QVariant>& arguments : std::as_const(finished)) {
            QCOMPARE(arguments.at(0).value<DownloadResult>().status,
                     partsKept ? DownloadResult::Status::Kept : DownloadResult::Status::Cancelled);
        }
    }
    // Quitting is not a failure to tell the user about.
    QCOMPARE(presenter.messages().size(), messagesBefore);
    // Matters for the rows where the user stays: their stalled downloads are still open and are
    // ended here, before the window, the folder and the server go.
    browser->cancelAllDownloads();
}

QTEST_MAIN(FrmMainDownloadTest)
#include "tst_frmmaindownload.moc"
