// SPDX-License-Identifier: GPL-3.0-or-later
#include <QProcess>
#include <QTest>

// The font configuration read ahead of the application: the same fonts come
// out of it as out of the configuration Qt reads for itself.
class FontConfigWarmUpTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void resolvesTheSameFonts();
};

namespace {

QString fontsResolved(const QStringList& arguments)
{
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    child.setProcessEnvironment(environment);
    child.start(QStringLiteral(ORVEK_FONT_WARM_UP_CHILD), arguments);
    if (!child.waitForFinished(30000) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
        return QStringLiteral("failed: ") + QString::fromLocal8Bit(child.readAllStandardError());
    return QString::fromLocal8Bit(child.readAllStandardOutput());
}

} // namespace

void FontConfigWarmUpTest::resolvesTheSameFonts()
{
    const QString itself = fontsResolved({});
    QCOMPARE(itself.count(u'\n'), 4);
    QVERIFY2(!itself.contains(QStringLiteral("failed")), qPrintable(itself));
    QVERIFY2(!itself.startsWith(u'|'), qPrintable(itself)); // a family was found
    QCOMPARE(fontsResolved({QStringLiteral("--warm")}), itself);
}

QTEST_GUILESS_MAIN(FontConfigWarmUpTest)
#include "tst_fontconfigwarmup.moc"
