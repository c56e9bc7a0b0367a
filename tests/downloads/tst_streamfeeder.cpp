// SPDX-License-Identifier: GPL-3.0-or-later
#include "downloads/verification/StreamFeeder.h"

#include <QElapsedTimer>
#include <QTemporaryFile>
#include <QTest>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

// Everything the pipe gives until it closes, or what came within `ms`.
QByteArray drain(int fd, int ms = 10000)
{
    QByteArray all;
    QElapsedTimer clock;
    clock.start();
    char piece[65536];
    while (clock.elapsed() < ms) {
        pollfd wait{fd, POLLIN, 0};
        if (::poll(&wait, 1, 50) <= 0)
            continue;
        const ssize_t n = ::read(fd, piece, sizeof piece);
        if (n <= 0)
            break;
        all.append(piece, n);
    }
    return all;
}

QByteArray pattern(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char((i * 7 + i / 509) % 251);
    return bytes;
}

} // namespace

// The thread that fills gpgv's standard input from a file still being
// written: only what the writer said is there, all of it, and the pipe
// closes at the end, at a read error, or when the feeder goes.
class StreamFeederTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void feedsWhatIsWrittenAndClosesAtTheEnd();
    void aFileShorterThanSaidIsAReadError();
    void stopsAtOnceWhileThePipeIsFull();
    void topsThePipeUpOnlyOnceHalfOfItIsFree();
};

void StreamFeederTest::feedsWhatIsWrittenAndClosesAtTheEnd()
{
    QTemporaryFile file;
    QVERIFY(file.open());
    const QByteArray body = pattern(3 * 1024 * 1024 + 17);
    QString error;
    const auto feeder = StreamFeeder::start(int(file.handle()), 1024 * 1024, &error);
    QVERIFY2(feeder, qPrintable(error));
    const int reader = ::fcntl(feeder->readEnd(), F_DUPFD_CLOEXEC, 0);
    feeder->closeReadEnd();

    // Written in three steps; beyond what was said, nothing is sent, even
    // though it is on disk.
    QCOMPARE(file.write(body.left(1000)), qint64(1000));
    QVERIFY(file.flush());
    QCOMPARE(file.write(body.mid(1000)), body.size() - 1000);
    QVERIFY(file.flush());
    feeder->grew(1000);
    QCOMPARE(drain(reader, 300), body.left(1000));
    QVERIFY(!feeder->fedAll());
    feeder->ended(body.size());
    QCOMPARE(drain(reader), body.mid(1000));
    QVERIFY(feeder->fedAll());
    QCOMPARE(feeder->readError(), 0);
    ::close(reader);
}

void StreamFeederTest::aFileShorterThanSaidIsAReadError()
{
    QTemporaryFile file;
    QVERIFY(file.open());
    QCOMPARE(file.write(pattern(100)), qint64(100));
    QVERIFY(file.flush());
    QString error;
    const auto feeder = StreamFeeder::start(int(file.handle()), 64 * 1024, &error);
    QVERIFY2(feeder, qPrintable(error));
    const int reader = ::fcntl(feeder->readEnd(), F_DUPFD_CLOEXEC, 0);
    feeder->closeReadEnd();
    feeder->ended(5000);
    // The pipe closes after what there was, so its reader ends too.
    QCOMPARE(drain(reader), pattern(100));
    QCOMPARE(feeder->readError(), EIO);
    QVERIFY(!feeder->fedAll());
    ::close(reader);
}

void StreamFeederTest::stopsAtOnceWhileThePipeIsFull()
{
    QTemporaryFile file;
    QVERIFY(file.open());
    const QByteArray body = pattern(8 * 1024 * 1024);
    QCOMPARE(file.write(body), body.size());
    QVERIFY(file.flush());
    QString error;
    auto feeder = StreamFeeder::start(int(file.handle()), 64 * 1024, &error);
    QVERIFY2(feeder, qPrintable(error));
    const int reader = ::fcntl(feeder->readEnd(), F_DUPFD_CLOEXEC, 0);
    feeder->closeReadEnd();
    feeder->ended(body.size());
    QTest::qWait(100); // nobody reads: the pipe fills and the feeder waits
    QElapsedTimer clock;
    clock.start();
    feeder.reset();
    QVERIFY2(clock.elapsed() < 500, qPrintable(QString::number(clock.elapsed())));
    // What was sent is a prefix of the file, and the pipe is closed.
    const QByteArray sent = drain(reader);
    QVERIFY(!sent.isEmpty() && sent.size() < body.size());
    QCOMPARE(sent, body.left(sent.size()));
    ::close(reader);
}

void StreamFeederTest::topsThePipeUpOnlyOnceHalfOfItIsFree()
{
    QTemporaryFile file;
    QVERIFY(file.open());
    const QByteArray body = pattern(16 * 1024 * 1024);
    QCOMPARE(file.write(body), body.size());
    QVERIFY(file.flush());
    QString error;
    const auto feeder = StreamFeeder::start(int(file.handle()), 1024 * 1024, &error);
    QVERIFY2(feeder, qPrintable(error));
    const int reader = ::fcntl(feeder->readEnd(), F_DUPFD_CLOEXEC, 0);
    feeder->closeReadEnd();
    const qint64 pipeBytes = ::fcntl(reader, F_GETPIPE_SZ);
    QVERIFY(pipeBytes >= 64 * 1024);
    feeder->ended(body.size());

    // A reader that takes 8 KiB at a time, as gpgv does, and a little slower
    // than the feeder could fill the pipe: every time the pipe holds more
    // than at the look before, the feeder topped it up in between.
    QByteArray received;
    int toppedUp = 0;
    int held = 0;
    char piece[8192];
    for (;;) {
        pollfd wait{reader, POLLIN, 0};
        QVERIFY(::poll(&wait, 1, 10'000) > 0);
        int holds = 0;
        QCOMPARE(::ioctl(reader, FIONREAD, &holds), 0);
        if (holds > held)
            ++toppedUp;
        const ssize_t n = ::read(reader, piece, sizeof piece);
        QVERIFY(n >= 0);
        if (n == 0)
            break;
        received.append(piece, n);
        held = holds - int(n);
        ::usleep(50);
    }
    ::close(reader);
    QCOMPARE(received.size(), body.size());
    QVERIFY(received == body);
    QVERIFY(feeder->fedAll());
    // Each top-up brings at least half a pipe; topping up after each read
    // would wake the feeder, at the reader's cost, once every 8 KiB.
    const qint64 most = 2 * body.size() / (pipeBytes / 2) + 2;
    QVERIFY2(toppedUp <= most, qPrintable(QStringLiteral("%1 top-ups of a %2-byte pipe, at most %3 expected")
                                              .arg(toppedUp)
                                              .arg(pipeBytes)
                                              .arg(most)));
}

QTEST_GUILESS_MAIN(StreamFeederTest)
#include "tst_streamfeeder.moc"
