// SPDX-License-Identifier: GPL-3.0-or-later
#include "ManagerRig.h"
#include "tests/support/RecordingDelegate.h"
#include "tests/support/TestFiles.h"
#include "tests/support/TestHttpServer.h"

#include "downloads/job/DownloadJob.h"
#include "downloads/job/FilePlacement.h"
#include "downloads/manager/DownloadManager.h"
#include "downloads/verification/FailureText.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <QTimer>

#include <memory>
#include <optional>

using namespace std::chrono_literals;
using Ending = TestHttpServer::Response::Ending;
using QuitAnswer = DownloadDelegate::QuitAnswer;
using Response = TestHttpServer::Response;
using Status = DownloadResult::Status;
using testFiles::contentsOf;
using testFiles::filesIn;
using testFiles::pattern;
using testFiles::writeFile;
using testHttp::rangeOf;
using testHttp::resumable;
using testHttp::statusPage;

namespace {

constexpr qint64 kSize = 1024 * 1024;
constexpr qint64 kCut = 300 * 1024;

const QByteArray& body()
{
    static const QByteArray bytes = pattern(kSize);
    return bytes;
}

Response dropping(Response r, qint64 at = kCut)
{
    return testHttp::droppedAt(std::move(r), at);
}

Response redirectTo(const QUrl& url)
{
    Response r;
    r.status = 302;
    r.reason = "Found";
    r.addHeader("Location", url.toEncoded());
    return r;
}

} // namespace

Q_DECLARE_METATYPE(QuitAnswer)

// The download manager over a server, with no widget: a retry that must go
// back to the address the user chose, questions whose answers come later,
// as a dialog's do, or never, and what quitting does to the downloads.
class DownloadManagerTest final : public QObject, private ManagerRig
{
    Q_OBJECT

public:
    // How the address the first answer was redirected to fails on a retry.
    enum class TargetFails { Forbidden, Gone, RefusesConnections, RedirectsElsewhere };
    Q_ENUM(TargetFails)
    // What the user does about a name another file took while the download ran.
    enum class Answer { Replaces, SavesElsewhere, CancelsFirst };
    Q_ENUM(Answer)
    // When the program begins to end, with nobody there to answer.
    enum class ProgramEnds { Not, BeforeTheQuit, WhileAsked };
    Q_ENUM(ProgramEnds)

private Q_SLOTS:
    void init() { setUpRig(); }
    void cleanup() { tearDownRig(); }

    void oneUseRedirectTarget_data();
    void oneUseRedirectTarget();
    void newDownloadAnsweredLater();
    void takenNameAnsweredLater_data();
    void takenNameAnsweredLater();
    void managerGoneBeforeTheAnswer();
    void quitting_data();
    void quitting();
    void applicationEnds_data();
    void applicationEnds();
};

void DownloadManagerTest::oneUseRedirectTarget_data()
{
    QTest::addColumn<TargetFails>("fails");
    QTest::addColumn<bool>("newTarget"); // the chosen address now leads elsewhere; false: to the same dead target

    QTest::newRow("403 on the retry") << TargetFails::Forbidden << true;
    QTest::newRow("410 on the retry") << TargetFails::Gone << true;
    QTest::newRow("its server gone on the retry") << TargetFails::RefusesConnections << true;
    QTest::newRow("a redirect on the retry") << TargetFails::RedirectsElsewhere << true;
    QTest::newRow("the chosen address leads to the same dead target") << TargetFails::Forbidden << false;
}

// The chosen address redirects to a signed link that serves once: a retry
// that fails there goes back to the chosen address, once per attempt, and
// resumes at the new link it leads to.
void DownloadManagerTest::oneUseRedirectTarget()
{
    QFETCH(TargetFails, fails);
    QFETCH(bool, newTarget);

    const QByteArray used = "/signed?token=1";
    const QByteArray fresh = "/signed?token=2";
    auto links = std::make_unique<TestHttpServer>();
    QVERIFY(links->listen());
    const Response onRetry = fails == TargetFails::Gone                 ? statusPage(410, "Gone")
                             : fails == TargetFails::RedirectsElsewhere ? redirectTo(links->url("/expired"))
                                                                        : statusPage(403, "Forbidden");
    links->routeSequence(used, {dropping(resumable(body())), onRetry});
    m_server->routeSequence(
        "/file.bin", {redirectTo(links->url(used)), redirectTo(newTarget ? m_server->url(fresh) : links->url(used))});
    m_server->route(fresh, resumable(body()));
    m_manager->settings().retry.delays = {300ms};
    m_manager->settings().http.stallTimeout = 2s;

    const QString target = m_dir->filePath(QStringLiteral("file.bin"));
    startSaving("/file.bin", target);
    if (fails == TargetFails::RefusesConnections) {
        QTRY_COMPARE_WITH_TIMEOUT(m_manager->activeDownloads().value(0)->state(), DownloadJob::State::WaitingToRetry,
                                  kWaitMs);
        links.reset();
    }
    const DownloadResult result = waitForResult();

    const QByteArray resumeAt = "bytes=" + QByteArray::number(kCut) + '-';
    QCOMPARE(m_server->requestCount("/file.bin"), 2);
    QCOMPARE(rangeOf(m_server->requestHeads("/file.bin").value(1)), resumeAt);
    if (links)
        QCOMPARE(links->requestCount(used), newTarget ? 2 : 3);
    QVERIFY(!QFile::exists(DownloadJob::partPathFor(target)));
    if (!newTarget) {
        QCOMPARE(result.status, Status::Failed);
        const QString why = downloadText::downloadFailure(result.failure);
        QVERIFY2(why.contains(QStringLiteral("403")), qPrintable(why));
        QVERIFY(!QFile::exists(target));
        return;
    }
    QCOMPARE(result.status, Status::Completed);
    // Resumed there, not started over.
    QCOMPARE(m_server->requestCount(fresh), 1);
    QCOMPARE(rangeOf(m_server->requestHeads(fresh).value(0)), resumeAt);
    QCOMPARE(m_server->bodyBytesSent(fresh), kSize - kCut);
    QCOMPARE(contentsOf(target), body());
    QCOMPARE(result.sha256, QString::fromLatin1(QCryptographicHash::hash(body(), QCryptographicHash::Sha256).toHex()));
    QCOMPARE(m_delegate->notices().size(), 0);
}


// Each question waits, unanswered, while the event loop runs; the download
// starts only once the last answer comes.
void DownloadManagerTest::newDownloadAnsweredLater()
{
    const QByteArray bytes = pattern(40'000);
    m_server->route("/file.bin", TestHttpServer::file(bytes));
    const QString target = m_dir->filePath(QStringLiteral("file.bin"));
    m_delegate->setHeld(true);
    navigateSaving(m_server->url("/file.bin"), target);

    QTRY_COMPARE_WITH_TIMEOUT(m_delegate->pending(), 1, kWaitMs);
    QTest::qWait(50);
    QCOMPARE(m_delegate->order(), QList<RecordingDelegate::Kind>{RecordingDelegate::Kind::DownloadPrompt});
    m_delegate->answerPending();
    QCOMPARE(m_delegate->pending(), 1);
    QCOMPARE(m_delegate->saveFileSuggestions(), QStringList{m_dir->filePath(QStringLiteral("file.bin"))});
    QTest::qWait(50);
    QVERIFY(m_delegate->started().isEmpty());
    QVERIFY(!QFile::exists(DownloadJob::partPathFor(target)));
    m_delegate->answerPending();

    QCOMPARE(waitForResult().status, Status::Completed);
    QCOMPARE(contentsOf(target), bytes);
    QCOMPARE(m_delegate->pending(), 0);
    QCOMPARE(m_delegate->notices().size(), 0);
}

void DownloadManagerTest::takenNameAnsweredLater_data()
{
    QTest::addColumn<Answer>("answer");

    QTest::newRow("replaces the file there") << Answer::Replaces;
    QTest::newRow("saves under another name") << Answer::SavesElsewhere;
    // The question outlives its download: its answer must not ask, or place, anything.
    QTest::newRow("cancels the download before answering") << Answer::CancelsFirst;
}

void DownloadManagerTest::takenNameAnsweredLater()
{
    QFETCH(Answer, answer);

    const QByteArray bytes = pattern(50'000);
    Response slow = TestHttpServer::file(bytes);
    slow.ending = Ending::Stall;
    slow.cutAt = 5000;
    m_server->route("/file.bin", slow);
    const QString target = m_dir->filePath(QStringLiteral("file.bin"));
    const QString other = m_dir->filePath(QStringLiteral("other.bin"));
    startSaving("/file.bin", target);
    QTRY_COMPARE_WITH_TIMEOUT(QFileInfo(DownloadJob::partPathFor(target)).size(), qint64(5000), kWaitMs);
    // Another program saves its own file under the name meanwhile.
    writeFile(target, "meanwhile");
    m_delegate->clear();
    m_delegate->setHeld(true);
    m_server->release("/file.bin");
    QTRY_COMPARE_WITH_TIMEOUT(m_delegate->pending(), 1, kWaitMs);
    QCOMPARE(m_delegate->replaceQuestions(), QStringList{target});
    QCOMPARE(m_manager->activeDownloads().size(), 1);
    QCOMPARE(m_manager->activeDownloads().first()->state(), DownloadJob::State::NameTaken);

    QMap<QString, QByteArray> expected;
    switch (answer) {
    case Answer::Replaces:
        m_delegate->setNextReplaceAnswer(true);
        m_delegate->answerPending();
        expected.insert(QStringLiteral("file.bin"), bytes);
        break;
    case Answer::SavesElsewhere:
        m_delegate->setNextReplaceAnswer(false);
        m_delegate->answerPending();
        QCOMPARE(m_delegate->pending(), 1);
        m_delegate->setNextSaveFileName(other);
        m_delegate->answerPending();
        expected.insert(QStringLiteral("file.bin"), "meanwhile");
        expected.insert(QStringLiteral("other.bin"), bytes);
        break;
    case Answer::CancelsFirst:
        m_manager->activeDownloads().first()->cancel();
        // Not replacing would go on to ask for another name.
        m_delegate->setNextReplaceAnswer(false);
        m_delegate->setNextSaveFileName(other);
        m_delegate->answerPending();
        expected.insert(QStringLiteral("file.bin"), "meanwhile");
        break;
    }
    const DownloadResult result = waitForResult();

    QCOMPARE(result.status, answer == Answer::CancelsFirst ? Status::Cancelled : Status::Completed);
    QCOMPARE(m_delegate->pending(), 0);
    QCOMPARE(m_delegate->saveFileSuggestions().size(), answer == Answer::SavesElsewhere ? 1 : 0);
    QCOMPARE(filesIn(m_dir->path()), expected);
    QCOMPARE(m_delegate->notices().size(), 0);
    QVERIFY(m_manager->activeDownloads().isEmpty());
}

// A dialog may close after the program dropped its downloads: the answer
// then reaches nothing.
void DownloadManagerTest::managerGoneBeforeTheAnswer()
{
    m_server->route("/file.bin", TestHttpServer::file(pattern(40'000)));
    const QString target = m_dir->filePath(QStringLiteral("file.bin"));
    m_delegate->setHeld(true);
    navigateSaving(m_server->url("/file.bin"), target);
    QTRY_COMPARE_WITH_TIMEOUT(m_delegate->pending(), 1, kWaitMs);

    m_finished.reset();
    m_manager.reset();
    m_delegate->answerPending();
    QTest::qWait(50);

    QCOMPARE(m_delegate->order(), QList<RecordingDelegate::Kind>{RecordingDelegate::Kind::DownloadPrompt});
    QCOMPARE(m_delegate->pending(), 0);
    QVERIFY(m_delegate->started().isEmpty());
    QCOMPARE(filesIn(m_dir->path()), (QMap<QString, QByteArray>{}));
}

void DownloadManagerTest::quitting_data()
{
    QTest::addColumn<int>("downloads"); // running, each held part-way by the server
    QTest::addColumn<QuitAnswer>("answer");
    QTest::addColumn<bool>("endsWhileAsked"); // the download completes before the answer comes
    QTest::addColumn<ProgramEnds>("programEnds");

    QTest::newRow("nothing unfinished: nothing is asked") << 0 << QuitAnswer::DontQuit << false << ProgramEnds::Not;
    QTest::newRow("Resume Later keeps each .part") << 2 << QuitAnswer::ResumeLater << false << ProgramEnds::Not;
    QTest::newRow("Cancel Downloads removes them") << 2 << QuitAnswer::CancelDownloads << false << ProgramEnds::Not;
    QTest::newRow("Don't Quit leaves them running") << 1 << QuitAnswer::DontQuit << false << ProgramEnds::Not;
    QTest::newRow("Resume Later after the download completed")
        << 1 << QuitAnswer::ResumeLater << true << ProgramEnds::Not;
    // The answer queued would remove the downloads, or stay, were it heeded.
    QTest::newRow("program ending: nothing is asked, each .part kept")
        << 2 << QuitAnswer::CancelDownloads << false << ProgramEnds::BeforeTheQuit;
    QTest::newRow("program ends while Cancel Downloads is asked: kept")
        << 2 << QuitAnswer::CancelDownloads << false << ProgramEnds::WhileAsked;
    QTest::newRow("program ends while Don't Quit is asked: it quits, keeping them")
        << 1 << QuitAnswer::DontQuit << false << ProgramEnds::WhileAsked;
}

void DownloadManagerTest::quitting()
{
    QFETCH(int, downloads);
    QFETCH(QuitAnswer, answer);
    QFETCH(bool, endsWhileAsked);
    QFETCH(ProgramEnds, programEnds);

    const QByteArray bytes = pattern(50'000);
    Response slow = TestHttpServer::file(bytes);
    slow.ending = Ending::Stall;
    slow.cutAt = 5000;
    const QStringList names{QStringLiteral("a.bin"), QStringLiteral("b.bin")};
    QStringList targets;
    for (int i = 0; i < downloads; ++i) {
        const QByteArray path = '/' + names.at(i).toLatin1();
        m_server->route(path, slow);
        targets.append(m_dir->filePath(names.at(i)));
        startSaving(path, targets.last());
        QTRY_COMPARE_WITH_TIMEOUT(QFileInfo(DownloadJob::partPathFor(targets.last())).size(), qint64(5000), kWaitMs);
    }
    m_delegate->clear();
    m_delegate->setNextQuitAnswer(answer);
    m_delegate->setHeld(endsWhileAsked || programEnds == ProgramEnds::WhileAsked);
    if (programEnds == ProgramEnds::BeforeTheQuit)
        m_manager->programEnding();

    std::optional<bool> mayQuit;
    m_manager->requestQuit([&mayQuit](bool may) { mayQuit = may; });
    if (endsWhileAsked) {
        QVERIFY(!mayQuit);
        m_server->release("/a.bin");
        QCOMPARE(waitForResult().status, Status::Completed);
        m_delegate->answerPending();
    }
    if (programEnds == ProgramEnds::WhileAsked) {
        QVERIFY(!mayQuit);
        m_manager->programEnding();
        // Kept at once: the question may never be answered.
        QCOMPARE(m_manager->unfinishedCount(), 0);
        m_delegate->answerPending();
    }

    const bool asked = downloads > 0 && programEnds != ProgramEnds::BeforeTheQuit;
    const bool keeps = answer == QuitAnswer::ResumeLater || programEnds != ProgramEnds::Not;
    QVERIFY(mayQuit);
    QCOMPARE(*mayQuit, downloads == 0 || answer != QuitAnswer::DontQuit || programEnds != ProgramEnds::Not);
    QCOMPARE(m_delegate->quitQuestions(), asked ? QList<int>{downloads} : QList<int>());
    QCOMPARE(m_delegate->notices().size(), 0);
    if (endsWhileAsked) {
        QCOMPARE(contentsOf(targets.first()), bytes);
        QVERIFY(!QFile::exists(DownloadJob::partPathFor(targets.first())));
        QCOMPARE(m_finished->count(), 1);
        return;
    }
    if (!*mayQuit) {
        QCOMPARE(m_manager->activeDownloads().size(), downloads);
        for (int i = 0; i < downloads; ++i) {
            m_server->release('/' + names.at(i).toLatin1());
            QCOMPARE(waitForResult(i + 1).status, Status::Completed);
            QCOMPARE(contentsOf(targets.at(i)), bytes);
        }
        return;
    }
    QCOMPARE(m_finished->count(), downloads);
    QVERIFY(m_manager->activeDownloads().isEmpty());
    for (int i = 0; i < downloads; ++i) {
        const auto result = m_finished->at(i).at(0).value<DownloadResult>();
        const QString part = DownloadJob::partPathFor(targets.at(i));
        QVERIFY(!QFile::exists(targets.at(i)));
        if (keeps) {
            QCOMPARE(result.status, Status::Kept);
            QCOMPARE(contentsOf(part), bytes.left(5000));
            // Released: a later run, or another copy of the program, may take it up.
            QVERIFY(!isHeldByAnotherDownload(part));
        } else {
            QCOMPARE(result.status, Status::Cancelled);
            QVERIFY(!QFile::exists(part));
        }
    }
}

void DownloadManagerTest::applicationEnds_data()
{
    QTest::addColumn<bool>("quitEvent"); // QCoreApplication::quit(); otherwise exit(), which sends none

    QTest::newRow("the application quits") << true;
    QTest::newRow("the event loop ends without a quit") << false;
}

// The manager keeps what is unfinished however the application's event loop
// ends, with no control or window of its own to hear of it.
void DownloadManagerTest::applicationEnds()
{
    QFETCH(bool, quitEvent);

    const QByteArray bytes = pattern(50'000);
    Response slow = TestHttpServer::file(bytes);
    slow.ending = Ending::Stall;
    slow.cutAt = 5000;
    m_server->route("/a.bin", slow);
    const QString target = m_dir->filePath(QStringLiteral("a.bin"));
    const QString part = DownloadJob::partPathFor(target);
    startSaving("/a.bin", target);
    QTRY_COMPARE_WITH_TIMEOUT(QFileInfo(part).size(), qint64(5000), kWaitMs);
    m_delegate->clear();

    constexpr int kEnded = 3;
    constexpr int kGaveUp = 99;
    QTimer giveUp;
    giveUp.setSingleShot(true);
    connect(&giveUp, &QTimer::timeout, this, [] { QCoreApplication::exit(kGaveUp); });
    giveUp.start(kWaitMs);
    QTimer::singleShot(0, this, [quitEvent] {
        if (quitEvent)
            QCoreApplication::quit();
        else
            QCoreApplication::exit(kEnded);
    });
    QCOMPARE(QCoreApplication::exec(), quitEvent ? 0 : kEnded);

    QCOMPARE(m_finished->count(), 1);
    QCOMPARE(m_finished->at(0).at(0).value<DownloadResult>().status, Status::Kept);
    QCOMPARE(contentsOf(part), bytes.left(5000));
    QVERIFY(!isHeldByAnotherDownload(part));
    QCOMPARE(m_delegate->quitQuestions(), QList<int>());
    QCOMPARE(m_delegate->notices().size(), 0);
}

QTEST_MAIN(DownloadManagerTest)
#include "tst_downloadmanager.moc"
