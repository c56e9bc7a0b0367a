// SPDX-License-Identifier: GPL-3.0-or-later
#include "downloads/manager/DownloadRecords.h"
#include "downloads/manager/PartTrust.h"
#include "tests/support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Whether anything has the name, a link that leads nowhere too.
bool isThere(const QString& path)
{
    struct stat status;
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0;
}

} // namespace

// The records that let a download outlive the program: where they are kept,
// that they hold no secret, that a file which is not one never stops the
// reader, and how much of a kept .part a resume may build on.
class DownloadRecordsTest final : public QObject
{
    Q_OBJECT

public:
    enum class Shape {
        Json,       // the good record with one key changed
        Raw,        // these bytes
        Huge,       // the good record, padded past the largest record
        Link,       // a link to a copy of the good record
        Folder,     // a folder
        Pipe,       // a named pipe, which a plain open would wait on
        OtherName,  // the good record under another download's name
        PartIsLink, // the good record, its .part a link to a file
        PartIsPipe, // the good record, its .part a named pipe
    };
    Q_ENUM(Shape)

private Q_SLOTS:
    void init();
    void stateFolder_data();
    void stateFolder();
    void keepsWhatWasSaved();
    void neverKeepsCredentials_data();
    void neverKeepsCredentials();
    void setsAsideWhatIsNotARecord_data();
    void setsAsideWhatIsNotARecord();
    void forgetsADownloadWhosePartIsGone();
    void leavesALockedPartToItsHolder();
    void readsNothingWhereNothingWasKept();
    void knowsTheBoot();
    void trustsThePart_data();
    void trustsThePart();

private:
    // A record of a download into the downloads folder, with its .part there.
    DownloadRecord goodRecord(const QString& name = QStringLiteral("a.bin"));

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_downloads;
    QString m_state;
};

void DownloadRecordsTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_downloads = m_dir->filePath(QStringLiteral("Downloads"));
    m_state = m_dir->filePath(QStringLiteral("state/Orvek File Searcher"));
    QVERIFY(QDir().mkpath(m_downloads));
}

DownloadRecord DownloadRecordsTest::goodRecord(const QString& name)
{
    DownloadRecord record;
    record.setChosenUrl(QUrl(QStringLiteral("https://example.org/get/a.bin")));
    record.setSourceUrl(QUrl(QStringLiteral("https://mirror.example.net/pub/a.bin?token=1")));
    record.etag = "\"abc\"";
    record.lastModified = "Wed, 21 Oct 2015 07:28:00 GMT";
    record.total = 1000;
    record.targetPath = QDir(m_downloads).filePath(name);
    record.partPath = record.targetPath + QStringLiteral(".part");
    record.bootId = "0f3c6a8e-2b1d-4c5e-9a7f-1e2d3c4b5a69";
    record.syncedLength = 300;
    testFiles::writeFile(record.partPath, QByteArray(400, 'x'));
    return record;
}

void DownloadRecordsTest::stateFolder_data()
{
    QTest::addColumn<QByteArray>("stateHome"); // XDG_STATE_HOME; "<unset>" leaves it out
    QTest::addColumn<QString>("expected");     // under the temporary folder, which is also HOME

    QTest::newRow("set") << QByteArray("<dir>/xdg-state") << QStringLiteral("xdg-state/Orvek File Searcher");
    QTest::newRow("set with a trailing slash")
        << QByteArray("<dir>/xdg-state/") << QStringLiteral("xdg-state/Orvek File Searcher");
    QTest::newRow("unset") << QByteArray("<unset>") << QStringLiteral(".local/state/Orvek File Searcher");
    QTest::newRow("empty") << QByteArray("") << QStringLiteral(".local/state/Orvek File Searcher");
    // The XDG rules: a relative path is to be ignored.
    QTest::newRow("relative") << QByteArray("xdg-state") << QStringLiteral(".local/state/Orvek File Searcher");
}

void DownloadRecordsTest::stateFolder()
{
    QFETCH(QByteArray, stateHome);
    QFETCH(QString, expected);

    const QByteArray home = qgetenv("HOME");
    const bool hadState = qEnvironmentVariableIsSet("XDG_STATE_HOME");
    const QByteArray state = qgetenv("XDG_STATE_HOME");
    qputenv("HOME", QFile::encodeName(m_dir->path()));
    if (stateHome == "<unset>")
        qunsetenv("XDG_STATE_HOME");
    else
        qputenv("XDG_STATE_HOME", QByteArray(stateHome).replace("<dir>", QFile::encodeName(m_dir->path())));
    const QString folder = DownloadRecords::defaultFolder();
    qputenv("HOME", home);
    if (hadState)
        qputenv("XDG_STATE_HOME", state);
    else
        qunsetenv("XDG_STATE_HOME");

    QCOMPARE(folder, QDir(m_dir->path()).filePath(expected));
    QCOMPARE(DownloadRecords().folder(), DownloadRecords::defaultFolder());
}

void DownloadRecordsTest::keepsWhatWasSaved()
{
    const DownloadRecords records(m_state);
    DownloadRecord first = goodRecord();
    DownloadRecord second = goodRecord(QStringLiteral("b.bin"));
    second.etag.clear();
    second.total = -1;
    second.pinnedName = QStringLiteral("gnu/hello-2.10.tar.gz");
    QString error;
    QVERIFY2(records.save(first, &error), qPrintable(error));
    QVERIFY2(records.save(second, &error), qPrintable(error));
    // The folder is the user's alone.
    QCOMPARE(QFileInfo(m_state).permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());

    // A later save of the same download replaces its record.
    first.syncedLength = 400;
    QVERIFY2(records.save(first, &error), qPrintable(error));
    QCOMPARE(QDir(m_state).entryList(QDir::Files | QDir::Hidden).size(), 2);

    const DownloadRecords::Found found = records.load();
    QCOMPARE(found.problems.size(), 0);
    QCOMPARE(found.kept.size(), 2);
    QList<DownloadRecord> loaded;
    for (const DownloadRecords::Kept& kept : found.kept) {
        QCOMPARE(kept.partSize, qint64(400));
        loaded.append(kept.record);
    }
    QVERIFY(loaded.contains(first));
    QVERIFY(loaded.contains(second));

    records.forget(first.partPath);
    QCOMPARE(records.load().kept.size(), 1);
    QCOMPARE(records.load().kept.value(0).record, second);
    // The folder as given, a trailing slash and all, holds the same records.
    QCOMPARE(DownloadRecords(m_state + u'/').load().kept.value(0).record, second);
    QCOMPARE(DownloadRecords(m_state + u'/').load().problems.size(), 0);
}

void DownloadRecordsTest::neverKeepsCredentials_data()
{
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("source");
    QTest::addColumn<bool>("writtenByHand"); // the file is written as it is, not through save()

    const QString plain = QStringLiteral("https://mirror.example.net/pub/a.bin");
    QTest::newRow("user and password in the address chosen")
        << QStringLiteral("https://someone:secret@example.org/get/a.bin") << plain << false;
    QTest::newRow("user name only, where the file came from")
        << QStringLiteral("https://example.org/get/a.bin")
        << QStringLiteral("http://someone@mirror.example.net/pub/a.bin") << false;
    QTest::newRow("password only, in both") << QStringLiteral("https://:secret@example.org/get/a.bin")
                                            << QStringLiteral("https://:secret@mirror.example.net/pub/a.bin") << false;
    QTest::newRow("a record written elsewhere with them")
        << QStringLiteral("https://someone:secret@example.org/get/a.bin")
        << QStringLiteral("https://someone:secret@mirror.example.net/pub/a.bin") << true;
}

void DownloadRecordsTest::neverKeepsCredentials()
{
    QFETCH(QString, chosen);
    QFETCH(QString, source);
    QFETCH(bool, writtenByHand);

    const DownloadRecords records(m_state);
    DownloadRecord record = goodRecord();
    if (writtenByHand) {
        QJsonObject object = QJsonDocument::fromJson(record.toJson()).object();
        object.insert(QStringLiteral("chosen"), chosen);
        object.insert(QStringLiteral("source"), source);
        QVERIFY(QDir().mkpath(m_state));
        testFiles::writeFile(records.recordPathFor(record.partPath), QJsonDocument(object).toJson());
    } else {
        record.setChosenUrl(QUrl(chosen));
        record.setSourceUrl(QUrl(source));
        QVERIFY(records.save(record));
        const QByteArray onDisk = testFiles::contentsOf(records.recordPathFor(record.partPath));
        QVERIFY2(!onDisk.contains("secret") && !onDisk.contains("someone"), onDisk.constData());
    }
    // Even a raw member set by hand never reaches the file.
    record.chosenUrl = QUrl(chosen);
    QVERIFY(!record.toJson().contains("secret"));

    const DownloadRecords::Found found = records.load();
    QCOMPARE(found.problems.size(), 0);
    QCOMPARE(found.kept.size(), 1);
    const DownloadRecord loaded = found.kept.at(0).record;
    QCOMPARE(loaded.chosenUrl.userInfo(), QString());
    QCOMPARE(loaded.sourceUrl.userInfo(), QString());
    QCOMPARE(loaded.chosenUrl, DownloadRecord::withoutCredentials(QUrl(chosen)));
    QCOMPARE(loaded.sourceUrl, DownloadRecord::withoutCredentials(QUrl(source)));
    QCOMPARE(loaded.chosenUrl.host(), QUrl(chosen).host());
}

void DownloadRecordsTest::setsAsideWhatIsNotARecord_data()
{
    QTest::addColumn<Shape>("shape");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("value"); // an invalid QVariant removes the key
    QTest::addColumn<QByteArray>("raw");

    const QString none;
    const QByteArray noBytes;
    QTest::newRow("not JSON") << Shape::Raw << none << QVariant() << QByteArray("{\"format\": 1,");
    QTest::newRow("empty") << Shape::Raw << none << QVariant() << QByteArray();
    QTest::newRow("binary") << Shape::Raw << none << QVariant() << QByteArray("\x00\xff\xfe{}", 5);
    QTest::newRow("an array") << Shape::Raw << none << QVariant() << QByteArray("[1, 2, 3]");
    QTest::newRow("no format") << Shape::Json << QStringLiteral("format") << QVariant() << noBytes;
    QTest::newRow("a later format") << Shape::Json << QStringLiteral("format") << QVariant(2) << noBytes;
    QTest::newRow("total as text") << Shape::Json << QStringLiteral("total") << QVariant(QStringLiteral("1000"))
                                   << noBytes;
    QTest::newRow("total with a fraction") << Shape::Json << QStringLiteral("total") << QVariant(1000.5) << noBytes;
    QTest::newRow("total past 2^53") << Shape::Json << QStringLiteral("total") << QVariant(1e300) << noBytes;
    QTest::newRow("synced below zero") << Shape::Json << QStringLiteral("synced") << QVariant(-1) << noBytes;
    QTest::newRow("synced past the total") << Shape::Json << QStringLiteral("synced") << QVariant(1001) << noBytes;
    QTest::newRow("no address chosen") << Shape::Json << QStringLiteral("chosen") << QVariant() << noBytes;
    QTest::newRow("address as a number") << Shape::Json << QStringLiteral("source") << QVariant(5) << noBytes;
    QTest::newRow("address of a local file")
        << Shape::Json << QStringLiteral("source") << QVariant(QStringLiteral("file:///etc/passwd")) << noBytes;
    QTest::newRow("validator that ends a header line")
        << Shape::Json << QStringLiteral("etag") << QVariant(QStringLiteral("\"abc\"\r\nCookie: x")) << noBytes;
    QTest::newRow("boot id of a novel") << Shape::Json << QStringLiteral("boot") << QVariant(QString(500, u'a'))
                                        << noBytes;
    QTest::newRow("relative target") << Shape::Json << QStringLiteral("target")
                                     << QVariant(QStringLiteral("Downloads/a.bin")) << noBytes;
    QTest::newRow("target through ..") << Shape::Json << QStringLiteral("target")
                                       << QVariant(QStringLiteral("<downloads>/../../a.bin")) << noBytes;
    QTest::newRow(".part that is not the target's")
        << Shape::Json << QStringLiteral("part") << QVariant(QStringLiteral("<downloads>/other.bin.part")) << noBytes;
    QTest::newRow("target as a list") << Shape::Json << QStringLiteral("target")
                                      << QVariant(QStringList{QStringLiteral("/a")}) << noBytes;
    QTest::newRow("huge") << Shape::Huge << none << QVariant() << noBytes;
    QTest::newRow("a link to a record") << Shape::Link << none << QVariant() << noBytes;
    QTest::newRow("a folder") << Shape::Folder << none << QVariant() << noBytes;
    QTest::newRow("a named pipe") << Shape::Pipe << none << QVariant() << noBytes;
    QTest::newRow("a record under another name") << Shape::OtherName << none << QVariant() << noBytes;
    QTest::newRow(".part is a link") << Shape::PartIsLink << none << QVariant() << noBytes;
    QTest::newRow(".part is a named pipe") << Shape::PartIsPipe << none << QVariant() << noBytes;
}

void DownloadRecordsTest::setsAsideWhatIsNotARecord()
{
    QFETCH(Shape, shape);
    QFETCH(QString, key);
    QFETCH(QVariant, value);
    QFETCH(QByteArray, raw);

    const DownloadRecords records(m_state);
    // A good record beside the bad one is still offered.
    const DownloadRecord neighbour = goodRecord(QStringLiteral("neighbour.bin"));
    QVERIFY(records.save(neighbour));
    const DownloadRecord record = goodRecord();
    QString path = records.recordPathFor(record.partPath);
    const QString elsewhere = m_dir->filePath(QStringLiteral("elsewhere"));
    switch (shape) {
    case Shape::Json: {
        QJsonObject object = QJsonDocument::fromJson(record.toJson()).object();
        if (value.isValid()) {
            QJsonValue json = QJsonValue::fromVariant(value);
            if (json.isString())
                json = json.toString().replace(QStringLiteral("<downloads>"), m_downloads);
            object.insert(key, json);
        } else {
            object.remove(key);
        }
        // Under the name its own .part would give it, so that only the value is wrong.
        if (object.value(QStringLiteral("target")).isString())
            object.insert(QStringLiteral("part"),
                          object.value(QStringLiteral("target")).toString() + QStringLiteral(".part"));
        if (key == QStringLiteral("part"))
            object.insert(key, value.toString().replace(QStringLiteral("<downloads>"), m_downloads));
        if (object.value(QStringLiteral("part")).isString())
            path = records.recordPathFor(object.value(QStringLiteral("part")).toString());
        testFiles::writeFile(path, QJsonDocument(object).toJson());
        break;
    }
    case Shape::Raw:
        testFiles::writeFile(path, raw);
        break;
    case Shape::Huge: {
        // Valid but for its size: the spaces are allowed where they are.
        QByteArray json = record.toJson();
        json.insert(1, QByteArray(DownloadRecords::kLargestRecordBytes, ' '));
        QVERIFY(DownloadRecord::fromJson(json).has_value());
        testFiles::writeFile(path, json);
        break;
    }
    case Shape::Link:
        testFiles::writeFile(elsewhere, record.toJson());
        QVERIFY(QFile::link(elsewhere, path));
        break;
    case Shape::Folder:
        QVERIFY(QDir().mkpath(path));
        break;
    case Shape::Pipe:
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        break;
    case Shape::OtherName:
        path = records.recordPathFor(QDir(m_downloads).filePath(QStringLiteral("other.bin.part")));
        testFiles::writeFile(path, record.toJson());
        break;
    case Shape::PartIsLink:
        QVERIFY(records.save(record));
        QVERIFY(QFile::remove(record.partPath));
        testFiles::writeFile(elsewhere, QByteArray(400, 'y'));
        QVERIFY(QFile::link(elsewhere, record.partPath));
        break;
    case Shape::PartIsPipe:
        QVERIFY(records.save(record));
        QVERIFY(QFile::remove(record.partPath));
        QCOMPARE(::mkfifo(QFile::encodeName(record.partPath).constData(), 0600), 0);
        break;
    }

    const DownloadRecords::Found found = records.load();
    QCOMPARE(found.kept.size(), 1);
    QCOMPARE(found.kept.at(0).record, neighbour);
    QCOMPARE(found.problems.size(), 1);
    const DownloadRecords::Problem problem = found.problems.at(0);
    QCOMPARE(problem.code, DownloadRecords::Problem::Code::SetAside);
    QCOMPARE(problem.recordPath, path);
    QCOMPARE(problem.setAsidePath, path + DownloadRecords::kSetAsideSuffix);
    QVERIFY(!isThere(path));
    QVERIFY(isThere(problem.setAsidePath));
    // What a link led to, and the .part, are left as they were.
    if (shape == Shape::Link || shape == Shape::PartIsLink)
        QVERIFY(QFile::exists(elsewhere));
    if (shape == Shape::PartIsLink)
        QCOMPARE(testFiles::contentsOf(elsewhere), QByteArray(400, 'y'));

    // Set aside once, and not met again.
    const DownloadRecords::Found again = records.load();
    QCOMPARE(again.problems.size(), 0);
    QCOMPARE(again.kept.size(), 1);
}

void DownloadRecordsTest::forgetsADownloadWhosePartIsGone()
{
    const DownloadRecords records(m_state);
    const DownloadRecord record = goodRecord();
    QVERIFY(records.save(record));
    QVERIFY(QFile::remove(record.partPath));

    const DownloadRecords::Found found = records.load();
    QCOMPARE(found.kept.size(), 0);
    QCOMPARE(found.problems.size(), 0);
    QVERIFY(!isThere(records.recordPathFor(record.partPath)));
}

void DownloadRecordsTest::leavesALockedPartToItsHolder()
{
    const DownloadRecords records(m_state);
    const DownloadRecord record = goodRecord();
    QVERIFY(records.save(record));

    // As a running download holds its .part.
    const int holder = ::open(QFile::encodeName(record.partPath).constData(), O_RDWR | O_CLOEXEC);
    QVERIFY(holder >= 0);
    QCOMPARE(::flock(holder, LOCK_EX | LOCK_NB), 0);
    const DownloadRecords::Found whileHeld = records.load();
    ::close(holder);
    QCOMPARE(whileHeld.kept.size(), 0);
    QCOMPARE(whileHeld.problems.size(), 0);
    QVERIFY(QFile::exists(records.recordPathFor(record.partPath)));

    // Once its holder lets go it is offered, and reading it took no lock that stays.
    QCOMPARE(records.load().kept.size(), 1);
    const int next = ::open(QFile::encodeName(record.partPath).constData(), O_RDWR | O_CLOEXEC);
    QVERIFY(next >= 0);
    QCOMPARE(::flock(next, LOCK_EX | LOCK_NB), 0);
    ::close(next);
}

void DownloadRecordsTest::readsNothingWhereNothingWasKept()
{
    const DownloadRecords records(m_state);
    const DownloadRecords::Found found = records.load();
    QCOMPARE(found.kept.size(), 0);
    QCOMPARE(found.problems.size(), 0);
    // A start with nothing kept leaves nothing behind either.
    QVERIFY(!isThere(m_dir->filePath(QStringLiteral("state"))));
}

void DownloadRecordsTest::knowsTheBoot()
{
    // What the kernel gives, without its line end: a record of this boot
    // must compare equal to the next read of it.
    const QByteArray boot = DownloadRecord::currentBootId();
    QVERIFY2(QRegularExpression(QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$"))
                 .match(QString::fromLatin1(boot))
                 .hasMatch(),
             boot.constData());
    QCOMPARE(DownloadRecord::currentBootId(), boot);

    const DownloadRecords records(m_state);
    DownloadRecord record = goodRecord();
    record.bootId = boot;
    QVERIFY(records.save(record));
    QCOMPARE(records.load().kept.value(0).record.bootId, boot);
}

void DownloadRecordsTest::trustsThePart_data()
{
    QTest::addColumn<qint64>("partSize");
    QTest::addColumn<qint64>("synced");
    QTest::addColumn<qint64>("total");
    QTest::addColumn<bool>("sameBoot");
    QTest::addColumn<PartTrust::Verdict>("verdict");
    QTest::addColumn<qint64>("length");

    using V = PartTrust::Verdict;
    QTest::newRow("same boot: all of it") << 700LL << 300LL << 1000LL << true << V::Resume << 700LL;
    QTest::newRow("same boot, nothing synced") << 700LL << 0LL << 1000LL << true << V::Resume << 700LL;
    QTest::newRow("same boot, size unknown") << 700LL << 300LL << -1LL << true << V::Resume << 700LL;
    QTest::newRow("same boot, every byte in") << 1000LL << 1000LL << 1000LL << true << V::Resume << 1000LL;
    QTest::newRow("another boot: up to the synced length") << 700LL << 300LL << 1000LL << false << V::CutBack << 300LL;
    QTest::newRow("another boot, size unknown") << 700LL << 300LL << -1LL << false << V::CutBack << 300LL;
    QTest::newRow("another boot, all of it synced") << 300LL << 300LL << 1000LL << false << V::Resume << 300LL;
    QTest::newRow("another boot, nothing synced") << 700LL << 0LL << 1000LL << false << V::StartOver << 0LL;
    QTest::newRow("another boot, shorter than synced") << 200LL << 300LL << 1000LL << false << V::StartOver << 0LL;
    QTest::newRow("same boot, shorter than synced") << 200LL << 300LL << 1000LL << true << V::StartOver << 0LL;
    QTest::newRow("an empty .part") << 0LL << 0LL << 1000LL << true << V::StartOver << 0LL;
    QTest::newRow("longer than the file") << 1001LL << 300LL << 1000LL << true << V::StartOver << 0LL;
    QTest::newRow("synced past the file") << 900LL << 1001LL << 1000LL << false << V::StartOver << 0LL;
}

void DownloadRecordsTest::trustsThePart()
{
    QFETCH(qint64, partSize);
    QFETCH(qint64, synced);
    QFETCH(qint64, total);
    QFETCH(bool, sameBoot);
    QFETCH(PartTrust::Verdict, verdict);
    QFETCH(qint64, length);

    const PartTrust trust = PartTrust::of(partSize, synced, total, sameBoot);
    QCOMPARE(trust.verdict, verdict);
    QCOMPARE(trust.length, length);
}

QTEST_GUILESS_MAIN(DownloadRecordsTest)
#include "tst_downloadrecords.moc"
