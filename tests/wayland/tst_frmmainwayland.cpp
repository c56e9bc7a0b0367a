// SPDX-License-Identifier: GPL-3.0-or-later
// The main window under a Wayland compositor (run-under-weston starts one):
// a maximize request that reaches the compositor must neither end the
// program nor change the window's fixed size, and a download's window is
// the main window's child, which the compositor places over it.
#include "tests/support/TestFiles.h"
#include "toolkit/DownloadProgressWindow.h"
#include "toolkit/WebBrowser.h"
#include "windows/frmMain.h"

#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

#include <memory>

class FrmMainWaylandTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void maximizeRequestsLeaveTheWindowAsItIs_data();
    void maximizeRequestsLeaveTheWindowAsItIs();
    void downloadWindowIsTheMainWindowsChild();

private:
    QTemporaryDir m_folder;
    std::unique_ptr<frmMain> m_window;
};

void FrmMainWaylandTest::initTestCase()
{
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("wayland"));
    testFiles::writeFile(QDir(m_folder.path()).filePath(QStringLiteral("Pimbro.dat")),
                         "1\r\nhttps://files.orvek.example/\r\nPhoto Lab,edits pictures,photo/lab.zip,A picture "
                         "editor.\r\n");
}

void FrmMainWaylandTest::init()
{
    m_window = std::make_unique<frmMain>(CatalogueLocation::inFolder(m_folder.path()));
    m_window->Form_Load();
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
}

void FrmMainWaylandTest::cleanup()
{
    if (m_window)
        m_window->close();
    m_window.reset();
}

void FrmMainWaylandTest::maximizeRequestsLeaveTheWindowAsItIs_data()
{
    QTest::addColumn<int>("how");
    QTest::newRow("QWindow::showMaximized") << 0;
    QTest::newRow("QWindow::setWindowState") << 1;
    QTest::newRow("QWidget::showMaximized") << 2;
    QTest::newRow("QWidget::setWindowState") << 3;
}

void FrmMainWaylandTest::maximizeRequestsLeaveTheWindowAsItIs()
{
    QFETCH(int, how);
    const QSize fixedSize = m_window->size();
    QVERIFY(fixedSize.isValid());
    QCOMPARE(m_window->minimumSize(), m_window->maximumSize());
    QVERIFY(!(m_window->windowFlags() & Qt::WindowMaximizeButtonHint));

    QWindow* window = m_window->windowHandle();
    QVERIFY(window);
    switch (how) {
    case 0:
        window->showMaximized();
        break;
    case 1:
        window->setWindowState(Qt::WindowMaximized);
        break;
    case 2:
        m_window->showMaximized();
        break;
    default:
        m_window->setWindowState(Qt::WindowMaximized);
        break;
    }
    // The compositor answers with a maximised configure event; a frame of the
    // fixed size in that state is a protocol error, which ends this process
    // here. Let a good many round trips pass.
    QTest::qWait(1500);

    QVERIFY(m_window->isVisible());
    QTRY_VERIFY(m_window->windowHandle()->isExposed());
    QCOMPARE(m_window->size(), fixedSize);
    QCOMPARE(m_window->windowHandle()->size(), fixedSize);
    QCOMPARE(m_window->windowHandle()->windowStates() & Qt::WindowMaximized, Qt::WindowStates());
    QVERIFY(!m_window->isMaximized());
    // The window still draws and answers: a repaint reaches the compositor.
    m_window->repaint();
    QTest::qWait(200);
    QVERIFY(m_window->isVisible());
}

void FrmMainWaylandTest::downloadWindowIsTheMainWindowsChild()
{
    // A Wayland client cannot place its windows; what it can do is name the
    // parent, which the compositor keeps the window with.
    auto* browser = m_window->findChild<WebBrowser*>(QStringLiteral("WebBrowser1"));
    QVERIFY(browser);
    DownloadRequest request;
    request.url = QUrl(QStringLiteral("https://files.orvek.example/photo/lab.zip"));
    request.fileName = QStringLiteral("lab.zip");
    request.size = 1000;
    auto* window = new DownloadProgressWindow(request, m_folder.filePath(QStringLiteral("lab.zip")), browser);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QVERIFY(window->windowHandle());
    QCOMPARE(window->windowHandle()->transientParent(), m_window->windowHandle());

    DownloadResult result;
    result.status = DownloadResult::Status::Completed;
    result.targetPath = m_folder.filePath(QStringLiteral("lab.zip"));
    result.size = 1000;
    window->showReceipt(result);
    QTest::qWait(200);
    QVERIFY(window->windowHandle()->isExposed());
    QCOMPARE(window->windowHandle()->transientParent(), m_window->windowHandle());
    window->close();
}

QTEST_MAIN(FrmMainWaylandTest)
#include "tst_frmmainwayland.moc"
