// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/windows/FrmMainFixture.h"

// The main window on its own: how it loads, where its controls sit, and how
// the search narrows the list and shows the selected entry.
class FrmMainTest final : public QObject, private frmMainFixture::FrmMainFixture
{
    Q_OBJECT

private Q_SLOTS:
    // A check that fails in setUp counts as a failure of init, and Qt Test then skips the test
    // function, which may therefore take a loaded, exposed window for granted.
    void init() { setUp(); }
    void cleanup() { tearDown(); }

    void loadFillsTheListInFileOrder();
    void iconComesAfterTheFirstFrame();
    void largeCatalogueLoadsWhole();
    void loadFailureThrowsAndNamesTheFile_data();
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
};

using namespace frmMainFixture;

void FrmMainTest::loadFillsTheListInFileOrder()
{
    // The third entry has neither a name nor a short text, yet it keeps its row as the bare
    // separator. Row numbers therefore match the file's order: row 2 is ghost.zip and row 3 is Tom
    // & Jerry, which later tests rely on.
    QCOMPARE(listLines(),
             (QStringList{QStringLiteral("Photo Lab - edits pictures"), QStringLiteral("Sound Desk - records audio"),
                          QStringLiteral(" - "), QStringLiteral("Tom & Jerry - cartoon player")}));
    // Loading selects nothing, so the address label still has its initial text and the description
    // is empty.
    QCOMPARE(control<ListBox>("lstFile")->ListIndex(), -1);
    QCOMPARE(control<QLabel>("lblDLFile")->text(), QStringLiteral("blargle"));
    QCOMPARE(control<QLabel>("lblDescription")->text(), QString());
    QCOMPARE(control<QLabel>("lblLinktoOrvek")->text(), siteDomainName());
    QCOMPARE(window().windowTitle(), QStringLiteral("Orvek File Searcher"));
}

void FrmMainTest::iconComesAfterTheFirstFrame()
{
    // A window of its own, because the fixture's has already been exposed and may have its icon by
    // now.
    frmMain other(CatalogueLocation::inFolder(m_folder.path()));
    QVERIFY(other.windowIcon().isNull());
    other.Form_Load();
    other.show();
    QVERIFY(QTest::qWaitForWindowExposed(&other));
    // The icon may come some turns of the event loop after the exposure, so this polls instead of
    // checking once.
    QTRY_VERIFY(!other.windowIcon().isNull());
    // Every size the window manager is offered, 16 to 48 pixels.
    QCOMPARE(other.windowIcon().availableSizes(), (QList<QSize>{QSize(16, 16), QSize(32, 32), QSize(48, 48)}));
}

namespace {

// Entries enough that the window reads the file beside the making of its
// controls, each line a sentence of its own.
QByteArray largeCatalogue(int entries)
{
    // The first line announces the number of entries and the second is the address prefix, so
    // entry i stands on line i + 3. With 2000 entries the file comes to about 470 kB.
    QByteArray catalogue = QByteArray::number(entries) + "\r\nhttps://files.orvek.example/\r\n";
    const QByteArray description(200, 'd');
    for (int i = 0; i < entries; ++i)
        catalogue += "Tool " + QByteArray::number(i) + ",release " + QByteArray::number(i) + ",tool"
                     + QByteArray::number(i) + ".zip," + description + "\r\n";
    return catalogue;
}

} // namespace

void FrmMainTest::largeCatalogueLoadsWhole()
{
    QTemporaryDir folder;
    writeCatalogue(folder.path(), largeCatalogue(2000));
    frmMain other(CatalogueLocation::inFolder(folder.path()));
    // Form_Load alone has to deliver the whole list: the window is not shown and no event loop
    // runs before the rows are read.
    other.Form_Load();
    const QStringList lines = listLines(other);
    QCOMPARE(lines.size(), 2000);
    QCOMPARE(lines.first(), QStringLiteral("Tool 0 - release 0"));
    QCOMPARE(lines.last(), QStringLiteral("Tool 1999 - release 1999"));
}

void FrmMainTest::loadFailureThrowsAndNamesTheFile_data()
{
    QTest::addColumn<QByteArray>("catalogue"); // empty: no file at all
    QTest::addColumn<QString>("place");        // what the message names beside the file
    QTest::newRow("no catalogue") << QByteArray() << QString();
    // Read beside the making of the controls: what the read threw is thrown
    // when the window loads.
    QTest::newRow("a large catalogue that announces more than it holds")
        << QByteArray("2001" + largeCatalogue(2000).mid(4)) << QStringLiteral("line 2002");
}

void FrmMainTest::loadFailureThrowsAndNamesTheFile()
{
    QFETCH(QByteArray, catalogue);
    QFETCH(QString, place);
    QTemporaryDir folder;
    if (!catalogue.isEmpty())
        writeCatalogue(folder.path(), catalogue);
    // Made outside the try on purpose: the failure has to come from Form_Load, even if the read
    // has already failed while the controls were being made.
    frmMain other(CatalogueLocation::inFolder(folder.path()));
    try {
        other.Form_Load();
        QFAIL("a catalogue that cannot be read loaded");
    } catch (const Failure& error) {
        QVERIFY2(error.message().contains(folder.filePath(QStringLiteral("Pimbro.dat"))), error.what());
        QVERIFY2(error.message().contains(place), error.what());
    }
    // A failed load leaves nothing half done: no window on the screen and no entries in the store.
    QVERIFY(!other.isVisible());
    QCOMPARE(other.store().TotFiles(), 0);
}

void FrmMainTest::controlsSitWhereTheyBelong_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("twipsRect"); // an empty size: auto-sized, only the corner is fixed

    QTest::newRow("Label1") << QStringLiteral("Label1") << QRect(75, 150, 0, 0);
    // The search box ends at 495 + 6630 = 7125 twips, and so do lblDescription (4500 + 2625) and
    // lblDLFile (1575 + 5550). Changing one of these widths breaks the common right edge.
    QTest::newRow("txtFindString") << QStringLiteral("txtFindString") << QRect(495, 60, 6630, 330);
    QTest::newRow("chkSearch") << QStringLiteral("chkSearch") << QRect(150, 420, 2115, 285);
    QTest::newRow("lstFile") << QStringLiteral("lstFile") << QRect(105, 765, 4320, 2595);
    QTest::newRow("Label2") << QStringLiteral("Label2") << QRect(4605, 525, 0, 0);
    QTest::newRow("lblDescription") << QStringLiteral("lblDescription") << QRect(4500, 735, 2625, 2610);
    QTest::newRow("lblLinktoOrvek") << QStringLiteral("lblLinktoOrvek") << QRect(135, 3420, 0, 0);
    QTest::newRow("lblDL") << QStringLiteral("lblDL") << QRect(120, 3750, 0, 0);
    QTest::newRow("lblDLFile") << QStringLiteral("lblDLFile") << QRect(1575, 3735, 5550, 225);
    // The top, 4065, is past the surface's height of 3975, which is what keeps this control out of
    // sight.
    QTest::newRow("WebBrowser1") << QStringLiteral("WebBrowser1") << QRect(2460, 4065, 1035, 375);
}

void FrmMainTest::controlsSitWhereTheyBelong()
{
    QFETCH(QString, name);
    QFETCH(QRect, twipsRect);
    // Looked up as a plain QWidget, since the rows name controls of several types. A missing one
    // fails its own row instead of ending the run as control() would.
    auto* widget = window().findChild<QWidget*>(name);
    QVERIFY(widget);
    const QRect expected = twips::rect(twipsRect.x(), twipsRect.y(), twipsRect.width(), twipsRect.height());
    // pos() counts from the parent widget, so the rows hold for controls whose parent's corner is
    // the origin of the twips layout.
    QCOMPARE(widget->pos(), expected.topLeft());
    // A width of 0 marks an auto-sized control. Its size depends on the font, so it is compared
    // with the label's own hint and not with a number.
    if (twipsRect.width() > 0)
        QCOMPARE(widget->size(), expected.size());
    else if (auto* label = qobject_cast<QLabel*>(widget))
        QCOMPARE(label->size(), label->sizeHint()); // auto-sized to its whole text
}

void FrmMainTest::windowIsFixedAndStartsInTheSearchBox()
{
    auto* surface = window().centralWidget();
    // The size is that of the central widget; the menu bar and the frame come on top of it.
    QCOMPARE(surface->size(), twips::size(7170, 3975));
    QCOMPARE(window().minimumSize(), window().maximumSize());
    QVERIFY(!(window().windowFlags() & Qt::WindowMaximizeButtonHint));
    QVERIFY(window().windowFlags() & Qt::WindowMinimizeButtonHint);
    // The browser control lies below the bottom edge, out of sight.
    QVERIFY(control<WebBrowser>("WebBrowser1")->geometry().top() >= surface->height());

    window().activateWindow();
    // Activation goes through the window system and takes effect later, hence the retry.
    QTRY_COMPARE(QApplication::focusWidget(), control<QLineEdit>("txtFindString"));
    // The tab order: the search box, the list, the check box.
    const auto nextTabStop = [](QWidget* widget) {
        // Steps on before it tests, so the starting widget is not its own answer. The focus chain
        // is a ring that also holds widgets Tab does not stop at, such as labels, and hidden ones;
        // both are passed over.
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
    // ghost.zip has an o in it as well, but its entry stays out: the file's path is not part of
    // what is searched.
    QTest::keyClick(box, Qt::Key_O);
    QCOMPARE(listLines(),
             (QStringList{QStringLiteral("Photo Lab - edits pictures"), QStringLiteral("Sound Desk - records audio"),
                          QStringLiteral("Tom & Jerry - cartoon player")}));
    QTest::keyClick(box, Qt::Key_U);
    QCOMPARE(listLines(), QStringList{QStringLiteral("Sound Desk - records audio")});
    QTest::keyClick(box, Qt::Key_Backspace);
    // Right after loading the list had four rows; with the text emptied again it has three. The
    // entry without texts is dropped once a search has run, even a search for nothing.
    QTest::keyClick(box, Qt::Key_Backspace);
    // An empty text lists every entry with something to search in.
    QCOMPARE(listLines().size(), 3);
    QTest::keyClicks(box, QStringLiteral("XYZ"));
    QCOMPARE(listLines(), QStringList{});
    // The store's count of hits has to agree with the list, at zero as well.
    QCOMPARE(window().store().tmpTotFiles(), 0);
}

void FrmMainTest::searchTextOfAnyLengthIsSearchedWhole_data()
{
    QTest::addColumn<bool>("pasted"); // else set by the program

    // Setting the text emits textChanged but not textEdited, while pasting emits both. The two
    // rows together need the search to follow any change of the text, not just the user's.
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
    // The second entry has 32,767 x and then a y, so its longest run is shorter than the 40,000
    // searched for, and it matches only a needle that was cut.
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
    // Checked before the list, so that a shortened text shows up as such and not as a puzzling
    // extra row.
    QCOMPARE(box->text().size(), needle.size());
    QCOMPARE(listLines(other), QStringList{QStringLiteral("Whole - all of it")});
}

void FrmMainTest::descriptionBoxTakesEffectAtTheNextEdit()
{
    auto* box = control<QLineEdit>("txtFindString");
    QTest::keyClicks(box, QStringLiteral("editor"));
    QCOMPARE(listLines(), QStringList{QStringLiteral("Photo Lab - edits pictures")});
    // The box alone does not search again: the row found through its description is still listed
    // after the box is cleared.
    control<QCheckBox>("chkSearch")->setChecked(false);
    QCOMPARE(listLines(), QStringList{QStringLiteral("Photo Lab - edits pictures")});
    // The text is now "edito". Only Photo Lab's description, "A picture editor.", contains it; its
    // short text, "edits pictures", does not, so with descriptions left out the list is empty.
    QTest::keyClick(box, Qt::Key_Backspace);
    QCOMPARE(listLines(), QStringList{});
}

void FrmMainTest::arrowKeysAndClicksShowTheSelectedEntry()
{
    auto* list = control<ListBox>("lstFile");
    list->setFocus();
    // With nothing selected, the first Down lands on row 0 and the second on row 1, Sound Desk.
    QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Down);
    QCOMPARE(list->ListIndex(), 1);
    QCOMPARE(control<QLabel>("lblDescription")->text(), QStringLiteral("Mixes and records."));
    // The address is the prefix from the catalogue's second line followed by the entry's path.
    QCOMPARE(control<QLabel>("lblDLFile")->text(), QStringLiteral("https://files.orvek.example/sound/desk.tar.gz"));
    QCOMPARE(control<QLabel>("lblDLFile")->toolTip(), QStringLiteral("https://files.orvek.example/sound/desk.tar.gz"));

    // visualRect answers in the viewport's coordinates, so the click goes to the viewport and not
    // to the list itself.
    const QRect first = list->visualRect(list->model()->index(0, 0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, first.center());
    QCOMPARE(list->ListIndex(), 0);
    QCOMPARE(control<QLabel>("lblDescription")->text(), QStringLiteral("A picture editor."));
    QCOMPARE(control<QLabel>("lblDLFile")->text(), QStringLiteral("https://files.orvek.example/photo/lab.zip"));

    // The entry with no texts shows an empty description and the bare prefix.
    QTest::keyClick(list, Qt::Key_Down);
    // From row 0, the second Down reaches row 2, ghost.zip.
    QTest::keyClick(list, Qt::Key_Down);
    QCOMPARE(control<QLabel>("lblDescription")->text(), QString());
    QCOMPARE(control<QLabel>("lblDLFile")->text(), QStringLiteral("https://files.orvek.example/ghost.zip"));
}

void FrmMainTest::selectionFollowsTheFilteredList()
{
    QTest::keyClicks(control<QLineEdit>("txtFindString"), QStringLiteral("cartoon"));
    auto* list = control<ListBox>("lstFile");
    // Row 0 of the narrowed list is the fourth entry of the file. The texts must come from the
    // entry behind the row; taking the row for a file position would show Photo Lab.
    list->setListIndex(0);
    QCOMPARE(control<QLabel>("lblDescription")->text(), QStringLiteral("Plays cartoons & more."));
    QCOMPARE(control<QLabel>("lblDLFile")->text(), QStringLiteral("https://files.orvek.example/t&j.zip"));
}

void FrmMainTest::textsStayWhenASearchDropsTheSelection()
{
    auto* list = control<ListBox>("lstFile");
    list->setListIndex(0);
    // Photo Lab is not among the hits for "sound", so its row goes and the selection with it. The
    // labels are not cleared, which means they can describe an entry the list no longer shows.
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
        // QLabel reads an ampersand as a shortcut mark only when it has a buddy, so a buddy added
        // later would change how these texts are drawn.
        QVERIFY(!label->buddy());
    }
    // Drawn as typed: the ampersand takes its own width instead of vanishing
    // into an underline.
    auto* address = control<QLabel>("lblDLFile");
    const QFontMetrics metrics(address->font());
    // Read as shortcut marks, ten ampersands would shrink to five drawn ones, and the hint would
    // be narrower than the ten measured here.
    address->setText(QStringLiteral("&&&&&&&&&&"));
    QVERIFY(address->sizeHint().width() >= metrics.horizontalAdvance(QStringLiteral("&&&&&&&&&&")));
}

int main(int argc, char* argv[])
{
    // Takes the place of the QApplication that QTEST_MAIN would make, which is why this test has a
    // main of its own. It must exist before the first widget.
    Application app(argc, argv);
    Application::setApplicationName(QStringLiteral("Orvek File Searcher"));
    FrmMainTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_frmmain.moc"
