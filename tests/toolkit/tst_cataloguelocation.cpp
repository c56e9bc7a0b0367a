// SPDX-License-Identifier: GPL-3.0-or-later
#include "toolkit/CatalogueLocation.h"

#include "tests/support/TestFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

// Which catalogue a start reads, and the pins and keys that go with it.
class CatalogueLocationTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void chooseTakesTheNamedFileThenTheUsersThenTheProgramsOwn_data();
    void chooseTakesTheNamedFileThenTheUsersThenTheProgramsOwn();
    void userDataFolderFollowsTheBaseDirectoryRules_data();
    void userDataFolderFollowsTheBaseDirectoryRules();

private:
    QString m_previousCurrent;
    QByteArray m_previousHome;
    QByteArray m_previousDataHome;
    bool m_dataHomeWasSet = false;
};

void CatalogueLocationTest::init()
{
    m_previousCurrent = QDir::currentPath();
    m_previousHome = qgetenv("HOME");
    m_dataHomeWasSet = qEnvironmentVariableIsSet("XDG_DATA_HOME");
    m_previousDataHome = qgetenv("XDG_DATA_HOME");
}

void CatalogueLocationTest::cleanup()
{
    QDir::setCurrent(m_previousCurrent);
    qputenv("HOME", m_previousHome);
    if (m_dataHomeWasSet)
        qputenv("XDG_DATA_HOME", m_previousDataHome);
    else
        qunsetenv("XDG_DATA_HOME");
}

void CatalogueLocationTest::chooseTakesTheNamedFileThenTheUsersThenTheProgramsOwn_data()
{
    // "@" stands for the fixture's root, which is also the current folder.
    // The program's folder always holds a catalogue; the user's folder holds
    // what `own` says: nothing, a file, a link to nothing, or no folder at all.
    QTest::addColumn<QString>("named");
    QTest::addColumn<QString>("own");
    QTest::addColumn<QString>("chosen");

    QTest::newRow("the program's, when the user has none") << QString() << u"nothing"_s << u"@/program/Pimbro.dat"_s;
    QTest::newRow("the program's, when the user has no folder")
        << QString() << u"no folder"_s << u"@/program/Pimbro.dat"_s;
    QTest::newRow("the user's own before the program's") << QString() << u"file"_s << u"@/user/Pimbro.dat"_s;
    // Its failure is reported, not passed over for the program's catalogue.
    QTest::newRow("the user's own, even a link to nothing") << QString() << u"dangling"_s << u"@/user/Pimbro.dat"_s;
    QTest::newRow("a named file before the user's own") << u"@/mine/list.dat"_s << u"file"_s << u"@/mine/list.dat"_s;
    QTest::newRow("a named file that is not there") << u"@/gone.dat"_s << u"file"_s << u"@/gone.dat"_s;
    QTest::newRow("a named file from the current folder") << u"mine/list.dat"_s << u"file"_s << u"@/mine/list.dat"_s;
    QTest::newRow("a named file leading up and back")
        << u"mine/../mine/list.dat"_s << u"nothing"_s << u"@/mine/list.dat"_s;
}

void CatalogueLocationTest::chooseTakesTheNamedFileThenTheUsersThenTheProgramsOwn()
{
    QFETCH(QString, named);
    QFETCH(QString, own);
    QFETCH(QString, chosen);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString root = QFileInfo(dir.path()).canonicalFilePath();
    QVERIFY(QDir::setCurrent(root));
    QVERIFY(QDir(root).mkpath(u"program"_s));
    QVERIFY(QDir(root).mkpath(u"mine"_s));
    testFiles::writeFile(root + u"/program/Pimbro.dat"_s, "0\r\n\r\n");
    testFiles::writeFile(root + u"/mine/list.dat"_s, "0\r\n\r\n");
    if (own != u"no folder")
        QVERIFY(QDir(root).mkpath(u"user"_s));
    if (own == u"file")
        testFiles::writeFile(root + u"/user/Pimbro.dat"_s, "0\r\n\r\n");
    if (own == u"dangling")
        QVERIFY(QFile::link(root + u"/nothing"_s, root + u"/user/Pimbro.dat"_s));
    named.replace(u'@', root);
    chosen.replace(u'@', root);

    const CatalogueLocation location = CatalogueLocation::choose(named, root + u"/user"_s, root + u"/program"_s);
    QCOMPARE(location.file(), chosen);
    // The pins and keys are those beside the catalogue chosen, whichever it is.
    const QString folder = QFileInfo(chosen).path();
    QCOMPARE(location.folder(), folder);
    QCOMPARE(location.pinsFile(), folder + u"/Pimbro.pins"_s);
    QCOMPARE(location.keysFolder(), folder + u"/keys"_s);
}

void CatalogueLocationTest::userDataFolderFollowsTheBaseDirectoryRules_data()
{
    QTest::addColumn<QByteArray>("dataHome"); // "<unset>" for none
    QTest::addColumn<QString>("folder");

    QTest::newRow("set") << QByteArray("/data/home") << u"/data/home/Orvek File Searcher"_s;
    QTest::newRow("set with a trailing slash") << QByteArray("/data/home/") << u"/data/home/Orvek File Searcher"_s;
    QTest::newRow("unset") << QByteArray("<unset>") << u"/home/ann/.local/share/Orvek File Searcher"_s;
    QTest::newRow("empty") << QByteArray() << u"/home/ann/.local/share/Orvek File Searcher"_s;
    // A relative path is invalid there and is ignored, not taken from the
    // current folder.
    QTest::newRow("relative") << QByteArray("data") << u"/home/ann/.local/share/Orvek File Searcher"_s;
}

void CatalogueLocationTest::userDataFolderFollowsTheBaseDirectoryRules()
{
    QFETCH(QByteArray, dataHome);
    QFETCH(QString, folder);

    qputenv("HOME", "/home/ann");
    if (dataHome == "<unset>")
        qunsetenv("XDG_DATA_HOME");
    else
        qputenv("XDG_DATA_HOME", dataHome);
    QCOMPARE(userDataFolder(), folder);
}

QTEST_GUILESS_MAIN(CatalogueLocationTest)
#include "tst_cataloguelocation.moc"
