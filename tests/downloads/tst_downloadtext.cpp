// SPDX-License-Identifier: GPL-3.0-or-later
#include "downloads/job/DownloadText.h"
#include "downloads/job/TransferEstimate.h"
#include "downloads/verification/FailureText.h"
#include "downloads/verification/VerificationText.h"

#include <QTest>

#include <cerrno>

// Pins, word for word, the sentences that the downloadText functions produce, and the arithmetic
// behind TransferEstimate's rate and time left. Most tests are tables: a slot ending in _data
// fills rows, and its namesake then runs once per row. In some tables the text is already made
// while the rows are built, so the test slot merely compares two strings; in others the row
// carries a Notice or DownloadFailure, and the slot turns it into words. Where the default locale
// affects the wording it is switched for the duration and put back, since it is shared by the
// whole process.
Q_DECLARE_METATYPE(downloadText::Notice)

// What the download control says about sizes, rates, time left and failures.
class DownloadTextTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // QTest pairs these slots by name: sizes_data() runs first, then sizes() once for each row it
    // added. Renaming one of a pair without the other breaks the link, and the QFETCH calls then
    // find no data.
    void sizes_data();
    void sizes();
    void timeLeft_data();
    void timeLeft();
    void networkFailure_data();
    void networkFailure();
    void jobTexts_data();
    void jobTexts();
    void signatureCheckTexts_data();
    void signatureCheckTexts();
    void notices_data();
    void notices();
    void downloadFailures_data();
    void downloadFailures();
    // Has no _data partner, so it runs once and feeds its own samples.
    void estimateFollowsTheRecentRate();
    void estimateIsUnknownWithoutEnoughToGoOn_data();
    void estimateIsUnknownWithoutEnoughToGoOn();
};

// Checks the short form and the exact form side by side. Units are decimal with one digit after
// the point, and the exact form adds the full byte count in parentheses from 1000 bytes upwards.
void DownloadTextTest::sizes_data()
{
    // Values must be streamed into a row in the order and with the exact types of these columns.
    // That is why the numbers below are wrapped in qint64(): a bare literal would be an int, and
    // QTest stops on a type mismatch.
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QString>("exact");

    // Named locales make the expected separators independent of the settings of the machine that
    // runs the test.
    const QLocale c = QLocale::c();
    const QLocale german(QLocale::German, QLocale::Germany);
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    // -1 stands for a size nobody knows. Its exact column stays empty because sizes() does not
    // call the two byteSize functions for a negative count.
    QTest::newRow("unknown") << qint64(-1) << c << QStringLiteral("Unknown size") << QString();
    QTest::newRow("nothing") << qint64(0) << c << QStringLiteral("0 bytes") << QStringLiteral("0 bytes");
    QTest::newRow("one byte") << qint64(1) << c << QStringLiteral("1 byte") << QStringLiteral("1 byte");
    QTest::newRow("just under a kilobyte")
        << qint64(999) << c << QStringLiteral("999 bytes") << QStringLiteral("999 bytes");
    // The boundary of the first unit: 999 is still written as bytes, 1000 becomes 1.0 kB. With a
    // divisor of 1024 this row would still read as bytes.
    QTest::newRow("a kilobyte is 1000 bytes")
        << qint64(1000) << c << QStringLiteral("1.0 kB") << QStringLiteral("1.0 kB (1000 bytes)");
    QTest::newRow("not 1024") << qint64(1024) << c << QStringLiteral("1.0 kB") << QStringLiteral("1.0 kB (1024 bytes)");
    QTest::newRow("kilobytes") << qint64(1536) << c << QStringLiteral("1.5 kB")
                               << QStringLiteral("1.5 kB (1536 bytes)");
    // 999949 / 1000 is 999.949, which rounds down to 999.9 and so may stay in kilobytes.
    QTest::newRow("last figure in kilobytes")
        << qint64(999'949) << c << QStringLiteral("999.9 kB") << QStringLiteral("999.9 kB (999949 bytes)");
    // One byte more than the row above gives 999.95, which would round to "1000.0 kB". The unit
    // has to be chosen with the rounding in mind, so the result is 1.0 MB.
    QTest::newRow("rounds up into megabytes")
        << qint64(999'950) << c << QStringLiteral("1.0 MB") << QStringLiteral("1.0 MB (999950 bytes)");
    QTest::newRow("megabytes") << qint64(3'000'000) << c << QStringLiteral("3.0 MB")
                               << QStringLiteral("3.0 MB (3000000 bytes)");
    // 5242880 / 1000000 is 5.24288, hence 5.2. Binary units would give 5.0, so this row tells the
    // two systems apart.
    QTest::newRow("five mebibytes") << qint64(5 * 1024 * 1024) << c << QStringLiteral("5.2 MB")
                                    << QStringLiteral("5.2 MB (5242880 bytes)");
    // 6000000000 does not fit in 32 bits. Cut down to an unsigned 32-bit value it would become
    // 1705032704 and read as 1.7 GB.
    QTest::newRow("beyond 32 bits") << qint64(6'000'000'000) << c << QStringLiteral("6.0 GB")
                                    << QStringLiteral("6.0 GB (6000000000 bytes)");
    QTest::newRow("terabytes") << qint64(1'500'000'000'000) << c << QStringLiteral("1.5 TB")
                               << QStringLiteral("1.5 TB (1500000000000 bytes)");
    // The C locale rows above show the byte count without group separators; here the same three
    // million gets commas.
    QTest::newRow("English digits") << qint64(3'000'000) << english << QStringLiteral("3.0 MB")
                                    << QStringLiteral("3.0 MB (3,000,000 bytes)");
    // German swaps the two signs: the comma in "1,5" is the decimal mark, while the dot in "1.536"
    // groups thousands, so it still means 1536 bytes.
    QTest::newRow("decimal comma") << qint64(1536) << german << QStringLiteral("1,5 kB")
                                   << QStringLiteral("1,5 kB (1.536 bytes)");
    QTest::newRow("decimal comma, gigabytes") << qint64(2'500'000'000) << german << QStringLiteral("2,5 GB")
                                              << QStringLiteral("2,5 GB (2.500.000.000 bytes)");
}

// size() takes no locale and is checked through the default one; byteSize() and byteSizeExact()
// are handed the locale directly. The short text must be the same by both routes.
void DownloadTextTest::sizes()
{
    QFETCH(qint64, bytes);
    QFETCH(QLocale, locale);
    QFETCH(QString, expected);
    QFETCH(QString, exact);

    // A default-constructed QLocale is a copy of the current default, so this remembers what to
    // restore. The restore comes before the first QCOMPARE because a failing QCOMPARE returns from
    // the function at once, which would leave the row's locale in force for later tests.
    const QLocale before;
    QLocale::setDefault(locale);
    const QString size = downloadText::size(bytes);
    QLocale::setDefault(before);
    QCOMPARE(size, expected);
    // A negative count means "unknown", which only size() is asked to put into words here.
    if (bytes >= 0) {
        QCOMPARE(downloadText::byteSize(bytes, locale), expected);
        QCOMPARE(downloadText::byteSizeExact(bytes, locale), exact);
    }
}

// Covers singular and plural, and which units are shown together. At most two units appear, and a
// unit that is zero is left out.
void DownloadTextTest::timeLeft_data()
{
    QTest::addColumn<qint64>("seconds");
    QTest::addColumn<QString>("expected");

    // The column is a plain qint64, so -1 marks the unknown case; timeLeft() turns it into an
    // empty optional.
    QTest::newRow("unknown") << qint64(-1) << QStringLiteral("Unknown time left");
    QTest::newRow("one second") << qint64(1) << QStringLiteral("1 second left");
    QTest::newRow("seconds") << qint64(59) << QStringLiteral("59 seconds left");
    QTest::newRow("a minute exactly") << qint64(60) << QStringLiteral("1 minute left");
    // 125 is 2 * 60 + 5, so both units are named.
    QTest::newRow("minutes and seconds") << qint64(125) << QStringLiteral("2 minutes 5 seconds left");
    // 3661 is 3600 + 60 + 1. Once hours are shown the odd second is dropped.
    QTest::newRow("an hour and a minute") << qint64(3661) << QStringLiteral("1 hour 1 minute left");
    QTest::newRow("hours exactly") << qint64(7200) << QStringLiteral("2 hours left");
}

void DownloadTextTest::timeLeft()
{
    QFETCH(qint64, seconds);
    QFETCH(QString, expected);

    // Passes std::nullopt for a negative value, so the -1 of the table never reaches the function
    // under test.
    QCOMPARE(downloadText::timeLeft(seconds < 0 ? std::nullopt : std::optional<qint64>(seconds)), expected);
}

namespace {

// Builds a failure with host, proxy and library text filled in whatever the code is. A sentence
// that used a detail it should leave out would therefore show it, and the row would fail.
TransferFailure failureOf(TransferFailure::Code code)
{
    TransferFailure failure;
    failure.code = code;
    failure.host = QStringLiteral("mirror.example"); // the hop that failed; the sentence names the address asked for
    failure.proxy = QStringLiteral("proxy.lan:3128");
    failure.libraryText = QStringLiteral("the detail");
    return failure;
}

// An unreadable answer with both a limit and a coding set. Each row expects just the detail that
// belongs to its kind of fault: the limit for a head too long, the coding for an unexpected
// transfer coding.
TransferFailure answerFault(TransferFailure::Answer answer, qint64 limit = 0)
{
    TransferFailure failure = failureOf(TransferFailure::Code::UnreadableAnswer);
    failure.answer = answer;
    failure.limit = limit;
    failure.coding = QStringLiteral("gzip, chunked");
    return failure;
}

// A TLS failure with a particular certificate fault. The library text from failureOf() stays in
// place, which lets the rows show when it is used and when a fixed sentence replaces it.
TransferFailure certificateFault(TransferFailure::Certificate certificate)
{
    TransferFailure failure = failureOf(TransferFailure::Code::Tls);
    failure.certificate = certificate;
    return failure;
}

} // namespace

// The sentences are made here, while the table is built, and stored as strings. To follow a wrong
// text into the code that makes it, set the breakpoint in this function and not in
// networkFailure().
void DownloadTextTest::networkFailure_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    using C = TransferFailure::Code;
    using A = TransferFailure::Answer;
    const QUrl url(QStringLiteral("https://files.example/a.zip"));
    // Captures url by reference, which works because the lambda is called only inside this
    // function. The address's host is files.example while the failure's host is mirror.example, so
    // each row shows which of the two its sentence names.
    const auto said = [&url](const TransferFailure& failure) { return downloadText::transferFailure(failure, url); };
    QTest::newRow("HTTP status with reason") << downloadText::serverAnswered(404, QStringLiteral("Not Found"), url)
                                             << QStringLiteral("The server files.example answered \"404 Not Found\".");
    // With an empty reason just the number stands between the quotes, without a trailing space.
    QTest::newRow("HTTP status without reason") << downloadText::serverAnswered(418, QString(), url)
                                                << QStringLiteral("The server files.example answered \"418\".");
    QTest::newRow("host not found") << said(failureOf(C::HostNotFound))
                                    << QStringLiteral("The server files.example could not be found.");
    QTest::newRow("refused") << said(failureOf(C::ConnectionRefused))
                             << QStringLiteral("The server files.example refused the connection.");
    // Four different codes share this one sentence: how the connection broke makes no difference
    // to the user.
    const QString lost = QStringLiteral("The connection to files.example was lost before the transfer was complete.");
    QTest::newRow("lost: closed") << said(failureOf(C::ConnectionClosed)) << lost;
    QTest::newRow("lost: mid-body") << said(failureOf(C::ClosedMidBody)) << lost;
    QTest::newRow("lost: reset") << said(failureOf(C::ConnectionReset)) << lost;
    QTest::newRow("lost: another receive error") << said(failureOf(C::ConnectionBroken)) << lost;
    QTest::newRow("timed out") << said(failureOf(
        C::TimedOut)) << QStringLiteral("The server files.example stopped responding; the transfer timed out.");
    // No certificate fault is set here, so the library's own text follows the colon.
    QTest::newRow("TLS, in libcurl's words")
        << said(failureOf(C::Tls))
        << QStringLiteral("A secure connection to files.example could not be made: the detail");
    // A known certificate fault has fixed wording; "the detail" must not appear even though the
    // failure carries it.
    QTest::newRow("TLS, expired") << said(certificateFault(TransferFailure::Certificate::Expired))
                                  << QStringLiteral("A secure connection to files.example could not be made: The "
                                                    "certificate has expired");
    QTest::newRow("TLS, another name")
        << said(certificateFault(TransferFailure::Certificate::NameMismatch))
        << QStringLiteral("A secure connection to files.example could not be made: The host name did not match any "
                          "of the valid hosts for this certificate");
    // The fallback for certificate faults without a sentence of their own: a general statement,
    // with the library's text in parentheses.
    QTest::newRow("TLS, a rarer fault, in OpenSSL's words")
        << said(certificateFault(TransferFailure::Certificate::OtherFault))
        << QStringLiteral("A secure connection to files.example could not be made: The certificate could not be "
                          "verified (the detail)");
    QTest::newRow("redirect loop") << said(failureOf(C::TooManyRedirects))
                                   << QStringLiteral("The server files.example redirected too many times.");
    QTest::newRow("redirect to plain http")
        << said(failureOf(C::InsecureRedirect))
        << QStringLiteral("The server files.example redirected to a less secure address, which was refused.");
    // Proxy failures name the proxy with its port, not the server, so that the user looks for the
    // trouble in the right place.
    QTest::newRow("the proxy unreachable")
        << said(failureOf(C::ProxyUnreachable))
        << QStringLiteral("The proxy server failed: the proxy proxy.lan:3128 refused the connection or could not be "
                          "reached.");
    QTest::newRow("the proxy not found") << said(failureOf(C::ProxyNotFound))
                                         << QStringLiteral("The proxy server failed: the proxy proxy.lan:3128 could "
                                                           "not be found.");
    // The tunnel is asked for on behalf of the hop being fetched, so this sentence names
    // mirror.example from the failure and not the host of the address.
    TransferFailure tunnel = failureOf(C::ProxyRefusedTunnel);
    tunnel.proxyStatus = 407;
    QTest::newRow("the proxy refuses a tunnel, naming the hop")
        << said(tunnel)
        << QStringLiteral("The proxy server failed: the proxy proxy.lan:3128 answered 407 to the request for a tunnel "
                          "to mirror.example.");
    // One object is changed step by step for three rows. That works because said() returns
    // finished text at once, so a later change cannot reach an earlier row; the order of the steps
    // matters, though.
    TransferFailure login = failureOf(C::ProxyLogin);
    login.proxySchemes = QStringList{QStringLiteral("Basic"), QStringLiteral("Negotiate")};
    QTest::newRow("the proxy asks for a login, naming the hop and how")
        << said(login)
        << QStringLiteral("The proxy server failed: the proxy proxy.lan:3128 asks for a user name and password (Basic, "
                          "Negotiate) before it passes anything on to mirror.example.");
    // The same schemes as before, but now a login was sent. The sentence changes from asking for a
    // user name and password to saying that they were not accepted.
    login.proxyCredentialsSent = true;
    QTest::newRow("the proxy refuses the login given")
        << said(login)
        << QStringLiteral("The proxy server failed: the proxy proxy.lan:3128 did not accept the user name and password "
                          "it was given (it asks for Basic, Negotiate).");
    // With no schemes to list, the part in parentheses has to vanish as a whole, not remain as
    // empty brackets.
    login.proxySchemes.clear();
    QTest::newRow("the proxy refuses the login given, naming no way")
        << said(login)
        << QStringLiteral("The proxy server failed: the proxy proxy.lan:3128 did not accept the user name and password "
                          "it was given.");
    QTest::newRow("TLS older than 1.2")
        << said(failureOf(C::TlsOutdated))
        << QStringLiteral("A secure connection to files.example could not be made: the server only offers TLS 1.0 or "
                          "1.1, which is no longer safe.");
    QTest::newRow("the proxy closes") << said(failureOf(C::ProxyClosed))
                                      << QStringLiteral("The proxy server failed: the proxy proxy.lan:3128 closed the "
                                                        "connection: the detail.");
    QTest::newRow("a head too long")
        << said(answerFault(A::HeadTooLong, 65536))
        << QStringLiteral("The transfer from files.example failed: the server sent an answer this program does not "
                          "read (a head longer than 65536 bytes)");
    QTest::newRow("a coding not asked for")
        << said(answerFault(A::TransferCoding))
        << QStringLiteral("The transfer from files.example failed: the server sent an answer this program does not "
                          "read (a transfer coding other than chunked (gzip, chunked))");
    QTest::newRow("a redirect to ftp")
        << said(failureOf(C::RedirectNotWeb))
        << QStringLiteral("The transfer from files.example failed: a redirect to an address that is not http or https");
    // Codes without a sentence of their own fall back to the library's text after a colon.
    QTest::newRow("anything else, in libcurl's words")
        << said(failureOf(C::Other)) << QStringLiteral("The transfer from files.example failed: the detail");
    // A cancelled transfer leaves the library's text out, although failureOf() supplied it, and
    // ends in a full stop.
    QTest::newRow("cancelled") << said(failureOf(C::Cancelled))
                               << QStringLiteral("The transfer from files.example failed.");
}

// Nothing is computed here; both strings come ready from the table.
void DownloadTextTest::networkFailure()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);

    QCOMPARE(text, expected);
}

// Covers the messages of a running job: broken attempts, retries, kept downloads, records and
// mirrors. As the texts are made here and not in jobTexts(), the locale has to be set in this
// function.
void DownloadTextTest::jobTexts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    // Sizes inside these sentences follow the default locale. Without the switch to C, "1.2 MB"
    // could come out as "1,2 MB" on a German desktop.
    const QLocale before;
    QLocale::setDefault(QLocale::c());
    using namespace std::chrono_literals;
    using Cause = downloadText::BrokenAttempt::Cause;
    // Each sample sets just the fields its cause needs. Where the position is not set, as for the
    // web page and the file of another size, the text reads "at 0 bytes".
    downloadText::BrokenAttempt answered;
    answered.cause = Cause::ServerAnswered;
    answered.status = 503;
    answered.reason = QStringLiteral("Service Unavailable");
    answered.at = 1'200'000;
    downloadText::BrokenAttempt shortBody;
    shortBody.cause = Cause::ShortBody;
    shortBody.at = 500;
    shortBody.expected = 2000;
    downloadText::BrokenAttempt page;
    page.cause = Cause::WebPage;
    page.mediaType = QStringLiteral("text/html");
    downloadText::BrokenAttempt otherSize;
    otherSize.cause = Cause::OtherSize;
    otherSize.size = 10;
    otherSize.expected = 2000;

    QTest::newRow("broken, as the last failure") << downloadText::brokenAttempt(answered)
                                                 << QStringLiteral("The server answered \"503 Service Unavailable\" at "
                                                                   "1.2 MB.");
    // 1500 ms is announced as 2 s, rounded up so that the promise is not shorter than the wait.
    // The numbers 1 and 3 count retries; with the first attempt added they read "attempt 2 of 4".
    QTest::newRow("a wait rounded up to whole seconds")
        << downloadText::retryingAfter(shortBody, 1500ms, 1, 3)
        << QStringLiteral("Only 500 bytes of 2.0 kB arrived at 500 bytes; trying again in 2 s (attempt 2 of 4)");
    // A wait of zero is announced as 1 s. Retry 2 of 2 is attempt 3 of 3.
    QTest::newRow("no wait is still a second") << downloadText::retryingAfter(page, 0ms, 2, 2)
                                               << QStringLiteral("The server sent a web page (text/html) instead of "
                                                                 "the file at 0 bytes; trying again in 1 s (attempt 3 "
                                                                 "of 3)");
    // Three retries and the first attempt make four attempts.
    QTest::newRow("gave up, counting the first attempt")
        << downloadText::gaveUp(otherSize, 3)
        << QStringLiteral("The server sent a file of 10 bytes instead of 2000 at 0 bytes; gave up after 4 attempts.");
    // Without retries there was a single attempt, so the part about giving up is left out.
    QTest::newRow("gave up without retries") << downloadText::gaveUp(otherSize, 0)
                                             << QStringLiteral("The server sent a file of 10 bytes instead of 2000 at "
                                                               "0 bytes.");
    // Retry number 0 marks a retry the user asked for, which carries no count. Number 2 with 3
    // retries allowed, in the next row, is attempt 3 of 4.
    QTest::newRow("the user's retry") << downloadText::tryingAgain(0, 3) << QStringLiteral("Trying again…");
    QTest::newRow("an automatic retry") << downloadText::tryingAgain(2, 3)
                                        << QStringLiteral("Trying again (attempt 3 of 4)…");
    QTest::newRow("a .part already there")
        << downloadText::partTaken(QStringLiteral("/tmp/a.zip.part"))
        << QStringLiteral("Could not create \"/tmp/a.zip.part\": a file of that name is already there.");
    QTest::newRow("a record set aside")
        << downloadText::recordSetAside(QStringLiteral("/s/1f.record"), QStringLiteral("/s/1f.record.unreadable"))
        << QStringLiteral("\"/s/1f.record\" is not a record of an unfinished download that can be read; it was "
                          "renamed to \"/s/1f.record.unreadable\".");
    // An empty new name means that the rename failed, and the sentence then says that the record
    // was left in place.
    QTest::newRow("a record that could not be set aside")
        << downloadText::recordSetAside(QStringLiteral("/s/1f.record"), QString())
        << QStringLiteral("\"/s/1f.record\" is not a record of an unfinished download that can be read, and could "
                          "not be renamed. It was left as it is.");
    // The space in the address is shown as a space, not as %20.
    QTest::newRow("a navigation that failed")
        << downloadText::notOpened(QUrl(QStringLiteral("https://files.example/a b")), QStringLiteral("Why."))
        << QStringLiteral("Could not open \"https://files.example/a b\".\n\nWhy.");
    QTest::newRow("resuming a kept download")
        << downloadText::resumeKept(412'000'000, 1'200'000'000) << QStringLiteral("Resume (412.0 MB of 1.2 GB)");
    // A total of -1 means the full size is unknown, so the button tells how much has arrived
    // instead of "of" a total.
    QTest::newRow("resuming a kept download of no known size")
        << downloadText::resumeKept(412'000'000, -1) << QStringLiteral("Resume (412.0 MB so far)");
    QTest::newRow("the archive's own copy is wrong")
        << downloadText::tryingMirror(downloadText::HostChange::WrongBytes, 0, 1, 1,
                                      QStringLiteral("ftpmirror.gnu.org"))
        << QStringLiteral("The file from the archive's host is not the one the catalogue pins; fetching it again "
                          "from mirror 1 of 1, ftpmirror.gnu.org…");
    // Puts back the process-wide default, which the tests that run after this one would otherwise
    // inherit.
    QLocale::setDefault(before);
    QTest::newRow("proxy settings too slow")
        << downloadText::proxySettingsTooSlow(std::chrono::seconds(3))
        << QStringLiteral("Fetched without a proxy: the desktop's proxy settings gave no answer within 3 seconds.");
}

void DownloadTextTest::jobTexts()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);

    QCOMPARE(text, expected);
}

// The rows carry the Notice itself and notices() makes the words, so the locale is set there and
// not here.
void DownloadTextTest::notices_data()
{
    using Cause = downloadText::Notice::Cause;
    QTest::addColumn<downloadText::Notice>("notice");
    QTest::addColumn<QString>("expected");

    // Fills the two fields that most rows need; what a particular cause needs beyond them is added
    // to the returned copy.
    const auto told = [](Cause cause, const QString& path) {
        downloadText::Notice notice;
        notice.cause = cause;
        notice.path = path;
        return notice;
    };
    const QString path = QStringLiteral("/home/u/Downloads/a.zip");
    // For a refused address the path field holds the address as given, not a file path.
    QTest::newRow("an address that is not a web address")
        << told(Cause::AddressRefused, QStringLiteral("ftp://files.example/a.zip"))
        << QStringLiteral("The address \"ftp://files.example/a.zip\" cannot be opened. Only web addresses (http or "
                          "https) can be downloaded from.");
    // A failed navigation has no target file, so the path is empty and the url names what could
    // not be opened. The second paragraph is worded from the navigation's outcome: here a transfer
    // that never got an answer.
    downloadText::Notice notOpened = told(Cause::NotOpened, QString());
    notOpened.url = QUrl(QStringLiteral("https://files.example/a b"));
    notOpened.navigation.transfer.code = TransferFailure::Code::HostNotFound;
    QTest::newRow("a navigation that failed")
        << notOpened
        << QStringLiteral(
               "Could not open \"https://files.example/a b\".\n\nThe server files.example could not be found.");
    // 204 is a success status without a file, so the sentence has to explain why it is no use. The
    // 404 further down speaks for itself and goes without that addition.
    downloadText::Notice notAFile = told(Cause::NotOpened, QString());
    notAFile.url = QUrl(QStringLiteral("https://files.example/a"));
    notAFile.navigation.status = 204;
    notAFile.navigation.reason = QStringLiteral("No Content");
    QTest::newRow("a navigation to an answer that is not a file")
        << notAFile
        << QStringLiteral("Could not open \"https://files.example/a\".\n\nThe server files.example answered \"204 No "
                          "Content\", which is not a whole file to save.");
    downloadText::Notice refused = told(Cause::NotOpened, QString());
    refused.url = QUrl(QStringLiteral("https://files.example/a"));
    refused.navigation.status = 404;
    refused.navigation.reason = QStringLiteral("Not Found");
    QTest::newRow("a navigation the server refused")
        << refused
        << QStringLiteral("Could not open \"https://files.example/a\".\n\nThe server files.example answered \"404 Not "
                          "Found\".");
    // The target's file name, not its whole path.
    downloadText::Notice notDownloaded = told(Cause::NotDownloaded, path);
    // The reason is a complete sentence with its own full stop, set off from the first one by a
    // blank line.
    notDownloaded.why = QStringLiteral("Why.");
    QTest::newRow("a download that failed") << notDownloaded << QStringLiteral("Could not download \"a.zip\".\n\nWhy.");
    QTest::newRow("a folder") << told(Cause::IsAFolder, QStringLiteral("/home/u/Downloads"))
                              << QStringLiteral("\"/home/u/Downloads\" is a folder. Choose a file name to save to.");
    QTest::newRow("the name of a running download")
        << told(Cause::AlreadyDownloading, path)
        << QStringLiteral("\"/home/u/Downloads/a.zip\" is already being downloaded. Choose another name.");
    // Two names are involved: path is the one the user chose, other is the one a running download
    // occupies.
    downloadText::Notice inTheWay = told(Cause::InTheWayOf, path);
    inTheWay.other = QStringLiteral("/home/u/Downloads/a.zip.part");
    QTest::newRow("a name in a running download's way")
        << inTheWay
        << QStringLiteral("\"/home/u/Downloads/a.zip\" cannot be used while \"/home/u/Downloads/a.zip.part\" is being "
                          "downloaded. Choose another name.");
    QTest::newRow("a .part another download holds")
        << told(Cause::HeldByAnotherProgram, path)
        << QStringLiteral("\"/home/u/Downloads/a.zip\" is being downloaded by another program. Choose another name.");
    // The folder and the file name, each where the sentence wants it.
    downloadText::Notice full = told(Cause::NotEnoughSpace, path);
    // The amounts are formatted like other sizes: 3000000 bytes become 3.0 MB and 1200 become 1.2
    // kB.
    full.needed = 3'000'000;
    full.available = 1'200;
    QTest::newRow("not enough space")
        << full
        << QStringLiteral("There is not enough free space in /home/u/Downloads to save \"a.zip\": it needs 3.0 MB, and "
                          "1.2 kB is free. Choose another place, or make room first.");
}

// Makes the words under a fixed US English locale, so that amounts such as "3.0 MB" match on any
// machine. The old default returns before QCOMPARE, which leaves the function when it fails.
void DownloadTextTest::notices()
{
    QFETCH(downloadText::Notice, notice);
    QFETCH(QString, expected);

    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    const QString words = downloadText::notice(notice);
    QLocale::setDefault(before);
    QCOMPARE(words, expected);
}

// Covers the sentence for each way a finished or abandoned download can fail. Like the notices,
// the rows carry the failure and the words are made in the test slot.
void DownloadTextTest::downloadFailures_data()
{
    using Kind = DownloadFailure::Kind;
    QTest::addColumn<DownloadFailure>("failure");
    QTest::addColumn<QString>("expected");
    // Uses the .part file as the path for the rows about that file. The error may stay empty for
    // kinds whose sentence gives no system reason.
    const auto of = [](Kind kind, const QString& error = QString()) {
        DownloadFailure failure;
        failure.kind = kind;
        failure.path = QStringLiteral("/tmp/a.zip.part");
        failure.error = error;
        return failure;
    };
    // Comes with its own full stop, so the sentence that quotes it must not add a second one. The
    // system errors below come without, and there the sentence adds it.
    const QString mirrorsProblem = QStringLiteral("/p/mirrors, not a plain file.");

    QTest::newRow("a .part another download writes")
        << of(Kind::PartLocked)
        << QStringLiteral("Could not create \"/tmp/a.zip.part\": another download is writing it.");
    QTest::newRow("a .part that cannot be cut back")
        << of(Kind::PartNotStartedOver, QStringLiteral("No space left on device"))
        << QStringLiteral("Could not start \"/tmp/a.zip.part\" over: No space left on device.");
    QTest::newRow("the last sync failed")
        << of(Kind::PartNotFinished, QStringLiteral("Input/output error"))
        << QStringLiteral("Could not finish writing \"/tmp/a.zip.part\": Input/output error.");
    QTest::newRow("no checksum") << of(Kind::ChecksumFailed)
                                 << QStringLiteral("Could not compute the SHA-256 of \"/tmp/a.zip.part\".");
    // This failure needs both names: the .part that still holds the complete data and the target
    // it could not be renamed to.
    DownloadFailure notRenamed = of(Kind::NotRenamed, QStringLiteral("Permission denied"));
    notRenamed.target = QStringLiteral("/tmp/a.zip");
    QTest::newRow("the whole file kept under the .part's name")
        << notRenamed
        << QStringLiteral("Could not rename \"/tmp/a.zip.part\" to \"/tmp/a.zip\": Permission denied. The whole "
                          "download is kept as \"/tmp/a.zip.part\".");
    // Once the user stops trying: the attempt alone, without the retries' count.
    DownloadFailure broke;
    broke.kind = Kind::AttemptBroke;
    broke.broken.cause = downloadText::BrokenAttempt::Cause::ConnectionLost;
    broke.broken.at = 1'200'000;
    broke.retries = 3;
    QTest::newRow("the last attempt") << broke << QStringLiteral("Connection lost at 1.2 MB.");
    // Three retries are reported as four attempts, and the reason why no mirror was tried follows
    // as a sentence of its own.
    DownloadFailure gaveUp;
    gaveUp.kind = Kind::GaveUp;
    gaveUp.broken.cause = downloadText::BrokenAttempt::Cause::StoppedSending;
    gaveUp.broken.at = 500;
    gaveUp.retries = 3;
    gaveUp.mirrorsProblem = mirrorsProblem;
    QTest::newRow("gave up, and no mirror was tried")
        << gaveUp
        << QStringLiteral("The server stopped sending at 500 bytes; gave up after 4 attempts. No mirror was tried: "
                          "/p/mirrors, not a plain file.");
    // 206 is a success status, but it announces only a part of the file. The host in the sentence
    // comes from url, which therefore has to be set.
    DownloadFailure partial;
    partial.kind = Kind::NoFile;
    partial.answer.status = 206;
    partial.answer.reason = QStringLiteral("Partial Content");
    partial.url = QUrl(QStringLiteral("https://files.example/a.zip"));
    QTest::newRow("an answer that is not the file")
        << partial
        << QStringLiteral("The server files.example answered \"206 Partial Content\", which is not a whole file to "
                          "save.");
    // The same kind as above, but with a transfer error instead of a status: no answer arrived, so
    // the transfer's sentence is used.
    DownloadFailure notFound;
    notFound.kind = Kind::NoFile;
    notFound.answer.transfer.code = TransferFailure::Code::HostNotFound;
    notFound.url = QUrl(QStringLiteral("https://files.example/a.zip"));
    notFound.mirrorsProblem = mirrorsProblem;
    QTest::newRow("a host not found, and no mirror was tried")
        << notFound
        << QStringLiteral("The server files.example could not be found. No mirror was tried: /p/mirrors, not a "
                          "plain file.");
    // The error is empty, so a general sentence takes the place of the verifier's reason.
    QTest::newRow("refused by a verifier that gave no reason")
        << of(Kind::Refused) << QStringLiteral("The file did not pass verification.");
    // A default-constructed failure stands for "nothing failed". It must give an empty text even
    // when a mirrors problem is present, or a download without a failure would show a stray
    // remark.
    DownloadFailure none;
    none.mirrorsProblem = mirrorsProblem;
    QTest::newRow("no failure has no words") << none << QString();
}

// Same pattern as notices(): fix the locale, make the words, restore, and compare last.
void DownloadTextTest::downloadFailures()
{
    QFETCH(DownloadFailure, failure);
    QFETCH(QString, expected);

    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    const QString words = downloadText::downloadFailure(failure);
    QLocale::setDefault(before);
    QCOMPARE(words, expected);
}

void DownloadTextTest::signatureCheckTexts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    using namespace std::chrono_literals;
    const QString keyring = QStringLiteral("/tmp/orvek-gpgv-AbC123/pinned.gpg");
    const QUrl url(QStringLiteral("https://files.example/a.zip.sig"));
    // A full disk gets its own wording, because that is something the user can act on. Other error
    // numbers are described in the system's words, as the next row shows with EIO.
    QTest::newRow("disk full") << downloadText::checkFileNotWritten(keyring, ENOSPC)
                               << QStringLiteral("The signature could not be checked: the disk is full, so "
                                                 "/tmp/orvek-gpgv-AbC123/pinned.gpg could not be written.");
    // The expected text includes the system's message for EIO, so this row depends on how the
    // platform words it; the EACCES row below does too.
    QTest::newRow("another write error, in the system's words")
        << downloadText::checkFileNotWritten(keyring, EIO)
        << QStringLiteral("The signature could not be checked: /tmp/orvek-gpgv-AbC123/pinned.gpg could not be "
                          "written (Input/output error).");
    QTest::newRow("no gpgv home, in the system's words")
        << downloadText::gpgvHomeNotMade(QStringLiteral("/tmp"), EACCES)
        << QStringLiteral("The signature could not be checked: no private folder for gpgv could be made in /tmp "
                          "(Permission denied).");
    QTest::newRow("signature too slow, whole seconds")
        << downloadText::signatureTooSlow(url, 60s)
        << QStringLiteral("the server files.example took longer than 60 seconds to send it");
    QTest::newRow("signature too slow, one second")
        << downloadText::signatureTooSlow(url, 1s)
        << QStringLiteral("the server files.example took longer than 1 second to send it");
    // A limit that is not a whole number of seconds keeps its fraction, unlike the wait before a
    // retry in jobTexts_data(), which is rounded up to whole seconds.
    QTest::newRow("signature too slow, part of a second")
        << downloadText::signatureTooSlow(url, 1500ms)
        << QStringLiteral("the server files.example took longer than 1.5 seconds to send it");
}

void DownloadTextTest::signatureCheckTexts()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);

    QCOMPARE(text, expected);
}

// Feeds steady progress, then a stall, then new progress into a single estimate. The order
// matters, as each stage builds on the samples before it.
void DownloadTextTest::estimateFollowsTheRecentRate()
{
    TransferEstimate estimate;
    // 1000 bytes a second for ten seconds, then a stall.
    for (qint64 ms = 0; ms <= 10'000; ms += 500)
        estimate.addSample(ms, ms);
    // The loop passes the same number as milliseconds and as bytes, so one byte arrives per
    // millisecond: 1000 a second.
    QCOMPARE(estimate.bytesPerSecond(), std::optional<double>(1000.0));
    // 30000 bytes in total less the 10000 that arrived leaves 20000, which takes 20 s at 1000
    // bytes a second.
    QCOMPARE(estimate.secondsLeft(30'000), std::optional<qint64>(20));

    // Time goes on for six seconds while the byte count stays at 10000. For the rate to reach
    // exactly zero at 16 s, samples from before the 10 s mark must no longer count; a longer
    // window would break this check.
    for (qint64 ms = 10'500; ms <= 16'000; ms += 500)
        estimate.addSample(ms, 10'000);
    // Old samples have left the window: the stall shows as no progress at all.
    QCOMPARE(estimate.bytesPerSecond(), std::optional<double>(0.0));
    // At a rate of zero no finite time can be given, so the answer is "unknown" and not a division
    // by zero.
    QCOMPARE(estimate.secondsLeft(30'000), std::nullopt);

    // 2000 more bytes arrive. The exact rate depends on how far back the window reaches, so the
    // check asks just for a positive one; value_or(0) makes an unknown rate fail as well.
    estimate.addSample(17'000, 12'000);
    QVERIFY(estimate.bytesPerSecond().value_or(0) > 0);
}

// Three cases in which no time left can be given: too few samples, no time between them, or no
// total to count down from.
void DownloadTextTest::estimateIsUnknownWithoutEnoughToGoOn_data()
{
    QTest::addColumn<QList<qint64>>("moments");
    QTest::addColumn<qint64>("total");

    QTest::newRow("one sample") << QList<qint64>{0} << qint64(1000);
    // Both samples carry the same moment, so the bytes grow while the elapsed time is zero and no
    // rate can be derived.
    QTest::newRow("two samples at one moment") << QList<qint64>{5, 5} << qint64(1000);
    // The samples alone would do, with 100 bytes gained in one second; it is the missing total,
    // written as -1, that leaves the time unknown.
    QTest::newRow("total unknown") << QList<qint64>{0, 1000} << qint64(-1);
}

void DownloadTextTest::estimateIsUnknownWithoutEnoughToGoOn()
{
    QFETCH(QList<qint64>, moments);
    QFETCH(qint64, total);

    TransferEstimate estimate;
    qint64 bytes = 0;
    // The count grows by 100 before each call, so the samples read 100, 200 and so on. Progress is
    // therefore never what is missing when there are two of them.
    for (qint64 ms : moments)
        estimate.addSample(ms, bytes += 100);
    QCOMPARE(estimate.secondsLeft(total), std::nullopt);
}

// Generates a main() that creates no application object. A test added here that needs an event
// loop or a QCoreApplication would call for a different main macro.
QTEST_APPLESS_MAIN(DownloadTextTest)
#include "tst_downloadtext.moc"
