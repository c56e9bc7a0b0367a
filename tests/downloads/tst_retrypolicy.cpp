// SPDX-License-Identifier: GPL-3.0-or-later
#include "downloads/job/RetryPolicy.h"

#include <QTest>

using namespace std::chrono_literals;
using Code = TransferFailure::Code;

// Which broken attempts are tried again, and after how long: the rules every
// download follows, without a server.
class RetryPolicyTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void retryAfterHeader_data();
    void retryAfterHeader();
    void failures_data();
    void failures();
    void statuses_data();
    void statuses();
    void nextWait_data();
    void nextWait();
};

// Retry-After comes as whole seconds or as an HTTP date; both are turned into a wait in
// milliseconds.
void RetryPolicyTest::retryAfterHeader_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<qint64>("expectedMs"); // -1: nothing usable

    QTest::newRow("seconds") << QByteArray("2") << qint64(2000);
    QTest::newRow("zero") << QByteArray("0") << qint64(0);
    QTest::newRow("spaces around") << QByteArray(" 7 ") << qint64(7000);
    // 1,000,000 seconds would be over eleven days; the result is held to 86,400 seconds, which is
    // 86,400,000 ms.
    QTest::newRow("more than a day: a day") << QByteArray("1000000") << qint64(86'400'000);
    QTest::newRow("an HTTP date 90 s on") << QByteArray("Wed, 21 Oct 2015 07:29:30 GMT") << qint64(90'000);
    // 28 minutes before now gives a wait of 0, not a negative one, so a past date still counts as
    // usable.
    QTest::newRow("a date already past") << QByteArray("Wed, 21 Oct 2015 07:00:00 GMT") << qint64(0);
    // Unlike a past date, a negative number is not valid in this header and gives no wait at all.
    QTest::newRow("negative") << QByteArray("-5") << qint64(-1);
    QTest::newRow("a fraction") << QByteArray("1.5") << qint64(-1);
    QTest::newRow("words") << QByteArray("soon") << qint64(-1);
    QTest::newRow("absent") << QByteArray() << qint64(-1);
}

void RetryPolicyTest::retryAfterHeader()
{
    QFETCH(QByteArray, value);
    QFETCH(qint64, expectedMs);

    // The clock is handed in, so the date rows do not depend on when the test runs: 07:29:30 is 90
    // seconds after this 07:28:00. UTC matches the GMT of the headers.
    const QDateTime now(QDate(2015, 10, 21), QTime(7, 28), Qt::UTC);
    const std::optional<std::chrono::milliseconds> wait = RetryPolicy::retryAfter(value, now);
    QCOMPARE(wait ? wait->count() : qint64(-1), expectedMs);
}

// Both rules are checked for each code; the codes that mean the host is down are retried as well.
void RetryPolicyTest::failures_data()
{
    QTest::addColumn<Code>("code");
    QTest::addColumn<bool>("retried");
    QTest::addColumn<bool>("hostDown"); // a mirror standing by is asked at once

    QTest::newRow("closed before an answer") << Code::ConnectionClosed << true << false;
    QTest::newRow("closed mid-body") << Code::ClosedMidBody << true << false;
    QTest::newRow("reset") << Code::ConnectionReset << true << false;
    QTest::newRow("broken") << Code::ConnectionBroken << true << false;
    QTest::newRow("timed out") << Code::TimedOut << true << false;
    QTest::newRow("libcurl's other") << Code::Other << true << false;
    QTest::newRow("refused") << Code::ConnectionRefused << true << true;
    QTest::newRow("host not found") << Code::HostNotFound << true << true;
    // What the next attempt meets again, or what someone must answer first.
    QTest::newRow("cancelled") << Code::Cancelled << false << false;
    QTest::newRow("too many redirects") << Code::TooManyRedirects << false << false;
    QTest::newRow("insecure redirect") << Code::InsecureRedirect << false << false;
    QTest::newRow("certificate") << Code::Tls << false << false;
    QTest::newRow("outdated TLS") << Code::TlsOutdated << false << false;
    // A host that cannot be found is retried, but a proxy that cannot be found is not.
    QTest::newRow("proxy not found") << Code::ProxyNotFound << false << false;
    QTest::newRow("proxy login") << Code::ProxyLogin << false << false;
    QTest::newRow("server login") << Code::ServerLogin << false << false;
    QTest::newRow("unreadable answer") << Code::UnreadableAnswer << false << false;
    QTest::newRow("library missing") << Code::LibraryMissing << false << false;
    QTest::newRow("no handle") << Code::SetupFailed << false << false;
}

void RetryPolicyTest::failures()
{
    QFETCH(Code, code);
    QFETCH(bool, retried);
    QFETCH(bool, hostDown);

    QCOMPARE(RetryPolicy::isRetryable(code), retried);
    QCOMPARE(RetryPolicy::isHostDown(code), hostDown);
}

// The 5xx range is probed at both ends, with 499 just below it; of the 4xx codes listed, 408 and
// 429 are retried.
void RetryPolicyTest::statuses_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("retried");

    QTest::newRow("500") << 500 << true;
    QTest::newRow("503") << 503 << true;
    QTest::newRow("599") << 599 << true;
    QTest::newRow("408 request timeout") << 408 << true;
    QTest::newRow("429 too many requests") << 429 << true;
    QTest::newRow("404") << 404 << false;
    QTest::newRow("403") << 403 << false;
    QTest::newRow("410") << 410 << false;
    QTest::newRow("499") << 499 << false;
    QTest::newRow("200") << 200 << false;
    QTest::newRow("304") << 304 << false;
}

void RetryPolicyTest::statuses()
{
    QFETCH(int, status);
    QFETCH(bool, retried);

    QCOMPARE(RetryPolicy::isRetryableStatus(status), retried);
}

// The retries already done pick the next delay and also decide when to give up; a server's wait or
// a mirror can change the length but not add a retry.
void RetryPolicyTest::nextWait_data()
{
    QTest::addColumn<int>("delays"); // 1 s, 2 s, 4 s... as many as this
    QTest::addColumn<int>("retriesDone");
    QTest::addColumn<qint64>("serverWaitMs"); // -1: no Retry-After
    QTest::addColumn<bool>("connectionLost");
    QTest::addColumn<bool>("mirrorStandingBy");
    QTest::addColumn<qint64>("expectedMs"); // -1: given up

    QTest::newRow("first retry: the first delay") << 3 << 0 << qint64(-1) << true << false << qint64(1000);
    // Two retries are done, so the entry at index 2 is used: 1 s, 2 s, then 4 s.
    QTest::newRow("third retry: the third delay") << 3 << 2 << qint64(-1) << false << false << qint64(4000);
    QTest::newRow("run out") << 3 << 3 << qint64(-1) << true << false << qint64(-1);
    // With an empty list even a lost connection with a mirror ready is given up, so the count is
    // checked ahead of the mirror.
    QTest::newRow("no retries at all") << 0 << 0 << qint64(-1) << true << true << qint64(-1);
    // The server's 5 s replaces the policy's own first delay of 1 s.
    QTest::newRow("Retry-After under the cap") << 3 << 0 << qint64(5000) << false << false << qint64(5000);
    // Ten minutes are cut to 60 s. This cap belongs to nextWait() and is much tighter than the day
    // that retryAfter() allows.
    QTest::newRow("Retry-After over the cap: the cap") << 3 << 1 << qint64(600'000) << false << false << qint64(60'000);
    // Zero is a real answer from the server: it means at once, and is used in place of the 4 s
    // delay.
    QTest::newRow("Retry-After 0") << 3 << 2 << qint64(0) << false << false << qint64(0);
    QTest::newRow("Retry-After, none left") << 3 << 3 << qint64(5000) << false << false << qint64(-1);
    // A first lost connection skips the 1 s delay, as the mirror can be asked right away.
    QTest::newRow("lost, a mirror standing by: at once") << 3 << 0 << qint64(-1) << true << true << qint64(0);
    // The skip applies to the first retry; the second waits its normal 2 s, even with a mirror
    // ready.
    QTest::newRow("lost again, a mirror standing by") << 3 << 1 << qint64(-1) << true << true << qint64(2000);
    // The server did answer, so the connection was not lost and the mirror does not shorten the
    // wait.
    QTest::newRow("an answer, a mirror standing by") << 3 << 0 << qint64(-1) << false << true << qint64(1000);
}

void RetryPolicyTest::nextWait()
{
    QFETCH(int, delays);
    QFETCH(int, retriesDone);
    QFETCH(qint64, serverWaitMs);
    QFETCH(bool, connectionLost);
    QFETCH(bool, mirrorStandingBy);
    QFETCH(qint64, expectedMs);

    RetryPolicy policy;
    // Drops whatever delays a new policy starts with, so the row's count is the whole list.
    policy.delays.clear();
    // Doubles from one second: 1 << 0, 1 << 1 and 1 << 2 give 1, 2 and 4 s for a count of 3.
    for (int i = 0; i < delays; ++i)
        policy.delays.append(std::chrono::seconds(1 << i));
    QCOMPARE(policy.retries(), delays);

    RetryPolicy::Broken broken;
    broken.retriesDone = retriesDone;
    // Testing for >= 0 lets a Retry-After of 0 through, while -1 leaves serverWait as it was
    // created.
    if (serverWaitMs >= 0)
        broken.serverWait = std::chrono::milliseconds(serverWaitMs);
    broken.connectionLost = connectionLost;
    broken.mirrorStandingBy = mirrorStandingBy;
    const std::optional<std::chrono::milliseconds> wait = policy.nextWait(broken);
    // An empty result means giving up and is shown as -1, which keeps it apart from 0, a retry
    // without waiting.
    QCOMPARE(wait ? wait->count() : qint64(-1), expectedMs);
}

QTEST_GUILESS_MAIN(RetryPolicyTest)
#include "tst_retrypolicy.moc"
