// SPDX-License-Identifier: GPL-3.0-or-later
#include "assets/CursorHotspots.h"
#include "failure/Failure.h"
#include "tests/support/RecordingPresenter.h"
#include "tests/support/TestFiles.h"
#include "toolkit/Application.h"
#include "toolkit/Contrast.h"
#include "toolkit/Label.h"
#include "toolkit/ListBox.h"
#include "toolkit/Twips.h"
#include "toolkit/WebBrowser.h"
#include "windows/Site.h"
#include "windows/frmMain.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

void writeCatalogue(const QString& programFolder, const QByteArray& catalogue)
{
    testFiles::writeFile(QDir(programFolder).filePath(QStringLiteral("Pimbro.dat")), catalogue);
}

// The catalogue every test starts from, in a program folder of its own.
const QByteArray kCatalogue = "4\r\n"
                              "https://files.orvek.example/\r\n"
                              "Photo Lab,edits pictures,photo/lab.zip,A picture editor.\r\n"
                              "Sound Desk,records audio,sound/desk.tar.gz,Mixes and records.\r\n"
                              ",,ghost.zip,\r\n"
                              "Tom & Jerry,cartoon player,t&j.zip,Plays cartoons & more.\r\n";

// Records every dialog that opens and closes it again, so a modal window
// opened by a handler returns at once.
class DialogWatcher final : public QObject
{
public:
    DialogWatcher() { qApp->installEventFilter(this); }
    ~DialogWatcher() override { qApp->removeEventFilter(this); }

    QStringList shown;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show) {
            if (auto* dialog = qobject_cast<QDialog*>(watched); dialog && dialog->isWindow()) {
                shown.append(dialog->objectName());
                QTimer::singleShot(0, dialog, &QDialog::reject);
            }
        }
        return false;
    }
};

} // namespace

class FrmMainTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void loadFillsTheListInFileOrder();
    void iconComesAfterTheFirstFrame();
    void loadFailureThrowsAndNamesTheFile();
    void controlsSitWhereTheyBelong_data();
    void controlsSitWhereTheyBelong();
    void windowIsFixedAndStartsInTheSearchBox();
    void typingNarrowsTheListOnEveryKeystroke();
    void searchTextOfAnyLengthIsSearchedWhole_data();
    void searchTextOfAnyLengthIsSearchedWhole();
    void descriptionBoxTakesEffectAtTheNextEdit();
    void arrowKeysAndClicksShowTheSelectedEntry();
    void selectionFollowsTheFilteredList();
    void textsStayWhenASearchDropsTheSelection();
    void ampersandsAreShownAsTyped();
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
    void newSearchListsEveryEntryAgain();
    void newSearchTakesWhatIsTypedNext_data();
    void newSearchTakesWhatIsTypedNext();
    void exitEndsTheProgram();
    void autoUpdateSaysItIsUnavailable();
    void aboutBoxTextAndEveryThirdOneOpensTheViewer();
    void siteLinkWithoutASkinShowsTheFailure();

private:
    frmMain& window() { return *m_window; }
    template<typename T>
    T* control(const char* name)
    {
        T* found = m_window->findChild<T*>(QString::fromLatin1(name));
        if (!found)
            qFatal("no control %s", name);
        return found;
    }
    QStringList listLines(const frmMain& other) const;
    QStringList listLines() { return listLines(*m_window); }
    void moveMouse(QWidget* widget, QPoint position);

    QTemporaryDir m_folder;
    RecordingPresenter m_presenter;
    std::unique_ptr<frmMain> m_window;
};

void FrmMainTest::init()
{
    writeCatalogue(m_folder.path(), kCatalogue);
    m_presenter.clear();
    MessagePresenter::install(&m_presenter);
    m_window = std::make_unique<frmMain>(CatalogueLocation::inFolder(m_folder.path()));
    m_window->Form_Load();
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
}

void FrmMainTest::cleanup()
{
    m_window.reset();
    MessagePresenter::install(nullptr);
    setEndProgramHook(nullptr);
}

QStringList FrmMainTest::listLines(const frmMain& other) const
{
    const auto* list = other.findChild<ListBox*>(QStringLiteral("lstFile"));
    QStringList lines;
    for (int i = 0; i < list->ListCount(); ++i)
        lines.append(list->List(i));
    return lines;
}

void FrmMainTest::moveMouse(QWidget* widget, QPoint position)
{
    QMouseEvent move(QEvent::MouseMove, position, widget->mapToGlobal(position), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(widget, &move);
}

void FrmMainTest::loadFillsTheListInFileOrder()
{
    QCOMPARE(listLines(),
             (QStringList{QStringLiteral("Photo Lab - edits pictures"), QStringLiteral("Sound Desk - records audio"),
                          QStringLiteral(" - "), QStringLiteral("Tom & Jerry - cartoon player")}));
    QCOMPARE(control<ListBox>("lstFile")->ListIndex(), -1);
    QCOMPARE(control<QLabel>("lblDLFile")->text(), QStringLiteral("blargle"));
    QCOMPARE(control<QLabel>("lblDescription")->text(), QString());
    QCOMPARE(control<QLabel>("lblLinktoOrvek")->text(), siteDomainName());
    QCOMPARE(window().windowTitle(), QStringLiteral("Orvek File Searcher"));
}

void FrmMainTest::iconComesAfterTheFirstFrame()
{
    frmMain other(CatalogueLocation::inFolder(m_folder.path()));
    QVERIFY(other.windowIcon().isNull());
    other.Form_Load();
    other.show();
    QVERIFY(QTest::qWaitForWindowExposed(&other));
    QTRY_VERIFY(!other.windowIcon().isNull());
    // Every size the window manager is offered, 16 to 48 pixels.
    QCOMPARE(other.windowIcon().availableSizes(), (QList<QSize>{QSize(16, 16), QSize(32, 32), QSize(48, 48)}));
}

void FrmMainTest::loadFailureThrowsAndNamesTheFile()
{
    QTemporaryDir empty;
    frmMain other(CatalogueLocation::inFolder(empty.path()));
    try {
        other.Form_Load();
        QFAIL("a missing catalogue loaded");
    } catch (const Failure& error) {
        QVERIFY2(error.message().contains(empty.filePath(QStringLiteral("Pimbro.dat"))), error.what());
    }
    QVERIFY(!other.isVisible());
}

void FrmMainTest::controlsSitWhereTheyBelong_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("twipsRect"); // an empty size: auto-sized, only the corner is fixed

    QTest::newRow("Label1") << QStringLiteral("Label1") << QRect(75, 150, 0, 0);
    QTest::newRow("txtFindString") << QStringLiteral("txtFindString") << QRect(495, 60, 6630, 330);
    QTest::newRow("chkSearch") << QStringLiteral("chkSearch") << QRect(150, 420, 2115, 285);
    QTest::newRow("lstFile") << QStringLiteral("lstFile") << QRect(105, 765, 4320, 2595);
    QTest::newRow("Label2") << QStringLiteral("Label2") << QRect(4605, 525, 0, 0);
    QTest::newRow("lblDescription") << QStringLiteral("lblDescription") << QRect(4500, 735, 2625, 2610);
    QTest::newRow("lblLinktoOrvek") << QStringLiteral("lblLinktoOrvek") << QRect(135, 3420, 0, 0);
    QTest::newRow("lblDL") << QStringLiteral("lblDL") << QRect(120, 3750, 0, 0);
    QTest::newRow("lblDLFile") << QStringLiteral("lblDLFile") << QRect(1575, 3735, 5550, 225);
    QTest::newRow("WebBrowser1") << QStringLiteral("WebBrowser1") << QRect(2460, 4065, 1035, 375);
}

void FrmMainTest::controlsSitWhereTheyBelong()
{
    QFETCH(QString, name);
    QFETCH(QRect, twipsRect);
    auto* widget = window().findChild<QWidget*>(name);
    QVERIFY(widget);
    const QRect expected = twips::rect(twipsRect.x(), twipsRect.y(), twipsRect.width(), twipsRect.height());
    QCOMPARE(widget->pos(), expected.topLeft());
    if (twipsRect.width() > 0)
        QCOMPARE(widget->size(), expected.size());
    else if (auto* label = qobject_cast<QLabel*>(widget))
        QCOMPARE(label->size(), label->sizeHint()); // auto-sized to its whole text
}

void FrmMainTest::windowIsFixedAndStartsInTheSearchBox()
{
    auto* surface = window().centralWidget();
    QCOMPARE(surface->size(), twips::size(7170, 3975));
    QCOMPARE(window().minimumSize(), window().maximumSize());
    QVERIFY(!(window().windowFlags() & Qt::WindowMaximizeButtonHint));
    QVERIFY(window().windowFlags() & Qt::WindowMinimizeButtonHint);
    // The browser control lies below the bottom edge, out of sight.
    QVERIFY(control<WebBrowser>("WebBrowser1")->geometry().top() >= surface->height());

    window().activateWindow();
    QTRY_COMPARE(QApplication::focusWidget(), control<QLineEdit>("txtFindString"));
    // The tab order: the search box, the list, the check box.
    const auto nextTabStop = [](QWidget* widget) {
        do
            widget = widget->nextInFocusChain();
        while (!(widget->focusPolicy() & Qt::TabFocus) || !widget->isVisibleTo(widget->window()));
        return widget;
    };
    QWidget* next = nextTabStop(control<QLineEdit>("txtFindString"));
    QCOMPARE(next, control<ListBox>("lstFile"));
    QCOMPARE(nextTabStop(next), control<QCheckBox>("chkSearch"));
    QCOMPARE(control<QLineEdit>("txtFindString")->accessibleName(), QStringLiteral("Find"));
    QVERIFY(!control<ListBox>("lstFile")->accessibleName().isEmpty());
}

void FrmMainTest::typingNarrowsTheListOnEveryKeystroke()
{
    auto* box = control<QLineEdit>("txtFindString");
    QTest::keyClick(box, Qt::Key_O);
    QCOMPARE(listLines(),
             (QStringList{QStringLiteral("Photo Lab - edits pictures"), QStringLiteral("Sound Desk - records audio"),
                          QStringLiteral("Tom & Jerry - cartoon player")}));
    QTest::keyClick(box, Qt::Key_U);
    QCOMPARE(listLines(), QStringList{QStringLiteral("Sound Desk - records audio")});
    QTest::keyClick(box, Qt::Key_Backspace);
    QTest::keyClick(box, Qt::Key_Backspace);
    // An empty text lists every entry with something to search in.
    QCOMPARE(listLines().size(), 3);
    QTest::keyClicks(box, QStringLiteral("XYZ"));
    QCOMPARE(listLines(), QStringList{});
    QCOMPARE(window().store().tmpTotFiles(), 0);
}

void FrmMainTest::searchTextOfAnyLengthIsSearchedWhole_data()
{
    QTest::addColumn<bool>("pasted"); // else set by the program

    QTest::newRow("set") << false;
    QTest::newRow("pasted") << true;
}

void FrmMainTest::searchTextOfAnyLengthIsSearchedWhole()
{
    QFETCH(bool, pasted);

    // Only the first entry holds all of the needle; cut to the line edit's
    // usual 32,767 characters it would find the second as well.
    const QByteArray needle(40000, 'x');
    QTemporaryDir folder;
    writeCatalogue(folder.path(), "2\r\nhttps://files.orvek.example/\r\nWhole,all of it,a.zip," + needle
                                      + "\r\nCut,only the start,b.zip," + needle.first(32767) + "y\r\n");
    frmMain other(CatalogueLocation::inFolder(folder.path()));
    other.Form_Load();
    auto* box = other.findChild<QLineEdit*>(QStringLiteral("txtFindString"));

    if (pasted) {
        QGuiApplication::clipboard()->setText(QString::fromLatin1(needle));
        box->setFocus();
        box->paste();
    } else {
        box->setText(QString::fromLatin1(needle));
    }
    QCOMPARE(box->text().size(), needle.size());
    QCOMPARE(listLines(other), QStringList{QStringLiteral("Whole - all of it")});
}

void FrmMainTest::descriptionBoxTakesEffectAtTheNextEdit()
{
    auto* box = control<QLineEdit>("txtFindString");
    QTest::keyClicks(box, QStringLiteral("editor"));
    QCOMPARE(listLines(), QStringList{QStringLiteral("Photo Lab - edits pictures")});
    control<QCheckBox>("chkSearch")->setChecked(false);
    QCOMPARE(listLines(), QStringList{QStringLiteral("Photo Lab - edits pictures")});
    QTest::keyClick(box, Qt::Key_Backspace);
    QCOMPARE(listLines(), QStringList{});
}

void FrmMainTest::arrowKeysAndClicksShowTheSelectedEntry()
{
    auto* list = control<ListBox>("lstFile");
    list->setFocus();
    QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Down);
    QCOMPARE(list->ListIndex(), 1);
    QCOMPARE(control<QLabel>("lblDescription")->text(), QStringLiteral("Mixes and records."));
    QCOMPARE(control<QLabel>("lblDLFile")->text(), QStringLiteral("https://files.orvek.example/sound/desk.tar.gz"));
    QCOMPARE(control<QLabel>("lblDLFile")->toolTip(), QStringLiteral("https://files.orvek.example/sound/desk.tar.gz"));

    const QRect first = list->visualRect(list->model()->index(0, 0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, first.center());
    QCOMPARE(list->ListIndex(), 0);
    QCOMPARE(control<QLabel>("lblDescription")->text(), QStringLiteral("A picture editor."));
    QCOMPARE(control<QLabel>("lblDLFile")->text(), QStringLiteral("https://files.orvek.example/photo/lab.zip"));

    // The entry with no texts shows an empty description and the bare prefix.
    QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Down);
    QCOMPARE(control<QLabel>("lblDescription")->text(), QString());
    QCOMPARE(control<QLabel>("lblDLFile")->text(), QStringLiteral("https://files.orvek.example/ghost.zip"));
}

void FrmMainTest::selectionFollowsTheFilteredList()
{
    QTest::keyClicks(control<QLineEdit>("txtFindString"), QStringLiteral("cartoon"));
    auto* list = control<ListBox>("lstFile");
    list->setListIndex(0);
    QCOMPARE(control<QLabel>("lblDescription")->text(), QStringLiteral("Plays cartoons & more."));
    QCOMPARE(control<QLabel>("lblDLFile")->text(), QStringLiteral("https://files.orvek.example/t&j.zip"));
}

void FrmMainTest::textsStayWhenASearchDropsTheSelection()
{
    auto* list = control<ListBox>("lstFile");
    list->setListIndex(0);
    QTest::keyClicks(control<QLineEdit>("txtFindString"), QStringLiteral("sound"));
    QCOMPARE(list->ListIndex(), -1);
    QCOMPARE(control<QLabel>("lblDescription")->text(), QStringLiteral("A picture editor."));
    QCOMPARE(control<QLabel>("lblDLFile")->text(), QStringLiteral("https://files.orvek.example/photo/lab.zip"));
}

void FrmMainTest::ampersandsAreShownAsTyped()
{
    control<ListBox>("lstFile")->setListIndex(3);
    for (const char* name : {"lblDescription", "lblDLFile"}) {
        auto* label = control<QLabel>(name);
        QVERIFY(label->text().contains(u'&'));
        QCOMPARE(label->textFormat(), Qt::PlainText);
        QVERIFY(!label->buddy());
    }
    // Drawn as typed: the ampersand takes its own width instead of vanishing
    // into an underline.
    auto* address = control<QLabel>("lblDLFile");
    const QFontMetrics metrics(address->font());
    address->setText(QStringLiteral("&&&&&&&&&&"));
    QVERIFY(address->sizeHint().width() >= metrics.horizontalAdvance(QStringLiteral("&&&&&&&&&&")));
}

void FrmMainTest::downloadLinkHandsItsTextToTheBrowser()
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

void FrmMainTest::enterOnASelectedLineDownloads()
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

void FrmMainTest::copyAddressPutsTheAddressOnTheClipboard()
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

void FrmMainTest::tabVisitsTheControlsAndBothLinks()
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

void FrmMainTest::linksOpenFromTheKeyboardAndAssistiveTechnology_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("how"); // a key, or the link's press action

    for (const QString& link : {u"lblLinktoOrvek"_s, u"lblDLFile"_s}) {
        for (const QString& how : {u"Return"_s, u"Enter"_s, u"Space"_s, u"press action"_s})
            QTest::addRow("%s, %s", qPrintable(link), qPrintable(how)) << link << how;
    }
}

void FrmMainTest::linksOpenFromTheKeyboardAndAssistiveTechnology()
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

void FrmMainTest::ctrlCCopiesTheAddressOnlyFromTheLink_data()
{
    QTest::addColumn<QString>("focused");
    QTest::addColumn<QString>("copied");

    QTest::newRow("download link") << u"lblDLFile"_s << u"https://files.orvek.example/sound/desk.tar.gz"_s;
    // Elsewhere Ctrl+C keeps its own meaning: the search box copies its selection.
    QTest::newRow("search box") << u"txtFindString"_s << u"desk"_s;
}

void FrmMainTest::ctrlCCopiesTheAddressOnlyFromTheLink()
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

void FrmMainTest::linksReadOnTheWindowsBackground_data()
{
    QTest::addColumn<QColor>("background");
    QTest::addColumn<QColor>("paletteLink");
    QTest::addColumn<QColor>("expected"); // invalid: any colour that reads

    QTest::newRow("light palette keeps navy") << QColor(0xef, 0xef, 0xef) << QColor(0, 0, 255) << QColor(0, 0, 128);
    QTest::newRow("dark palette with a readable link colour")
        << QColor(0x35, 0x35, 0x35) << QColor(0x8a, 0xb4, 0xf8) << QColor(0x8a, 0xb4, 0xf8);
    QTest::newRow("dark palette with a dark link colour") << QColor(0x35, 0x35, 0x35) << QColor(0, 0, 255) << QColor();
}

void FrmMainTest::linksReadOnTheWindowsBackground()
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

void FrmMainTest::longAddressHasAShortTooltipAndIsCopiedWhole_data()
{
    QTest::addColumn<QString>("filler"); // repeated to a megabyte in the middle of the address

    QTest::newRow("plain letters") << QStringLiteral("n");
    // Two code units each, placed so that a cut at a fixed length halves one.
    QTest::newRow("characters beyond the basic plane") << QStringLiteral("\U0001F600");
}

void FrmMainTest::longAddressHasAShortTooltipAndIsCopiedWhole()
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

void FrmMainTest::hoverUnderlinesLinksUntilTheBareSurface()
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

void FrmMainTest::linksShowTheirPointersOnceThePointerComesOver_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<QPoint>("hotspot");
    QTest::newRow("site link") << QStringLiteral("lblLinktoOrvek") << CursorHotspots::handshake();
    QTest::newRow("download link") << QStringLiteral("lblDLFile") << CursorHotspots::documentHand();
}

void FrmMainTest::linksShowTheirPointersOnceThePointerComesOver()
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

void FrmMainTest::newSearchListsEveryEntryAgain()
{
    auto* list = control<ListBox>("lstFile");
    list->setListIndex(3);
    QTest::keyClicks(control<QLineEdit>("txtFindString"), QStringLiteral("sound"));
    QCOMPARE(listLines().size(), 1);

    control<QAction>("mnuFileNewSearch")->trigger();
    QCOMPARE(control<QLineEdit>("txtFindString")->text(), QString());
    // Every entry, the one with no texts included, which an empty search leaves out.
    QCOMPARE(listLines().size(), 4);
    QCOMPARE(listLines().at(2), QStringLiteral(" - "));
    QCOMPARE(list->ListIndex(), -1);
    QCOMPARE(control<QLabel>("lblDescription")->text(), QStringLiteral("Plays cartoons & more."));

    // Also when the box was empty already.
    control<QAction>("mnuFileNewSearch")->trigger();
    QCOMPARE(listLines().size(), 4);
}

void FrmMainTest::newSearchTakesWhatIsTypedNext_data()
{
    QTest::addColumn<bool>("fromTheKeyboard"); // Alt+F, N; else the menu item is triggered

    QTest::newRow("menu item") << false;
    QTest::newRow("keyboard") << true;
}

void FrmMainTest::newSearchTakesWhatIsTypedNext()
{
    QFETCH(bool, fromTheKeyboard);

    window().activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window()));
    auto* box = control<QLineEdit>("txtFindString");
    QTest::keyClicks(box, QStringLiteral("sound"));
    auto* list = control<ListBox>("lstFile");
    list->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), list);

    if (fromTheKeyboard) {
        QTest::keyClick(&window(), Qt::Key_F, Qt::AltModifier);
        QTRY_VERIFY(control<QMenu>("mnuFile")->isVisible());
        QTest::keyClick(control<QMenu>("mnuFile"), Qt::Key_N);
        QTRY_VERIFY(!control<QMenu>("mnuFile")->isVisible());
    } else {
        control<QAction>("mnuFileNewSearch")->trigger();
    }
    QTRY_COMPARE(QApplication::focusWidget(), box);
    // Typed where the focus is, the next word is the new search.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("cartoons"));
    QCOMPARE(box->text(), QStringLiteral("cartoons"));
    QCOMPARE(listLines().size(), 1);
}

void FrmMainTest::exitEndsTheProgram()
{
    QList<int> ended;
    setEndProgramHook([&ended](int status) { ended.append(status); });
    control<QAction>("mnuFileExit")->trigger();
    QCOMPARE(ended, QList<int>{0});
    QVERIFY(m_presenter.messages().isEmpty()); // no question asked
}

void FrmMainTest::autoUpdateSaysItIsUnavailable()
{
    control<QAction>("mnuToolsAutoUpdate")->trigger();
    QCOMPARE(m_presenter.messages().size(), 1);
    const RecordingPresenter::Message& shown = m_presenter.messages().first();
    QCOMPARE(shown.text, QStringLiteral("This feature is currently unavailable."));
    QCOMPARE(shown.title, QStringLiteral("Orvek File Searcher"));
    QCOMPARE(shown.style, 16);
}

void FrmMainTest::aboutBoxTextAndEveryThirdOneOpensTheViewer()
{
    const auto* menuBar = window().menuBar();
    QStringList menus;
    for (QAction* action : menuBar->actions())
        menus.append(action->text());
    QCOMPARE(menus, (QStringList{QStringLiteral("&File"), QStringLiteral("&Tools"), QStringLiteral("&Help")}));
    QCOMPARE(control<QAction>("mnuHelpAbout")->text(), QStringLiteral("&About..."));
    QVERIFY(control<QAction>("mnuFileBar1")->isSeparator());

    DialogWatcher watcher;
    QList<int> viewerAfter;
    for (int opening = 1; opening <= 9; ++opening) {
        const qsizetype before = watcher.shown.count(QStringLiteral("frmGirls"));
        control<QAction>("mnuHelpAbout")->trigger();
        if (watcher.shown.count(QStringLiteral("frmGirls")) > before)
            viewerAfter.append(opening);
    }
    QCOMPARE(viewerAfter, (QList<int>{3, 6, 9}));

    QCOMPARE(m_presenter.messages().size(), 9);
    const RecordingPresenter::Message& about = m_presenter.messages().first();
    QCOMPARE(about.title, QStringLiteral("About Orvek File Searcher"));
    QCOMPARE(about.style, 0);
    const QStringList parts = about.text.split(QStringLiteral("\n\r"));
    QCOMPARE(parts.size(), 2);
    QVERIFY(!parts.first().isEmpty());
    QVERIFY(!parts.first().contains(u'\n') && !parts.first().contains(u'\r'));
    QCOMPARE(parts.last(), QStringLiteral("Original Idea: Bramblewick"));
}

void FrmMainTest::siteLinkWithoutASkinShowsTheFailure()
{
    QTemporaryDir elsewhere;
    const QString previous = QDir::currentPath();
    QVERIFY(QDir::setCurrent(elsewhere.path()));
    DialogWatcher watcher;
    QTest::mouseClick(control<QLabel>("lblLinktoOrvek"), Qt::LeftButton, {}, QPoint(3, 3));
    QDir::setCurrent(previous);

    QVERIFY(!watcher.shown.contains(QStringLiteral("frmBrowser")));
    QCOMPARE(m_presenter.messages().size(), 1);
    QVERIFY2(m_presenter.messages().first().text.contains(QStringLiteral("skininfo.dat")),
             qPrintable(m_presenter.messages().first().text));
    QVERIFY(window().isVisible());
}

int main(int argc, char* argv[])
{
    Application app(argc, argv);
    Application::setApplicationName(QStringLiteral("Orvek File Searcher"));
    FrmMainTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_frmmain.moc"
