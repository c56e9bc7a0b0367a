// SPDX-License-Identifier: GPL-3.0-or-later
#include "downloads/verification/ReportOnce.h"

#include <QCoreApplication>
#include <QList>
#include <QTest>

#include <memory>

// The one-report contract the checks rely on, played as scripts: "r1" hands
// the helper the result 1, "cancel" cancels, "loop" lets the event loop run.
// Whatever a script does, nothing reaches the receiver from inside report().
class ReportOnceTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void deliversWhatTheScriptAllows_data();
    void deliversWhatTheScriptAllows();
    void aDestroyedContextTakesTheResultWithIt();
};

void ReportOnceTest::deliversWhatTheScriptAllows_data()
{
    QTest::addColumn<QString>("script");       // steps apart by spaces
    QTest::addColumn<QList<int>>("delivered"); // after the script and a last turn of the loop
    QTest::addColumn<bool>("waiting");         // isWaiting() at the end of the script

    QTest::newRow("one report, delivered later") << QStringLiteral("r1") << QList<int>{1} << true;
    QTest::newRow("a second report while one waits is ignored") << QStringLiteral("r1 r2") << QList<int>{1} << true;
    QTest::newRow("a second report after delivery is ignored")
        << QStringLiteral("r1 loop r2") << QList<int>{1} << false;
    QTest::newRow("cancel drops the waiting result") << QStringLiteral("r1 cancel") << QList<int>{} << false;
    QTest::newRow("after cancel, the next round reports") << QStringLiteral("r1 cancel r2") << QList<int>{2} << true;
    QTest::newRow("cancel after delivery opens a new round")
        << QStringLiteral("r1 loop cancel r2") << QList<int>{1, 2} << true;
    QTest::newRow("cancel with nothing waiting") << QStringLiteral("cancel r3") << QList<int>{3} << true;
    QTest::newRow("report, cancel, report, cancel") << QStringLiteral("r1 cancel r2 cancel") << QList<int>{} << false;
}

void ReportOnceTest::deliversWhatTheScriptAllows()
{
    QFETCH(QString, script);
    QFETCH(QList<int>, delivered);
    QFETCH(bool, waiting);

    QObject context;
    QList<int> received;
    ReportOnce<int> once(&context, [&received](const int& result) { received.append(result); });
    for (const QString& step : script.split(u' ')) {
        if (step == u"cancel") {
            once.cancel();
        } else if (step == u"loop") {
            QCoreApplication::processEvents();
        } else {
            const qsizetype before = received.size();
            once.report(step.mid(1).toInt());
            QVERIFY2(received.size() == before, qPrintable(step + QStringLiteral(" was delivered synchronously")));
        }
    }
    QCOMPARE(once.isWaiting(), waiting);
    QCoreApplication::processEvents();
    QCOMPARE(received, delivered);
    QVERIFY(!once.isWaiting());
}

void ReportOnceTest::aDestroyedContextTakesTheResultWithIt()
{
    bool delivered = false;
    {
        auto context = std::make_unique<QObject>();
        ReportOnce<int> once(context.get(), [&delivered](const int&) { delivered = true; });
        once.report(1);
        context.reset();
    }
    QCoreApplication::processEvents();
    QVERIFY(!delivered);
}

QTEST_GUILESS_MAIN(ReportOnceTest)
#include "tst_reportonce.moc"
