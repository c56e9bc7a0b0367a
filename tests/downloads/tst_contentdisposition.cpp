// SPDX-License-Identifier: GPL-3.0-or-later
#include "downloads/job/ContentDisposition.h"
#include "downloads/job/DownloadFileName.h"

#include <QTest>

// Content-Disposition read by its grammar (RFC 6266, RFC 8187), each row the
// header, how it was read, and the name offered. The address's own name is
// what a download falls back to when the header names nothing or is malformed.
class ContentDispositionTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void parse_data();
    void parse();
};

namespace {

// Used for all rows. Its last path segment is kFallback, so the two have to be changed together.
const QString kAddress = QStringLiteral("http://files.example/pub/report.pdf");
const QString kFallback = QStringLiteral("report.pdf");

// Inline is the reading for which the parser reports neither malformed nor attachment.
enum Reading { Inline, Attachment, Malformed };

} // namespace

// Lets the enum travel in a test data column, which stores its values as QVariant. It has to stand
// at global scope and before the first use in addColumn.
Q_DECLARE_METATYPE(Reading)

void ContentDispositionTest::parse_data()
{
    QTest::addColumn<QByteArray>("header");
    QTest::addColumn<Reading>("reading");
    QTest::addColumn<QString>("expected");

    // disposition-type = "inline" / "attachment" / disp-ext-type
    QTest::newRow("no header") << QByteArray() << Inline << kFallback;
    QTest::newRow("only spaces") << QByteArray(" \t ") << Inline << kFallback;
    QTest::newRow("inline") << QByteArray("inline") << Inline << kFallback;
    QTest::newRow("inline with a name") << QByteArray("inline; filename=a.txt") << Inline << QStringLiteral("a.txt");
    QTest::newRow("attachment") << QByteArray("attachment") << Attachment << kFallback;
    QTest::newRow("type in capitals") << QByteArray("INLINE") << Inline << kFallback;
    // The type decides only how the file is treated; the name given with it still counts.
    QTest::newRow("unknown type is an attachment")
        << QByteArray("x-frobnicate; filename=a.txt") << Attachment << QStringLiteral("a.txt");
    QTest::newRow("spaces around every separator")
        << QByteArray("  attachment ;\tfilename = a.txt ; ") << Attachment << QStringLiteral("a.txt");
    QTest::newRow("quoted type") << QByteArray("\"attachment\"; filename=a.txt") << Malformed << kFallback;
    // "filename" is read as the type here, and the '=' after it is neither a semicolon nor the end
    // of the header.
    QTest::newRow("no type") << QByteArray("filename=a.txt") << Malformed << kFallback;
    QTest::newRow("empty type") << QByteArray("; filename=a.txt") << Malformed << kFallback;
    QTest::newRow("no semicolon after the type") << QByteArray("attachment filename=a.txt") << Malformed << kFallback;
    QTest::newRow("comma after the type") << QByteArray("attachment, filename=a.txt") << Malformed << kFallback;
    // A reader that cut the type at the first ';' saw filename=evil.exe here.
    QTest::newRow("quote where the type should be")
        << QByteArray("\"x; filename=evil.exe; y=\"; filename=safe.txt") << Malformed << kFallback;

    // parameters: ";" token "=" ( token / quoted-string ), names in any case
    QTest::newRow("token") << QByteArray("attachment; filename=report.v2.tar.gz") << Attachment
                           << QStringLiteral("report.v2.tar.gz");
    // Legal in a token is not the same as usable in a file name: the header is accepted, but '*'
    // and '|' are replaced by '_' in the name offered.
    QTest::newRow("every token character")
        << QByteArray("attachment; filename=a!#$&'*+-^_`|~.txt") << Attachment << QStringLiteral("a!#$&'_+-^_`_~.txt");
    QTest::newRow("parameter name in capitals")
        << QByteArray("attachment; FILENAME=a.txt") << Attachment << QStringLiteral("a.txt");
    QTest::newRow("extended parameter name in capitals")
        << QByteArray("attachment; FileName*=UTF-8''a.txt") << Attachment << QStringLiteral("a.txt");
    // Empty places between semicolons, and one at the end, are skipped and do not count as a
    // parameter without a name.
    QTest::newRow("empty parameters") << QByteArray("attachment;; filename=a.txt;") << Attachment
                                      << QStringLiteral("a.txt");
    // The comma, spaces and colons of the date are harmless because the value is quoted.
    QTest::newRow("other parameters around the name")
        << QByteArray("attachment; size=1234; filename=a.txt; creation-date=\"Wed, 12 Feb 1997 16:29:51 -0500\"")
        << Attachment << QStringLiteral("a.txt");
    QTest::newRow("parameter without a value") << QByteArray("attachment; filename; size=3") << Malformed << kFallback;
    QTest::newRow("empty token value") << QByteArray("attachment; filename=") << Malformed << kFallback;
    // The token ends at the space, and "report.pdf" is then left where a semicolon or the end
    // should be. The whole header is refused; the name is not cut to "my".
    QTest::newRow("space inside a token") << QByteArray("attachment; filename=my report.pdf") << Malformed << kFallback;
    QTest::newRow("comma inside a token") << QByteArray("attachment; filename=a,b.txt") << Malformed << kFallback;
    QTest::newRow("raw UTF-8 in a token")
        << QByteArray("attachment; filename=caf\xc3\xa9.txt") << Malformed << kFallback;
    QTest::newRow("quote inside a token") << QByteArray("attachment; filename=a\"b.txt\"") << Malformed << kFallback;
    QTest::newRow("line break") << QByteArray("attachment; filename=a.txt\r\nX-Other: b") << Malformed << kFallback;
    // RFC 2231 continuations are not part of RFC 6266.
    QTest::newRow("continuations are not joined")
        << QByteArray("attachment; filename*0=\"a\"; filename*1=\".txt\"") << Attachment << kFallback;

    // quoted-string = DQUOTE *( qdtext / quoted-pair ) DQUOTE
    QTest::newRow("quoted string") << QByteArray("attachment; filename=\"annual report.pdf\"") << Attachment
                                   << QStringLiteral("annual report.pdf");
    // The escapes become abc\.txt, and the backslash that is left is then replaced for the file
    // name: abc_.txt.
    QTest::newRow("escapes are undone") << QByteArray(R"(attachment; filename="\a\b\c\\.txt")") << Attachment
                                        << QStringLiteral("abc_.txt");
    // The value of x runs to its closing quote and holds "; filename=evil.exe; y=", so only the
    // last filename is a parameter.
    QTest::newRow("semicolons inside a quoted value are text")
        << QByteArray("attachment; x=\"; filename=evil.exe; y=\"; filename=safe.txt") << Attachment
        << QStringLiteral("safe.txt");
    // Valid grammar, unlike the empty token above, so the header stays an attachment. It only has
    // no name to offer, and the address supplies one.
    QTest::newRow("empty quoted string") << QByteArray("attachment; filename=\"\"") << Attachment << kFallback;
    // Percent escapes have a meaning in filename* alone. Decoded here, the value would turn into
    // ../a.txt.
    QTest::newRow("percent signs are literal")
        << QByteArray("attachment; filename=\"%2E%2E%2Fa.txt\"") << Attachment << QStringLiteral("%2E%2E%2Fa.txt");
    // The value is not decoded as a mail header would be; its question marks are merely replaced
    // by '_'.
    QTest::newRow("encoded words are literal") << QByteArray("attachment; filename=\"=?UTF-8?Q?a.exe?=\"") << Attachment
                                               << QStringLiteral("=_UTF-8_Q_a.exe_=");
    QTest::newRow("text after the closing quote")
        << QByteArray("attachment; filename=\"a.txt\".exe") << Malformed << kFallback;
    QTest::newRow("second quoted string")
        << QByteArray("attachment; filename=\"a.txt\" \"b.exe\"") << Malformed << kFallback;
    // The backslash makes the last quote part of the value, so the string has no end.
    QTest::newRow("escaped closing quote leaves it open")
        << QByteArray(R"(attachment; filename="a.txt\")") << Malformed << kFallback;
    QTest::newRow("backslash at the end") << QByteArray("attachment; filename=\"a.txt\\") << Malformed << kFallback;
    // The literal is split because 'b' is a hexadecimal digit: in one piece, \x01b would be read
    // as a single escape.
    QTest::newRow("raw control character") << QByteArray("attachment; filename=\"a\x01"
                                                         "b.txt\"")
                                           << Malformed << kFallback;
    QTest::newRow("raw DEL") << QByteArray("attachment; filename=\"a\x7f"
                                           "b.txt\"")
                             << Malformed << kFallback;

    // filename* = charset "'" [ language ] "'" value-chars
    QTest::newRow("filename* in UTF-8") << QByteArray("attachment; filename*=UTF-8''%e2%82%ac%20rates.txt")
                                        << Attachment << QStringLiteral("\u20ac rates.txt");
    QTest::newRow("charset in any case") << QByteArray("attachment; filename*=uTf-8''a.txt") << Attachment
                                         << QStringLiteral("a.txt");
    QTest::newRow("with a language") << QByteArray("attachment; filename*=UTF-8'en-GB'colour.txt") << Attachment
                                     << QStringLiteral("colour.txt");
    // The single byte E4 is "ä" in ISO-8859-1 but would be a broken sequence in UTF-8, so the row
    // fails if the charset is ignored.
    QTest::newRow("ISO-8859-1 with a language") << QByteArray("attachment; filename*=ISO-8859-1'de'%E4rger.txt")
                                                << Attachment << QStringLiteral("\u00e4rger.txt");
    // Decoding gives ../../a, a NUL and b.txt. The slashes become '_', the NUL is dropped and so
    // are the leading dots, which leaves _.._ab.txt. Cleaning has to come after decoding, since
    // the escapes hide these characters.
    QTest::newRow("encoded separators and NUL")
        << QByteArray("attachment; filename*=UTF-8''..%2F..%2Fa%00b.txt") << Attachment << QStringLiteral("_.._ab.txt");
    // The grammar is sound and only the charset is unknown, so the header remains an attachment
    // and just its name is lost.
    QTest::newRow("unknown charset names nothing")
        << QByteArray("attachment; filename*=KOI8-R''%E1.txt") << Attachment << kFallback;
    QTest::newRow("invalid percent escape")
        << QByteArray("attachment; filename*=UTF-8''f%oo.txt") << Malformed << kFallback;
    QTest::newRow("percent escape cut short")
        << QByteArray("attachment; filename*=UTF-8''a.tx%4") << Malformed << kFallback;
    QTest::newRow("quoted extended value")
        << QByteArray("attachment; filename*=\"UTF-8''a.txt\"") << Malformed << kFallback;
    // Two single quotes are needed even when the language is left out; with one, charset and value
    // cannot be told apart.
    QTest::newRow("no language quote") << QByteArray("attachment; filename*=UTF-8'a.txt") << Malformed << kFallback;
    QTest::newRow("no charset") << QByteArray("attachment; filename*=''a.txt") << Malformed << kFallback;
    // The first two quotes delimit the language; a third would have to be written as %27.
    QTest::newRow("quote in the value") << QByteArray("attachment; filename*=UTF-8''a'b.txt") << Malformed << kFallback;
    QTest::newRow("asterisk in the value")
        << QByteArray("attachment; filename*=UTF-8''a*b.txt") << Malformed << kFallback;
    QTest::newRow("space in the value") << QByteArray("attachment; filename*=UTF-8''a b.txt") << Malformed << kFallback;
    QTest::newRow("raw UTF-8 in the value")
        << QByteArray("attachment; filename*=UTF-8''caf\xc3\xa9.txt") << Malformed << kFallback;
    QTest::newRow("space in the language")
        << QByteArray("attachment; filename*=UTF-8'e n'a.txt") << Malformed << kFallback;

    // filename and filename* together: filename* wins when it can be read
    QTest::newRow("filename* after filename")
        << QByteArray("attachment; filename=\"rates.txt\"; filename*=UTF-8''%E2%82%AC%20rates.txt") << Attachment
        << QStringLiteral("\u20ac rates.txt");
    // Together with the row before, this shows that the order of the two parameters does not
    // matter.
    QTest::newRow("filename* before filename")
        << QByteArray("attachment; filename*=UTF-8''%E2%82%AC%20rates.txt; filename=\"rates.txt\"") << Attachment
        << QStringLiteral("\u20ac rates.txt");
    QTest::newRow("filename* in an unknown charset yields to filename")
        << QByteArray("attachment; filename*=KOI8-R''%E1.txt; filename=plain.txt") << Attachment
        << QStringLiteral("plain.txt");
    // %FF is a well-formed escape, but the byte FF occurs nowhere in UTF-8. That makes it a
    // decoding failure, not a grammar error, and filename may step in.
    QTest::newRow("filename* not valid UTF-8 yields to filename")
        << QByteArray("attachment; filename*=UTF-8''%FF.txt; filename=plain.txt") << Attachment
        << QStringLiteral("plain.txt");
    // Broken grammar is not an encoding a reader may lack: nothing of the header is used.
    QTest::newRow("malformed filename* does not yield to filename")
        << QByteArray("attachment; filename*=UTF-8''f%oo.txt; filename=plain.txt") << Malformed << kFallback;

    // A repeated parameter makes the header invalid (RFC 6266 section 4.1).
    QTest::newRow("repeated filename") << QByteArray("attachment; filename=a.txt; filename=b.exe") << Malformed
                                       << kFallback;
    // Names are compared without regard to case, so these two are the same parameter, whichever
    // way each value is written.
    QTest::newRow("repeated in another case")
        << QByteArray("attachment; filename=a.txt; FileName=\"b.exe\"") << Malformed << kFallback;
    QTest::newRow("repeated filename*") << QByteArray("attachment; filename*=UTF-8''a.txt; filename*=UTF-8''b.exe")
                                        << Malformed << kFallback;
    // The rule holds for parameters that are not otherwise used as well, and it costs the header
    // its good filename.
    QTest::newRow("repeated other parameter")
        << QByteArray("attachment; size=1; size=2; filename=a.txt") << Malformed << kFallback;
    // Two Content-Disposition fields reach us joined by the network layer.
    QTest::newRow("two headers joined") << QByteArray("attachment; filename=\"a.txt\", attachment; filename=\"b.exe\"")
                                        << Malformed << kFallback;
}

void ContentDispositionTest::parse()
{
    QFETCH(QByteArray, header);
    QFETCH(Reading, reading);
    QFETCH(QString, expected);

    const ContentDisposition disposition = ContentDisposition::parse(header);
    // Both flags are compared in each row, so a malformed header must also report that it is no
    // attachment.
    QCOMPARE(disposition.isMalformed(), reading == Malformed);
    QCOMPARE(disposition.isAttachment(), reading == Attachment);
    if (reading == Malformed) {
        // Names read before the error must not survive it: in "filename=a.txt; filename=b.exe" the
        // first one was complete when the header turned out to be invalid.
        QVERIFY(!disposition.fileName());
        QVERIFY(!disposition.extendedFileName());
    }
    // Takes the raw header, not the object parsed above, so this covers the whole way from header
    // and address to the offered name, including the replacement of characters and the fallback.
    QCOMPARE(downloadFileName(header, QUrl(kAddress)), expected);
}

// No application object is created: the test only parses bytes and needs no event loop.
QTEST_APPLESS_MAIN(ContentDispositionTest)
#include "tst_contentdisposition.moc"
