// SPDX-License-Identifier: GPL-3.0-or-later
#include "downloads/job/DownloadJob.h"

#include "tests/support/TestHttpServer.h"

#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

constexpr int kWaitMs = 20'000;

QByteArray pattern(qint64 size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i)
        bytes[i] = char((i * 7 + i / 251) % 256);
    return bytes;
}

// What the job said it had put on the disk, and how long the .part was then.
struct Synced
{
    qint64 length = 0;
    qint64 partSize = 0;
    bool transferring = false;
};

} // namespace

// The .part of a download goes on the disk while the bytes arrive, and the
// job says how much did: after a power cut that is all a later run may trust.
// And the job tells what a record of it must hold.
class PartSyncTest final : public QObject
{
    Q_OBJECT

public:
    enum class Ending { Stall, Drip };
    Q_ENUM(Ending)
    enum class Stop { Pause, GiveUp };
    Q_ENUM(Stop)

private Q_SLOTS:
    void init();
    void cleanup();
    void syncsWhileBytesArrive_data();
    void syncsWhileBytesArrive();
    void stoppingSyncsWhatWasWritten_data();
    void stoppingSyncsWhatWasWritten();
    void startingOverForgetsTheSyncedLength();
    void tellsWhatARecordHolds_data();
    void tellsWhatARecordHolds();

private:
    // A job over the first answer of path, started, its signals recorded.
    std::unique_ptr<DownloadJob> startJob(const QByteArray& path, const DownloadSettings& settings);

    std::unique_ptr<TestHttpServer> m_server;
    std::unique_ptr<QTemporaryDir> m_dir;
    QList<Synced> m_synced;
    std::unique_ptr<QSignalSpy> m_finished;
};

void PartSyncTest::init()
{
    m_server = std::make_unique<TestHttpServer>();
    QVERIFY(m_server->listen());
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_synced.clear();
}

void PartSyncTest::cleanup()
{
    m_finished.reset();
    m_server.reset();
}

std::unique_ptr<DownloadJob> PartSyncTest::startJob(const QByteArray& path, const DownloadSettings& settings)
{
    auto transfer = std::make_unique<HttpTransfer>(settings.http);
    HttpTransfer* first = transfer.get();
    QSignalSpy heads(first, &HttpTransfer::headersArrived);
    first->get(m_server->url(path));
    if (!QTest::qWaitFor([&] { return heads.count() > 0 || first->isFinished(); }, kWaitMs)
        || !first->headersReceived())
        return nullptr;

    DownloadRequest request;
    request.url = first->url();
    request.requestedUrl = m_server->url(path);
    request.fileName = QStringLiteral("file.bin");
    request.size = first->contentLength();
    auto job = std::make_unique<DownloadJob>(std::move(transfer), request, m_dir->filePath(request.fileName), settings);
    DownloadJob* raw = job.get();
    connect(raw, &DownloadJob::partSynced, this, [this, raw](qint64 length) {
        m_synced.append({length, QFileInfo(raw->partPath()).size(), raw->state() == DownloadJob::State::Transferring});
    });
    m_finished = std::make_unique<QSignalSpy>(raw, &DownloadJob::finished);
    job->start();
    return job;
}

void PartSyncTest::syncsWhileBytesArrive_data()
{
    QTest::addColumn<int>("intervalMs");
    QTest::addColumn<qint64>("syncBytes");
    QTest::addColumn<Ending>("ending");
    QTest::addColumn<bool>("syncsOnTheWay");

    QTest::newRow("every so many bytes") << 0 << qint64(64 * 1024) << Ending::Stall << true;
    QTest::newRow("every so often") << 30 << qint64(0) << Ending::Drip << true;
    QTest::newRow("never on the way") << 0 << qint64(0) << Ending::Stall << false;
}

void PartSyncTest::syncsWhileBytesArrive()
{
    QFETCH(int, intervalMs);
    QFETCH(qint64, syncBytes);
    QFETCH(Ending, ending);
    QFETCH(bool, syncsOnTheWay);

    const qint64 size = ending == Ending::Stall ? 1024 * 1024 : 256 * 1024;
    const QByteArray body = pattern(size);
    TestHttpServer::Response response = TestHttpServer::file(body);
    if (ending == Ending::Stall) {
        response.ending = TestHttpServer::Response::Ending::Stall;
        response.cutAt = 600 * 1024;
    } else {
        response.ending = TestHttpServer::Response::Ending::Drip;
        response.dripBytes = 4096;
        response.dripIntervalMs = 10;
    }
    m_server->route("/file.bin", response);

    DownloadSettings settings;
    settings.syncInterval = std::chrono::milliseconds(intervalMs);
    settings.syncBytes = syncBytes;
    const auto job = startJob("/file.bin", settings);
    QVERIFY(job);

    if (ending == Ending::Stall) {
        QTRY_COMPARE_WITH_TIMEOUT(job->bytesReceived(), qint64(600 * 1024), kWaitMs);
        if (syncsOnTheWay)
            QTRY_VERIFY_WITH_TIMEOUT(!m_synced.isEmpty(), kWaitMs);
        else
            QTest::qWait(300);
        QCOMPARE(m_synced.isEmpty(), !syncsOnTheWay);
        m_server->release("/file.bin");
    }
    QTRY_COMPARE_WITH_TIMEOUT(m_finished->count(), 1, kWaitMs);
    QCOMPARE(m_finished->at(0).at(0).value<DownloadResult>().status, DownloadResult::Status::Completed);

    int onTheWay = 0;
    qint64 last = 0;
    for (const Synced& synced : std::as_const(m_synced)) {
        // Never more than the .part held, and never going back while nothing was cut.
        QVERIFY2(synced.length <= synced.partSize, qPrintable(QString::number(synced.length)));
        QVERIFY2(synced.length > last, qPrintable(QString::number(synced.length)));
        last = synced.length;
        onTheWay += synced.transferring && synced.length < size ? 1 : 0;
    }
    QCOMPARE(onTheWay > 0, syncsOnTheWay);
    if (ending == Ending::Drip && syncsOnTheWay)
        QVERIFY2(onTheWay >= 2, qPrintable(QString::number(onTheWay)));
    // Every byte in is every byte on the disk.
    QCOMPARE(last, size);
    QCOMPARE(job->syncedLength(), size);
}

void PartSyncTest::stoppingSyncsWhatWasWritten_data()
{
    QTest::addColumn<Stop>("stop");

    QTest::newRow("paused") << Stop::Pause;
    QTest::newRow("broken off, no retry left") << Stop::GiveUp;
}

void PartSyncTest::stoppingSyncsWhatWasWritten()
{
    QFETCH(Stop, stop);

    TestHttpServer::Response response = TestHttpServer::file(pattern(1024 * 1024));
    response.addHeader("ETag", "\"v1\"");
    response.ending =
        stop == Stop::Pause ? TestHttpServer::Response::Ending::Stall : TestHttpServer::Response::Ending::Drop;
    response.cutAt = 100 * 1024;
    m_server->route("/file.bin", response);

    DownloadSettings settings;
    settings.syncInterval = std::chrono::hours(1);
    settings.syncBytes = qint64(1) << 40;
    settings.retry.delays.clear();
    const auto job = startJob("/file.bin", settings);
    QVERIFY(job);
    if (stop == Stop::Pause) {
        QTRY_COMPARE_WITH_TIMEOUT(job->bytesReceived(), qint64(100 * 1024), kWaitMs);
        QTest::qWait(100);
        QCOMPARE(m_synced.size(), 0);
        job->pause();
    } else {
        // Perhaps already inside start(), when the whole answer was in before it.
        QTRY_COMPARE_WITH_TIMEOUT(job->state(), DownloadJob::State::GaveUp, kWaitMs);
        QCOMPARE(job->bytesReceived(), qint64(100 * 1024));
    }
    QTRY_COMPARE_WITH_TIMEOUT(m_synced.size(), 1, kWaitMs);
    QCOMPARE(m_synced.at(0).length, qint64(100 * 1024));
    QCOMPARE(job->syncedLength(), qint64(100 * 1024));
    QCOMPARE(QFileInfo(job->partPath()).size(), qint64(100 * 1024));
}

void PartSyncTest::startingOverForgetsTheSyncedLength()
{
    // No validator: the retry cannot resume, so the .part is emptied for the whole file again.
    const qint64 size = 512 * 1024;
    TestHttpServer::Response broken = TestHttpServer::file(pattern(size));
    broken.ending = TestHttpServer::Response::Ending::Drop;
    broken.cutAt = 300 * 1024;
    TestHttpServer::Response whole = TestHttpServer::file(pattern(size));
    m_server->routeSequence("/file.bin", {broken, whole});

    DownloadSettings settings;
    settings.syncInterval = std::chrono::milliseconds(0);
    settings.syncBytes = 16 * 1024;
    // Time for the syncs asked before the break to come back.
    settings.retry.delays = {std::chrono::milliseconds(300)};
    const auto job = startJob("/file.bin", settings);
    QVERIFY(job);
    QTRY_COMPARE_WITH_TIMEOUT(m_finished->count(), 1, kWaitMs);
    QCOMPARE(m_finished->at(0).at(0).value<DownloadResult>().status, DownloadResult::Status::Completed);
    QCOMPARE(m_server->requestCount("/file.bin"), 2);

    QList<qint64> lengths;
    for (const Synced& synced : std::as_const(m_synced)) {
        QVERIFY2(synced.length <= synced.partSize, qPrintable(QString::number(synced.length)));
        lengths.append(synced.length);
    }
    const qsizetype cut = lengths.indexOf(0);
    QVERIFY2(cut > 0, qPrintable(QString::number(lengths.size())));
    QVERIFY(lengths.at(cut - 1) > 0);
    QCOMPARE(lengths.last(), size);
}

void PartSyncTest::tellsWhatARecordHolds_data()
{
    QTest::addColumn<QByteArray>("etag");
    QTest::addColumn<QByteArray>("expectedEtag");
    QTest::addColumn<bool>("sendsLength");

    QTest::newRow("strong tag") << QByteArray("\"v1\"") << QByteArray("\"v1\"") << true;
    // A weak tag does not say the bytes are the same; the date is what is left.
    QTest::newRow("weak tag") << QByteArray("W/\"v1\"") << QByteArray() << true;
    QTest::newRow("no length") << QByteArray("\"v1\"") << QByteArray("\"v1\"") << false;
}

void PartSyncTest::tellsWhatARecordHolds()
{
    QFETCH(QByteArray, etag);
    QFETCH(QByteArray, expectedEtag);
    QFETCH(bool, sendsLength);

    TestHttpServer::Response file = TestHttpServer::file(pattern(4000));
    file.addHeader("ETag", etag);
    file.addHeader("Last-Modified", "Wed, 21 Oct 2015 07:28:00 GMT");
    file.sendContentLength = sendsLength;
    file.ending = TestHttpServer::Response::Ending::Stall;
    file.cutAt = 1000;
    m_server->route("/pub/file.bin", file);
    TestHttpServer::Response redirect;
    redirect.status = 302;
    redirect.reason = "Found";
    redirect.addHeader("Location", m_server->url("/pub/file.bin").toEncoded());
    m_server->route("/get", redirect);

    const auto job = startJob("/get", DownloadSettings());
    QVERIFY(job);
    QTRY_COMPARE_WITH_TIMEOUT(job->bytesReceived(), qint64(1000), kWaitMs);
    QCOMPARE(job->sourceUrl(), m_server->url("/pub/file.bin"));
    QCOMPARE(job->request().requestedUrl, m_server->url("/get"));
    QCOMPARE(job->etag(), expectedEtag);
    QCOMPARE(job->lastModified(), QByteArray("Wed, 21 Oct 2015 07:28:00 GMT"));
    QCOMPARE(job->totalBytes(), sendsLength ? qint64(4000) : qint64(-1));
}

QTEST_GUILESS_MAIN(PartSyncTest)
#include "tst_partsync.moc"
