// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/windows/FrmMainFixture.h"

// The main window's two links: what they hand on, how they are reached from
// the keyboard and assistive technology, and how they look and point.
class FrmMainLinksTest final : public QObject, private frmMainFixture::FrmMainFixture
{
    Q_OBJECT

private Q_SLOTS:
    void init() { setUp(); }
    void cleanup() { tearDown(); }

    void downloadLinkHandsItsTextToTheBrowser();
    void enterOnASelectedLineDownloads();
    void copyAddressPutsTheAddressOnTheClipboard();
    void tabVisitsTheControlsAndBothLinks();
    void linksOpenFromTheKeyboardAndAssistiveTechnology_data();
    void linksOpenFromTheKeyboardAndAssistiveTechnology();
    void ctrlCCopiesTheAddressOnlyFromTheLink_data();
    void ctrlCCopiesTheAddressOnlyFromTheLink();
    void linksReadOnTheWindowsBackground_data();
    void linksReadOnTheWindowsBackground();
    void longAddressHasAShortTooltipAndIsCopiedWhole_data();
    void longAddressHasAShortTooltipAndIsCopiedWhole();
    void hoverUnderlinesLinksUntilTheBareSurface();
    void linksShowTheirPointersOnceThePointerComesOver_data();
    void linksShowTheirPointersOnceThePointerComesOver();
};

using namespace frmMainFixture;

void FrmMainLinksTest::downloadLinkHandsItsTextToTheBrowser()
{
    auto* browser = control<WebBrowser>("WebBrowser1");
    // The bare word is a host name; the control's host table answers it
    // instead of the system's resolver, so nothing waits on a real lookup, and
    // it is not found.
    browser->setHostTable({{QStringLiteral("blargle"), {}}});
    QSignalSpy navigated(browser, &WebBrowser::navigated);
    auto* link = control<QLabel>("lblDLFile");
    // Before any selection the link still reads "blargle", and that is what goes.
    QTest::mouseClick(link, Qt::LeftButton, {}, QPoint(5, 5));
    QTRY_COMPARE(navigated.size(), 1);
    QCOMPARE(navigated.at(0).at(0).value<WebBrowser::Navigation>(), WebBrowser::Navigation::Failed);
    QCOMPARE(navigated.at(0).at(1).toUrl(), QUrl(QStringLiteral("http://blargle")));
    // The program goes on: a host that cannot be reached is the control's own notice.
    QVERIFY(window().isVisible());
}

void FrmMainLinksTest::enterOnASelectedLineDownloads()
{
    auto* browser = control<WebBrowser>("WebBrowser1");
    QSignalSpy navigated(browser, &WebBrowser::navigated);
    auto* list = control<ListBox>("lstFile");
    list->setFocus();
    QTest::keyClick(list, Qt::Key_Return);
    QTest::qWait(50);
    QCOMPARE(navigated.size(), 0); // nothing selected yet

    // A refused address is answered at once, so the test needs no network.
    writeCatalogue(m_folder.path(), "1\r\nftp://files.orvek.example/\r\nOld,archive,old.zip,An old one.\r\n");
    frmMain other(CatalogueLocation::inFolder(m_folder.path()));
    other.Form_Load();
    auto* otherList = other.findChild<ListBox*>(QStringLiteral("lstFile"));
    QSignalSpy otherNavigated(other.findChild<WebBrowser*>(QStringLiteral("WebBrowser1")), &WebBrowser::navigated);
    otherList->setListIndex(0);
    QTest::keyClick(otherList, Qt::Key_Enter);
    QTRY_COMPARE(otherNavigated.size(), 1);
    QCOMPARE(otherNavigated.at(0).at(0).value<WebBrowser::Navigation>(), WebBrowser::Navigation::Refused);
    QCOMPARE(m_presenter.messages().size(), 1);
    QVERIFY(m_presenter.messages().first().text.contains(QStringLiteral("ftp://files.orvek.example/old.zip")));
}

void FrmMainLinksTest::copyAddressPutsTheAddressOnTheClipboard()
{
    control<ListBox>("lstFile")->setListIndex(1);
    auto* link = control<QLabel>("lblDLFile");
    QCOMPARE(link->contextMenuPolicy(), Qt::ActionsContextMenu);
    QAction* copy = link->findChild<QAction*>(QStringLiteral("copyAddress"));
    QVERIFY(copy);
    QCOMPARE(copy->text(), QStringLiteral("Copy Address"));
    copy->trigger();
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("https://files.orvek.example/sound/desk.tar.gz"));
}

void FrmMainLinksTest::tabVisitsTheControlsAndBothLinks()
{
    window().activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window()));
    QTRY_COMPARE(QApplication::focusWidget(), control<QLineEdit>("txtFindString"));
    auto* downloadLink = control<Label>("lblDLFile");
    const QImage unfocused = downloadLink->grab().toImage();

    // Tab as a user presses it, round to the search box again; the hidden
    // browser control is no stop on the way.
    QStringList visited;
    for (int i = 0; i < 5; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        visited.append(QApplication::focusWidget()->objectName());
    }
    QCOMPARE(visited,
             (QStringList{u"lstFile"_s, u"chkSearch"_s, u"lblLinktoOrvek"_s, u"lblDLFile"_s, u"txtFindString"_s}));
    QCOMPARE(control<WebBrowser>("WebBrowser1")->focusPolicy(), Qt::NoFocus);

    // The link with the focus shows it: a frame around its text.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ShiftModifier);
    QCOMPARE(QApplication::focusWidget(), downloadLink);
    QVERIFY(downloadLink->grab().toImage() != unfocused);
    // A click still leaves the focus where the user was typing.
    QCOMPARE(downloadLink->focusPolicy(), Qt::TabFocus);
}

void FrmMainLinksTest::linksOpenFromTheKeyboardAndAssistiveTechnology_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("how"); // a key, or the link's press action

    for (const QString& link : {u"lblLinktoOrvek"_s, u"lblDLFile"_s}) {
        for (const QString& how : {u"Return"_s, u"Enter"_s, u"Space"_s, u"press action"_s})
            QTest::addRow("%s, %s", qPrintable(link), qPrintable(how)) << link << how;
    }
}

void FrmMainLinksTest::linksOpenFromTheKeyboardAndAssistiveTechnology()
{
    QFETCH(QString, link);
    QFETCH(QString, how);

    auto* label = m_window->findChild<Label*>(link);
    QVERIFY(label);
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(label);
    QVERIFY(accessible);
    QCOMPARE(accessible->role(), QAccessible::Link);
    QCOMPARE(accessible->text(QAccessible::Name), label->text());
    QAccessibleActionInterface* actions = accessible->actionInterface();
    QVERIFY(actions);
    QVERIFY(actions->actionNames().contains(QAccessibleActionInterface::pressAction()));

    // What each link's click does, seen from outside: the site link without a
    // skin to show reports the missing skin file; the download link hands
    // "blargle" to the browser control.
    QTemporaryDir elsewhere;
    const QString previous = QDir::currentPath();
    QVERIFY(QDir::setCurrent(elsewhere.path()));
    auto* browser = control<WebBrowser>("WebBrowser1");
    browser->setHostTable({{u"blargle"_s, {}}});
    QSignalSpy navigated(browser, &WebBrowser::navigated);
    QSignalSpy clicks(label, &Label::Click);

    label->setFocus(Qt::TabFocusReason);
    if (how == u"press action") {
        actions->doAction(QAccessibleActionInterface::pressAction());
    } else {
        const Qt::Key key = how == u"Return" ? Qt::Key_Return : how == u"Enter" ? Qt::Key_Enter : Qt::Key_Space;
        QTest::keyClick(label, key, how == u"Enter" ? Qt::KeypadModifier : Qt::NoModifier);
    }
    QDir::setCurrent(previous);

    QCOMPARE(clicks.count(), 1);
    if (link == u"lblDLFile") {
        QTRY_COMPARE(navigated.size(), 1);
        QCOMPARE(navigated.at(0).at(1).toUrl(), QUrl(u"http://blargle"_s));
    } else {
        QCOMPARE(m_presenter.messages().size(), 1);
        QVERIFY2(m_presenter.messages().first().text.contains(u"skininfo.dat"_s),
                 qPrintable(m_presenter.messages().first().text));
        QCOMPARE(navigated.size(), 0);
    }
}

void FrmMainLinksTest::ctrlCCopiesTheAddressOnlyFromTheLink_data()
{
    QTest::addColumn<QString>("focused");
    QTest::addColumn<QString>("copied");

    QTest::newRow("download link") << u"lblDLFile"_s << u"https://files.orvek.example/sound/desk.tar.gz"_s;
    // Elsewhere Ctrl+C keeps its own meaning: the search box copies its selection.
    QTest::newRow("search box") << u"txtFindString"_s << u"desk"_s;
}

void FrmMainLinksTest::ctrlCCopiesTheAddressOnlyFromTheLink()
{
    QFETCH(QString, focused);
    QFETCH(QString, copied);

    window().activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window()));
    control<ListBox>("lstFile")->setListIndex(1);
    auto* box = control<QLineEdit>("txtFindString");
    box->setText(u"desk"_s);
    box->selectAll();
    QGuiApplication::clipboard()->setText(u"before"_s);
    auto* widget = m_window->findChild<QWidget*>(focused);
    widget->setFocus(Qt::TabFocusReason);
    QTest::keyClick(widget, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), copied);

    // The menu item says so too.
    QCOMPARE(control<QLabel>("lblDLFile")->findChild<QAction*>(u"copyAddress"_s)->shortcut(),
             QKeySequence(QKeySequence::Copy));
}

void FrmMainLinksTest::linksReadOnTheWindowsBackground_data()
{
    QTest::addColumn<QColor>("background");
    QTest::addColumn<QColor>("paletteLink");
    QTest::addColumn<QColor>("expected"); // invalid: any colour that reads

    QTest::newRow("light palette keeps navy") << QColor(0xef, 0xef, 0xef) << QColor(0, 0, 255) << QColor(0, 0, 128);
    QTest::newRow("dark palette with a readable link colour")
        << QColor(0x35, 0x35, 0x35) << QColor(0x8a, 0xb4, 0xf8) << QColor(0x8a, 0xb4, 0xf8);
    QTest::newRow("dark palette with a dark link colour") << QColor(0x35, 0x35, 0x35) << QColor(0, 0, 255) << QColor();
}

void FrmMainLinksTest::linksReadOnTheWindowsBackground()
{
    QFETCH(QColor, background);
    QFETCH(QColor, paletteLink);
    QFETCH(QColor, expected);

    // The palette changes while the window is open. (Qt hands an application
    // palette on to the widgets only once the event loop has run, which a
    // test's never does; the window's own change takes the same path.)
    QPalette themed = QApplication::palette();
    themed.setColor(QPalette::Window, background);
    themed.setColor(QPalette::WindowText, background.lightness() < 128 ? Qt::white : Qt::black);
    themed.setColor(QPalette::Link, paletteLink);
    window().setPalette(themed);
    const QColor shownBehind = window().centralWidget()->palette().color(QPalette::Window);
    QList<QColor> colours;
    for (const char* name : {"lblLinktoOrvek", "lblDLFile"})
        colours.append(control<QLabel>(name)->palette().color(QPalette::WindowText));
    window().setPalette(QPalette());

    QCOMPARE(shownBehind, background);
    for (const QColor& colour : std::as_const(colours)) {
        if (expected.isValid())
            QCOMPARE(colour, expected);
        const double ratio = contrast::ratio(colour, background);
        QVERIFY2(ratio >= 4.5,
                 qPrintable(u"%1 on %2: %3 : 1"_s.arg(colour.name(), background.name()).arg(ratio, 0, 'f', 2)));
    }
    // And back to navy once the light palette returns.
    QCOMPARE(control<QLabel>("lblDLFile")->palette().color(QPalette::WindowText), QColor(0, 0, 128));
}

void FrmMainLinksTest::longAddressHasAShortTooltipAndIsCopiedWhole_data()
{
    QTest::addColumn<QString>("filler"); // repeated to a megabyte in the middle of the address

    QTest::newRow("plain letters") << QStringLiteral("n");
    // Two code units each, placed so that a cut at a fixed length halves one.
    QTest::newRow("characters beyond the basic plane") << QStringLiteral("\U0001F600");
}

void FrmMainLinksTest::longAddressHasAShortTooltipAndIsCopiedWhole()
{
    QFETCH(QString, filler);

    // A file name of a megabyte: its tooltip once cost seconds of work at
    // every hover.
    const QString fileName = u"dl/"_s + filler.repeated(1024 * 1024 / filler.size()) + u"/end.zip"_s;
    QTemporaryDir folder;
    writeCatalogue(folder.path(), "2\r\nhttps://files.orvek.example/\r\nHuge,address," + fileName.toUtf8()
                                      + ",Far away.\r\nSmall,address,s.zip,Near.\r\n");
    frmMain other(CatalogueLocation::inFolder(folder.path()));
    other.Form_Load();
    auto* list = other.findChild<ListBox*>(QStringLiteral("lstFile"));
    auto* link = other.findChild<QLabel*>(QStringLiteral("lblDLFile"));
    const QString address = QStringLiteral("https://files.orvek.example/") + fileName;

    list->setListIndex(0);
    QCOMPARE(link->text(), address);
    const QString tip = link->toolTip();
    QVERIFY2(tip.size() <= 2000, qPrintable(QString::number(tip.size())));
    // Both ends stay, the middle gives way, and no character is cut in half.
    QVERIFY(tip.startsWith(u"https://files.orvek.example/dl/"_s + filler + filler));
    QVERIFY(tip.endsWith(filler + filler + u"/end.zip"_s));
    QVERIFY(tip.contains(QChar(0x2026)));
    for (qsizetype i = 0; i < tip.size(); ++i) {
        if (tip[i].isHighSurrogate())
            QVERIFY2(i + 1 < tip.size() && tip[i + 1].isLowSurrogate(), qPrintable(QString::number(i)));
        if (tip[i].isLowSurrogate())
            QVERIFY2(i > 0 && tip[i - 1].isHighSurrogate(), qPrintable(QString::number(i)));
    }
    link->findChild<QAction*>(QStringLiteral("copyAddress"))->trigger();
    QCOMPARE(QGuiApplication::clipboard()->text(), address);

    // A short address is its own tooltip.
    list->setListIndex(1);
    QCOMPARE(link->toolTip(), QStringLiteral("https://files.orvek.example/s.zip"));
}

void FrmMainLinksTest::hoverUnderlinesLinksUntilTheBareSurface()
{
    auto* download = control<QLabel>("lblDLFile");
    auto* site = control<QLabel>("lblLinktoOrvek");
    auto* surface = window().centralWidget();

    moveMouse(download, QPoint(3, 3));
    QVERIFY(download->font().underline());
    QVERIFY(!site->font().underline());
    moveMouse(site, QPoint(3, 3));
    QVERIFY(site->font().underline());

    // Over another control the underlines stay...
    moveMouse(control<QLabel>("lblDL"), QPoint(2, 2));
    moveMouse(control<ListBox>("lstFile")->viewport(), QPoint(10, 10));
    QVERIFY(download->font().underline());
    QVERIFY(site->font().underline());

    // ...until the mouse reaches the bare surface.
    const QPoint bare(twips::toPixels(3000), twips::toPixels(3500));
    QVERIFY(!surface->childAt(bare));
    moveMouse(surface, bare);
    QVERIFY(!download->font().underline());
    QVERIFY(!site->font().underline());
}

void FrmMainLinksTest::linksShowTheirPointersOnceThePointerComesOver_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<QPoint>("hotspot");
    QTest::newRow("site link") << QStringLiteral("lblLinktoOrvek") << CursorHotspots::handshake();
    QTest::newRow("download link") << QStringLiteral("lblDLFile") << CursorHotspots::documentHand();
}

void FrmMainLinksTest::linksShowTheirPointersOnceThePointerComesOver()
{
    QFETCH(QString, link);
    QFETCH(QPoint, hotspot);
    auto* label = window().findChild<QLabel*>(link);
    QVERIFY(label);
    // The pointer's picture is loaded when it is first needed...
    QVERIFY(!label->testAttribute(Qt::WA_SetCursor));
    QEnterEvent enter(QPointF(3, 3), label->mapTo(&window(), QPointF(3, 3)), label->mapToGlobal(QPointF(3, 3)));
    QApplication::sendEvent(label, &enter);
    // ...and then it is the link's own picture with its hotspot.
    QCOMPARE(label->cursor().shape(), Qt::BitmapCursor);
    QCOMPARE(label->cursor().hotSpot(), hotspot);
    QVERIFY(!label->cursor().pixmap().isNull());
}

int main(int argc, char* argv[])
{
    Application app(argc, argv);
    Application::setApplicationName(QStringLiteral("Orvek File Searcher"));
    FrmMainLinksTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_frmmainlinks.moc"
