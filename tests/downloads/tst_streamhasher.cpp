// SPDX-License-Identifier: GPL-3.0-or-later
#include "downloads/job/StreamHasher.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <unistd.h>

namespace {

QByteArray pattern(qsizetype size, int seed = 0)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 31 + i / 251 + seed) % 256);
    return bytes;
}

QByteArray sha256(const QByteArray& bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
}

// The digest the hasher gives, once it gives one.
QByteArray digestOf(StreamHasher& hasher, QSignalSpy& ready)
{
    hasher.finish();
    [&] { QTRY_COMPARE(ready.count(), 1); }();
    return ready.count() == 1 ? ready.at(0).at(0).toByteArray() : QByteArray("<none>");
}

} // namespace

// The SHA-256 computed on the hasher's own thread is the one a single call
// over all the bytes gives, however they were cut into blocks, and a digest
// given up (by a restart or a stop) is never reported.
class StreamHasherTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void digestIsTheOneShotDigest_data();
    void digestIsTheOneShotDigest();
    void hashesAnOpenFile_data();
    void hashesAnOpenFile();
    void backlogHoldsTheWriterBack();
    void nothingIsReportedAfterStop();
    void stopEndsALongReadAtOnce();
};

void StreamHasherTest::digestIsTheOneShotDigest_data()
{
    QTest::addColumn<QList<qsizetype>>("blocks"); // the sizes the bytes are cut into
    QTest::addColumn<qsizetype>("dropped");       // bytes appended before a restart, not to count

    QTest::newRow("nothing at all") << QList<qsizetype>{} << qsizetype(0);
    QTest::newRow("an empty block") << QList<qsizetype>{0} << qsizetype(0);
    QTest::newRow("one block") << QList<qsizetype>{1'000'000} << qsizetype(0);
    QTest::newRow("byte by byte") << QList<qsizetype>(300, 1) << qsizetype(0);
    QTest::newRow("uneven blocks, an empty one among them")
        << QList<qsizetype>{1, 63, 64, 65, 0, 4095, 65'537, 1024 * 1024 + 7} << qsizetype(0);
    QTest::newRow("after a restart") << QList<qsizetype>{5000, 70'000} << qsizetype(300'000);
    QTest::newRow("nothing after a restart") << QList<qsizetype>{} << qsizetype(300'000);
}

void StreamHasherTest::digestIsTheOneShotDigest()
{
    QFETCH(QList<qsizetype>, blocks);
    QFETCH(qsizetype, dropped);

    StreamHasher hasher;
    QSignalSpy ready(&hasher, &StreamHasher::digestReady);
    if (dropped > 0) {
        hasher.append(pattern(dropped, 7));
        hasher.restart();
    }
    QByteArray all;
    for (const qsizetype size : blocks) {
        const QByteArray block = pattern(size, int(all.size()));
        hasher.append(block);
        all += block;
    }
    QCOMPARE(digestOf(hasher, ready).toHex(), sha256(all).toHex());
}

void StreamHasherTest::hashesAnOpenFile_data()
{
    QTest::addColumn<qint64>("fileSize");
    QTest::addColumn<qint64>("length"); // of the file, to hash before the blocks
    QTest::addColumn<bool>("whole");    // the file held that many bytes

    QTest::newRow("the whole file") << qint64(9 * 1024 * 1024 + 3) << qint64(9 * 1024 * 1024 + 3) << true;
    QTest::newRow("its first part") << qint64(100'000) << qint64(40'000) << true;
    QTest::newRow("none of it") << qint64(100'000) << qint64(0) << true;
    QTest::newRow("more than it holds") << qint64(100'000) << qint64(100'001) << false;
}

void StreamHasherTest::hashesAnOpenFile()
{
    QFETCH(qint64, fileSize);
    QFETCH(qint64, length);
    QFETCH(bool, whole);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("file.part"));
    const QByteArray contents = pattern(fileSize);
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(contents), fileSize);
    }
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    QVERIFY(fd >= 0);
    // Read through the descriptor: the name may lead elsewhere by now.
    QVERIFY(QFile::rename(path, dir.filePath(QStringLiteral("moved"))));
    QFile impostor(path);
    QVERIFY(impostor.open(QIODevice::WriteOnly));
    impostor.write("not the file");
    impostor.close();

    StreamHasher hasher;
    QSignalSpy hashed(&hasher, &StreamHasher::fileHashed);
    QSignalSpy ready(&hasher, &StreamHasher::digestReady);
    hasher.restartWithFile(fd, length);
    const QByteArray more = pattern(70'000, 3);
    hasher.append(more);
    const QByteArray digest = digestOf(hasher, ready);
    ::close(fd);

    QCOMPARE(hashed.count(), 1);
    QCOMPARE(hashed.at(0).at(0).toBool(), whole);
    if (whole)
        QCOMPARE(digest.toHex(), sha256(contents.left(length) + more).toHex());
}

void StreamHasherTest::backlogHoldsTheWriterBack()
{
    // A backlog of one byte: the first block is over it until it is hashed.
    StreamHasher hasher(1);
    QSignalSpy caughtUp(&hasher, &StreamHasher::caughtUp);
    QSignalSpy ready(&hasher, &StreamHasher::digestReady);
    QByteArray all;
    bool held = false;
    for (int i = 0; i < 64 && !held; ++i) {
        const QByteArray block = pattern(4 * 1024 * 1024, i);
        hasher.append(block);
        all += block;
        held = hasher.backlogged();
    }
    QVERIFY(held);
    QTRY_COMPARE(caughtUp.count(), 1);
    QVERIFY(!hasher.backlogged());
    QCOMPARE(digestOf(hasher, ready).toHex(), sha256(all).toHex());
}

void StreamHasherTest::nothingIsReportedAfterStop()
{
    StreamHasher hasher;
    QSignalSpy ready(&hasher, &StreamHasher::digestReady);
    hasher.append(pattern(10'000));
    hasher.finish();
    // The thread gets to the digest meanwhile, but the event loop does not
    // run: what it posted is still queued when the stop comes.
    QTest::qSleep(20);
    hasher.stop();
    QTest::qWait(50);
    QCOMPARE(ready.count(), 0);
    // And a stopped hasher takes nothing more.
    hasher.append(pattern(10));
    hasher.finish();
    QTest::qWait(50);
    QCOMPARE(ready.count(), 0);
}

void StreamHasherTest::stopEndsALongReadAtOnce()
{
    // 8 GiB without a block on disk: seconds of hashing, however fast the disk.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QByteArray path = QFile::encodeName(dir.filePath(QStringLiteral("sparse.part")));
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    QVERIFY(fd >= 0);
    constexpr qint64 kLength = qint64(8) * 1024 * 1024 * 1024;
    QCOMPARE(::ftruncate(fd, kLength), 0);

    StreamHasher hasher;
    QSignalSpy hashed(&hasher, &StreamHasher::fileHashed);
    hasher.restartWithFile(fd, kLength);
    QTest::qSleep(50);
    QElapsedTimer clock;
    clock.start();
    hasher.stop();
    const qint64 stopMs = clock.elapsed();
    ::close(fd);
    QVERIFY2(stopMs < 500, qPrintable(QStringLiteral("stop() took %1 ms").arg(stopMs)));
    QTest::qWait(20);
    QCOMPARE(hashed.count(), 0);
}

QTEST_MAIN(StreamHasherTest)
#include "tst_streamhasher.moc"
