// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/LoginPeer.h"
#include "tests/support/ScopedEnvironment.h"

#include "downloads/job/DownloadText.h"
#include "downloads/transport/CredentialStore.h"
#include "downloads/transport/HttpTransfer.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace std::chrono_literals;

namespace {

// Checks that a transfer logs in with the stored name and password where it may, and withholds
// them elsewhere. A table-driven test sets up a LoginPeer as proxy or site, fills a
// CredentialStore, sets the proxy variables and runs one HttpTransfer through fetch(), then
// compares the reported failure with what the peer itself saw. Another test follows redirects to a
// second origin, and the last one queries the store directly, without a network. Store and
// environment have to be ready before fetch() starts the transfer.
constexpr int kWaitMs = 15000;

struct Outcome
{
    QByteArray body;
    TransferFailure failure;
    QString words;
};

// Runs the event loop until the transfer finishes or kWaitMs has passed. After a timeout the test
// is marked failed, yet an Outcome still comes back, so the caller's next checks run on whatever
// had arrived by then.
Outcome fetch(const QUrl& url, const HttpTransfer::Settings& settings)
{
    HttpTransfer transfer(settings);
    Outcome outcome;
    QObject::connect(&transfer, &HttpTransfer::readyRead, &transfer,
                     [&] { outcome.body += transfer.read(transfer.bytesAvailable()); });
    // Watching starts before get(), so that an early finish is counted too.
    QSignalSpy finished(&transfer, &HttpTransfer::finished);
    transfer.get(url);
    // QTRY macros leave with a bare return, which would not compile in a function returning
    // Outcome; the lambda gives them a void function to leave.
    [&] { QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, kWaitMs); }();
    // Takes what is still buffered at the end, in case the last bytes came without a readyRead of
    // their own.
    outcome.body += transfer.read(transfer.bytesAvailable());
    outcome.failure = transfer.failure();
    outcome.words = downloadText::transferFailure(transfer.failure(), url);
    return outcome;
}

HttpTransfer::Settings settingsWith(std::shared_ptr<CredentialStore> store)
{
    HttpTransfer::Settings settings;
    settings.stallTimeout = 3000ms;
    settings.hosts = {{QStringLiteral("files.test"), {IpAddress::loopbackV4()}},
                      {QStringLiteral("other.test"), {IpAddress::loopbackV4()}}};
    settings.credentials = std::move(store);
    return settings;
}

// Ignores case, as header names do. It is a plain substring search: "Authorization:" also matches
// "Proxy-Authorization:". With no heads at all it returns false, so a negated check proves
// something only if a request did arrive.
bool anyHeadCarries(const QList<QByteArray>& heads, const QByteArray& text)
{
    return std::any_of(heads.cbegin(), heads.cend(),
                       [&](const QByteArray& head) { return head.toLower().contains(text.toLower()); });
}

} // namespace

class CredentialsTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void logsInWithWhatWasGiven_data();
    void logsInWithWhatWasGiven();
    void redirectElsewhereDropsTheLogin();
    void storeKeepsEachToItsOwn();
};

// What the peer wants, what the store holds for it, and what comes of it.
void CredentialsTest::logsInWithWhatWasGiven_data()
{
    QTest::addColumn<LoginPeer::Role>("role");
    QTest::addColumn<LoginPeer::Scheme>("scheme");
    QTest::addColumn<QByteArray>("urlScheme"); // https through a proxy is a tunnel
    QTest::addColumn<bool>("given");           // the store holds a login for the peer
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("clearTextAgreed");
    QTest::addColumn<TransferFailure::Code>("error");
    QTest::addColumn<bool>("sent"); // the failure says credentials went with the request
    QTest::addColumn<int>("admitted");

    using C = TransferFailure::Code;
    using R = LoginPeer::Role;
    using S = LoginPeer::Scheme;
    // Both passwords are also searched for in the failure's wording, so neither may be a word
    // which that text could contain anyway.
    const QString right = QStringLiteral("s3cret-Pw");
    const QString wrong = QStringLiteral("guess");
    QTest::newRow("proxy, Basic") << R::Proxy << S::Basic << QByteArray("http") << true << right << false << C::None
                                  << false << 1;
    QTest::newRow("proxy, Digest") << R::Proxy << S::Digest << QByteArray("http") << true << right << false << C::None
                                   << false << 1;
    // The proxy's 200 to CONNECT is a tunnel; its 403 after the login shows the login went with CONNECT.
    QTest::newRow("proxy, Basic, to CONNECT")
        << R::Proxy << S::Basic << QByteArray("https") << true << right << false << C::ProxyRefusedTunnel << false << 1;
    QTest::newRow("proxy, wrong password")
        << R::Proxy << S::Basic << QByteArray("http") << true << wrong << false << C::ProxyLogin << true << 0;
    // With given false the password is not stored; it just fills its column and is still looked
    // for in the wording.
    QTest::newRow("proxy, nothing given")
        << R::Proxy << S::Digest << QByteArray("http") << false << right << false << C::ProxyLogin << false << 0;
    // Without a login the 403 is not reached, hence ProxyLogin here and ProxyRefusedTunnel in the
    // CONNECT row above.
    QTest::newRow("proxy, nothing given, to CONNECT")
        << R::Proxy << S::Basic << QByteArray("https") << false << right << false << C::ProxyLogin << false << 0;
    // Digest sends a hash instead of the password, so this login goes out over http although clear
    // text was not agreed to.
    QTest::newRow("site, Digest") << R::Server << S::Digest << QByteArray("http") << true << right << false << C::None
                                  << false << 1;
    QTest::newRow("site, Basic in the clear, agreed")
        << R::Server << S::Basic << QByteArray("http") << true << right << true << C::None << false << 1;
    // Never sent in the clear unless the user was told: the login is not tried.
    QTest::newRow("site, Basic in the clear, not agreed")
        << R::Server << S::Basic << QByteArray("http") << true << right << false << C::ServerLogin << false << 0;
    QTest::newRow("site, wrong password")
        << R::Server << S::Digest << QByteArray("http") << true << wrong << false << C::ServerLogin << true << 0;
    QTest::newRow("site, nothing given") << R::Server << S::Basic << QByteArray("http") << false << right << false
                                         << C::ServerLogin << false << 0;
}

void CredentialsTest::logsInWithWhatWasGiven()
{
    QFETCH(LoginPeer::Role, role);
    QFETCH(LoginPeer::Scheme, scheme);
    QFETCH(QByteArray, urlScheme);
    QFETCH(bool, given);
    QFETCH(QString, password);
    QFETCH(bool, clearTextAgreed);
    QFETCH(TransferFailure::Code, error);
    QFETCH(bool, sent);
    QFETCH(int, admitted);

    LoginPeer peer(role, scheme);
    // A refusal ends the exchange at CONNECT, before any TLS handshake, so the peer needs no
    // certificate.
    if (urlScheme == "https")
        peer.answers = {"HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n"};
    const bool viaProxy = role == LoginPeer::Role::Proxy;
    const QString proxyName = QStringLiteral("127.0.0.1:%1").arg(peer.port());
    // For a proxy row the URL names port 4433, where this test starts no listener; the request
    // reaches the peer through the proxy variable instead.
    const QUrl url = viaProxy ? QUrl(QString::fromLatin1(urlScheme + "://files.test:4433/file.bin"))
                              : QUrl(QStringLiteral("http://files.test:%1/file.bin").arg(peer.port()));
    auto store = std::make_shared<CredentialStore>();
    if (given) {
        const Credentials login{QStringLiteral("alice"), password, clearTextAgreed};
        if (viaProxy)
            store->setForProxy(proxyName, login);
        else
            store->setForSite(url, login);
    }
    const ScopedEnvironment clean(kNoProxies);
    // Set after clean, so that clean does not wipe it; the two are undone in reverse order. The
    // variable is the one route by which the proxy's address gets to the transfer, since
    // settingsWith() passes just the store.
    const ScopedEnvironment set({{urlScheme == "https" ? "https_proxy" : "http_proxy",
                                  viaProxy ? "http://" + proxyName.toLatin1() : QByteArray()}});

    const Outcome outcome = fetch(url, settingsWith(store));

    QCOMPARE(outcome.failure.code, error);
    QCOMPARE(peer.admitted, admitted);
    if (error == TransferFailure::Code::None)
        QCOMPARE(outcome.body, QByteArray("payload"));
    // The tunnel refusal is left out here: its login was accepted, so there is no login failure to
    // describe.
    if (error == TransferFailure::Code::ProxyLogin || error == TransferFailure::Code::ServerLogin) {
        const bool toldSent = viaProxy ? outcome.failure.proxyCredentialsSent : outcome.failure.siteCredentialsSent;
        QCOMPARE(toldSent, sent);
        const QStringList schemes = viaProxy ? outcome.failure.proxySchemes : outcome.failure.siteSchemes;
        QCOMPARE(schemes,
                 QStringList{scheme == LoginPeer::Scheme::Basic ? QStringLiteral("Basic") : QStringLiteral("Digest")});
        QCOMPARE(outcome.failure.realm, QStringLiteral("corp"));
    }
    QVERIFY2(!outcome.words.contains(password), qPrintable(outcome.words));
    // Compares the report with the wire: a failure that says nothing was sent must match heads
    // without the header.
    if (error == TransferFailure::Code::ServerLogin && !sent)
        QVERIFY(!anyHeadCarries(peer.heads, "Authorization:"));
    // Covers the Digest rows as well: a site login must not fall back to Basic without consent.
    if (role == LoginPeer::Role::Server && !clearTextAgreed)
        QVERIFY(!anyHeadCarries(peer.heads, "Authorization: Basic"));
}

void CredentialsTest::redirectElsewhereDropsTheLogin()
{
    // Elsewhere takes the same login, so it would let in whatever reached it.
    LoginPeer elsewhere(LoginPeer::Role::Server, LoginPeer::Scheme::Basic);
    // The site asks for Digest and elsewhere for Basic, so a login that leaked would have to be
    // made anew for the second peer.
    LoginPeer site(LoginPeer::Role::Server, LoginPeer::Scheme::Digest);
    // The same machine by another name, then the same name on another port:
    // both another origin.
    const QList<QUrl> targets{QUrl(QStringLiteral("http://other.test:%1/file.bin").arg(elsewhere.port())),
                              QUrl(QStringLiteral("http://files.test:%1/file.bin").arg(elsewhere.port()))};
    for (const QUrl& target : targets) {
        site.answers = {"HTTP/1.1 302 Found\r\nLocation: " + target.toEncoded() + "\r\nContent-Length: 0\r\n\r\n"};
        const QUrl url(QStringLiteral("http://files.test:%1/file.bin").arg(site.port()));
        auto store = std::make_shared<CredentialStore>();
        // Clear text is agreed to, so consent cannot be what holds the login back from elsewhere;
        // the change of origin has to be.
        store->setForSite(url, {QStringLiteral("alice"), QStringLiteral("s3cret-Pw"), true});
        const ScopedEnvironment clean(kNoProxies);
        // Drops the first target's requests; otherwise they would satisfy the isEmpty() check
        // below during the second round.
        elsewhere.heads.clear();

        const Outcome outcome = fetch(url, settingsWith(store));

        QCOMPARE(outcome.failure.code, TransferFailure::Code::ServerLogin);
        QCOMPARE(outcome.failure.host, target.host());
        QCOMPARE(outcome.failure.siteCredentialsSent, false);
        QVERIFY(!elsewhere.heads.isEmpty());
        QVERIFY2(!anyHeadCarries(elsewhere.heads, "Authorization"), elsewhere.heads.first().constData());
    }
    QCOMPARE(elsewhere.admitted, 0);
    // One login per target: the site did get its credentials both times before it redirected.
    QCOMPARE(site.admitted, 2);
}

void CredentialsTest::storeKeepsEachToItsOwn()
{
    CredentialStore store;
    const Credentials login{QStringLiteral("alice"), QStringLiteral("pw")};
    store.setForSite(QUrl(QStringLiteral("https://Files.Test/a/b?c")), login);
    store.setForProxy(QStringLiteral("Proxy.Test:3128"), login);

    // Matches although case, path and query differ, and 443 is the default port of https. The next
    // three lookups each change one part of the origin, scheme, port or host, and must find
    // nothing.
    QVERIFY(store.forSite(QUrl(QStringLiteral("https://files.test:443/other"))).has_value());
    QVERIFY(!store.forSite(QUrl(QStringLiteral("http://files.test/a/b"))).has_value());
    QVERIFY(!store.forSite(QUrl(QStringLiteral("https://files.test:8443/a/b"))).has_value());
    QVERIFY(!store.forSite(QUrl(QStringLiteral("https://sub.files.test/a/b"))).has_value());
    QVERIFY(store.forProxy(QStringLiteral("proxy.test:3128")).has_value());
    QVERIFY(!store.forProxy(QStringLiteral("proxy.test:8080")).has_value());
    // Forgetting goes by origin too: the path here is not the one the login was stored under.
    store.forgetSite(QUrl(QStringLiteral("https://files.test/")));
    QVERIFY(!store.forSite(QUrl(QStringLiteral("https://files.test/a/b"))).has_value());
}

QTEST_GUILESS_MAIN(CredentialsTest)
#include "tst_credentials.moc"
