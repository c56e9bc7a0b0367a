// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/windows/FrmMainFixture.h"

// The main window's menu commands: a new search, exit, the update check, the
// about box and the site link.
class FrmMainMenusTest final : public QObject, private frmMainFixture::FrmMainFixture
{
    Q_OBJECT

private Q_SLOTS:
    // QtTest runs init() and cleanup() around each test function and each data row, so every case
    // gets its own setUp(). The tests that expect exactly one message depend on none being left
    // from the case before.
    void init() { setUp(); }
    void cleanup() { tearDown(); }

    void newSearchListsEveryEntryAgain();
    void newSearchTakesWhatIsTypedNext_data();
    void newSearchTakesWhatIsTypedNext();
    void exitEndsTheProgram();
    void autoUpdateSaysItIsUnavailable();
    void aboutBoxTextAndEveryThirdOneOpensTheViewer();
    void siteLinkWithoutASkinShowsTheFailure();
};

using namespace frmMainFixture;

void FrmMainMenusTest::newSearchListsEveryEntryAgain()
{
    auto* list = control<ListBox>("lstFile");
    list->setListIndex(3);
    QTest::keyClicks(control<QLineEdit>("txtFindString"), QStringLiteral("sound"));
    // The search has to shorten the list first, or the count of 4 below would prove nothing about
    // the command.
    QCOMPARE(listLines().size(), 1);

    control<QAction>("mnuFileNewSearch")->trigger();
    QCOMPARE(control<QLineEdit>("txtFindString")->text(), QString());
    // Every entry, the one with no texts included, which an empty search leaves out.
    QCOMPARE(listLines().size(), 4);
    QCOMPARE(listLines().at(2), QStringLiteral(" - "));
    QCOMPARE(list->ListIndex(), -1);
    // Clearing the selection does not blank the description: the label keeps its text although
    // ListIndex() is -1.
    QCOMPARE(control<QLabel>("lblDescription")->text(), QStringLiteral("Plays cartoons & more."));

    // Also when the box was empty already.
    control<QAction>("mnuFileNewSearch")->trigger();
    // An ordinary empty search at this point would drop the entry with no texts and leave fewer
    // than 4 lines.
    QCOMPARE(listLines().size(), 4);
}

void FrmMainMenusTest::newSearchTakesWhatIsTypedNext_data()
{
    QTest::addColumn<bool>("fromTheKeyboard"); // Alt+F, N; else the menu item is triggered

    QTest::newRow("menu item") << false;
    QTest::newRow("keyboard") << true;
}

void FrmMainMenusTest::newSearchTakesWhatIsTypedNext()
{
    QFETCH(bool, fromTheKeyboard);

    // QApplication::focusWidget() is null while no window of the program is active, so the focus
    // checks need the window activated first.
    window().activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window()));
    auto* box = control<QLineEdit>("txtFindString");
    QTest::keyClicks(box, QStringLiteral("sound"));
    auto* list = control<ListBox>("lstFile");
    // The focus is moved off the search box so that finding it there again shows the command put
    // it back.
    list->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), list);

    if (fromTheKeyboard) {
        QTest::keyClick(&window(), Qt::Key_F, Qt::AltModifier);
        QTRY_VERIFY(control<QMenu>("mnuFile")->isVisible());
        // An open menu takes its own keys, so N goes to the popup without Alt. The focus is
        // checked only once the popup has closed.
        QTest::keyClick(control<QMenu>("mnuFile"), Qt::Key_N);
        QTRY_VERIFY(!control<QMenu>("mnuFile")->isVisible());
    } else {
        control<QAction>("mnuFileNewSearch")->trigger();
    }
    QTRY_COMPARE(QApplication::focusWidget(), box);
    // Typed where the focus is, the next word is the new search.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("cartoons"));
    // An exact match shows the old word is gone; otherwise the box would read "soundcartoons".
    QCOMPARE(box->text(), QStringLiteral("cartoons"));
    QCOMPARE(listLines().size(), 1);
}

void FrmMainMenusTest::exitEndsTheProgram()
{
    QList<int> ended;
    // The hook receives the exit status and the test runs on. It holds a reference to the local
    // list, so it may be called only while this function runs.
    setEndProgramHook([&ended](int status) { ended.append(status); });
    control<QAction>("mnuFileExit")->trigger();
    QCOMPARE(ended, QList<int>{0});
    QVERIFY(m_presenter.messages().isEmpty()); // no question asked
}

void FrmMainMenusTest::autoUpdateSaysItIsUnavailable()
{
    control<QAction>("mnuToolsAutoUpdate")->trigger();
    QCOMPARE(m_presenter.messages().size(), 1);
    const RecordingPresenter::Message& shown = m_presenter.messages().first();
    QCOMPARE(shown.text, QStringLiteral("This feature is currently unavailable."));
    QCOMPARE(shown.title, QStringLiteral("Orvek File Searcher"));
    QCOMPARE(shown.style, 16);
}

void FrmMainMenusTest::aboutBoxTextAndEveryThirdOneOpensTheViewer()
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
        // Comparing the count before and after ties a viewer to its opening: at the third it goes
        // from 0 to 1 and 3 is noted, at the fourth it stays at 1 and nothing is.
        const qsizetype before = watcher.shown.count(QStringLiteral("frmGirls"));
        control<QAction>("mnuHelpAbout")->trigger();
        if (watcher.shown.count(QStringLiteral("frmGirls")) > before)
            viewerAfter.append(opening);
    }
    QCOMPARE(viewerAfter, (QList<int>{3, 6, 9}));

    // One message for each of the nine openings, so the viewer comes in addition to the about
    // text, not in its place.
    QCOMPARE(m_presenter.messages().size(), 9);
    const RecordingPresenter::Message& about = m_presenter.messages().first();
    QCOMPARE(about.title, QStringLiteral("About Orvek File Searcher"));
    QCOMPARE(about.style, 0);
    // The separator is line feed, then carriage return. With a single "\r\n" the text would stay
    // in one part; with "\r\n\r\n" it would split in two, but the first part would end in a stray
    // "\r", which the check below catches.
    const QStringList parts = about.text.split(QStringLiteral("\n\r"));
    QCOMPARE(parts.size(), 2);
    QVERIFY(!parts.first().isEmpty());
    QVERIFY(!parts.first().contains(u'\n') && !parts.first().contains(u'\r'));
    QCOMPARE(parts.last(), QStringLiteral("Original Idea: Bramblewick"));
}

void FrmMainMenusTest::siteLinkWithoutASkinShowsTheFailure()
{
    QTemporaryDir elsewhere;
    const QString previous = QDir::currentPath();
    // An empty working folder means no skin file can be found there, whatever folder the tests
    // were started from.
    QVERIFY(QDir::setCurrent(elsewhere.path()));
    DialogWatcher watcher;
    QTest::mouseClick(control<QLabel>("lblLinktoOrvek"), Qt::LeftButton, {}, QPoint(3, 3));
    // The old folder is restored before any check, because a failing QVERIFY returns at once and
    // would leave later tests in a folder that is deleted on return.
    QDir::setCurrent(previous);

    QVERIFY(!watcher.shown.contains(QStringLiteral("frmBrowser")));
    QCOMPARE(m_presenter.messages().size(), 1);
    QVERIFY2(m_presenter.messages().first().text.contains(QStringLiteral("skininfo.dat")),
             qPrintable(m_presenter.messages().first().text));
    QVERIFY(window().isVisible());
}

int main(int argc, char* argv[])
{
    // Widgets need an application object, so it is created before the test and outlives it. The
    // exit code is qExec's result, zero when nothing failed.
    Application app(argc, argv);
    Application::setApplicationName(QStringLiteral("Orvek File Searcher"));
    FrmMainMenusTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_frmmainmenus.moc"
