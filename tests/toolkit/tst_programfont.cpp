// SPDX-License-Identifier: GPL-3.0-or-later
#include "toolkit/Application.h"
#include "toolkit/DownloadProgressWindow.h"

#include <QDialog>
#include <QFile>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QProxyStyle>
#include <QTest>
#include <QToolButton>
#include <QToolTip>

#include <memory>

// The program's font set on the application: the main window's controls take
// it, the windows made later keep the desktop's, and the first frame loads no
// picture it does not show.
class ProgramFontTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();

    // Test slots run in the order they are declared, and this one has to be first. A loaded plugin
    // stays visible in the process's memory map, so icons drawn for the later tests' windows could
    // make it fail.
    void firstFrameLoadsNoImagePlugin();
    void windowsKeepTheDesktopsFont_data();
    void windowsKeepTheDesktopsFont();
    void overflowButtonDrawsTheStylesIcon();

private:
    static QFont programFont();
    // The font before the program's own was set, which later windows are expected to keep.
    QFont m_desktop;
    // Built once the program's font is set, as main() builds its window.
    std::unique_ptr<QMainWindow> m_window;
};

// A new font on each call, compared by value. QFont compares what was asked for, so the
// comparisons hold even where this family is not installed.
QFont ProgramFontTest::programFont()
{
    QFont font(QStringLiteral("DejaVu Serif"));
    font.setPointSizeF(13.5);
    return font;
}

// The order matters: the desktop's font is read before useProgramFont() changes it, and the window
// is made afterwards.
void ProgramFontTest::initTestCase()
{
    m_desktop = QApplication::font();
    // Were the two fonts equal, the font rows would pass whichever font a widget took.
    QVERIFY(m_desktop != programFont());
    useProgramFont(programFont());
    m_window = std::make_unique<QMainWindow>();
    m_window->menuBar()->addMenu(QStringLiteral("&File"))->addAction(QStringLiteral("E&xit"));
    m_window->setCentralWidget(new QLineEdit(m_window.get()));
    // Wide enough for its menu: the overflow button stays hidden.
    m_window->resize(400, 100);
}

void ProgramFontTest::firstFrameLoadsNoImagePlugin()
{
    m_window->show();
    // Waiting for the exposure lets the window system ask for the first frame before the memory
    // map is read.
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    // Linux lists here each file mapped into the process, shared libraries included. Qt keeps its
    // plugins in directories named after their kind, so the path of a loaded one gives it away.
    QFile maps(QStringLiteral("/proc/self/maps"));
    QVERIFY(maps.open(QIODevice::ReadOnly));
    const QByteArray mapped = maps.readAll();
    QVERIFY2(!mapped.contains("/imageformats/"), "an image format plugin was loaded");
    QVERIFY2(!mapped.contains("/iconengines/"), "an icon engine plugin was loaded");
}

void ProgramFontTest::windowsKeepTheDesktopsFont_data()
{
    QTest::addColumn<QWidget*>("widget"); // none for the tooltips
    QTest::addColumn<bool>("desktopFont");

    // The data function runs after initTestCase(), so the window exists. The widgets made here
    // hang from it, directly or through a parent, and are deleted with it.
    auto* dialog = new QDialog(m_window.get());
    auto* box = new QMessageBox(QMessageBox::Information, QStringLiteral("T"), QStringLiteral("Text"), QMessageBox::Ok,
                                m_window.get());
    DownloadRequest request;
    request.url = QUrl(QStringLiteral("http://127.0.0.1/tool.zip"));
    request.fileName = QStringLiteral("tool.zip");
    auto* progress = new DownloadProgressWindow(request, QStringLiteral("/downloads/tool.zip"), m_window.get());
    // The value's type must be exactly the column's, QWidget*. centralWidget() returns that
    // already; the other rows cast.
    QTest::newRow("the main window's control") << m_window->centralWidget() << false;
    QTest::newRow("the menu bar") << static_cast<QWidget*>(m_window->menuBar()) << false;
    QTest::newRow("a menu") << static_cast<QWidget*>(m_window->menuBar()->actions().first()->menu()) << true;
    // Its parent is the line edit, which has the program's font. The menu is a window of its own
    // all the same, and must not inherit that font.
    QTest::newRow("a context menu") << static_cast<QWidget*>(new QMenu(m_window->centralWidget())) << true;
    QTest::newRow("a dialog") << static_cast<QWidget*>(dialog) << true;
    // A plain control again, as in the first row, but inside a dialog: it has to follow the
    // dialog's font, not the one set for the main window's controls.
    QTest::newRow("a dialog's control") << static_cast<QWidget*>(new QLineEdit(dialog)) << true;
    QTest::newRow("a message box") << static_cast<QWidget*>(box) << true;
    QTest::newRow("a download window") << static_cast<QWidget*>(progress) << true;
    QTest::newRow("a tooltip") << static_cast<QWidget*>(nullptr) << true;
}

void ProgramFontTest::windowsKeepTheDesktopsFont()
{
    QFETCH(QWidget*, widget);
    QFETCH(bool, desktopFont);

    const QFont expected = desktopFont ? m_desktop : programFont();
    if (widget) {
        // As before it is first shown.
        widget->ensurePolished();
        QCOMPARE(widget->font(), expected);
    } else {
        QCOMPARE(QToolTip::font(), expected);
    }
}

void ProgramFontTest::overflowButtonDrawsTheStylesIcon()
{
    // Qt creates this button with the menu bar under an internal object name, so it can be found
    // while it is hidden.
    auto* button = m_window->menuBar()->findChild<QToolButton*>(QStringLiteral("qt_menubar_ext_button"));
    QVERIFY(button);
    QVERIFY(!button->icon().isNull());
    // What the style under the program's own draws for it.
    QStyle* style = QApplication::style();
    if (auto* proxy = qobject_cast<QProxyStyle*>(style))
        style = proxy->baseStyle();
    // The expected icon is asked from the style beneath the proxy, since asking the program's own
    // style could compare its answer with itself.
    const QIcon expected =
        style->standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton, nullptr, m_window->menuBar());
    // QIcon has no comparison, so the drawn pixels are compared.
    QCOMPARE(button->icon().pixmap(16, 16).toImage(), expected.pixmap(16, 16).toImage());
    // The 16-pixel picture alone would not notice an icon that offers other sizes. Asking for 64
    // shows the largest each can give.
    QCOMPARE(button->icon().actualSize(QSize(64, 64)), expected.actualSize(QSize(64, 64)));
    // Two empty pictures would also compare equal, so the button must really draw something.
    QVERIFY(!button->icon().pixmap(16, 16).isNull());
}

QTEST_MAIN(ProgramFontTest)
#include "tst_programfont.moc"
