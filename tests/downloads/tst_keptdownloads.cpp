// SPDX-License-Identifier: GPL-3.0-or-later
#include "ManagerRig.h"
#include "tests/support/RecordingDelegate.h"
#include "tests/support/TestFiles.h"
#include "tests/support/TestHttpServer.h"

#include "downloads/job/DownloadJob.h"
#include "downloads/job/DownloadVerifier.h"
#include "downloads/manager/DownloadManager.h"
#include "downloads/manager/DownloadRecord.h"
#include "downloads/manager/DownloadRecords.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <sys/file.h>

using namespace std::chrono_literals;
using Ending = TestHttpServer::Response::Ending;
using KeptAnswer = DownloadDelegate::KeptAnswer;
using Response = TestHttpServer::Response;
using Status = DownloadResult::Status;
using testFiles::contentsOf;
using testFiles::pattern;
using testFiles::writeFile;
using testHttp::rangeOf;

namespace {

// Checks how the download manager keeps unfinished downloads, as a .part and a record beside it,
// and offers them again later. A test gets such a pair in one of two ways: by running a real
// transfer against the local server until it stalls and then keeping it, or by writing both files
// by hand as an earlier run would have left them. The answers the delegate is to give are set
// before the call that makes the manager ask. Afterwards the tests compare what the delegate was
// asked, what the server was sent and what lies in the folder.
constexpr qint64 kSize = 1024 * 1024;
// Has to stay below kSize and above the 200 KiB sync mark of the boot rows. It is 307200 of
// 1048576 bytes, which leaves 741376 for a resume to fetch.
constexpr qint64 kCut = 300 * 1024;

// Built on the first call and kept until the program ends, so the reference stays valid and the
// served bytes and the expected bytes are the same object.
const QByteArray& body()
{
    static const QByteArray bytes = pattern(kSize);
    return bytes;
}

Response answer()
{
    return testHttp::resumable(body());
}

// The first kCut bytes, then nothing, with the connection held open.
Response stalling()
{
    // Starts from the full answer, so only the ending differs and a later request for the rest
    // finds the same file.
    Response r = answer();
    r.ending = Ending::Stall;
    r.cutAt = kCut;
    return r;
}

// The hex digits come out in lower case, and the tests compare them as strings, so case matters.
QString sha256Of(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// Told each time bytes reach the .part, as they are written, and accepts the
// file once it is whole.
class WriteWatcher final : public DownloadVerifier
{
public:
    // The callback runs inside the write notification, which lets a test look at the folder at
    // that very moment and not some time later.
    explicit WriteWatcher(std::function<void(qint64 bytesOnDisk)> written)
        : m_written(std::move(written))
    {
    }

    void transferProgressed(qint64 bytesOnDisk) override { m_written(bytesOnDisk); }
    // The verdict is given from within start(), so nothing is left pending for cancel() to stop.
    void start(const DownloadVerification&) override { Q_EMIT finished({true, {}, {}, false}); }
    void cancel() override { }

private:
    std::function<void(qint64)> m_written;
};

} // namespace

// QObject has to be the first base class for moc. The rig is a private base, so its manager,
// delegate, server and folder are used here as plain members.
class KeptDownloadsTest final : public QObject, private ManagerRig
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this before each data row too, not just once per function, so counts of
    // requests, offers and results begin again with every row.
    void init() { setUpRig(); }
    void cleanup() { tearDownRig(); }

    void recordLastsUntilTheDownloadIsOver_data();
    void recordLastsUntilTheDownloadIsOver();
    void recordIsOnDiskBeforeTheFirstByte();
    void keptDownloadIsOffered_data();
    void keptDownloadIsOffered();
    void partIsTrustedByTheBootThatWroteIt_data();
    void partIsTrustedByTheBootThatWroteIt();
    void recordsThatCannotBeResumedAreNotOffered_data();
    void recordsThatCannotBeResumedAreNotOffered();
    void noRecordsCostNothing();
    void addressOfAKeptDownloadOffersToResume_data();
    void addressOfAKeptDownloadOffersToResume();
    void downloadThatGaveUpIsKeptUntilCancelled();

private:
    // Opens the manager's own folder, so the tests read and write the very records the manager
    // works with.
    DownloadRecords records() const { return DownloadRecords(m_manager->recordsFolder()); }
    // A record is found through the path of the .part, not through the target. The result is empty
    // if the contents cannot be read as a record, so callers check it before using it.
    std::optional<DownloadRecord> recordOf(const QString& target) const
    {
        return DownloadRecord::fromJson(contentsOf(records().recordPathFor(DownloadJob::partPathFor(target))));
    }
    // Starts saving /file.bin and returns its job once the first kCut bytes are in.
    DownloadJob* startStalled(const QString& target)
    {
        // The first request stalls after kCut bytes. The next one, whether it resumes or starts
        // over, gets the full answer.
        m_server->routeSequence("/file.bin", {stalling(), answer()});
        startSaving("/file.bin", target);
        // Null if no download was started, which is why callers verify the pointer.
        DownloadJob* job = m_manager->activeDownloads().value(0);
        // The try-compare macro leaves its function with a bare return when it fails, which a
        // function returning a pointer cannot do, so it sits in a lambda. After a time-out the
        // test is marked as failed, but the job is still returned.
        if (job)
            [&] { QTRY_COMPARE_WITH_TIMEOUT(job->bytesReceived(), kCut, kWaitMs); }();
        return job;
    }
    // A record and a .part as an earlier run would have left them.
    void leaveKept(const QString& target, const QByteArray& partBytes, qint64 synced, const QByteArray& bootId)
    {
        // The length of the .part and the synced length are passed separately, so a caller can
        // leave more bytes in the file than the record vouches for.
        writeFile(DownloadJob::partPathFor(target), partBytes);
        DownloadRecord record;
        record.setChosenUrl(m_server->url("/file.bin"));
        record.setSourceUrl(m_server->url("/file.bin"));
        // Has to equal the ETag the server's answer carries, which the first test reads back from
        // a real record.
        record.etag = "\"v1\"";
        record.total = kSize;
        record.targetPath = target;
        record.partPath = DownloadJob::partPathFor(target);
        record.bootId = bootId;
        record.syncedLength = synced;
        // A failure here marks the test as failed but leaves only this helper; the calling test
        // goes on.
        QVERIFY(records().save(record));
    }
};

void KeptDownloadsTest::recordLastsUntilTheDownloadIsOver_data()
{
    QTest::addColumn<Status>("ending");
    QTest::addColumn<bool>("recordStays");

    QTest::newRow("completed") << Status::Completed << false;
    QTest::newRow("cancelled") << Status::Cancelled << false;
    QTest::newRow("kept for later") << Status::Kept << true;
}

void KeptDownloadsTest::recordLastsUntilTheDownloadIsOver()
{
    QFETCH(Status, ending);
    QFETCH(bool, recordStays);

    const QString target = m_dir->filePath(QStringLiteral("file.bin"));
    DownloadJob* job = startStalled(target);
    QVERIFY(job);

    // Written as the download started, with what a later run needs to ask
    // for the rest; a crash from here on loses nothing.
    const std::optional<DownloadRecord> running = recordOf(target);
    QVERIFY(running);
    QCOMPARE(running->chosenUrl, m_server->url("/file.bin"));
    QCOMPARE(running->sourceUrl, m_server->url("/file.bin"));
    QCOMPARE(running->etag, QByteArray("\"v1\""));
    QCOMPARE(running->total, kSize);
    QCOMPARE(running->targetPath, target);
    QCOMPARE(running->bootId, DownloadRecord::currentBootId());

    switch (ending) {
    case Status::Completed:
        // Lets the server send the 741376 bytes it was holding back, so the same request runs to
        // its end.
        m_server->release("/file.bin");
        break;
    case Status::Cancelled:
        job->cancel();
        break;
    default:
        job->keepForLater();
        break;
    }
    QCOMPARE(waitForResult().status, ending);
    QCOMPARE(QFile::exists(records().recordPathFor(DownloadJob::partPathFor(target))), recordStays);
    // Keeping a download has to bring the synced length up to the size of the .part, 307200 for
    // both. If it lagged behind, the bytes past it would be cut away after a restart of the
    // machine.
    if (recordStays) {
        QCOMPARE(QFileInfo(DownloadJob::partPathFor(target)).size(), kCut);
        QCOMPARE(recordOf(target)->syncedLength, kCut);
    }
}

void KeptDownloadsTest::recordIsOnDiskBeforeTheFirstByte()
{
    // A kill may land at any instant: from the first byte in the .part on,
    // a record must be there for the next start to offer it. The bytes that
    // came while the user read the prompt are written first of all.
    const QString target = m_dir->filePath(QStringLiteral("file.bin"));
    const QString record = records().recordPathFor(DownloadJob::partPathFor(target));
    qint64 onDisk = 0;
    QList<qint64> unrecorded; // the .part's lengths that had no record beside them
    // Set before the navigation, so the watcher is in place for the first write.
    m_manager->settings().verifierFactory = [&](const QUrl&, const HttpTransfer::Settings&) {
        return std::make_unique<WriteWatcher>([&](qint64 bytesOnDisk) {
            onDisk = bytesOnDisk;
            // Checked at each write, because a look at the end alone would miss a record that came
            // after the first bytes.
            if (!QFile::exists(record))
                unrecorded.append(bytesOnDisk);
        });
    };
    m_server->routeSequence("/file.bin", {stalling(), answer()});
    // With the prompt left unanswered, the transfer runs ahead of the user's decision, and kCut
    // bytes are waiting before there is a target to write them to.
    m_delegate->setHeld(true);
    navigateSaving(m_server->url("/file.bin"), target);
    QTRY_COMPARE_WITH_TIMEOUT(m_delegate->pending(), 1, kWaitMs);
    QCOMPARE(m_server->bodyBytesSent("/file.bin"), kCut);
    // As long as a user takes to read it: the bytes reach the program.
    QTest::qWait(200);
    m_delegate->setHeld(false);
    m_delegate->answerPending();

    // Only once all the waiting bytes are written is the list of unrecorded lengths complete.
    QTRY_COMPARE_WITH_TIMEOUT(onDisk, kCut, kWaitMs);
    QVERIFY2(unrecorded.isEmpty(),
             qPrintable(QStringLiteral("%1 bytes in the .part with no record").arg(unrecorded.value(0))));
    QVERIFY(QFile::exists(record));
}

void KeptDownloadsTest::keptDownloadIsOffered_data()
{
    QTest::addColumn<KeptAnswer>("answer");

    QTest::newRow("Resume All") << KeptAnswer::ResumeAll;
    QTest::newRow("Discard All") << KeptAnswer::DiscardAll;
    QTest::newRow("Not Now") << KeptAnswer::NotNow;
}

void KeptDownloadsTest::keptDownloadIsOffered()
{
    QFETCH(KeptAnswer, answer);

    const QString target = m_dir->filePath(QStringLiteral("file.bin"));
    const QString part = DownloadJob::partPathFor(target);
    QVERIFY(startStalled(target));
    m_manager->keepAllDownloads();
    // The Kept result has to be in before the offer below, so that the download is at rest as it
    // would be after a restart.
    QCOMPARE(waitForResult().status, Status::Kept);

    // The next start, as the program's window comes up.
    m_delegate->setNextKeptAnswer(answer);
    m_manager->offerKeptDownloads();
    const QList<KeptDownload> offered = {{target, kCut, kSize, m_server->url("/file.bin")}};
    // One call makes one offer, so the outer list has a single entry, and that entry lists the
    // single kept download.
    QCOMPARE(m_delegate->unfinishedOffers(), QList<QList<KeptDownload>>{offered});

    const QString record = records().recordPathFor(part);
    switch (answer) {
    case KeptAnswer::ResumeAll: {
        // The Kept result above was the first, so the resumed download's result is the second.
        const DownloadResult result = waitForResult(2);
        QCOMPARE(result.status, Status::Completed);
        // The rest, and only the rest, came in the second request.
        QCOMPARE(m_server->requestCount("/file.bin"), 2);
        QCOMPARE(rangeOf(m_server->requestHeads("/file.bin").value(1)), "bytes=" + QByteArray::number(kCut) + '-');
        // Summed over both requests: 307200 in the first and 741376 in the second make 1048576, so
        // no byte was sent twice.
        QCOMPARE(m_server->bodyBytesSent("/file.bin"), kSize);
        QCOMPARE(contentsOf(target), body());
        // The hash covers the whole file, so a resumed download has to take in the bytes the first
        // run left as well as the new ones.
        QCOMPARE(result.sha256, sha256Of(body()));
        QVERIFY(!QFile::exists(part));
        QVERIFY(!QFile::exists(record));
        break;
    }
    case KeptAnswer::DiscardAll:
        QVERIFY(!QFile::exists(part));
        QVERIFY(!QFile::exists(record));
        QVERIFY(m_manager->activeDownloads().isEmpty());
        break;
    case KeptAnswer::NotNow:
        QCOMPARE(QFileInfo(part).size(), kCut);
        QVERIFY(QFile::exists(record));
        QVERIFY(m_manager->activeDownloads().isEmpty());
        // And again at the start after.
        m_manager->offerKeptDownloads();
        QCOMPARE(m_delegate->unfinishedOffers().size(), 2);
        break;
    }
    QCOMPARE(m_delegate->notices().size(), 0);
}

void KeptDownloadsTest::partIsTrustedByTheBootThatWroteIt_data()
{
    QTest::addColumn<QByteArray>("partBytes");
    QTest::addColumn<qint64>("synced");
    QTest::addColumn<bool>("sameBoot");
    QTest::addColumn<qint64>("offeredBytes");
    QTest::addColumn<QByteArray>("range");

    // 200 KiB of good bytes and these 100 KiB of zeros make a .part exactly as long as kCut, so
    // its length does not give the damage away. Only the synced length does: the file is cut to
    // 204800 bytes and the request starts there.
    const QByteArray stale(100 * 1024, '\0');
    // A crash of the program: every byte written is in the page cache.
    QTest::newRow("same boot, past the sync")
        << body().left(kCut) << qint64(200 * 1024) << true << kCut << "bytes=" + QByteArray::number(kCut) + '-';
    // A power cut: what was never synced may be zeros, and is cut away.
    QTest::newRow("other boot, past the sync") << body().left(200 * 1024) + stale << qint64(200 * 1024) << false
                                               << qint64(200 * 1024) << QByteArray("bytes=204800-");
    // With no byte vouched for, the offer shows 0 received and the whole file is asked for without
    // a Range.
    QTest::newRow("other boot, nothing synced") << body().left(kCut) << qint64(0) << false << qint64(0) << QByteArray();
}

void KeptDownloadsTest::partIsTrustedByTheBootThatWroteIt()
{
    QFETCH(QByteArray, partBytes);
    QFETCH(qint64, synced);
    QFETCH(bool, sameBoot);
    QFETCH(qint64, offeredBytes);
    QFETCH(QByteArray, range);

    // Without an id the boots cannot be matched, so the row that relies on a match has nothing to
    // show.
    if (sameBoot && DownloadRecord::currentBootId().isEmpty())
        QSKIP("the system does not say which boot this is");
    m_server->route("/file.bin", answer());
    const QString target = m_dir->filePath(QStringLiteral("file.bin"));
    leaveKept(target, partBytes, synced, sameBoot ? DownloadRecord::currentBootId() : QByteArray("another-boot"));

    m_delegate->setNextKeptAnswer(KeptAnswer::ResumeAll);
    m_manager->offerKeptDownloads();
    // The cut shows in the offer itself, so the user is told the length that the download really
    // resumes from.
    QCOMPARE(m_delegate->unfinishedOffers().value(0).value(0).received, offeredBytes);
    const DownloadResult result = waitForResult();

    QCOMPARE(result.status, Status::Completed);
    QCOMPARE(rangeOf(m_server->requestHeads("/file.bin").value(0)), range);
    // After the power cut, for example, 1048576 - 204800 = 843776 bytes are sent.
    QCOMPARE(m_server->bodyBytesSent("/file.bin"), kSize - offeredBytes);
    QCOMPARE(contentsOf(target), body());
    QCOMPARE(result.sha256, sha256Of(body()));
}

void KeptDownloadsTest::recordsThatCannotBeResumedAreNotOffered_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("recordStays");
    QTest::addColumn<bool>("told");

    QTest::newRow("part gone") << QStringLiteral("gone") << false << false;
    QTest::newRow("part held by another copy") << QStringLiteral("held") << true << false;
    QTest::newRow("record unreadable") << QStringLiteral("unreadable") << false << true;
}

void KeptDownloadsTest::recordsThatCannotBeResumedAreNotOffered()
{
    QFETCH(QString, kind);
    QFETCH(bool, recordStays);
    QFETCH(bool, told);

    const QString target = m_dir->filePath(QStringLiteral("file.bin"));
    const QString part = DownloadJob::partPathFor(target);
    leaveKept(target, body().left(kCut), kCut, DownloadRecord::currentBootId());
    const QString record = records().recordPathFor(part);
    // Declared outside the branch below, so the lock lasts to the end of the test. A flock belongs
    // to the open file, not to the process, so it also keeps out a second opening of the .part by
    // the manager in this same program.
    QFile holder(part);
    if (kind == QLatin1StringView("gone"))
        QVERIFY(QFile::remove(part));
    if (kind == QLatin1StringView("held")) {
        // ReadWrite leaves the contents alone, whereas WriteOnly would truncate the .part.
        QVERIFY(holder.open(QIODevice::ReadWrite));
        QCOMPARE(::flock(holder.handle(), LOCK_EX | LOCK_NB), 0);
    }
    if (kind == QLatin1StringView("unreadable"))
        writeFile(record, "{ not a record");

    // The answer is to resume, so an offer made by mistake would start a download and the checks
    // below would catch it.
    m_delegate->setNextKeptAnswer(KeptAnswer::ResumeAll);
    m_manager->offerKeptDownloads();

    QVERIFY(m_delegate->unfinishedOffers().isEmpty());
    QVERIFY(m_manager->activeDownloads().isEmpty());
    // A record without its .part is removed, one whose .part is locked is left in place, and an
    // unreadable one no longer has its old name.
    QCOMPARE(QFile::exists(record), recordStays);
    QCOMPARE(m_delegate->notices().size(), told ? 1 : 0);
    if (told) {
        QCOMPARE(m_delegate->notices().at(0).cause, downloadText::Notice::Cause::RecordSetAside);
        QCOMPARE(m_delegate->notices().at(0).path, record);
        // The unreadable record is not lost: the notice names a second path, and a file is there.
        QVERIFY(QFile::exists(m_delegate->notices().at(0).other));
    }
    QCOMPARE(m_server->requestCount("/file.bin"), 0);
}

void KeptDownloadsTest::noRecordsCostNothing()
{
    m_manager->offerKeptDownloads();
    QVERIFY(m_delegate->order().isEmpty());
    // Looked for, not made.
    QVERIFY(!QFileInfo::exists(m_manager->recordsFolder()));
}

void KeptDownloadsTest::addressOfAKeptDownloadOffersToResume_data()
{
    QTest::addColumn<DownloadDelegate::KeptChoice>("choice");

    QTest::newRow("Resume") << DownloadDelegate::KeptChoice::Resume;
    QTest::newRow("start over") << DownloadDelegate::KeptChoice::StartOver;
    QTest::newRow("Cancel") << DownloadDelegate::KeptChoice::Cancel;
}

void KeptDownloadsTest::addressOfAKeptDownloadOffersToResume()
{
    QFETCH(DownloadDelegate::KeptChoice, choice);

    const QString target = m_dir->filePath(QStringLiteral("file.bin"));
    const QString part = DownloadJob::partPathFor(target);
    QVERIFY(startStalled(target));
    m_manager->keepAllDownloads();
    QCOMPARE(waitForResult().status, Status::Kept);

    // The same address again, clicked in the catalogue.
    m_delegate->setNextKeptChoice(choice);
    // Set for every row, though not every choice uses it: Resume goes on under the first run's
    // name.
    m_delegate->setNextSaveFileName(target);
    m_delegate->setNextReplaceAnswer(true); // the .part, when starting over
    m_manager->navigate(m_server->url("/file.bin").toString());
    // The prompt of the first run is counted too, so the second one belongs to this navigation.
    QTRY_COMPARE_WITH_TIMEOUT(m_delegate->downloadPrompts().size(), 2, kWaitMs);
    QCOMPARE(m_delegate->resumeOffers(), QList<KeptDownload>({{target, kCut, kSize, m_server->url("/file.bin")}}));

    if (choice == DownloadDelegate::KeptChoice::Cancel) {
        // Cancel brings no result to wait for, so a download started by mistake gets a moment to
        // show up.
        QTest::qWait(50);
        QVERIFY(m_manager->activeDownloads().isEmpty());
        QCOMPARE(QFileInfo(part).size(), kCut);
        QVERIFY(QFile::exists(records().recordPathFor(part)));
        return;
    }
    const DownloadResult result = waitForResult(2);
    QCOMPARE(result.status, Status::Completed);
    QCOMPARE(contentsOf(target), body());
    QCOMPARE(result.sha256, sha256Of(body()));
    QVERIFY(!QFile::exists(records().recordPathFor(part)));
    // Taken from the end and not by index, so the check does not depend on how many requests the
    // navigation makes.
    const QByteArray lastRange = rangeOf(m_server->requestHeads("/file.bin").constLast());
    if (choice == DownloadDelegate::KeptChoice::Resume) {
        QCOMPARE(lastRange, "bytes=" + QByteArray::number(kCut) + '-');
        // No name is asked for again: the first run's.
        QCOMPARE(m_delegate->saveFileSuggestions().size(), 1);
    } else {
        // Starting over asks for the file from its first byte, and the user is first asked whether
        // the .part may be replaced.
        QCOMPARE(lastRange, QByteArray());
        QCOMPARE(m_delegate->replaceQuestions(), QStringList{part});
    }
}

void KeptDownloadsTest::downloadThatGaveUpIsKeptUntilCancelled()
{
    Response dropping = answer();
    dropping.ending = Ending::Drop;
    dropping.cutAt = kCut;
    Response refused = TestHttpServer::file("busy", "text/plain");
    refused.status = 503;
    refused.reason = "Service Unavailable";
    // The connection breaks after kCut bytes and the retry is met with a 503, which makes the job
    // give up.
    m_server->routeSequence("/file.bin", {dropping, refused});
    const QString target = m_dir->filePath(QStringLiteral("file.bin"));
    const QString part = DownloadJob::partPathFor(target);
    startSaving("/file.bin", target);
    DownloadJob* job = m_manager->activeDownloads().value(0);
    QVERIFY(job);
    // Giving up is a state of the job and not yet a result: the first result to arrive is the
    // Cancelled one further down.
    QTRY_COMPARE_WITH_TIMEOUT(job->state(), DownloadJob::State::GaveUp, kWaitMs);

    QCOMPARE(QFileInfo(part).size(), kCut);
    const std::optional<DownloadRecord> record = recordOf(target);
    QVERIFY(record);
    // All 307200 bytes are vouched for at this point, so the download could be taken up again even
    // after a power cut.
    QCOMPARE(record->syncedLength, kCut);

    // Cancelling still works on a job that gave up, and it is what finally removes both the .part
    // and the record.
    job->cancel();
    QCOMPARE(waitForResult().status, Status::Cancelled);
    QVERIFY(!QFile::exists(part));
    QVERIFY(!QFile::exists(records().recordPathFor(part)));
}

// Runs with a QCoreApplication, which gives the network code its event loop without needing a
// display.
QTEST_GUILESS_MAIN(KeptDownloadsTest)
#include "tst_keptdownloads.moc"
