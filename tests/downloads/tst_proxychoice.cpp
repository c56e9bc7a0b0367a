// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/MappedLibraries.h"

#include "downloads/transport/ProxyChoice.h"
#include "downloads/transport/ProxyLookup.h"

#include <QElapsedTimer>
#include <QTest>

#include <atomic>
#include <memory>
#include <thread>

#include <dlfcn.h>

// Which proxy the environment or the desktop names for an address, and which
// hosts its no_proxy list leaves direct.
class ProxyChoiceTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void readsTheEnvironment_data();
    void readsTheEnvironment();
    void noProxyMatches_data();
    void noProxyMatches();
    void readsTheDesktopAnswer_data();
    void readsTheDesktopAnswer();
    void opensLibproxyForTheDesktopOnly();
    void asksTheDesktopOncePerServer_data();
    void asksTheDesktopOncePerServer();
};

void ProxyChoiceTest::readsTheEnvironment_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QStringList>("variables"); // NAME=value
    QTest::addColumn<QString>("address");       // empty: direct
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("user");

    const QString http = QStringLiteral("http://files.example/a.tar.gz");
    const QString https = QStringLiteral("https://files.example/a.tar.gz");
    QTest::newRow("http_proxy for http") << http << QStringList{QStringLiteral("http_proxy=proxy.lan:3128")}
                                         << QStringLiteral("http://proxy.lan:3128") << QStringLiteral("proxy.lan:3128")
                                         << QString();
    QTest::newRow("not for https") << https << QStringList{QStringLiteral("http_proxy=proxy.lan:3128")} << QString()
                                   << QString() << QString();
    QTest::newRow("HTTPS_PROXY in capitals for https")
        << https << QStringList{QStringLiteral("HTTPS_PROXY=http://proxy.lan:8080")}
        << QStringLiteral("http://proxy.lan:8080") << QStringLiteral("proxy.lan:8080") << QString();
    QTest::newRow("HTTP_PROXY in capitals is not read")
        << http << QStringList{QStringLiteral("HTTP_PROXY=proxy.lan:3128"), QStringLiteral("https_proxy=other.lan:1")}
        << QString() << QString() << QString();
    QTest::newRow("nothing set: the desktop's") << http << QStringList{} << QStringLiteral("http://desktop.lan:8080")
                                                << QStringLiteral("desktop.lan:8080") << QString();
    QTest::newRow("no_proxy before the desktop's")
        << http << QStringList{QStringLiteral("no_proxy=files.example")} << QString() << QString() << QString();
    QTest::newRow("all_proxy when the scheme has none")
        << https << QStringList{QStringLiteral("http_proxy=a.lan:1"), QStringLiteral("ALL_PROXY=socks5h://b.lan")}
        << QStringLiteral("socks5h://b.lan:1080") << QStringLiteral("b.lan:1080") << QString();
    QTest::newRow("credentials apart from the name")
        << http << QStringList{QStringLiteral("http_proxy=http://ada:se%40cret@proxy.lan:3128/")}
        << QStringLiteral("http://proxy.lan:3128") << QStringLiteral("proxy.lan:3128") << QStringLiteral("ada");
    QTest::newRow("an IPv6 proxy") << http << QStringList{QStringLiteral("http_proxy=http://[fd00::1]:3128")}
                                   << QStringLiteral("http://[fd00::1]:3128") << QStringLiteral("[fd00::1]:3128")
                                   << QString();
    QTest::newRow("no_proxy wins") << http
                                   << QStringList{QStringLiteral("http_proxy=proxy.lan:3128"),
                                                  QStringLiteral("no_proxy=example")}
                                   << QString() << QString() << QString();
}

void ProxyChoiceTest::readsTheEnvironment()
{
    QFETCH(QString, url);
    QFETCH(QStringList, variables);
    QFETCH(QString, address);
    QFETCH(QString, name);
    QFETCH(QString, user);

    QProcessEnvironment environment;
    for (const QString& variable : variables)
        environment.insert(variable.section(u'=', 0, 0), variable.section(u'=', 1));
    // The desktop's settings, as the system lookup would report them.
    const auto desktop = [](const QUrl&) {
        ProxyChoice choice;
        choice.address = QStringLiteral("http://desktop.lan:8080");
        choice.name = QStringLiteral("desktop.lan:8080");
        return choice;
    };
    const ProxyChoice choice = ProxyChoice::forUrl(QUrl(url), environment, desktop);
    QCOMPARE(choice.address, address);
    QCOMPARE(choice.name, name);
    QCOMPARE(choice.user, user);
    if (!user.isEmpty())
        QCOMPARE(choice.password, QStringLiteral("se@cret"));
}

void ProxyChoiceTest::noProxyMatches_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("noProxy");
    QTest::addColumn<bool>("direct");

    QTest::newRow("the same name") << QStringLiteral("files.example") << QStringLiteral("files.example") << true;
    QTest::newRow("ignoring case") << QStringLiteral("Files.Example") << QStringLiteral("files.EXAMPLE") << true;
    QTest::newRow("a subdomain") << QStringLiteral("a.files.example") << QStringLiteral("files.example") << true;
    QTest::newRow("a leading dot") << QStringLiteral("a.files.example") << QStringLiteral(".example") << true;
    QTest::newRow("only a suffix of a label")
        << QStringLiteral("myfiles.example") << QStringLiteral("files.example") << false;
    QTest::newRow("in a list with spaces") << QStringLiteral("b.lan") << QStringLiteral("a.lan, b.lan c.lan") << true;
    QTest::newRow("star") << QStringLiteral("anything") << QStringLiteral("*") << true;
    QTest::newRow("star in a list is a name") << QStringLiteral("anything") << QStringLiteral("a.lan,*") << false;
    QTest::newRow("an address") << QStringLiteral("10.1.2.3") << QStringLiteral("10.1.2.3") << true;
    QTest::newRow("an address in a range") << QStringLiteral("10.1.2.3") << QStringLiteral("10.0.0.0/8") << true;
    QTest::newRow("an address outside it") << QStringLiteral("11.1.2.3") << QStringLiteral("10.0.0.0/8") << false;
    QTest::newRow("a range that ends inside a byte, in it")
        << QStringLiteral("10.15.2.3") << QStringLiteral("10.0.0.0/12") << true;
    QTest::newRow("a range that ends inside a byte, past it")
        << QStringLiteral("10.16.0.1") << QStringLiteral("10.0.0.0/12") << false;
    QTest::newRow("an IPv6 range") << QStringLiteral("[fd12::5]") << QStringLiteral("fd00::/8") << true;
    QTest::newRow("an IPv4 address is not in an IPv6 range")
        << QStringLiteral("10.1.2.3") << QStringLiteral("::/0") << false;
    QTest::newRow("a range with no length is no range")
        << QStringLiteral("10.1.2.3") << QStringLiteral("10.0.0.0/") << false;
    QTest::newRow("IPv6 in brackets") << QStringLiteral("[::1]") << QStringLiteral("::1") << true;
    QTest::newRow("an address is no domain") << QStringLiteral("10.1.2.3") << QStringLiteral("2.3") << false;
    QTest::newRow("empty list") << QStringLiteral("files.example") << QString() << false;
}

void ProxyChoiceTest::noProxyMatches()
{
    QFETCH(QString, host);
    QFETCH(QString, noProxy);
    QFETCH(bool, direct);

    QCOMPARE(ProxyChoice::bypasses(host, noProxy), direct);
}

void ProxyChoiceTest::readsTheDesktopAnswer_data()
{
    QTest::addColumn<QStringList>("proxies"); // as libproxy answers, best first
    QTest::addColumn<QString>("address");     // empty: direct
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("user");

    QTest::newRow("direct") << QStringList{QStringLiteral("direct://")} << QString() << QString() << QString();
    QTest::newRow("nothing at all") << QStringList{} << QString() << QString() << QString();
    QTest::newRow("an HTTP proxy") << QStringList{QStringLiteral("http://proxy.lan:3128"), QStringLiteral("direct://")}
                                   << QStringLiteral("http://proxy.lan:3128") << QStringLiteral("proxy.lan:3128")
                                   << QString();
    QTest::newRow("SOCKS: the proxy resolves the name")
        << QStringList{QStringLiteral("socks5://proxy.lan:1080")} << QStringLiteral("socks5h://proxy.lan:1080")
        << QStringLiteral("proxy.lan:1080") << QString();
    QTest::newRow("credentials apart from the name")
        << QStringList{QStringLiteral("http://ada:se%40cret@proxy.lan:8080")} << QStringLiteral("http://proxy.lan:8080")
        << QStringLiteral("proxy.lan:8080") << QStringLiteral("ada");
    QTest::newRow("one libcurl cannot use is passed over")
        << QStringList{QStringLiteral("ftp://proxy.lan:21"), QStringLiteral("http://[fd00::1]:3128")}
        << QStringLiteral("http://[fd00::1]:3128") << QStringLiteral("[fd00::1]:3128") << QString();
    QTest::newRow("direct first wins") << QStringList{QStringLiteral("direct://"),
                                                      QStringLiteral("http://proxy.lan:3128")}
                                       << QString() << QString() << QString();
}

void ProxyChoiceTest::readsTheDesktopAnswer()
{
    QFETCH(QStringList, proxies);
    QFETCH(QString, address);
    QFETCH(QString, name);
    QFETCH(QString, user);

    const ProxyChoice choice = ProxyChoice::fromDesktopAnswer(proxies);
    QCOMPARE(choice.address, address);
    QCOMPARE(choice.name, name);
    QCOMPARE(choice.user, user);
    if (!user.isEmpty())
        QCOMPARE(choice.password, QStringLiteral("se@cret"));
}

void ProxyChoiceTest::opensLibproxyForTheDesktopOnly()
{
    // No test before this one asks the desktop: the injected lookup stands in.
    QVERIFY(!isMappedLibrary("libproxy.so"));
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("http_proxy"), QStringLiteral("proxy.lan:3128"));
    QCOMPARE(ProxyChoice::forUrl(QUrl(QStringLiteral("http://files.example/")), environment).name,
             QStringLiteral("proxy.lan:3128"));
    QVERIFY(!isMappedLibrary("libproxy.so"));

    // Nothing in the environment: the desktop is asked, through libproxy.
    ProxyChoice::forUrl(QUrl(QStringLiteral("http://files.example/")), QProcessEnvironment());
    if (isMappedLibrary("libproxy.so"))
        return;
    void* library = dlopen("libproxy.so.1", RTLD_LAZY | RTLD_LOCAL);
    if (library) {
        dlclose(library);
        QFAIL("libproxy.so.1 is installed, but the desktop lookup did not open it");
    }
    QSKIP("libproxy.so.1 is not installed; only the environment's settings are read");
}

void ProxyChoiceTest::asksTheDesktopOncePerServer_data()
{
    QTest::addColumn<int>("desktopMs"); // how long the desktop takes to answer; it is given 300 ms
    QTest::addColumn<bool>("late");
    QTest::addColumn<QString>("address"); // what the server gets for the run; empty: direct

    QTest::newRow("in time: its answer") << 0 << false << QStringLiteral("http://desktop.lan:8080");
    QTest::newRow("too slow: direct, and its answer is not taken later") << 900 << true << QString();
}

void ProxyChoiceTest::asksTheDesktopOncePerServer()
{
    QFETCH(int, desktopMs);
    QFETCH(bool, late);
    QFETCH(QString, address);

    // Shared with the lookup's thread, which may outlive this test.
    auto asked = std::make_shared<std::atomic<int>>(0);
    ProxyLookup lookup([asked, desktopMs](const QUrl&) {
        ++*asked;
        std::this_thread::sleep_for(std::chrono::milliseconds(desktopMs));
        ProxyChoice choice;
        choice.address = QStringLiteral("http://desktop.lan:8080");
        choice.name = QStringLiteral("desktop.lan:8080");
        return choice;
    });
    const QUrl file(QStringLiteral("http://files.example/a.tar.gz"));
    const QUrl signature(QStringLiteral("http://FILES.example:80/a.tar.gz.sig"));
    QVERIFY(!lookup.known(file));

    QList<ProxyLookup::Answer> answers;
    const auto keep = [&answers](const ProxyLookup::Answer& answer) { answers.append(answer); };
    auto gone = std::make_unique<QObject>();
    bool goneAnswered = false;
    QElapsedTimer clock;
    clock.start();
    lookup.ask(file, std::chrono::milliseconds(300), this, keep);
    lookup.ask(signature, std::chrono::milliseconds(300), gone.get(),
               [&goneAnswered](const ProxyLookup::Answer&) { goneAnswered = true; });
    gone.reset();
    QVERIFY(answers.isEmpty()); // never from inside the call
    QTRY_COMPARE(answers.size(), 1);
    QCOMPARE(answers.first().late, late);
    QCOMPARE(answers.first().choice.address, address);
    if (late)
        QVERIFY(clock.elapsed() < desktopMs);

    // Once the desktop has answered after all, the server keeps what it got.
    QTRY_COMPARE(asked->load(), 1);
    QTest::qWait(desktopMs + 100);
    lookup.ask(signature, std::chrono::milliseconds(300), this, keep);
    QTRY_COMPARE(answers.size(), 2);
    QCOMPARE(answers.last().late, late);
    QCOMPARE(answers.last().choice.address, address);
    QVERIFY(lookup.known(signature));
    QCOMPARE(lookup.known(signature)->choice.address, address);
    QCOMPARE(asked->load(), 1);
    QVERIFY(!goneAnswered);

    // Another scheme is another server.
    lookup.ask(QUrl(QStringLiteral("https://files.example/a.tar.gz")), std::chrono::milliseconds(300), this, keep);
    QTRY_COMPARE(answers.size(), 3);
    QTRY_COMPARE(asked->load(), 2);
}

QTEST_GUILESS_MAIN(ProxyChoiceTest)
#include "tst_proxychoice.moc"
