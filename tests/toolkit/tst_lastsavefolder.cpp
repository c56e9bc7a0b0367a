// SPDX-License-Identifier: GPL-3.0-or-later
#include "toolkit/LastSaveFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// Where the save folder is kept, and what the save dialog opens in when it
// is gone. The test's home and config folder are scratch folders, set before
// anything reads them.
class LastSaveFolderTest final : public QObject
{
    Q_OBJECT

public:
    // The path has to be the one main() put into HOME, because the expected folders are built from
    // it.
    explicit LastSaveFolderTest(const QString& home)
        : m_home(home)
    {
    }

private Q_SLOTS:
    void keptInTheConfigFolder();
    void fallsBackWhenTheFolderIsGone_data();
    void fallsBackWhenTheFolderIsGone();

private:
    QString m_home;
};

void LastSaveFolderTest::keptInTheConfigFolder()
{
    // The name "config" must match the folder main() sets as XDG_CONFIG_HOME.
    const QString config = QDir(m_home).filePath(QStringLiteral("config"));
    QCOMPARE(LastSaveFolder::settingsFile(),
             QDir(config).filePath(QStringLiteral("Orvek File Searcher/Orvek File Searcher.conf")));
    // The folder has to exist first, since folder() falls back to another one when the remembered
    // folder is gone.
    QVERIFY(QDir().mkpath(QDir(m_home).filePath(QStringLiteral("saved/here"))));
    // The doubled slash and the one at the end must be cleaned away, both in what folder() returns
    // and in the stored file.
    LastSaveFolder::remember(QDir(m_home).filePath(QStringLiteral("saved//here/")));
    QCOMPARE(LastSaveFolder::folder(), QDir(m_home).filePath(QStringLiteral("saved/here")));

    QFile file(LastSaveFolder::settingsFile());
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Compares the whole file, so any further key or a change to the key's name would fail. A
    // renamed key would lose the folder that users have already stored.
    QCOMPARE(file.readAll(), "[General]\nlastSaveFolder=" + m_home.toUtf8() + "/saved/here\n");
}

void LastSaveFolderTest::fallsBackWhenTheFolderIsGone_data()
{
    QTest::addColumn<QString>("remembered"); // under home; empty: nothing remembered
    QTest::addColumn<bool>("downloadsThere");
    QTest::addColumn<QString>("expected"); // under home

    QTest::newRow("nothing remembered") << QString() << true << QStringLiteral("Downloads");
    QTest::newRow("folder removed") << QStringLiteral("removed") << true << QStringLiteral("Downloads");
    // The path still exists but is a plain file, so a check for mere existence would not be
    // enough.
    QTest::newRow("a file now") << QStringLiteral("a file") << true << QStringLiteral("Downloads");
    // An empty expected value means the home folder itself, the last resort.
    QTest::newRow("no Downloads either") << QStringLiteral("removed") << false << QString();
    QTest::newRow("still there") << QStringLiteral("kept") << false << QStringLiteral("kept");
}

void LastSaveFolderTest::fallsBackWhenTheFolderIsGone()
{
    QFETCH(QString, remembered);
    QFETCH(bool, downloadsThere);
    QFETCH(QString, expected);

    QDir home(m_home);
    // All rows share one home folder, so what an earlier row remembered has to go first. A file
    // that was not there to begin with is fine too.
    QVERIFY(QFile::remove(LastSaveFolder::settingsFile()) || !QFile::exists(LastSaveFolder::settingsFile()));
    QVERIFY(home.mkpath(QStringLiteral("kept")));
    QFile file(home.filePath(QStringLiteral("a file")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    // Downloads may be left over from an earlier row, so it is created or removed as this row
    // needs. The "or" belongs to the second branch alone: a failed removal is accepted if the
    // folder does not exist.
    QVERIFY(downloadsThere ? home.mkpath(QStringLiteral("Downloads"))
                           : home.rmpath(QStringLiteral("Downloads")) || !home.exists(QStringLiteral("Downloads")));
    if (!remembered.isEmpty())
        LastSaveFolder::remember(home.filePath(remembered));

    QCOMPARE(LastSaveFolder::folder(), expected.isEmpty() ? m_home : home.filePath(expected));
}

int main(int argc, char* argv[])
{
    // Declared first and so destroyed last, after the test and the application that use the
    // folder.
    QTemporaryDir home;
    if (!home.isValid())
        return 1;
    // Both variables are set before the application object exists, so that no path is worked out
    // from the real home. QTEST_MAIN would leave no place for this.
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", QDir(home.path()).filePath(QStringLiteral("config")).toUtf8());
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Orvek File Searcher"));
    LastSaveFolderTest test(home.path());
    return QTest::qExec(&test, argc, argv);
}

#include "tst_lastsavefolder.moc"
