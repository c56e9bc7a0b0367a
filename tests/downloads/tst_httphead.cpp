// SPDX-License-Identifier: GPL-3.0-or-later
#include "downloads/transport/HttpHead.h"

#include <QTest>

using Answer = TransferFailure::Answer;
using Kind = httpHead::Line::Kind;

Q_DECLARE_METATYPE(Answer)
Q_DECLARE_METATYPE(Kind)

// The rules for one line of an answer's head, without a transfer around
// them: what is taken, and which rule refuses the rest.
class HttpHeadTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void readsOneLine_data();
    void readsOneLine();
    void readsContentLength_data();
    void readsContentLength();
    void readsTheRealm_data();
    void readsTheRealm();
};

namespace {

const httpHead::Limits kLimits{100, 20, 2};

} // namespace

void HttpHeadTest::readsOneLine_data()
{
    QTest::addColumn<QByteArray>("raw");
    QTest::addColumn<bool>("statusRead");
    QTest::addColumn<int>("headerCount");
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<Answer>("refusal");
    QTest::addColumn<qint64>("limit");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("first");  // the reason, or the header's name
    QTest::addColumn<QByteArray>("second"); // the header's value

    const auto none = Answer::None;
    QTest::newRow("status") << QByteArray("HTTP/1.1 206 Partial\r\n") << false << 0 << Kind::Status << none << qint64(0)
                            << 206 << QByteArray("Partial") << QByteArray();
    QTest::newRow("status of HTTP/2, no reason") << QByteArray("HTTP/2 200\r\n") << false << 0 << Kind::Status << none
                                                 << qint64(0) << 200 << QByteArray() << QByteArray();
    QTest::newRow("status below 100") << QByteArray("HTTP/1.1 012 Odd\r\n") << false << 0 << Kind::Refused
                                      << Answer::NotHttp << qint64(0) << 0 << QByteArray() << QByteArray();
    QTest::newRow("status above 599") << QByteArray("HTTP/1.1 600 Odd\r\n") << false << 0 << Kind::Refused
                                      << Answer::NotHttp << qint64(0) << 0 << QByteArray() << QByteArray();
    QTest::newRow("four digits") << QByteArray("HTTP/1.1 2000\r\n") << false << 0 << Kind::Refused << Answer::NotHttp
                                 << qint64(0) << 0 << QByteArray() << QByteArray();
    QTest::newRow("not http") << QByteArray("ICY 200 OK\r\n") << false << 0 << Kind::Refused << Answer::NotHttp
                              << qint64(0) << 0 << QByteArray() << QByteArray();
    QTest::newRow("header, bare line feed") << QByteArray("ETag:  \"x\" \n") << true << 0 << Kind::Field << none
                                            << qint64(0) << 0 << QByteArray("ETag") << QByteArray("\"x\"");
    QTest::newRow("empty value") << QByteArray("X-A:\r\n") << true << 1 << Kind::Field << none << qint64(0) << 0
                                 << QByteArray("X-A") << QByteArray();
    QTest::newRow("end of head") << QByteArray("\r\n") << true << 2 << Kind::End << none << qint64(0) << 0
                                 << QByteArray() << QByteArray();
    QTest::newRow("folded") << QByteArray("\tmore\r\n") << true << 1 << Kind::Refused << Answer::FoldedHeader
                            << qint64(0) << 0 << QByteArray() << QByteArray();
    QTest::newRow("space in the name") << QByteArray("Bad Name: 1\r\n") << true << 0 << Kind::Refused
                                       << Answer::MalformedHeader << qint64(0) << 0 << QByteArray() << QByteArray();
    QTest::newRow("no colon") << QByteArray("Nothing\r\n") << true << 0 << Kind::Refused << Answer::MalformedHeader
                              << qint64(0) << 0 << QByteArray() << QByteArray();
    QTest::newRow("empty name") << QByteArray(": 1\r\n") << true << 0 << Kind::Refused << Answer::MalformedHeader
                                << qint64(0) << 0 << QByteArray() << QByteArray();
    QTest::newRow("one header too many") << QByteArray("X-C: 3\r\n") << true << 2 << Kind::Refused
                                         << Answer::TooManyHeaders << qint64(2) << 0 << QByteArray() << QByteArray();
    // The line's end is not counted against the line's limit, but against the head's.
    QTest::newRow("longest line") << QByteArray("X-Long: 123456789012\r\n") << true << 0 << Kind::Field << none
                                  << qint64(0) << 0 << QByteArray("X-Long") << QByteArray("123456789012");
    QTest::newRow("line too long") << QByteArray("X-Long: 1234567890123\r\n") << true << 0 << Kind::Refused
                                   << Answer::LineTooLong << qint64(20) << 0 << QByteArray() << QByteArray();
    QTest::newRow("status line too long")
        << QByteArray("HTTP/1.1 200 A reason too long\r\n") << false << 0 << Kind::Refused << Answer::LineTooLong
        << qint64(20) << 0 << QByteArray() << QByteArray();
}

void HttpHeadTest::readsOneLine()
{
    QFETCH(QByteArray, raw);
    QFETCH(bool, statusRead);
    QFETCH(int, headerCount);
    QFETCH(Kind, kind);
    QFETCH(Answer, refusal);
    QFETCH(qint64, limit);
    QFETCH(int, status);
    QFETCH(QByteArray, first);
    QFETCH(QByteArray, second);

    const httpHead::Line line =
        httpHead::read(raw.constData(), raw.size(), raw.size(), statusRead, headerCount, kLimits);
    QCOMPARE(line.kind, kind);
    QCOMPARE(line.refusal, refusal);
    QCOMPARE(line.limit, limit);
    QCOMPARE(line.status, status);
    QCOMPARE(kind == Kind::Status ? line.reason : line.name, first);
    QCOMPARE(line.value, second);

    // The same line, once the head before it has used up the head's limit.
    const httpHead::Line over =
        httpHead::read(raw.constData(), raw.size(), kLimits.maxHeadBytes + 1, statusRead, headerCount, kLimits);
    QCOMPARE(over.kind, Kind::Refused);
    QCOMPARE(over.refusal, Answer::HeadTooLong);
    QCOMPARE(over.limit, qint64(kLimits.maxHeadBytes));
}

void HttpHeadTest::readsContentLength_data()
{
    QTest::addColumn<QByteArray>("values");
    QTest::addColumn<qint64>("length"); // -1: refused

    QTest::newRow("one") << QByteArray("12") << qint64(12);
    QTest::newRow("zero") << QByteArray("0") << qint64(0);
    QTest::newRow("the same twice") << QByteArray("12, 12") << qint64(12);
    QTest::newRow("two lengths") << QByteArray("12, 13") << qint64(-1);
    QTest::newRow("the same written otherwise") << QByteArray("12, 012") << qint64(-1);
    QTest::newRow("signed") << QByteArray("+12") << qint64(-1);
    QTest::newRow("negative") << QByteArray("-1") << qint64(-1);
    QTest::newRow("empty") << QByteArray("") << qint64(-1);
    QTest::newRow("an empty one among them") << QByteArray("12,") << qint64(-1);
    QTest::newRow("eighteen digits") << QByteArray("999999999999999999") << qint64(999999999999999999);
    QTest::newRow("nineteen digits") << QByteArray("1000000000000000000") << qint64(-1);
}

void HttpHeadTest::readsContentLength()
{
    QFETCH(QByteArray, values);
    QFETCH(qint64, length);
    QCOMPARE(httpHead::contentLengthOf(values), length);
}

void HttpHeadTest::readsTheRealm_data()
{
    QTest::addColumn<QByteArray>("challenges");
    QTest::addColumn<QString>("realm");

    QTest::newRow("quoted") << QByteArray("Basic realm=\"corp, north\", charset=\"UTF-8\"") << u"corp, north"_qs;
    QTest::newRow("unquoted") << QByteArray("Digest REALM=corp , nonce=1") << u"corp"_qs;
    QTest::newRow("unclosed quote") << QByteArray("Basic realm=\"corp") << u"corp"_qs;
    QTest::newRow("none named") << QByteArray("Negotiate") << QString();
    QTest::newRow("the first of two") << QByteArray("Basic realm=a, Digest realm=b") << u"a"_qs;
    QTest::newRow("cut short") << "Basic realm=" + QByteArray(300, 'r') << QString(200, u'r');
}

void HttpHeadTest::readsTheRealm()
{
    QFETCH(QByteArray, challenges);
    QFETCH(QString, realm);
    QCOMPARE(httpHead::realmOf(challenges), realm);
}

QTEST_GUILESS_MAIN(HttpHeadTest)
#include "tst_httphead.moc"
