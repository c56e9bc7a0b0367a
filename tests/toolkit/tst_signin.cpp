// SPDX-License-Identifier: GPL-3.0-or-later
#include "DownloadRig.h"
#include "tests/support/LoginPeer.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TestFiles.h"

#include "downloads/verification/FailureText.h"
#include "toolkit/CredentialsDialog.h"

#include <QApplication>
#include <QDirIterator>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <memory>

using Status = DownloadResult::Status;

// Qt Test keeps table cells as QVariant, so the SignInRequest column of the dialog test needs the
// type declared to the meta-type system.
Q_DECLARE_METATYPE(SignInRequest)

namespace {

// The rows of the tables count on the peer admitting this user with kPassword and refusing the
// same user with kWrong.
const QString kUser = QStringLiteral("alice");
const QString kPassword = QStringLiteral("s3cret-Pw");
const QString kWrong = QStringLiteral("wr0ng-Pw");

Credentials login(const QString& password)
{
    return {kUser, password};
}

// Every file under folder that holds text, as the path of the first.
QString fileHolding(const QString& folder, const QByteArray& text)
{
    // Hidden is needed because the home folder's .config, .local and .cache would otherwise be
    // passed over, and those are where a run is likely to write.
    QDirIterator files(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        // A file that cannot be opened counts as not holding the text. The match is on raw bytes,
        // so the caller picks the encoding.
        if (file.open(QIODevice::ReadOnly) && file.readAll().contains(text))
            return file.fileName();
    }
    return QString();
}

} // namespace

// Runs real downloads against a LoginPeer that wants a login, and drives the sign-in dialog by
// itself. In the download tests the answers are queued in the rig's presenter before navigation
// starts; afterwards the questions it recorded, the peer's count of admissions and everything
// written to disk are compared with what the row expects.
class SignInTest final : public QObject, private DownloadRig
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls init() before and cleanup() after each row of each test, so no row sees the
    // files, settings or queued answers of another.
    void init();
    void cleanup();
    void asksUntilTheLoginIsAccepted_data();
    void asksUntilTheLoginIsAccepted();
    void asksWhenARetryMeetsALogin();
    void dialogNamesWhoAsksAndAnswersKeys_data();
    void dialogNamesWhoAsksAndAnswersKeys();

private:
    // Nothing of what was typed anywhere the run writes, or in any word shown.
    void checkNoSecretLeft(const QStringList& passwords);

    // The environment points into this folder, so the folder is declared first: members are
    // destroyed in reverse order, and the variables go before the folder does.
    std::unique_ptr<QTemporaryDir> m_home;
    std::unique_ptr<ScopedEnvironment> m_environment;
};

void SignInTest::init()
{
    // A new folder for each row means that a password found later can only come from this row.
    m_home = std::make_unique<QTemporaryDir>();
    QVERIFY(m_home->isValid());
    const QByteArray home = m_home->path().toLocal8Bit();
    // Starts from a copy of the rig's list, so the home variables are set together with the proxy
    // ones. A test that wants a proxy sets http_proxy itself later on.
    QList<QPair<const char*, QByteArray>> variables = kNoProxies;
    variables.append({{"HOME", home},
                      {"XDG_CONFIG_HOME", home + "/.config"},
                      {"XDG_DATA_HOME", home + "/.local/share"},
                      {"XDG_STATE_HOME", home + "/.local/state"},
                      {"XDG_CACHE_HOME", home + "/.cache"}});
    // Has to come before setUpRig(), so that whatever the rig creates already finds its home,
    // configuration and cache inside the temporary folder.
    m_environment = std::make_unique<ScopedEnvironment>(variables);
    setUpRig();
}

void SignInTest::cleanup()
{
    // Undoes init() backwards: the rig goes first while its home still exists, then the variables,
    // then the folder they name.
    tearDownRig();
    m_environment.reset();
    m_home.reset();
}

void SignInTest::checkNoSecretLeft(const QStringList& passwords)
{
    for (const QString& password : passwords) {
        const QByteArray bytes = password.toUtf8();
        // HTTP Basic sends "user:password" in base64, which a search for the plain password would
        // miss. So "alice:s3cret-Pw" is also looked for in its encoded form.
        const QByteArray basic = (kUser + u':' + password).toUtf8().toBase64();
        for (const QString& folder : {m_home->path(), m_dir->path(), m_config->path()}) {
            const QString holder = fileHolding(folder, bytes);
            // A failed check names the file that holds the password. It returns from this helper
            // only, so the calling test runs on, though Qt Test still records the failure.
            QVERIFY2(holder.isEmpty(), qPrintable(holder));
            QVERIFY2(fileHolding(folder, basic).isEmpty(), qPrintable(folder));
        }
        for (const RecordingPresenter::Message& message : m_presenter->messages())
            QVERIFY2(!message.text.contains(password), qPrintable(message.text));
        // Each entry holds the arguments of one finished signal, the result being the first. A row
        // whose download never began may have no entries, and then nothing is checked here.
        for (const QList<QVariant>& finished : *m_finished) {
            const DownloadResult result = finished.at(0).value<DownloadResult>();
            // The failure is first put into words, because a password could slip in through the
            // text built from it.
            QVERIFY(!downloadText::downloadFailure(result.failure).contains(password));
            QVERIFY(!result.receiptLine.contains(password));
        }
    }
}

// Who wants the login, the answers given in turn (none left: Cancel), and
// what comes of it.
void SignInTest::asksUntilTheLoginIsAccepted_data()
{
    QTest::addColumn<LoginPeer::Role>("role");
    QTest::addColumn<LoginPeer::Scheme>("scheme");
    QTest::addColumn<QStringList>("answers");
    QTest::addColumn<int>("questions");
    // Also picks the path of the test: true waits for a finished download, false for a failed
    // navigation with one notice.
    QTest::addColumn<bool>("saved");
    QTest::addColumn<QString>("told"); // in the notice when nothing was saved

    using R = LoginPeer::Role;
    using S = LoginPeer::Scheme;
    // The first question is answered with kWrong and refused, the second with kPassword and
    // admitted: two questions, one saved file.
    QTest::newRow("proxy, Basic, wrong then right")
        << R::Proxy << S::Basic << QStringList{kWrong, kPassword} << 2 << true << QString();
    QTest::newRow("proxy, Digest") << R::Proxy << S::Digest << QStringList{kPassword} << 1 << true << QString();
    QTest::newRow("site, Digest, wrong then right")
        << R::Server << S::Digest << QStringList{kWrong, kPassword} << 2 << true << QString();
    QTest::newRow("site, Basic in the clear")
        << R::Server << S::Basic << QStringList{kPassword} << 1 << true << QString();
    // With no answers queued the first question is already cancelled. It still counts as asked,
    // hence 1, and the notice says that a login is wanted, not that one was refused.
    QTest::newRow("proxy, Cancel") << R::Proxy << S::Basic << QStringList{} << 1 << false
                                   << QStringLiteral("asks for a user name and password");
    // One answer but two questions: kWrong is refused, and the second question finds the queue
    // empty and is cancelled. The notice now speaks of the refusal.
    QTest::newRow("site, wrong, then Cancel") << R::Server << S::Digest << QStringList{kWrong} << 2 << false
                                              << QStringLiteral("did not accept the user name and password");
    // The right password waits in fourth place and must not be reached. Were there a fourth
    // question, the file would be saved and the count would be 4, so this row pins the limit of
    // three.
    QTest::newRow("proxy, three refusals") << R::Proxy << S::Digest << QStringList{kWrong, kWrong, kWrong, kPassword}
                                           << 3 << false << QStringLiteral("did not accept the user name and password");
    QTest::newRow("site, three refusals") << R::Server << S::Basic << QStringList{kWrong, kWrong, kWrong, kPassword}
                                          << 3 << false << QStringLiteral("did not accept the user name and password");
}

void SignInTest::asksUntilTheLoginIsAccepted()
{
    QFETCH(LoginPeer::Role, role);
    QFETCH(LoginPeer::Scheme, scheme);
    QFETCH(QStringList, answers);
    QFETCH(int, questions);
    QFETCH(bool, saved);
    QFETCH(QString, told);

    LoginPeer peer(role, scheme);
    const bool viaProxy = role == LoginPeer::Role::Proxy;
    const QString proxyName = QStringLiteral("127.0.0.1:%1").arg(peer.port());
    // Lives until the end of the test, so that the proxy setting holds for the whole navigation
    // and not just for its first request.
    const ScopedEnvironment proxy({{"http_proxy", viaProxy ? "http://" + proxyName.toLatin1() : QByteArray()}});
    // The .test domain is reserved and belongs to no real host, so by way of the proxy the peer
    // alone can answer for it. A site is addressed directly at the peer's own port.
    const QUrl url = viaProxy ? QUrl(QStringLiteral("http://files.test/file.bin"))
                              : QUrl(QStringLiteral("http://127.0.0.1:%1/file.bin").arg(peer.port()));
    // Queued before navigating, since the questions come up while the navigation runs and are
    // answered in this order.
    for (const QString& password : answers)
        m_presenter->setNextCredentials(login(password));
    const QString target = m_dir->filePath(QStringLiteral("file.bin"));
    // Set up before either branch navigates; a spy made later could miss the signal.
    QSignalSpy navigated(m_browser.get(), &WebBrowser::navigated);
    if (saved) {
        navigateSaving(url, target);
        const DownloadResult result = waitForResult();
        QCOMPARE(result.status, Status::Completed);
        QCOMPARE(testFiles::contentsOf(target), QByteArray("payload"));
    } else {
        m_browser->Navigate(url.toString());
        // Keeps the event loop turning until the signal arrives or kWaitMs has passed. A plain
        // comparison would look before the peer had answered.
        QTRY_COMPARE_WITH_TIMEOUT(navigated.count(), 1, kWaitMs);
        QCOMPARE(navigated.at(0).at(0).value<WebBrowser::Navigation>(), WebBrowser::Navigation::Failed);
        QCOMPARE(m_presenter->messages().size(), 1);
        QVERIFY2(m_presenter->messages().first().text.contains(told), qPrintable(m_presenter->messages().first().text));
        // A refused login must not leave an empty or partial file under the target name.
        QVERIFY(!QFile::exists(target));
    }

    const QList<SignInRequest>& asked = m_presenter->signInQuestions();
    QCOMPARE(asked.size(), questions);
    for (int i = 0; i < asked.size(); ++i) {
        QCOMPARE(asked.at(i).kind, viaProxy ? SignInRequest::Kind::Proxy : SignInRequest::Kind::Site);
        // The proxy is named by host and port, as the user would know it; for a site the field
        // stays empty.
        QCOMPARE(asked.at(i).proxy, viaProxy ? proxyName : QString());
        if (!viaProxy)
            QCOMPARE(asked.at(i).site, QUrl(QStringLiteral("http://127.0.0.1:%1").arg(peer.port())));
        QCOMPARE(asked.at(i).realm, QStringLiteral("corp"));
        // Only a site that takes nothing but Basic over plain http is told about.
        QCOMPARE(asked.at(i).clearText, !viaProxy && scheme == LoginPeer::Scheme::Basic);
        // The first question of a run is never marked as refused. Each later one is, because it is
        // asked only after the answer before it was turned down.
        QCOMPARE(asked.at(i).refused, i > 0);
    }
    // Refused attempts do not count: wrong then right still gives 1, and the rows that end in a
    // notice give 0.
    QCOMPARE(peer.admitted, saved ? 1 : 0);
    // Both passwords are looked for in every row, even when the row typed only one of them or
    // none.
    checkNoSecretLeft({kPassword, kWrong});
}

void SignInTest::asksWhenARetryMeetsALogin()
{
    // The file starts through the proxy, the connection breaks, and the
    // retry is asked for a login: the download asks, then goes on.
    LoginPeer peer(LoginPeer::Role::Proxy, LoginPeer::Scheme::Basic);
    // The first request is let through without a login, so the demand for one first appears on the
    // retry.
    peer.freeRequests = 1;
    // The first answer promises 7 bytes but carries the 3 of "pay", so the download is cut short.
    // The second is a full 200 reply with all 7 bytes.
    peer.answers = {"HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: 7\r\n\r\npay",
                    "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: 7\r\n\r\npayload"};
    const ScopedEnvironment proxy({{"http_proxy", "http://127.0.0.1:" + QByteArray::number(peer.port())}});
    m_presenter->setNextCredentials(login(kPassword));
    const QString target = m_dir->filePath(QStringLiteral("file.bin"));

    navigateSaving(QUrl(QStringLiteral("http://files.test/file.bin")), target);
    const DownloadResult result = waitForResult();

    QCOMPARE(result.status, Status::Completed);
    // The second reply starts from the beginning, so its bytes must replace the first three.
    // Appending them would give "paypayload".
    QCOMPARE(testFiles::contentsOf(target), QByteArray("payload"));
    QCOMPARE(m_presenter->signInQuestions().size(), 1);
    // Nothing had been typed before this question, so the broken connection must not be presented
    // as a refused login.
    QCOMPARE(m_presenter->signInQuestions().first().refused, false);
    // Two requests were answered, but only the one that brought a login is counted.
    QCOMPARE(peer.admitted, 1);
    checkNoSecretLeft({kPassword});
}

void SignInTest::dialogNamesWhoAsksAndAnswersKeys_data()
{
    QTest::addColumn<SignInRequest>("request");
    QTest::addColumn<QString>("named");   // in the prompt
    QTest::addColumn<QString>("warning"); // in the warning; empty: none shown
    QTest::addColumn<int>("key");         // pressed in the password field
    QTest::addColumn<bool>("signedIn");

    // The kind is left at its default here, and the expected prompt relies on that default meaning
    // a proxy.
    SignInRequest proxy;
    proxy.proxy = QStringLiteral("proxy.example:3128");
    proxy.realm = QStringLiteral("<b>Office</b>");
    SignInRequest site;
    site.kind = SignInRequest::Kind::Site;
    site.site = QUrl(QStringLiteral("http://files.example:8080"));
    site.clearText = true;
    // A copy of the proxy request that differs only in the flag, so the warning in its row can
    // come from nothing else.
    SignInRequest refused = proxy;
    refused.refused = true;
    // The tags are expected in the prompt literally, between curly quotes. Text taken as markup
    // would be one way for the other side to change how the dialog looks.
    QTest::newRow("proxy and realm, Enter") << proxy << QStringLiteral("proxy.example:3128 (\u201c<b>Office</b>\u201d)")
                                            << QString() << int(Qt::Key_Return) << true;
    QTest::newRow("proxy, Escape") << proxy << QStringLiteral("proxy.example:3128") << QString() << int(Qt::Key_Escape)
                                   << false;
    // Key_Enter is the key on the number pad and Key_Return the main one; both have to sign in.
    QTest::newRow("site in the clear") << site << QStringLiteral("files.example:8080") << QStringLiteral("unencrypted")
                                       << int(Qt::Key_Enter) << true;
    QTest::newRow("refused before") << refused << QStringLiteral("proxy.example:3128") << QStringLiteral("not accepted")
                                    << int(Qt::Key_Return) << true;
}

void SignInTest::dialogNamesWhoAsksAndAnswersKeys()
{
    QFETCH(SignInRequest, request);
    QFETCH(QString, named);
    QFETCH(QString, warning);
    QFETCH(int, key);
    QFETCH(bool, signedIn);

    CredentialsDialog dialog(request);
    // Shown with show() and not exec(), which would block here until the dialog closed and leave
    // no chance to press keys.
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    auto* prompt = dialog.findChild<QLabel*>(QStringLiteral("promptLabel"));
    auto* warningLabel = dialog.findChild<QLabel*>(QStringLiteral("warningLabel"));
    auto* user = dialog.findChild<QLineEdit*>(QStringLiteral("userNameEdit"));
    auto* password = dialog.findChild<QLineEdit*>(QStringLiteral("passwordEdit"));
    // The fields are found by object name, so renaming one in the dialog stops the test here and
    // not at a null pointer further down.
    QVERIFY(prompt && warningLabel && user && password);
    QVERIFY2(prompt->text().contains(named), qPrintable(prompt->text()));
    // The realm is the other side's: shown as typed, never as markup.
    QCOMPARE(prompt->textFormat(), Qt::PlainText);
    // A child counts as visible only while its window is shown, so this has to be checked before a
    // key closes the dialog.
    QCOMPARE(warningLabel->isVisible(), !warning.isEmpty());
    if (!warning.isEmpty())
        QVERIFY2(warningLabel->text().contains(warning), qPrintable(warningLabel->text()));
    QCOMPARE(password->echoMode(), QLineEdit::Password);
    QCOMPARE(user->accessibleName(), QStringLiteral("User name"));
    QCOMPARE(password->accessibleName(), QStringLiteral("Password"));
    QCOMPARE(dialog.findChild<QPushButton*>(QStringLiteral("signInButton"))->text(), QStringLiteral("Sign In"));
    QCOMPARE(dialog.findChild<QPushButton*>(QStringLiteral("cancelButton"))->text(), QStringLiteral("Cancel"));

    // The user name field has the focus when the dialog opens.
    QTRY_COMPARE(QApplication::focusWidget(), user);
    // Typed into whatever has the focus and not into the user field by name, so the keys go where
    // a user's would.
    QTest::keyClicks(QApplication::focusWidget(), kUser);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), password);
    QTest::keyClicks(password, kPassword);
    // Sent to the password field, so the dialog has to act on the key while that field has the
    // focus, without a button being clicked.
    QTest::keyClick(password, Qt::Key(key));

    QCOMPARE(dialog.isVisible(), false);
    QCOMPARE(dialog.result(), signedIn ? int(QDialog::Accepted) : int(QDialog::Rejected));
    // The typed text is expected back after Escape as well. The dialog's result, not empty
    // credentials, is what tells a cancelled dialog from an accepted one.
    QCOMPARE(dialog.credentials().user, kUser);
    QCOMPARE(dialog.credentials().password, kPassword);
}

// Creates the QApplication that widgets need before any test runs. The moc file is included below
// because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(SignInTest)
#include "tst_signin.moc"
