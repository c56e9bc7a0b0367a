// SPDX-License-Identifier: GPL-3.0-or-later
#include "downloads/job/HostSequence.h"

#include <QTest>

namespace {

const QUrl kChosen(QStringLiteral("https://archive.test/f.tar.gz"));
const QList<QUrl> kMirrors{QUrl(QStringLiteral("https://one.test/f.tar.gz")),
                           QUrl(QStringLiteral("https://two.test/f.tar.gz"))};

// Plays what happened to the .part, one word a step: "start" (emptied),
// "write:n", "cut", "reading" (a reading back began), "read:n" (it ended,
// whole, at n), "readpart:n" (it ended early), "next" (the next mirror).
void play(HostSequence& hosts, const QStringList& steps)
{
    for (const QString& step : steps) {
        const QString word = step.section(u':', 0, 0);
        const qint64 n = step.section(u':', 1, 1).toLongLong();
        if (word == u"start")
            hosts.startedOver();
        else if (word == u"write")
            hosts.wrote(n);
        else if (word == u"cut")
            hosts.cutBack();
        else if (word == u"reading")
            hosts.readingBack();
        else if (word == u"read")
            hosts.readBack(n, true);
        else if (word == u"readpart")
            hosts.readBack(n, false);
        else if (word == u"next")
            hosts.next();
        else
            QFAIL(qPrintable(QStringLiteral("unknown step ") + step));
    }
}

} // namespace

// What the job may skip when a pinned file moves on to the next host: the
// .part is read back only when neither the running digest nor the last
// reading back covers exactly the bytes there now; and a file is known to be
// put together from two hosts' bytes.
class HostSequenceTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void knowsWhatCoversThePart_data();
    void knowsWhatCoversThePart();
    void takesTheHostsInTurn();
};

void HostSequenceTest::knowsWhatCoversThePart_data()
{
    QTest::addColumn<QString>("steps");
    QTest::addColumn<bool>("pinned");   // the file has mirrors
    QTest::addColumn<qint64>("length"); // of the .part now
    QTest::addColumn<bool>("digestGoesOn");
    QTest::addColumn<bool>("readBackHolds");
    QTest::addColumn<bool>("spliced");

    const auto row = [](const char* name, const char* steps, bool pinned, qint64 length, bool digestGoesOn,
                        bool readBackHolds, bool spliced) {
        QTest::newRow(name) << QString::fromLatin1(steps) << pinned << length << digestGoesOn << readBackHolds
                            << spliced;
    };
    row("written here", "start write:60 write:40", true, 100, true, false, false);
    row("written here, not pinned", "start write:60 write:40", false, 100, false, false, false);
    row("written, then moved on", "start write:100 next", true, 100, true, false, true);
    row("moved on, then spliced onto", "start write:100 next write:20", true, 120, true, false, true);
    row("moved on, then started over", "start write:100 next start write:30", true, 30, true, false, false);
    // The digest took in bytes the .part no longer has.
    row("cut back", "start write:100 cut", true, 60, false, false, false);
    row("read back whole", "reading read:100", true, 100, true, true, false);
    row("read back whole, then written", "reading read:100 write:10", true, 110, true, false, false);
    // An answer that ran past the end: written, then cut away again.
    row("read back whole, written, then cut back", "reading read:100 write:50 cut", true, 100, false, false, false);
    row("read back whole, then moved on", "reading read:100 next", true, 100, true, true, true);
    row("reading back", "start write:100 reading", true, 100, false, false, false);
    // A digest that missed some bytes stays short, whatever is written after.
    row("read back in part, then written", "reading readpart:100 write:10", true, 110, false, false, false);
    row("started over after a reading back", "reading readpart:100 start write:5", true, 5, true, false, false);
}

void HostSequenceTest::knowsWhatCoversThePart()
{
    QFETCH(QString, steps);
    QFETCH(bool, pinned);
    QFETCH(qint64, length);
    QFETCH(bool, digestGoesOn);
    QFETCH(bool, readBackHolds);
    QFETCH(bool, spliced);

    HostSequence hosts(kChosen, pinned ? kMirrors : QList<QUrl>());
    play(hosts, steps.split(u' '));
    QCOMPARE(hosts.digestGoesOn(length, true), digestGoesOn);
    // After a pause or the user's retry the .part is always read back.
    QVERIFY(!hosts.digestGoesOn(length, false));
    QCOMPARE(hosts.readBackStillHolds(length), readBackHolds);
    QCOMPARE(hosts.isSpliced(), spliced);
}

void HostSequenceTest::takesTheHostsInTurn()
{
    HostSequence hosts(kChosen, kMirrors);
    QCOMPARE(hosts.url(), kChosen);
    QVERIFY(!hosts.backToChosen());
    QStringList seen;
    while (hosts.hasNext()) {
        hosts.next();
        seen << hosts.url().host() + u'/' + QString::number(hosts.current());
    }
    QCOMPARE(seen.join(u' '), QStringLiteral("one.test/1 two.test/2"));
    QVERIFY(hosts.backToChosen());
    QCOMPARE(hosts.current(), 0);
    QCOMPARE(hosts.url(), kChosen);
    QVERIFY(hosts.hasNext());

    HostSequence alone(kChosen, {});
    QVERIFY(!alone.hasMirrors());
    QVERIFY(!alone.hasNext());
    QCOMPARE(alone.url(), kChosen);
}

QTEST_GUILESS_MAIN(HostSequenceTest)
#include "tst_hostsequence.moc"
