// SPDX-License-Identifier: GPL-3.0-or-later
#include "downloads/job/ContentDisposition.h"
#include "downloads/job/DownloadFileName.h"
#include "downloads/job/NavigationProbe.h"
#include "downloads/transport/NavigationAddress.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// The pure rules of the download control: which addresses it goes to, what a
// download is called, and what counts as a page.
class DownloadNamingTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs each private slot as a test. A slot whose name ends in _data is not a test
    // itself: it runs first and fills the rows that the slot of the same name without the suffix
    // is then called with, once per row.
    void downloadFileName_data();
    void downloadFileName();
    void capsLongNamesKeepingTheExtension_data();
    void capsLongNamesKeepingTheExtension();
    void leavesRoomForThePartSuffix_data();
    void leavesRoomForThePartSuffix();
    void navigationUrl_data();
    void navigationUrl();
    void isPage_data();
    void isPage();
};

// The header column holds raw bytes, not text, because some rows carry bytes that are not valid
// UTF-8. Rows cover how the header is parsed, then how its name is made fit for a file, then what
// the address gives when the header yields nothing.
void DownloadNamingTest::downloadFileName_data()
{
    QTest::addColumn<QByteArray>("disposition");
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("expected");

    // The last path segment is get.php, so a row that expects "get.php" shows that the header was
    // given up and the address used. The query after the question mark must stay out of the name.
    const QString page = QStringLiteral("http://files.example/dl/get.php?id=7");

    QTest::newRow("quoted filename") << QByteArray("attachment; filename=\"tool.zip\"") << page
                                     << QStringLiteral("tool.zip");
    QTest::newRow("token filename") << QByteArray("attachment; filename=tool.zip") << page
                                    << QStringLiteral("tool.zip");
    QTest::newRow("parameter names ignore case")
        << QByteArray("Attachment; FileName=\"Tool.ZIP\"") << page << QStringLiteral("Tool.ZIP");
    // The backslash escapes are undone first, giving say "hi".txt. Only then is each quote, which
    // may not stay in a name, turned into an underscore.
    QTest::newRow("escaped quote in quoted string")
        << QByteArray(R"(attachment; filename="say \"hi\".txt")") << page << QStringLiteral("say _hi_.txt");
    // The extended parameter wins over the plain one, wherever it stands. Its value is charset,
    // language and percent-encoded bytes, split by single quotes; the bytes E2 82 AC are the euro
    // sign in UTF-8.
    QTest::newRow("filename* before filename")
        << QByteArray("attachment; filename=\"fallback.txt\"; filename*=UTF-8''%E2%82%AC%20rates.txt") << page
        << QStringLiteral("\u20ac rates.txt");
    QTest::newRow("filename* given first")
        << QByteArray("attachment; filename*=UTF-8''first.txt; filename=\"second.txt\"") << page
        << QStringLiteral("first.txt");
    // The single byte A3 is the pound sign in ISO-8859-1 but no valid UTF-8, so the charset named
    // in the value has to be obeyed. The language tag "en" is dropped.
    QTest::newRow("filename* in ISO-8859-1") << QByteArray("attachment; filename*=iso-8859-1'en'%A3%20rates.txt")
                                             << page << QStringLiteral("\u00a3 rates.txt");
    // A charset that is not supported spoils only its own parameter; the plain filename beside it
    // is still used.
    QTest::newRow("filename* in an unknown charset falls back")
        << QByteArray("attachment; filename*=KOI8-R''%E1.txt; filename=\"plain.txt\"") << page
        << QStringLiteral("plain.txt");
    // This row and the next expect one name from two encodings. C3 A9 is a valid UTF-8 pair, while
    // a lone E9 is not, so that one has to be read as Latin-1.
    QTest::newRow("raw UTF-8 in filename")
        << QByteArray("attachment; filename=\"caf\xc3\xa9.txt\"") << page << QStringLiteral("caf\u00e9.txt");
    QTest::newRow("raw Latin-1 in filename")
        << QByteArray("attachment; filename=\"caf\xe9.txt\"") << page << QStringLiteral("caf\u00e9.txt");
    // A NUL byte once stopped every token where it stood, so the parse never
    // ended. It is not a token character: the header is malformed and ignored.
    QTest::newRow("NUL byte in a parameter name")
        << QByteArrayLiteral("attachment; filename*\0x=UTF-8''a.txt; filename=\"b.txt\"") << page
        << QStringLiteral("get.php");
    // QByteArrayLiteral keeps the bytes after the NUL. A QByteArray made from a plain C string
    // would end there, and the row would test the well-formed "filename=c" instead.
    QTest::newRow("NUL byte in a token value")
        << QByteArrayLiteral("attachment; filename=c\0d.txt") << page << QStringLiteral("get.php");
    QTest::newRow("unterminated quote") << QByteArray("attachment; filename=\"open.txt") << page
                                        << QStringLiteral("get.php");

    // Slashes become underscores, giving ".._.._etc_passwd", and then the leading dots are
    // stripped. The dots in the middle may stay, as without a separator they no longer name a
    // parent folder.
    QTest::newRow("path climbing") << QByteArray("attachment; filename=\"../../etc/passwd\"") << page
                                   << QStringLiteral("_.._etc_passwd");
    // After C++ escaping the header holds two backslashes in each place, and the quoted string's
    // own escaping makes them one. That one becomes an underscore, and the leading dots go as in
    // the row above.
    QTest::newRow("backslashes") << QByteArray("attachment; filename=\"..\\\\windows\\\\evil.exe\"") << page
                                 << QStringLiteral("_windows_evil.exe");
    QTest::newRow("absolute path") << QByteArray("attachment; filename=\"/tmp/x.sh\"") << page
                                   << QStringLiteral("_tmp_x.sh");
    // Raw control characters break the header's grammar; encoded ones reach the name.
    QTest::newRow("control characters") << QByteArray("attachment; filename*=UTF-8''a%01%1F%7Fb%09c%C2%85.txt") << page
                                        << QStringLiteral("abc.txt");
    // Unlike other raw control characters, a tab is allowed inside a quoted string. The header
    // therefore parses, and the tab is removed from the name instead of sending the lookup to the
    // address.
    QTest::newRow("tab in a quoted string")
        << QByteArray("attachment; filename=\"a\tb.txt\"") << page << QStringLiteral("ab.txt");
    // E2 80 AE is the right-to-left override. Left in, it would make the name display as
    // "photoexe.jpg" and hide that it ends in .exe.
    QTest::newRow("bidi override") << QByteArray("attachment; filename*=UTF-8''photo%E2%80%AEgpj.exe") << page
                                   << QStringLiteral("photogpj.exe");
    // Dots and spaces alternate at both ends, so stripping first one kind and then the other a
    // single time would not be enough.
    QTest::newRow("leading and trailing dots and spaces")
        << QByteArray("attachment; filename=\" . .hidden.txt. . \"") << page << QStringLiteral("hidden.txt");
    QTest::newRow("reserved characters") << QByteArray("attachment; filename=\"a<b>c:d|e?f*.txt\"") << page
                                         << QStringLiteral("a_b_c_d_e_f_.txt");

    // Stripping the dots leaves an empty name, which counts as no name at all, so the lookup moves
    // on to the address.
    QTest::newRow("nothing usable in the header falls back to the address")
        << QByteArray("attachment; filename=\"..\"") << QStringLiteral("http://files.example/pub/real.tar.gz")
        << QStringLiteral("real.tar.gz");
    QTest::newRow("no header: last path segment")
        << QByteArray() << QStringLiteral("http://files.example/pub/real.tar.gz") << QStringLiteral("real.tar.gz");
    // The encoded slash belongs to the segment. Decoding the path before splitting it would give
    // just "x.txt"; decoded afterwards, the slash becomes an underscore like one from a header.
    QTest::newRow("percent-encoded segment")
        << QByteArray() << QStringLiteral("http://files.example/my%20file%2Fx.txt") << QStringLiteral("my file_x.txt");
    QTest::newRow("inline header without a name")
        << QByteArray("inline") << QStringLiteral("http://files.example/a.pdf") << QStringLiteral("a.pdf");
    // The path ends in a slash, so its last segment is empty and the host is the next choice.
    QTest::newRow("folder address: the host")
        << QByteArray() << QStringLiteral("http://files.example/pub/") << QStringLiteral("files.example");
    QTest::newRow("bare host") << QByteArray() << QStringLiteral("http://blargle") << QStringLiteral("blargle");
    QTest::newRow("never empty") << QByteArray() << QString() << QStringLiteral("download");
}

void DownloadNamingTest::downloadFileName()
{
    QFETCH(QByteArray, disposition);
    QFETCH(QString, url);
    QFETCH(QString, expected);

    // The leading :: is needed: inside the class the plain name finds this slot, which takes no
    // arguments and hides the free function.
    QCOMPARE(::downloadFileName(disposition, QUrl(url)), expected);
}

// Only the end of each result is listed; the test checks the length by its bounds. The extension
// kept is the last one: "tar" in the first row counts as part of the stem and is cut away.
void DownloadNamingTest::capsLongNamesKeepingTheExtension_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expectedEnd");

    QTest::newRow("ASCII") << QString(300, u'a') + QStringLiteral(".tar.gz") << QStringLiteral("aaa.gz");
    // Two bytes each in UTF-8: the cut must not split one.
    QTest::newRow("two-byte characters") << QString(300, QChar(0x00e9)) + QStringLiteral(".pdf")
                                         << QStringLiteral("\u00e9\u00e9.pdf");
    // Each of these characters takes four bytes in UTF-8 and two QChars in the string, so a cut
    // must respect both. Of the 246 bytes left beside ".png", 61 characters fill 244, which makes
    // a name of 248 bytes.
    QTest::newRow("characters outside the BMP")
        << QString::fromUcs4(std::u32string(100, U'\U0001F600').c_str()) + QStringLiteral(".png")
        << QString::fromUcs4(U"\U0001F600.png");
    QTest::newRow("no extension") << QString(400, u'b') << QStringLiteral("bbb");
    // Keeping this extension would already break the limit, so the name is cut at its end as if it
    // had none.
    QTest::newRow("an extension too long to keep")
        << QStringLiteral("x.") + QString(300, u'c') << QStringLiteral("ccc");
}

void DownloadNamingTest::capsLongNamesKeepingTheExtension()
{
    QFETCH(QString, name);
    QFETCH(QString, expectedEnd);

    const QString capped = sanitizedFileName(name);
    // Room is left for ".part" within the 255 bytes a name may take.
    QVERIFY2(capped.toUtf8().size() <= 250, qPrintable(QString::number(capped.toUtf8().size())));
    // The lower bound catches a cut that takes too much. A character has at most four bytes, so
    // stopping at a whole one wastes three at the most, and the result has at least 247 bytes.
    QVERIFY2(capped.toUtf8().size() > 245, qPrintable(QString::number(capped.toUtf8().size())));
    QVERIFY2(capped.endsWith(expectedEnd), qPrintable(capped.right(12)));
    // A replacement character would betray a cut in the middle of a UTF-8 sequence. The round trip
    // below also catches half of a surrogate pair, which does not survive conversion to UTF-8.
    QVERIFY(!capped.contains(QChar::ReplacementCharacter));
    QCOMPARE(QString::fromUtf8(capped.toUtf8()), capped);
}

// These lengths lie around the edge: a name of 251 to 255 bytes is valid by itself, but the five
// bytes of ".part" would take it past 255.
void DownloadNamingTest::leavesRoomForThePartSuffix_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");

    const QString eAcute(QChar(0x00e9));
    const QString grin = QString::fromUcs4(U"\U0001F600");
    QTest::newRow("250 bytes: left as it is")
        << QString(246, u'a') + QStringLiteral(".iso") << QString(246, u'a') + QStringLiteral(".iso");
    // Each of the five lengths ends as the same 250-byte name. At 251 bytes the stem loses one
    // character, at 255 it loses five.
    for (int length = 251; length <= 255; ++length) {
        QTest::addRow("%d bytes", length)
            << QString(length - 4, u'a') + QStringLiteral(".iso") << QString(246, u'a') + QStringLiteral(".iso");
    }
    // 1 + 123 * 2 + 4 = 251 bytes; the stem may keep 246, which would split the
    // 123rd two-byte character.
    QTest::newRow("two-byte characters, 251 bytes")
        << u'a' + eAcute.repeated(123) + QStringLiteral(".iso") << u'a' + eAcute.repeated(122) + QStringLiteral(".iso");
    // 3 + 62 * 4 + 4 = 255 bytes; 243 of the 246 left for the stem hold whole characters.
    QTest::newRow("four-byte characters, 255 bytes")
        << QStringLiteral("abc") + grin.repeated(62) + QStringLiteral(".iso")
        << QStringLiteral("abc") + grin.repeated(60) + QStringLiteral(".iso");
    QTest::newRow("no extension, 253 bytes") << QString(253, u'b') << QString(250, u'b');
}

// The name offered must be one the download can be written under, and it is
// written as NAME.part first.
void DownloadNamingTest::leavesRoomForThePartSuffix()
{
    QFETCH(QString, name);
    QFETCH(QString, expected);

    // Percent-encoding keeps the name a single path segment and makes it plain ASCII, so the
    // Latin-1 conversion loses nothing.
    const QUrl url(QStringLiteral("http://files.example/pub/") + QString::fromLatin1(QUrl::toPercentEncoding(name)));
    const QString offered = ::downloadFileName(QByteArray(), url);

    // A real folder brings in the file system's own limit on names, which comparing strings could
    // not test.
    QTemporaryDir folder;
    QVERIFY2(folder.isValid(), qPrintable(folder.errorString()));
    QFile part(folder.filePath(offered + QStringLiteral(".part")));
    QVERIFY2(part.open(QIODevice::WriteOnly | QIODevice::NewOnly), qPrintable(part.errorString()));
    part.close();
    QVERIFY2(part.rename(folder.filePath(offered)), qPrintable(part.errorString()));
    // Cut no shorter than it must be, at a character, keeping the extension.
    QCOMPARE(offered, expected);
}

void DownloadNamingTest::navigationUrl_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("expected"); // empty: refused

    QTest::newRow("http") << QStringLiteral("http://files.example/a.zip")
                          << QStringLiteral("http://files.example/a.zip");
    QTest::newRow("https") << QStringLiteral("https://files.example/a.zip")
                           << QStringLiteral("https://files.example/a.zip");
    QTest::newRow("scheme in capitals") << QStringLiteral("HTTP://files.example/a.zip")
                                        << QStringLiteral("http://files.example/a.zip");
    QTest::newRow("bare word is a host") << QStringLiteral("blargle") << QStringLiteral("http://blargle");
    QTest::newRow("host and path") << QStringLiteral("files.example/pub/a.zip")
                                   << QStringLiteral("http://files.example/pub/a.zip");
    // "localhost:" could also be read as a scheme. The port digits after the colon make it a host
    // here, yet the "javascript:1" row below has the same shape and must be refused.
    QTest::newRow("host and port") << QStringLiteral("localhost:8080/a.zip")
                                   << QStringLiteral("http://localhost:8080/a.zip");
    QTest::newRow("surrounding spaces") << QStringLiteral("  files.example/a.zip \n")
                                        << QStringLiteral("http://files.example/a.zip");
    QTest::newRow("space in the path") << QStringLiteral("http://files.example/my file.zip")
                                       << QStringLiteral("http://files.example/my%20file.zip");
    QTest::newRow("ampersand kept") << QStringLiteral("http://files.example/get?a=1&b=2")
                                    << QStringLiteral("http://files.example/get?a=1&b=2");

    QTest::newRow("file") << QStringLiteral("file:///etc/passwd") << QString();
    QTest::newRow("ftp") << QStringLiteral("ftp://files.example/a.zip") << QString();
    QTest::newRow("javascript") << QStringLiteral("javascript:alert(1)") << QString();
    QTest::newRow("javascript that looks like a port") << QStringLiteral("javascript:1") << QString();
    QTest::newRow("data") << QStringLiteral("data:text/html,<p>hi") << QString();
    QTest::newRow("mailto") << QStringLiteral("mailto:someone@files.example") << QString();
    QTest::newRow("unknown scheme") << QStringLiteral("gopher://files.example/") << QString();
    QTest::newRow("drive path") << QStringLiteral("C:\\files\\a.zip") << QString();
    QTest::newRow("absolute path") << QStringLiteral("/etc/passwd") << QString();
    QTest::newRow("relative path") << QStringLiteral("./a.zip") << QString();
    QTest::newRow("home path") << QStringLiteral("~/a.zip") << QString();
    QTest::newRow("no host") << QStringLiteral("http://") << QString();
    QTest::newRow("no slashes") << QStringLiteral("http:a.zip") << QString();
    // A space is encoded in a path but cannot be part of a host, so the bare-word rule does not
    // rescue this one.
    QTest::newRow("space in the host") << QStringLiteral("two words") << QString();
    QTest::newRow("port out of range") << QStringLiteral("http://files.example:99999/") << QString();
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("only spaces") << QStringLiteral("   ") << QString();
}

void DownloadNamingTest::navigationUrl()
{
    QFETCH(QString, address);
    QFETCH(QString, expected);

    const std::optional<QUrl> url = ::navigationUrl(address);
    if (expected.isEmpty()) {
        // The message tests the optional again because reading an empty one is undefined.
        QVERIFY2(!url, qPrintable(url ? url->toString() : QString()));
    } else {
        QVERIFY(url);
        // The fully encoded form makes the escapes visible; the default form would show %20 as a
        // space.
        QCOMPARE(url->toString(QUrl::FullyEncoded), expected);
    }
}

// Both the type and the disposition decide. A page needs an HTML type, and any well-formed
// disposition other than inline makes even HTML a download.
void DownloadNamingTest::isPage_data()
{
    QTest::addColumn<QString>("contentType");
    QTest::addColumn<QByteArray>("disposition");
    QTest::addColumn<bool>("expected");

    QTest::newRow("html") << QStringLiteral("text/html") << QByteArray() << true;
    QTest::newRow("html with charset") << QStringLiteral("text/html; charset=UTF-8") << QByteArray() << true;
    QTest::newRow("xhtml") << QStringLiteral("application/xhtml+xml") << QByteArray() << true;
    QTest::newRow("inline html") << QStringLiteral("text/html") << QByteArray("inline; filename=a.html") << true;
    QTest::newRow("html attachment") << QStringLiteral("text/html") << QByteArray("attachment") << false;
    QTest::newRow("attachment in capitals")
        << QStringLiteral("text/html") << QByteArray("ATTACHMENT; filename=a") << false;
    QTest::newRow("unknown type is a download") << QStringLiteral("text/html") << QByteArray("x-frobnicate") << false;
    // A quoted string is not a valid disposition type, so the header is ignored and the content
    // type alone decides. The unknown but well-formed type above is obeyed and means a download.
    QTest::newRow("malformed header is ignored") << QStringLiteral("text/html") << QByteArray("\"attachment\"") << true;
    QTest::newRow("plain text") << QStringLiteral("text/plain") << QByteArray() << false;
    QTest::newRow("zip") << QStringLiteral("application/zip") << QByteArray() << false;
    QTest::newRow("no type") << QString() << QByteArray() << false;
}

void DownloadNamingTest::isPage()
{
    QFETCH(QString, contentType);
    QFETCH(QByteArray, disposition);
    QFETCH(bool, expected);

    QCOMPARE(NavigationProbe::isPage(contentType, disposition), expected);
}

// No application object is created, so nothing tested here may depend on an event loop.
QTEST_APPLESS_MAIN(DownloadNamingTest)
#include "tst_downloadnaming.moc"
