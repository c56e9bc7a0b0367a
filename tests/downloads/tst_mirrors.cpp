// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/RecordingDelegate.h"
#include "tests/support/TestFiles.h"
#include "tests/support/TestHttpServer.h"

#include "downloads/job/DownloadJob.h"
#include "downloads/manager/DownloadManager.h"
#include "downloads/transport/IpAddress.h"
#include "downloads/verification/CatalogueMirrors.h"
#include "downloads/verification/CatalogueVerifier.h"
#include "downloads/verification/FailureText.h"
#include "downloads/verification/ReleasePins.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace std::chrono_literals;
using Ending = TestHttpServer::Response::Ending;
using Status = DownloadResult::Status;
using testFiles::contentsOf;
using testFiles::writeFile;

namespace {

constexpr int kWaitMs = 20000;

const QString kFixtures = QStringLiteral(ORVEK_SOURCE_DIR "/tests/downloads/fixtures/hello-2.10");
const QByteArray kHelloPin = "hello/hello-2.10.tar.gz 725946 "
                             "31e066137a962676e89f69d1b65382de95a7ef7d914b8cb956f41ea72e0f516b "
                             "8ED396E37E38D471A00530D3A9553245FDE9B739\n";
const QString kSigner = QStringLiteral("Signed by Sami Kerola");
const QByteArray kMainPath = "/gnu/hello/hello-2.10.tar.gz";
const QByteArray kUnpinnedPath = "/gnu/hello/hello-own.tar.gz";
const QByteArray kMirrorPath = "/hello/hello-2.10.tar.gz";

// The address of path on server under a host name of the host table.
QUrl named(const TestHttpServer& server, const QString& host, const QByteArray& path)
{
    QUrl url = server.url(path);
    url.setHost(host);
    return url;
}

TestHttpServer::Response serverError()
{
    TestHttpServer::Response response;
    response.status = 503;
    response.reason = "Service Unavailable";
    response.body = "busy";
    return response;
}

TestHttpServer::Response notFound()
{
    TestHttpServer::Response response;
    response.status = 404;
    response.reason = "Not Found";
    response.body = "gone";
    return response;
}

} // namespace

// A pinned release (GNU hello 2.10, its upstream signature and key) whose
// host fails part-way, with two mirrors to stand in for it: where the bytes
// come from, what is saved, and what the user reads. The job is made over a
// first answer the way the manager makes it; the mirrors are what the
// program's finder lists for the file.
class MirrorsTest final : public QObject
{
    Q_OBJECT

public:
    enum class HostFailure { ServerError, NotFound, Stalls, Refused, Unreachable };
    Q_ENUM(HostFailure)
    // Why the job cannot vouch for the .part when it goes on elsewhere.
    enum class Doubt { PausedMeanwhile, KeptFromEarlierRun, AnswerRanPastTheEnd };
    Q_ENUM(Doubt)

private Q_SLOTS:
    void init();
    void cleanup();

    void movesToAMirror_data();
    void movesToAMirror();
    void wrongBytesAreFetchedAgainElsewhere_data();
    void wrongBytesAreFetchedAgainElsewhere();
    void readsBackWhatItCannotVouchFor_data();
    void readsBackWhatItCannotVouchFor();
    void passesOverAMirrorThatIsDown();
    void anUnpinnedFileStaysOnItsHost();
    void theManagerGivesTheJobItsMirrors_data();
    void theManagerGivesTheJobItsMirrors();
    void hostileMirrorsFile_data();
    void hostileMirrorsFile();
    void aRefusedMirrorsFileIsTold();

private:
    // The program's folder: the pins, hello's key, and `mirrors` as its
    // mirrors file (none when empty).
    void makeProgramFolder(const QByteArray& mirrors);
    QByteArray mirrorsOfBothServers() const;
    // Starts a job over the first answer of path on the catalogue's host;
    // the job's own host table then says where archive.test is.
    std::unique_ptr<DownloadJob> startJob(const QByteArray& path, const HostTable& jobHosts,
                                          const QList<std::chrono::milliseconds>& retryDelays = {1ms, 1ms});
    // Starts a job over the .part an earlier run left of hello, its first
    // `kept` bytes, as the manager does at the next start.
    std::unique_ptr<DownloadJob> startKeptJob(qint64 kept, const HostTable& jobHosts);
    DownloadSettings settings(const HostTable& jobHosts, const QList<std::chrono::milliseconds>& retryDelays) const;
    void watch(DownloadJob& job);
    HostTable hosts() const;
    DownloadResult waitForResult();

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<TestHttpServer> m_main;
    std::unique_ptr<TestHttpServer> m_one;
    std::unique_ptr<TestHttpServer> m_two;
    QString m_program;
    QByteArray m_body;
    QByteArray m_signature;
    QStringList m_statuses;
    std::unique_ptr<QSignalSpy> m_finished;
    std::unique_ptr<QSignalSpy> m_gaveUp;
};

void MirrorsTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_main = std::make_unique<TestHttpServer>();
    m_one = std::make_unique<TestHttpServer>();
    m_two = std::make_unique<TestHttpServer>();
    QVERIFY(m_main->listen() && m_one->listen() && m_two->listen());
    m_program = m_dir->filePath(QStringLiteral("program"));
    m_body = contentsOf(kFixtures + QStringLiteral("/hello-2.10.tar.gz"));
    m_signature = contentsOf(kFixtures + QStringLiteral("/hello-2.10.tar.gz.asc"));
    QCOMPARE(m_body.size(), 725946);
    m_statuses.clear();
}

void MirrorsTest::cleanup()
{
    m_finished.reset();
    m_gaveUp.reset();
    m_main.reset();
    m_one.reset();
    m_two.reset();
    m_dir.reset();
}

void MirrorsTest::makeProgramFolder(const QByteArray& mirrors)
{
    QVERIFY(QDir().mkpath(m_program + QStringLiteral("/keys")));
    writeFile(QDir(m_program).filePath(ReleasePins::kFileName.toString()), kHelloPin);
    QVERIFY(QFile::copy(kFixtures + QStringLiteral("/signing-key.asc"), m_program + QStringLiteral("/keys/hello.asc")));
    if (!mirrors.isEmpty())
        writeFile(QDir(m_program).filePath(CatalogueMirrors::kFileName.toString()), mirrors);
}

QByteArray MirrorsTest::mirrorsOfBothServers() const
{
    return "# nearest first\n\n" + named(*m_one, QStringLiteral("mirror-one.test"), "/").toEncoded() + "\n"
           + named(*m_two, QStringLiteral("mirror-two.test"), "/").toEncoded() + "\n";
}

HostTable MirrorsTest::hosts() const
{
    return {{QStringLiteral("archive.test"), {IpAddress::loopbackV4()}},
            {QStringLiteral("mirror-one.test"), {IpAddress::loopbackV4()}},
            {QStringLiteral("mirror-two.test"), {IpAddress::loopbackV4()}},
            {kEveryOtherHost, {}}};
}

DownloadSettings MirrorsTest::settings(const HostTable& jobHosts,
                                       const QList<std::chrono::milliseconds>& retryDelays) const
{
    const QString prefix = named(*m_main, QStringLiteral("archive.test"), "/gnu/").toString();
    DownloadSettings settings;
    settings.http.hosts = jobHosts;
    settings.http.stallTimeout = 500ms;
    settings.retry.delays = retryDelays;
    settings.syncInterval = 0ms;
    settings.syncBytes = 0;
    settings.verifierFactory = CatalogueVerifier::factory(m_program, prefix);
    return settings;
}

void MirrorsTest::watch(DownloadJob& job)
{
    connect(&job, &DownloadJob::statusChanged, this, [this](const QString& words) {
        if (!words.isEmpty())
            m_statuses.append(words);
    });
    m_finished = std::make_unique<QSignalSpy>(&job, &DownloadJob::finished);
    m_gaveUp = std::make_unique<QSignalSpy>(&job, &DownloadJob::gaveUp);
}

std::unique_ptr<DownloadJob> MirrorsTest::startJob(const QByteArray& path, const HostTable& jobHosts,
                                                   const QList<std::chrono::milliseconds>& retryDelays)
{
    const QString prefix = named(*m_main, QStringLiteral("archive.test"), "/gnu/").toString();
    DownloadSettings settings = this->settings(hosts(), retryDelays);

    auto transfer = std::make_unique<HttpTransfer>(settings.http);
    HttpTransfer* first = transfer.get();
    QSignalSpy heads(first, &HttpTransfer::headersArrived);
    const QUrl address = named(*m_main, QStringLiteral("archive.test"), path);
    first->get(address);
    if (!QTest::qWaitFor([&] { return heads.count() > 0 || first->isFinished(); }, kWaitMs)
        || !first->headersReceived())
        return nullptr;

    DownloadRequest request;
    request.url = first->url();
    request.requestedUrl = address;
    request.fileName = QStringLiteral("hello-2.10.tar.gz");
    request.size = first->contentLength();
    const MirrorList mirrors = CatalogueVerifier::mirrorFinder(m_program, prefix)(address);
    request.mirrors = mirrors.addresses;
    request.mirrorsProblem = mirrors.problem;

    settings.http.hosts = jobHosts;
    auto job = std::make_unique<DownloadJob>(std::move(transfer), request, m_dir->filePath(request.fileName), settings);
    watch(*job);
    job->start();
    return job;
}

std::unique_ptr<DownloadJob> MirrorsTest::startKeptJob(qint64 kept, const HostTable& jobHosts)
{
    const QString prefix = named(*m_main, QStringLiteral("archive.test"), "/gnu/").toString();
    const QUrl address = named(*m_main, QStringLiteral("archive.test"), kMainPath);
    DownloadRequest request;
    request.url = address;
    request.requestedUrl = address;
    request.fileName = QStringLiteral("hello-2.10.tar.gz");
    request.size = m_body.size();
    request.mirrors = CatalogueVerifier::mirrorFinder(m_program, prefix)(address).addresses;
    const QString target = m_dir->filePath(request.fileName);
    writeFile(DownloadJob::partPathFor(target), m_body.left(kept));

    DownloadJob::KeptPart part;
    part.sourceUrl = address;
    part.etag = "\"main\"";
    part.total = m_body.size();
    part.trustedLength = kept;
    part.syncedLength = kept;
    auto job = std::make_unique<DownloadJob>(request, target, part, settings(jobHosts, {1ms, 1ms}));
    watch(*job);
    job->start();
    return job;
}

DownloadResult MirrorsTest::waitForResult()
{
    [&] { QTRY_COMPARE_WITH_TIMEOUT(m_finished->count(), 1, kWaitMs); }();
    if (m_finished->count() < 1)
        return {};
    return m_finished->at(0).at(0).value<DownloadResult>();
}

void MirrorsTest::movesToAMirror_data()
{
    QTest::addColumn<HostFailure>("failure");
    QTest::addColumn<int>("mainRequests"); // of the file, the first answer's included; -1: none reach it
    // The first mirror redirects each request to the second, as a
    // redirector sends it to a mirror near the user.
    QTest::addColumn<bool>("redirector");
    QTest::addColumn<bool>("retried"); // the host's own retries come first

    // Two retries each, then the mirror; a 404, or a host that is down, is not retried.
    QTest::newRow("503 after the break") << HostFailure::ServerError << 3 << false << true;
    QTest::newRow("404 after the break") << HostFailure::NotFound << 2 << false << false;
    QTest::newRow("a stall after the break") << HostFailure::Stalls << 3 << false << true;
    QTest::newRow("refused after the break") << HostFailure::Refused << -1 << false << false;
    QTest::newRow("unreachable after the break") << HostFailure::Unreachable << -1 << false << false;
    QTest::newRow("503, then a redirector") << HostFailure::ServerError << 3 << true << true;
}

void MirrorsTest::movesToAMirror()
{
    QFETCH(HostFailure, failure);
    QFETCH(int, mainRequests);
    QFETCH(bool, redirector);
    QFETCH(bool, retried);
    makeProgramFolder(mirrorsOfBothServers());

    // The host breaks off at 30 %, and then fails every request the same way.
    const qint64 cut = m_body.size() * 3 / 10;
    TestHttpServer::Response broken = TestHttpServer::file(m_body, "application/gzip");
    broken.addHeader("ETag", "\"main\"");
    broken.ending = Ending::Drop;
    broken.cutAt = cut;
    TestHttpServer::Response then = serverError();
    if (failure == HostFailure::NotFound)
        then = notFound();
    if (failure == HostFailure::Stalls) {
        then = TestHttpServer::file(m_body, "application/gzip");
        then.addHeader("ETag", "\"main\"");
        then.honourRange = true;
        then.ending = Ending::Stall;
        then.cutAt = 0;
    }
    m_main->routeSequence(kMainPath, {broken, then});
    m_main->route(kMainPath + ".sig", serverError());
    // The mirror's copy has a validator of its own, which no resume can name.
    TestHttpServer::Response copy = TestHttpServer::file(m_body, "application/gzip");
    copy.addHeader("ETag", "\"mirror\"");
    copy.honourRange = true;
    TestHttpServer& serving = redirector ? *m_two : *m_one;
    const QString servingHost = redirector ? QStringLiteral("mirror-two.test") : QStringLiteral("mirror-one.test");
    serving.route(kMirrorPath, copy);
    serving.route(kMirrorPath + ".sig", TestHttpServer::file(m_signature));
    if (redirector) {
        for (const QByteArray& path : {kMirrorPath, kMirrorPath + ".sig"}) {
            TestHttpServer::Response elsewhere;
            elsewhere.status = 302;
            elsewhere.reason = "Found";
            elsewhere.addHeader("Location", named(*m_two, servingHost, path).toEncoded());
            m_one->route(path, elsewhere);
        }
    }

    HostTable jobHosts = hosts();
    if (failure == HostFailure::Refused) // nothing listens on the port there
        jobHosts[QStringLiteral("archive.test")] = {*IpAddress::parse(u"127.0.0.2")};
    if (failure == HostFailure::Unreachable)
        jobHosts[QStringLiteral("archive.test")] = {};
    // Where the host gets no second retry, the waits are longer than the
    // test: the break's own retry and the move to the mirror wait for none.
    const auto job = startJob(kMainPath, jobHosts, retried ? QList{1ms, 1ms} : QList{60'000ms, 60'000ms});
    QVERIFY(job);
    const DownloadResult result = waitForResult();

    QCOMPARE(result.status, Status::Completed);
    QCOMPARE(contentsOf(result.targetPath), m_body);
    QVERIFY2(result.receiptLine.startsWith(kSigner), qPrintable(result.receiptLine));
    QVERIFY2(result.receiptLine.endsWith(QStringLiteral("Downloaded from %1.").arg(servingHost)),
             qPrintable(result.receiptLine));
    QCOMPARE(result.sourceUrl, named(serving, servingHost, kMirrorPath));
    QVERIFY2(m_statuses.contains(
                 QStringLiteral("The archive's host is not answering; trying mirror 1 of 2, mirror-one.test…")),
             qPrintable(m_statuses.join(u'\n')));
    if (mainRequests >= 0)
        QCOMPARE(m_main->requestCount(kMainPath), mainRequests);
    // The break is the first retry; a host that is down, or a 404, gets no second.
    const QStringList retries = m_statuses.filter(QStringLiteral("; trying again in "));
    QCOMPARE(retries.size(), retried ? 2 : 1);
    // The bytes of the first host were kept: the mirror sent only the rest,
    // asked for without the first host's validator.
    QCOMPARE(m_one->requestCount(kMirrorPath), 1);
    QCOMPARE(serving.requestCount(kMirrorPath), 1);
    QCOMPARE(serving.bodyBytesSent(kMirrorPath), m_body.size() - cut);
    const QByteArray head = serving.requestHeads(kMirrorPath).value(0);
    QVERIFY2(head.contains("Range: bytes=" + QByteArray::number(cut) + "-"), head.constData());
    QVERIFY2(!head.contains("If-Range"), head.constData());
    if (!redirector)
        QCOMPARE(m_two->requestCount(kMirrorPath), 0);
    QVERIFY(!QFile::exists(job->partPath()));
    // Every byte of the .part came in this run and went through the digest
    // on its way: none of it had to be read back to go on elsewhere.
    QCOMPARE(job->bytesReadBack(), 0);
}

void MirrorsTest::readsBackWhatItCannotVouchFor_data()
{
    QTest::addColumn<Doubt>("doubt");

    QTest::newRow("paused, and the host went down meanwhile") << Doubt::PausedMeanwhile;
    QTest::newRow("a .part an earlier run kept") << Doubt::KeptFromEarlierRun;
    // The digest took in bytes that were then cut away from the .part.
    QTest::newRow("an answer that ran past the end was cut away") << Doubt::AnswerRanPastTheEnd;
}

void MirrorsTest::readsBackWhatItCannotVouchFor()
{
    QFETCH(Doubt, doubt);
    makeProgramFolder(mirrorsOfBothServers());
    const qint64 cut = m_body.size() * 3 / 10;
    TestHttpServer::Response copy = TestHttpServer::file(m_body, "application/gzip");
    copy.honourRange = true;
    m_one->route(kMirrorPath, copy);
    m_one->route(kMirrorPath + ".sig", TestHttpServer::file(m_signature));

    std::unique_ptr<DownloadJob> job;
    TestHttpServer::Response first = TestHttpServer::file(m_body, "application/gzip");
    first.addHeader("ETag", "\"main\"");
    first.cutAt = cut;
    switch (doubt) {
    case Doubt::PausedMeanwhile:
        first.ending = Ending::Stall;
        m_main->route(kMainPath, first);
        job = startJob(kMainPath, hosts());
        QVERIFY(job);
        QTRY_COMPARE_WITH_TIMEOUT(job->bytesReceived(), cut, kWaitMs);
        job->pause();
        m_main.reset();
        job->resume();
        break;
    case Doubt::KeptFromEarlierRun: {
        // Nothing listens where the record says the bytes came from.
        HostTable jobHosts = hosts();
        jobHosts[QStringLiteral("archive.test")] = {*IpAddress::parse(u"127.0.0.2")};
        job = startKeptJob(cut, jobHosts);
        break;
    }
    case Doubt::AnswerRanPastTheEnd: {
        first.ending = Ending::Drop;
        // The rest, and then some, without a length to stop it, in pieces:
        // most of it is written, and taken into the digest, before the
        // piece that runs past the end arrives.
        TestHttpServer::Response overlong = TestHttpServer::file(m_body.mid(cut) + "extra", "application/gzip");
        overlong.status = 206;
        overlong.reason = "Partial Content";
        overlong.addHeader("ETag", "\"main\"");
        overlong.contentRange = "bytes " + QByteArray::number(cut) + '-' + QByteArray::number(m_body.size() - 1) + '/'
                                + QByteArray::number(m_body.size());
        overlong.sendContentLength = false;
        overlong.ending = Ending::Drip;
        overlong.dripBytes = 64 * 1024;
        overlong.dripIntervalMs = 1;
        m_main->routeSequence(kMainPath, {first, overlong, serverError()});
        job = startJob(kMainPath, hosts());
        break;
    }
    }
    QVERIFY(job);
    const DownloadResult result = waitForResult();

    QCOMPARE(result.status, Status::Completed);
    QCOMPARE(contentsOf(result.targetPath), m_body);
    QCOMPARE(result.sourceUrl, named(*m_one, QStringLiteral("mirror-one.test"), kMirrorPath));
    QVERIFY2(m_statuses.contains(
                 QStringLiteral("The archive's host is not answering; trying mirror 1 of 2, mirror-one.test…")),
             qPrintable(m_statuses.join(u'\n')));
    // Read back once, for the request the host refused, and not again for the mirror's.
    QCOMPARE(job->bytesReadBack(), cut);
    QCOMPARE(m_one->requestCount(kMirrorPath), 1);
    QCOMPARE(m_one->bodyBytesSent(kMirrorPath), m_body.size() - cut);
    const QByteArray head = m_one->requestHeads(kMirrorPath).value(0);
    QVERIFY2(head.contains("Range: bytes=" + QByteArray::number(cut) + "-"), head.constData());
}

void MirrorsTest::wrongBytesAreFetchedAgainElsewhere_data()
{
    QTest::addColumn<bool>("secondMirrorRight");

    QTest::newRow("the next mirror's copy is right") << true;
    QTest::newRow("the next mirror's copy is wrong too") << false;
}

void MirrorsTest::wrongBytesAreFetchedAgainElsewhere()
{
    QFETCH(bool, secondMirrorRight);
    makeProgramFolder(mirrorsOfBothServers());

    const qint64 cut = m_body.size() * 3 / 10;
    TestHttpServer::Response broken = TestHttpServer::file(m_body, "application/gzip");
    broken.ending = Ending::Drop;
    broken.cutAt = cut;
    m_main->routeSequence(kMainPath, {broken, serverError()});
    // Altered after the cut, where the first mirror's bytes are spliced on.
    QByteArray altered = m_body;
    altered[m_body.size() - 10] = char(altered.at(m_body.size() - 10) ^ 0x01);
    TestHttpServer::Response wrong = TestHttpServer::file(altered, "application/gzip");
    wrong.honourRange = true;
    m_one->route(kMirrorPath, wrong);
    TestHttpServer::Response second = TestHttpServer::file(secondMirrorRight ? m_body : altered, "application/gzip");
    second.honourRange = true;
    m_two->route(kMirrorPath, second);
    m_two->route(kMirrorPath + ".sig", TestHttpServer::file(m_signature));

    const auto job = startJob(kMainPath, hosts());
    QVERIFY(job);
    const DownloadResult result = waitForResult();

    QVERIFY2(m_statuses.contains(QStringLiteral("The file from mirror 1 is not the one the catalogue pins; fetching "
                                                "it again from mirror 2 of 2, mirror-two.test…")),
             qPrintable(m_statuses.join(u'\n')));
    // From zero: none of the refused bytes is kept.
    QCOMPARE(m_two->requestCount(kMirrorPath), 1);
    QCOMPARE(m_two->bodyBytesSent(kMirrorPath), m_body.size());
    QVERIFY(!m_two->requestHeads(kMirrorPath).value(0).contains("Range:"));
    QVERIFY(!QFile::exists(job->partPath()));
    if (secondMirrorRight) {
        QCOMPARE(result.status, Status::Completed);
        QCOMPARE(contentsOf(result.targetPath), m_body);
        QVERIFY2(result.receiptLine.endsWith(QStringLiteral("Downloaded from mirror-two.test.")),
                 qPrintable(result.receiptLine));
        return;
    }
    // Twice wrong is refused, and a mirror's wrong bytes never get the name.
    QCOMPARE(result.status, Status::Failed);
    const QString why = downloadText::downloadFailure(result.failure);
    QVERIFY2(why.startsWith(QStringLiteral("hello-2.10.tar.gz is not the file the catalogue pins")), qPrintable(why));
    QVERIFY(!QFile::exists(m_dir->filePath(QStringLiteral("hello-2.10.tar.gz"))));
}

void MirrorsTest::passesOverAMirrorThatIsDown()
{
    makeProgramFolder(mirrorsOfBothServers());
    TestHttpServer::Response broken = TestHttpServer::file(m_body, "application/gzip");
    broken.ending = Ending::Drop;
    broken.cutAt = 1000;
    broken.addHeader("Last-Modified", "Wed, 21 Oct 2015 07:28:00 GMT");
    m_main->routeSequence(kMainPath, {broken, serverError()});
    m_main->route(kMainPath + ".sig", TestHttpServer::file(m_signature));
    TestHttpServer::Response copy = TestHttpServer::file(m_body, "application/gzip");
    copy.honourRange = true;
    m_two->route(kMirrorPath, copy);

    HostTable jobHosts = hosts();
    jobHosts[QStringLiteral("mirror-one.test")] = {*IpAddress::parse(u"127.0.0.2")};
    const auto job = startJob(kMainPath, jobHosts);
    QVERIFY(job);
    const DownloadResult result = waitForResult();

    QCOMPARE(result.status, Status::Completed);
    QCOMPARE(contentsOf(result.targetPath), m_body);
    QVERIFY2(result.receiptLine.startsWith(kSigner), qPrintable(result.receiptLine));
    QVERIFY2(m_statuses.contains(QStringLiteral("Mirror 1 is not answering; trying mirror 2 of 2, mirror-two.test…")),
             qPrintable(m_statuses.join(u'\n')));
    QCOMPARE(m_two->bodyBytesSent(kMirrorPath), m_body.size() - 1000);
    QCOMPARE(m_gaveUp->count(), 0);
}

void MirrorsTest::anUnpinnedFileStaysOnItsHost()
{
    makeProgramFolder(mirrorsOfBothServers());
    TestHttpServer::Response broken = TestHttpServer::file(m_body, "application/gzip");
    broken.ending = Ending::Drop;
    broken.cutAt = 1000;
    m_main->routeSequence(kUnpinnedPath, {broken, serverError()});
    const QByteArray ownPath = "/hello/hello-own.tar.gz";
    m_one->route(ownPath, TestHttpServer::file(m_body, "application/gzip"));
    m_two->route(ownPath, TestHttpServer::file(m_body, "application/gzip"));

    const auto job = startJob(kUnpinnedPath, hosts());
    QVERIFY(job);
    QVERIFY(job->request().mirrors.isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(m_gaveUp->count(), 1, kWaitMs);
    QCOMPARE(m_main->requestCount(kUnpinnedPath), 3);
    QCOMPARE(m_one->requestCount(ownPath) + m_one->requestCount(ownPath + ".sig"), 0);
    QCOMPARE(m_two->requestCount(ownPath) + m_two->requestCount(ownPath + ".sig"), 0);
    QVERIFY(!m_statuses.join(u'\n').contains(QStringLiteral("mirror")));
}

void MirrorsTest::theManagerGivesTheJobItsMirrors_data()
{
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<int>("mirrors");

    QTest::newRow("a pinned file") << kMainPath << 2;
    QTest::newRow("an unpinned file") << kUnpinnedPath << 0;
}

void MirrorsTest::theManagerGivesTheJobItsMirrors()
{
    QFETCH(QByteArray, path);
    QFETCH(int, mirrors);
    makeProgramFolder(mirrorsOfBothServers());
    // Held at the start, so the job is still there to be asked.
    TestHttpServer::Response held = TestHttpServer::file(m_body, "application/gzip");
    held.ending = Ending::Stall;
    held.cutAt = 1000;
    m_main->route(path, held);

    RecordingDelegate delegate;
    DownloadManager manager(delegate);
    const QString prefix = named(*m_main, QStringLiteral("archive.test"), "/gnu/").toString();
    manager.settings().http.hosts = hosts();
    manager.settings().verifierFactory = CatalogueVerifier::factory(m_program, prefix);
    manager.settings().mirrorFinder = CatalogueVerifier::mirrorFinder(m_program, prefix);
    delegate.setNextDownloadAnswer(true);
    delegate.setNextSaveFileName(m_dir->filePath(QStringLiteral("hello-2.10.tar.gz")));
    manager.navigate(named(*m_main, QStringLiteral("archive.test"), path).toString());
    QTRY_COMPARE_WITH_TIMEOUT(delegate.started().size(), 1, kWaitMs);

    const QList<QUrl> listed = delegate.started().first()->request().mirrors;
    QCOMPARE(listed.size(), mirrors);
    if (mirrors > 0)
        QCOMPARE(listed, (QList{named(*m_one, QStringLiteral("mirror-one.test"), kMirrorPath),
                                named(*m_two, QStringLiteral("mirror-two.test"), kMirrorPath)}));
    manager.cancelAllDownloads();
}

void MirrorsTest::hostileMirrorsFile_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("problem"); // after "PATH, line N: "; empty when the file is good
    QTest::addColumn<QStringList>("prefixes");

    const QByteArray good = "https://ftpmirror.gnu.org/\n";
    QTest::newRow("comments, blanks and CRLF")
        << QByteArray("# near\r\n\r\n  https://ftpmirror.gnu.org/  \r\n"
                      "http://mirror.test:8080/gnu/\n")
        << QString()
        << QStringList{QStringLiteral("https://ftpmirror.gnu.org/"), QStringLiteral("http://mirror.test:8080/gnu/")};
    QTest::newRow("empty") << QByteArray() << QString() << QStringList();
    QTest::newRow("not an address") << good + "mirror.test/gnu/\n"
                                    << QStringLiteral("line 2: \"mirror.test/gnu/\" is not an http or https address")
                                    << QStringList();
    QTest::newRow("another scheme") << QByteArray("ftp://ftp.gnu.org/gnu/\n")
                                    << QStringLiteral("line 1: \"ftp://ftp.gnu.org/gnu/\" is not an http or https "
                                                      "address")
                                    << QStringList();
    QTest::newRow("no closing slash") << QByteArray("https://ftpmirror.gnu.org/gnu\n")
                                      << QStringLiteral("line 1: the address \"https://ftpmirror.gnu.org/gnu\" does "
                                                        "not end with a slash")
                                      << QStringList();
    QTest::newRow("a password") << QByteArray("https://me:secret@mirror.test/\n")
                                << QStringLiteral("line 1: the address \"https://me:secret@mirror.test/\" holds a "
                                                  "user name, a query or a fragment")
                                << QStringList();
    QTest::newRow("a query") << QByteArray("https://mirror.test/?file=\n")
                             << QStringLiteral("line 1: the address \"https://mirror.test/?file=\" holds a user "
                                               "name, a query or a fragment")
                             << QStringList();
    QTest::newRow("two on a line") << QByteArray("https://a.test/ https://b.test/\n")
                                   << QStringLiteral("line 1: the address \"https://a.test/ https://b.test/\" holds a "
                                                     "space, a control character or a backslash")
                                   << QStringList();
    QTest::newRow("listed twice") << good + "# again\n" + good
                                  << QStringLiteral("line 3: \"https://ftpmirror.gnu.org/\" is listed twice")
                                  << QStringList();
    QTest::newRow("not UTF-8") << good + "https://mirror\xff.test/\n"
                               << QStringLiteral("line 2: the line is not valid UTF-8") << QStringList();
    QTest::newRow("a long line") << "https://mirror.test/" + QByteArray(5000, 'a') + "/\n"
                                 << QStringLiteral("line 1: the line is longer than 4096 bytes") << QStringList();
    QByteArray many;
    for (int i = 0; i <= CatalogueMirrors::kMaxMirrors; ++i)
        many += "https://m" + QByteArray::number(i) + ".test/\n";
    QTest::newRow("too many") << many << QStringLiteral("line 33: more than 32 mirrors") << QStringList();
}

void MirrorsTest::hostileMirrorsFile()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, problem);
    QFETCH(QStringList, prefixes);

    const QString path = m_dir->filePath(CatalogueMirrors::kFileName.toString());
    writeFile(path, text);
    CatalogueMirrors mirrors(path);
    mirrors.load();
    QCOMPARE(mirrors.problem(), problem.isEmpty() ? QString() : path + QStringLiteral(", ") + problem + u'.');
    QStringList read;
    for (const QUrl& prefix : mirrors.prefixes())
        read.append(prefix.toString());
    QCOMPARE(read, prefixes);
    if (!prefixes.isEmpty()) {
        QCOMPARE(mirrors.addressesOf(QStringLiteral("hello/hello 2.10.tar.gz")).value(0).toString(),
                 prefixes.first() + QStringLiteral("hello/hello 2.10.tar.gz"));
        QCOMPARE(mirrors.addressesOf(QStringLiteral("hello/hello#2.10.tar.gz")), QList<QUrl>());
    }
}

void MirrorsTest::aRefusedMirrorsFileIsTold()
{
    // A folder where the file should be cannot be read, as a pins file cannot.
    makeProgramFolder(QByteArray());
    const QString path = QDir(m_program).filePath(CatalogueMirrors::kFileName.toString());
    QVERIFY(QDir().mkpath(path));
    TestHttpServer::Response broken = TestHttpServer::file(m_body, "application/gzip");
    broken.ending = Ending::Drop;
    broken.cutAt = 1000;
    m_main->routeSequence(kMainPath, {broken, serverError()});

    const auto job = startJob(kMainPath, hosts());
    QVERIFY(job);
    QVERIFY(job->request().mirrors.isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(m_gaveUp->count(), 1, kWaitMs);
    const QString words = downloadText::downloadFailure(m_gaveUp->at(0).at(0).value<DownloadFailure>());
    QVERIFY2(words.endsWith(QStringLiteral("No mirror was tried: %1 is not a plain file.").arg(path)),
             qPrintable(words));
}

QTEST_GUILESS_MAIN(MirrorsTest)
#include "tst_mirrors.moc"
