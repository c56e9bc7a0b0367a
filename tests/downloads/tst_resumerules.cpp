// SPDX-License-Identifier: GPL-3.0-or-later
#include "downloads/job/ResumeRules.h"

#include <QTest>

using resumeRules::Validators;
using Cause = downloadText::BrokenAttempt::Cause;

namespace {

// The quotes are part of the value: validatorsOf() has to keep them, and resumeRequest() has to
// send them on in If-Range unchanged.
const QByteArray kTag = "\"v1\"";
// Kept as the header's own text, since validators are passed around and compared as bytes and not
// as parsed times.
const QByteArray kDate = "Wed, 21 Oct 2015 07:28:00 GMT";

} // namespace

// When the rest of a file is asked for, with which headers, and whether an
// answer is that rest or the file first announced; without a server.
class ResumeRulesTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls each _data slot first, then the slot of the same name once per row, with
    // QFETCH reading that row's columns by name and type.
    void validatorsOf_data();
    void validatorsOf();
    void canResume_data();
    void canResume();
    void resumeRequest_data();
    void resumeRequest();
    void isRestFrom_data();
    void isRestFrom();
    void hasResumedValidator_data();
    void hasResumedValidator();
    void otherKindThanFirst_data();
    void otherKindThanFirst();
};

// Pairs of raw headers with the validators to keep from them; an empty expected value means that
// the header gave nothing usable.
void ResumeRulesTest::validatorsOf_data()
{
    QTest::addColumn<QByteArray>("etagHeader");
    QTest::addColumn<QByteArray>("lastModifiedHeader");
    QTest::addColumn<QByteArray>("etag");
    QTest::addColumn<QByteArray>("lastModified");

    QTest::newRow("strong tag and date") << kTag << kDate << kTag << kDate;
    // Surrounding spaces have to go, or the later byte comparison with a header spaced differently
    // would fail.
    QTest::newRow("spaces around both") << QByteArray(" \"v1\" ") << QByteArray(" " + kDate + " ") << kTag << kDate;
    // HTTP allows only a strong tag in If-Range, because a weak one may stay the same while the
    // bytes change. The date beside it is still kept.
    QTest::newRow("weak tag: the date only") << QByteArray("W/\"v1\"") << kDate << QByteArray() << kDate;
    QTest::newRow("unquoted tag") << QByteArray("v1") << QByteArray() << QByteArray() << QByteArray();
    // One quote character both starts and ends with a quote, so checking the two ends without
    // checking the length would let it through.
    QTest::newRow("a lone quote") << QByteArray("\"") << QByteArray() << QByteArray() << QByteArray();
    // Two quotes around nothing are a well-formed tag, so the result is those two characters and
    // not an empty value, which would mean no tag.
    QTest::newRow("empty quotes") << QByteArray("\"\"") << QByteArray() << QByteArray("\"\"") << QByteArray();
    QTest::newRow("neither") << QByteArray() << QByteArray() << QByteArray() << QByteArray();
}

void ResumeRulesTest::validatorsOf()
{
    QFETCH(QByteArray, etagHeader);
    QFETCH(QByteArray, lastModifiedHeader);
    QFETCH(QByteArray, etag);
    QFETCH(QByteArray, lastModified);

    const Validators validators = resumeRules::validatorsOf(etagHeader, lastModifiedHeader);
    QCOMPARE(validators.etag, etag);
    QCOMPARE(validators.lastModified, lastModified);
}

// Resuming takes a part already received, a known total above it, and something to tell whether
// the file is still the same: a tag, a date or the pin.
void ResumeRulesTest::canResume_data()
{
    QTest::addColumn<qint64>("received");
    QTest::addColumn<qint64>("total");
    QTest::addColumn<QByteArray>("etag");
    QTest::addColumn<QByteArray>("lastModified");
    QTest::addColumn<bool>("pinDecides");
    QTest::addColumn<bool>("resumes");

    QTest::newRow("tag") << qint64(300) << qint64(1000) << kTag << QByteArray() << false << true;
    QTest::newRow("date") << qint64(300) << qint64(1000) << QByteArray() << kDate << false << true;
    // Without a tag or date the pin is enough by itself; the next row differs just in lacking it.
    QTest::newRow("the pin") << qint64(300) << qint64(1000) << QByteArray() << QByteArray() << true << true;
    QTest::newRow("nothing decides") << qint64(300) << qint64(1000) << QByteArray() << QByteArray() << false << false;
    // With 0 bytes received there is nothing to continue, however much could vouch for the file.
    QTest::newRow("nothing yet") << qint64(0) << qint64(1000) << kTag << kDate << true << false;
    // Bytes count from 0, so a range from 1000 would start after the last byte, 999.
    QTest::newRow("all of it") << qint64(1000) << qint64(1000) << kTag << kDate << true << false;
    // A total of -1 stands for an unknown size; tag, date and pin together do not make up for it.
    QTest::newRow("size not known") << qint64(300) << qint64(-1) << kTag << kDate << true << false;
}

void ResumeRulesTest::canResume()
{
    QFETCH(qint64, received);
    QFETCH(qint64, total);
    QFETCH(QByteArray, etag);
    QFETCH(QByteArray, lastModified);
    QFETCH(bool, pinDecides);
    QFETCH(bool, resumes);

    QCOMPARE(resumeRules::canResume(received, total, {etag, lastModified}, pinDecides), resumes);
}

// Redirects are followed when the request is back at the chosen address or the pin decides, and
// refused when neither holds.
void ResumeRulesTest::resumeRequest_data()
{
    QTest::addColumn<QByteArray>("etag");
    QTest::addColumn<QByteArray>("lastModified");
    QTest::addColumn<bool>("backAtChosenAddress");
    QTest::addColumn<bool>("pinDecides");
    QTest::addColumn<QByteArray>("ifRange"); // empty: none sent
    QTest::addColumn<bool>("followsRedirects");

    // If-Range carries a single validator, so when both are known the tag is sent and the date
    // left out.
    QTest::newRow("tag over date") << kTag << kDate << false << false << kTag << false;
    QTest::newRow("date only") << QByteArray() << kDate << false << false << kDate << false;
    QTest::newRow("another host's bytes: the pin")
        << QByteArray() << QByteArray() << false << true << QByteArray() << true;
    QTest::newRow("back at the chosen address") << kTag << QByteArray() << true << false << kTag << true;
}

void ResumeRulesTest::resumeRequest()
{
    QFETCH(QByteArray, etag);
    QFETCH(QByteArray, lastModified);
    QFETCH(bool, backAtChosenAddress);
    QFETCH(bool, pinDecides);
    QFETCH(QByteArray, ifRange);
    QFETCH(bool, followsRedirects);

    const resumeRules::ResumeRequest request =
        resumeRules::resumeRequest(12345, {etag, lastModified}, backAtChosenAddress, pinDecides);
    // The 12345 bytes held are numbers 0 to 12344, so the range starts at 12345; its end stays
    // open to ask for everything after that.
    HttpHeaders expected{{"Range", "bytes=12345-"}};
    if (!ifRange.isEmpty())
        expected.append({"If-Range", ifRange});
    // Comparing all headers at once also catches an If-Range sent in the row that expects none.
    QCOMPARE(request.headers, expected);
    QCOMPARE(request.followsRedirects, followsRedirects);
}

// The test asks about offset 100 and size 1000, so an answer has to name exactly bytes 100 to 999
// of 1000, whatever its spacing.
void ResumeRulesTest::isRestFrom_data()
{
    QTest::addColumn<QByteArray>("contentRange");
    QTest::addColumn<bool>("isRest");

    // The rest from 100 of a file of 1000 bytes.
    QTest::newRow("the rest") << QByteArray("bytes 100-999/1000") << true;
    QTest::newRow("spaces around") << QByteArray("  bytes  100 - 999 / 1000 ") << true;
    QTest::newRow("from elsewhere") << QByteArray("bytes 0-999/1000") << false;
    QTest::newRow("not to the end") << QByteArray("bytes 100-500/1000") << false;
    // The last byte of a 1000-byte file is 999, so an end of 1000 is one too far.
    QTest::newRow("past the end") << QByteArray("bytes 100-1000/1000") << false;
    // This range starts at 100 and runs to its own end; the total of 2000 alone shows that it
    // belongs to another file.
    QTest::newRow("another file's size") << QByteArray("bytes 100-1999/2000") << false;
    QTest::newRow("size not known") << QByteArray("bytes 100-999/*") << false;
    // This is the form HTTP uses with status 416, where a star replaces the range because no bytes
    // are sent.
    QTest::newRow("range not satisfied") << QByteArray("bytes */1000") << false;
    QTest::newRow("another unit") << QByteArray("items 100-999/1000") << false;
    QTest::newRow("no size") << QByteArray("bytes 100-999") << false;
    QTest::newRow("words") << QByteArray("bytes a-b/c") << false;
    QTest::newRow("absent") << QByteArray() << false;
}

void ResumeRulesTest::isRestFrom()
{
    QFETCH(QByteArray, contentRange);
    QFETCH(bool, isRest);

    QCOMPARE(resumeRules::isRestFrom(contentRange, 100, 1000), isRest);
}

// The first two columns are what the request was based on, the two header columns what came back
// with the answer.
void ResumeRulesTest::hasResumedValidator_data()
{
    QTest::addColumn<QByteArray>("sentEtag");
    QTest::addColumn<QByteArray>("sentLastModified");
    QTest::addColumn<bool>("pinDecides");
    QTest::addColumn<QByteArray>("etagHeader");
    QTest::addColumn<QByteArray>("lastModifiedHeader");
    QTest::addColumn<bool>("resumed");

    QTest::newRow("the tag sent") << kTag << QByteArray() << false << kTag << QByteArray() << true;
    QTest::newRow("the tag, spaced") << kTag << QByteArray() << false << QByteArray(" \"v1\" ") << QByteArray() << true;
    QTest::newRow("another tag") << kTag << QByteArray() << false << QByteArray("\"v2\"") << QByteArray() << false;
    // Silence is not agreement: once a tag was sent, an answer without one does not count as
    // resumed.
    QTest::newRow("no tag back") << kTag << QByteArray() << false << QByteArray() << QByteArray() << false;
    // The tag was sent in If-Range, so the tag decides.
    QTest::newRow("another tag, the same date") << kTag << kDate << false << QByteArray("\"v2\"") << kDate << false;
    QTest::newRow("the date sent") << QByteArray() << kDate << false << QByteArray() << kDate << true;
    QTest::newRow("another date") << QByteArray() << kDate << false << QByteArray()
                                  << QByteArray("Thu, 22 Oct 2015 07:28:00 GMT") << false;
    // With no validator to compare, the answer is accepted here and the pin is left to judge the
    // bytes.
    QTest::newRow("none sent, the pin decides")
        << QByteArray() << QByteArray() << true << QByteArray() << QByteArray() << true;
    // A tag and date in the answer prove nothing when there was none before to hold them against.
    QTest::newRow("none sent, nothing decides") << QByteArray() << QByteArray() << false << kTag << kDate << false;
}

void ResumeRulesTest::hasResumedValidator()
{
    QFETCH(QByteArray, sentEtag);
    QFETCH(QByteArray, sentLastModified);
    QFETCH(bool, pinDecides);
    QFETCH(QByteArray, etagHeader);
    QFETCH(QByteArray, lastModifiedHeader);
    QFETCH(bool, resumed);

    QCOMPARE(resumeRules::hasResumedValidator({sentEtag, sentLastModified}, etagHeader, lastModifiedHeader, pinDecides),
             resumed);
}

// In rows where broken is false, cause, mediaType and size are fillers: the test returns before it
// reads them.
void ResumeRulesTest::otherKindThanFirst_data()
{
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QByteArray>("contentDisposition");
    QTest::addColumn<qint64>("contentLength");
    QTest::addColumn<qint64>("announcedSize");
    QTest::addColumn<bool>("broken");
    QTest::addColumn<Cause>("cause");
    QTest::addColumn<QString>("mediaType");
    QTest::addColumn<qint64>("size");

    const QByteArray file = "application/octet-stream";
    QTest::newRow("the file") << file << QByteArray() << qint64(1000) << qint64(1000) << false << Cause::ConnectionLost
                              << QString() << qint64(-1);
    // A length of -1 means not known, on either side, and an unknown length cannot contradict the
    // other one.
    QTest::newRow("length not said") << file << QByteArray() << qint64(-1) << qint64(1000) << false
                                     << Cause::ConnectionLost << QString() << qint64(-1);
    QTest::newRow("size not announced") << file << QByteArray() << qint64(5) << qint64(-1) << false
                                        << Cause::ConnectionLost << QString() << qint64(-1);
    // One byte less is enough: 999 against 1000 is reported as OtherSize, with the answer's own
    // 999 as size.
    QTest::newRow("another size") << file << QByteArray() << qint64(999) << qint64(1000) << true << Cause::OtherSize
                                  << QString() << qint64(999);
    // The sizes agree, so the type alone gives the page away. The media type is reported without
    // its charset parameter.
    QTest::newRow("a login page") << QByteArray("text/html; charset=utf-8") << QByteArray() << qint64(1000)
                                  << qint64(1000) << true << Cause::WebPage << QStringLiteral("text/html")
                                  << qint64(-1);
    // Both type and size are wrong, and the page wins: size stays -1 although 10 differs from
    // 1000.
    QTest::newRow("a page of another size")
        << QByteArray("application/xhtml+xml") << QByteArray() << qint64(10) << qint64(1000) << true << Cause::WebPage
        << QStringLiteral("application/xhtml+xml") << qint64(-1);
    // Sent as an attachment, the HTML is the file itself and not a page shown in its place.
    QTest::newRow("a page sent as an attachment")
        << QByteArray("text/html") << QByteArray("attachment; filename=page.html") << qint64(1000) << qint64(1000)
        << false << Cause::ConnectionLost << QString() << qint64(-1);
}

void ResumeRulesTest::otherKindThanFirst()
{
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, contentDisposition);
    QFETCH(qint64, contentLength);
    QFETCH(qint64, announcedSize);
    QFETCH(bool, broken);
    QFETCH(Cause, cause);
    QFETCH(QString, mediaType);
    QFETCH(qint64, size);

    const std::optional<downloadText::BrokenAttempt> other =
        resumeRules::otherKindThanFirst(contentType, contentDisposition, contentLength, announcedSize);
    QCOMPARE(other.has_value(), broken);
    // The comparison above has passed, so an empty result is the expected one here, and there is
    // nothing to dereference below.
    if (!other)
        return;
    QCOMPARE(other->cause, cause);
    QCOMPARE(other->mediaType, mediaType);
    QCOMPARE(other->size, size);
    // The announced size is filled in just for a size mismatch: 1000 in the 999-byte row, -1 in
    // the web page rows.
    QCOMPARE(other->expected, cause == Cause::OtherSize ? announcedSize : qint64(-1));
}

// Runs the slots under a QCoreApplication, so no display is needed. The moc file has to be
// included after it because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(ResumeRulesTest)
#include "tst_resumerules.moc"
