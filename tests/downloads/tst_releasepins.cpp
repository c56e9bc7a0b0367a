// SPDX-License-Identifier: GPL-3.0-or-later
#include "downloads/verification/ReleasePins.h"
#include "tests/downloads/ReleaseFixture.h"

#include <QDir>
#include <QTest>

// The pins file a catalogue ships beside it: what it refuses and why, what it
// answers for the files it names, and the program's own pins against its
// own catalogue.
class ReleasePinsTest final : public QObject, private releaseFixture::ReleaseFixture
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();

    // Qt Test finds a test's rows by name, so this has to stay the test's own name plus _data;
    // renaming one without the other leaves QFETCH without its columns.
    void hostilePinsFilesAreRefused_data();
    void hostilePinsFilesAreRefused();
    void pinsAnswerForTheirFiles();
    void bundledPinsMatchTheCatalogue();
};

using namespace releaseFixture;

void ReleasePinsTest::initTestCase()
{
    prepare();
}

// Each row pairs the raw bytes of a pins file with the message wanted after the file's path. The
// limits in the messages are written out and not built from the constants, so changing a limit in
// ReleasePins fails its row here.
void ReleasePinsTest::hostilePinsFilesAreRefused_data()
{
    // Bytes and not a QString, since one row holds a byte that no UTF-8 text can contain.
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("message");

    const QByteArray sha = kHelloSha256.toLatin1();
    const QByteArray fpr = kHelloFingerprint.toLatin1();
    const QByteArray good = "hello/hello-2.10.tar.gz 725946 " + sha + ' ' + fpr + '\n';
    // The comment and the empty line are counted too, which makes the faulty line the third.
    QTest::newRow("three fields") << QByteArray("# a comment\n\nhello/hello-2.10.tar.gz 725946 " + sha + '\n')
                                  << QStringLiteral("line 3: expected four fields (name, size, SHA-256, "
                                                    "fingerprints), found 3.");
    // trimmed() takes the newline off, so the extra word stays on the first line as its fifth
    // field.
    QTest::newRow("five fields") << QByteArray(good.trimmed() + " extra\n")
                                 << QStringLiteral("line 1: expected four fields (name, size, SHA-256, "
                                                   "fingerprints), found 5.");
    QTest::newRow("negative size") << QByteArray("hello/h.tar.gz -1 " + sha + ' ' + fpr)
                                   << QStringLiteral("line 1: the size \"-1\" is not a whole number of bytes.");
    // Above the largest signed 64-bit number, 9223372036854775807, but still within an unsigned
    // one, so the row also notices a size read as unsigned.
    QTest::newRow("size beyond any file") << QByteArray("hello/h.tar.gz 9999999999999999999 " + sha + ' ' + fpr)
                                          << QStringLiteral("line 1: the size \"9999999999999999999\" is not a "
                                                            "whole number of bytes.");
    QTest::newRow("short SHA-256") << QByteArray(
        "hello/h.tar.gz 1 " + sha.left(63) + ' '
        + fpr) << QStringLiteral("line 1: the SHA-256 \"%1\" is not 64 hexadecimal digits.").arg(kHelloSha256.left(63));
    // 63 digits and a "g" make 64 characters: the length is right, and only a look at the digits
    // themselves can refuse it.
    QTest::newRow("SHA-256 not hex")
        << QByteArray("hello/h.tar.gz 1 " + sha.left(63) + "g " + fpr)
        << QStringLiteral("line 1: the SHA-256 \"%1g\" is not 64 hexadecimal digits.").arg(kHelloSha256.left(63));
    QTest::newRow("short key ID for a fingerprint") << QByteArray("hello/h.tar.gz 1 " + sha + " A9553245FDE9B739")
                                                    << QStringLiteral("line 1: the fingerprint \"A9553245FDE9B739\" "
                                                                      "is not 40 hexadecimal digits.");
    // The comma at the end leaves an empty last entry, which is refused and not skipped.
    QTest::newRow("empty fingerprint after a comma") << QByteArray("hello/h.tar.gz 1 " + sha + ' ' + fpr + ',')
                                                     << QStringLiteral("line 1: the fingerprint \"\" is not 40 "
                                                                       "hexadecimal digits.");
    // One fingerprint here and kMaxFingerprints more from the loop make 33, one over the limit.
    // They are all the same one, so repeats count as well. The line comes to 1434 bytes, under the
    // 4096 allowed, so its length cannot be what refuses it.
    QByteArray many = "hello/h.tar.gz 1 " + sha + ' ' + fpr;
    for (int i = 0; i < ReleasePins::kMaxFingerprints; ++i)
        many += ',' + fpr;
    QTest::newRow("too many fingerprints") << many << QStringLiteral("line 1: more than 32 fingerprints.");
    // The two lines are identical: a repeat is refused even when it contradicts nothing, and the
    // second line is the one named.
    QTest::newRow("pinned twice") << QByteArray(good + good)
                                  << QStringLiteral("line 2: \"hello/hello-2.10.tar.gz\" is pinned twice.");
    // The part before the slash decides the keys file, as hello/hello-2.10.tar.gz leads to
    // keys/hello.asc, so it may not be a step up to another folder.
    QTest::newRow("keys outside the folder") << QByteArray("../etc/passwd 1 " + sha + ' ' + fpr)
                                             << QStringLiteral("line 1: the file name \"../etc/passwd\" does not "
                                                               "begin with a plain package name.");
    QTest::newRow("absolute name") << QByteArray("/hello/h.tar.gz 1 " + sha + ' ' + fpr)
                                   << QStringLiteral("line 1: the file name \"/hello/h.tar.gz\" does not begin "
                                                     "with a plain package name.");
    QTest::newRow("backslash") << QByteArray("hello\\h.tar.gz 1 " + sha + ' ' + fpr)
                               << QStringLiteral("line 1: the file name \"hello\\h.tar.gz\" holds a control "
                                                 "character or a backslash.");
    QTest::newRow("control character") << QByteArray("hello/h\x01.tar.gz 1 " + sha + ' ' + fpr)
                                       << QStringLiteral("line 1: the file name \"hello/h\x01.tar.gz\" holds a "
                                                         "control character or a backslash.");
    QTest::newRow("not UTF-8") << QByteArray(good + "hello/h\xff.tar.gz 1 " + sha + ' ' + fpr)
                               << QStringLiteral("line 2: the line is not valid UTF-8.");
    // These 4097 bytes hold no space and would also count as a single field, so the length has to
    // be checked before the fields or another message would come.
    QTest::newRow("overlong line") << QByteArray(good + QByteArray(ReleasePins::kMaxLineLength + 1, 'a'))
                                   << QStringLiteral("line 2: the line is longer than 4096 bytes.");
    // One comment line of 4194305 bytes, which is over the line limit too. The message names no
    // line, so the size of the file has to be judged before its lines.
    QTest::newRow("too large") << QByteArray(ReleasePins::kMaxFileSize + 1, '#')
                               << QStringLiteral("is larger than 4194304 bytes, too large for a pins file.");
}

void ReleasePinsTest::hostilePinsFilesAreRefused()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, message);

    const QString path = m_work.filePath(QStringLiteral("Pimbro.pins"));
    QVERIFY(writeFile(path, text));
    QString error;
    const std::optional<ReleasePins> pins = ReleasePins::load(path, &error);
    QVERIFY(!pins);
    QCOMPARE(error, path + (message.startsWith(u"line") ? QStringLiteral(", ") : QStringLiteral(" ")) + message);
}

void ReleasePinsTest::pinsAnswerForTheirFiles()
{
    // Loosely written but valid: CRLF line ends, an empty line, a tab and a double space between
    // fields, the SHA-256 in capitals and the fingerprint in small letters. The comparisons below
    // want both back as the constants spell them.
    const QByteArray text = "# name size sha256 fingerprints\r\n"
                            "\r\n"
                            "hello/hello-2.10.tar.gz\t725946  "
                            + kHelloSha256.toUpper().toLatin1() + " " + kHelloFingerprint.toLower().toLatin1()
                            + ",0123456789ABCDEF0123456789ABCDEF01234567\r\n"
                              "own-1.0.tar.xz 0 "
                            + QByteArray(64, '0') + " " + kHelloFingerprint.toLatin1() + "\r\n";
    const QString path = m_work.filePath(QStringLiteral("catalogue/Pimbro.pins"));
    QVERIFY(QDir().mkpath(m_work.filePath(QStringLiteral("catalogue"))));
    QVERIFY(writeFile(path, text));
    QString error;
    const std::optional<ReleasePins> pins = ReleasePins::load(path, &error);
    QVERIFY2(pins, qPrintable(error));
    QCOMPARE(pins->count(), 2);

    const std::optional<ReleasePin> hello = pins->find(kHelloName);
    QVERIFY(hello);
    QCOMPARE(hello->size, 725946);
    QCOMPARE(hello->sha256, kHelloSha256.toLatin1());
    QCOMPARE(hello->fingerprints,
             QStringList({kHelloFingerprint, QStringLiteral("0123456789ABCDEF0123456789ABCDEF01234567")}));
    // Keys are looked for in a keys folder beside the pins file, under the part of the name before
    // the slash.
    QCOMPARE(pins->keysFile(kHelloName), m_work.filePath(QStringLiteral("catalogue/keys/hello.asc")));
    // A size of 0 is a valid pin; the rows above refuse only a negative one.
    QCOMPARE(pins->find(QStringLiteral("own-1.0.tar.xz"))->size, 0);
    // Without a slash the whole file name is used, its extensions included.
    QCOMPARE(pins->keysFile(QStringLiteral("own-1.0.tar.xz")),
             m_work.filePath(QStringLiteral("catalogue/keys/own-1.0.tar.xz.asc")));
    // Names are matched exactly: neither another extension nor another case finds the pin.
    QVERIFY(!pins->find(QStringLiteral("hello/hello-2.10.tar.xz")));
    QVERIFY(!pins->find(QStringLiteral("HELLO/hello-2.10.tar.gz")));

    QVERIFY(!ReleasePins::load(m_work.filePath(QStringLiteral("no-such.pins")), &error));
    QVERIFY2(error.contains(QStringLiteral("no-such.pins cannot be opened")), qPrintable(error));
    // A folder exists but is no file to read, and is told apart from a missing one.
    QVERIFY(!ReleasePins::load(m_work.path(), &error));
    QCOMPARE(error, m_work.path() + QStringLiteral(" is not a plain file."));
}

// The files the program ships with agree with each other: every pin names
// a file of the catalogue, and its keys file holds keys gpgv can read.
void ReleasePinsTest::bundledPinsMatchTheCatalogue()
{
    const QString assets = QStringLiteral(ORVEK_SOURCE_DIR "/assets");
    QString error;
    const std::optional<ReleasePins> pins = ReleasePins::load(assets + QStringLiteral("/Pimbro.pins"), &error);
    QVERIFY2(pins, qPrintable(error));
    QCOMPARE(pins->count(), 34);

    const QStringList lines =
        QString::fromLatin1(contentsOf(assets + QStringLiteral("/Pimbro.dat"))).split(QStringLiteral("\r\n"));
    const int entries = lines.value(0).toInt();
    QStringList pinned;
    for (int entry = 0; entry < entries; ++entry) {
        const QString fileName = lines.value(2 + 4 * entry + 2);
        const std::optional<ReleasePin> pin = pins->find(fileName);
        // A catalogue entry may go without a pin; a pin without an entry is what the count after
        // the loop catches.
        if (!pin)
            continue;
        pinned << fileName;
        // Serves only the failure message: dearmor() sets the outcome when the keys cannot be
        // read, and text() puts it into words.
        SignatureVerdict unusable{.path = pins->keysFile(fileName)};
        QVERIFY2(!SignatureCheck::dearmor(contentsOf(unusable.path), &unusable.outcome).isEmpty(),
                 qPrintable(unusable.text()));
        QVERIFY2(!pin->fingerprints.isEmpty(), qPrintable(fileName));
    }
    // A pin whose file is not in the catalogue is never reached by the loop, so 33 would stand
    // against 34. A pinned file listed twice would also upset the count.
    QCOMPARE(pinned.size(), pins->count());
    QVERIFY(pinned.contains(kHelloName));
    // Ties the fixture's constant to the pin that ships, so the two cannot drift apart.
    QCOMPARE(pins->find(kHelloName)->sha256, kHelloSha256.toLatin1());
}

QTEST_GUILESS_MAIN(ReleasePinsTest)
#include "tst_releasepins.moc"
