// SPDX-License-Identifier: GPL-3.0-or-later
#include "windows/frmBrowser.h"

#include "tests/support/ModalWindows.h"
#include "tests/support/RecordingPresenter.h"
#include "tests/support/SkinFolders.h"
#include "tests/support/TestFiles.h"
#include "toolkit/ProgramFolder.h"
#include "toolkit/Twips.h"
#include "windows/Module1.h"
#include "windows/Site.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace {

// The three looks differ in both size and colour, so either check in verifyLook is enough to tell
// which picture a label holds.
const SkinLook kNormal{u"back-normal.bmp"_s, QSize(60, 30), QColor(0, 160, 0)};
const SkinLook kDown{u"back-down.bmp"_s, QSize(61, 31), QColor(200, 0, 0)};
const SkinLook kUp{u"back-up.bmp"_s, QSize(62, 32), QColor(0, 0, 220)};

// The folders with a skin "default" that the selection file names.
class MeadowFolders final : public SkinFolders
{
public:
    // Writes and selects one complete skin. The comma in the first line is deliberate: showsSkin
    // expects "Meadow, green" to arrive whole in field1, so a reader that splits lines at commas
    // would fail there.
    MeadowFolders()
    {
        writeSkin(u"default"_s, "Meadow, green\r\nsix\r\n&H800000\r\n", {kNormal, kDown, kUp});
        select(u"default"_s);
    }
};

// Finds a control by its object name at any depth below the window. The result is null when there
// is none, so check it before use.
QLabel* control(QWidget* window, const QString& name)
{
    return window->findChild<QLabel*>(name);
}

// A failed QCOMPARE returns from this helper only. The test is marked as failed, but the calling
// function runs on.
void verifyLook(const QLabel* label, const SkinLook& look)
{
    QCOMPARE(label->pixmap().size(), look.size);
    QCOMPARE(label->pixmap().toImage().pixelColor(0, 0), look.colour);
}

void verifyBackButton(const QLabel* imgBack, const SkinLook& look)
{
    verifyLook(imgBack, look);
    // The back button takes each picture's size; its corner stays put.
    QCOMPARE(imgBack->geometry(), QRect(twips::rect(90, 240, 0, 0).topLeft(), look.size));
}


} // namespace

// Each test builds its own skin folders and either a window of its own or a modal one through
// ShowModal. What the tests share is Module1::CurrentSkin and the message presenter, which init()
// and cleanup() set up and take down around every test function and data row.
class FrmBrowserTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void showsSkin();
    void setsBackgroundColour_data();
    void setsBackgroundColour();
    void pressAndReleaseLooks();
    void readsSkinAfreshOnEveryOpening();
    void brokenSkinShowsMessageInsteadOfWindow_data();
    void brokenSkinShowsMessageInsteadOfWindow();
    void looksInCurrentFolderAndProgramFolder();

private:
    RecordingPresenter m_presenter;
};

void FrmBrowserTest::init()
{
    m_presenter.clear();
    MessagePresenter::install(&m_presenter);
    // The current skin is global and outlives a window. Emptying it means that the fields a test
    // reads were loaded during that test.
    Module1::CurrentSkin = SkinRecord{};
}

void FrmBrowserTest::cleanup()
{
    // Pairs with the install in init(), so that the presenter owned by this object is not left
    // installed after a test.
    MessagePresenter::install(nullptr);
}

void FrmBrowserTest::showsSkin()
{
    // Declared before the window so that it is destroyed after it.
    MeadowFolders folders;
    frmBrowser window(folders.programFolder(), folders.currentFolder());
    window.Form_Load();
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    QCOMPARE(window.windowTitle(), siteDomainName() + u" - Webbrowser"_s);
    QCOMPARE(window.size(), twips::size(9675, 6585));

    // The position in this list is also the number in the control's name. Holders 0 and 2 share
    // one rectangle although their pictures differ in size, so a holder's geometry does not follow
    // its picture as that of imgBack does.
    const QList<std::pair<QRect, SkinLook>> holders{
        {twips::rect(7740, 255, 1515, 630), kNormal},
        {twips::rect(7755, 270, 1515, 630), kDown},
        {twips::rect(7740, 255, 1515, 630), kUp},
    };
    for (qsizetype index = 0; index < holders.size(); ++index) {
        const QLabel* picBack = control(&window, u"picBack(%1)"_s.arg(index));
        QVERIFY2(picBack, qPrintable(u"picBack(%1)"_s.arg(index)));
        QVERIFY(picBack->isVisible());
        QCOMPARE(picBack->geometry(), holders[index].first);
        verifyLook(picBack, holders[index].second);
    }
    // The normal look lies on top; the pressed one shows past its edge.
    const QRect top = holders[0].first;
    QCOMPARE(window.childAt(top.center()), control(&window, u"picBack(0)"_s));
    // QRect::bottomRight() is the last pixel inside the rectangle, so one step further is just
    // outside holders 0 and 2. Only holder 1, shifted right and down by 15 twips, reaches there.
    QCOMPARE(window.childAt(top.bottomRight() + QPoint(1, 1)), control(&window, u"picBack(1)"_s));

    QLabel* imgBack = control(&window, u"imgBack"_s);
    QVERIFY(imgBack);
    verifyBackButton(imgBack, kNormal);

    // The skin's lines do not fill the fields in numeric order: the first goes to field1, the
    // second to field6 and the third, the colour, to field5.
    QCOMPARE(Module1::CurrentSkin.field1, u"Meadow, green"_s);
    QCOMPARE(Module1::CurrentSkin.field6, u"six"_s);
    QCOMPARE(Module1::CurrentSkin.field5, u"&H800000"_s);
}

void FrmBrowserTest::setsBackgroundColour_data()
{
    QTest::addColumn<QByteArray>("colourText");
    QTest::addColumn<QColor>("expected");

    // The lowest byte is red and the third is blue, so &H800000 has blue 128 and nothing else.
    QTest::newRow("navy") << QByteArray("&H800000") << QColor(0, 0, 128);
    // 66051 is &H010203: red 3, green 2, blue 1.
    QTest::newRow("decimal, bytes in BGR order") << QByteArray("66051") << QColor(3, 2, 1);
    // With the top bit set, the low byte picks a system colour instead of giving red. The expected
    // value therefore comes from the palette, which needs the QApplication made in main().
    QTest::newRow("button face") << QByteArray("&H8000000F")
                                 << QApplication::palette().color(QPalette::Active, QPalette::Button);
    // As a signed 32-bit number this is &H8000000D, system colour 13.
    QTest::newRow("highlight") << QByteArray("-2147483635")
                               << QApplication::palette().color(QPalette::Active, QPalette::Highlight);
}

void FrmBrowserTest::setsBackgroundColour()
{
    QFETCH(QByteArray, colourText);
    QFETCH(QColor, expected);

    MeadowFolders folders;
    // Replaces the description only. The pictures written by the constructor are still needed,
    // since a skin without them is refused.
    folders.writeSkin(u"default"_s, "Meadow\r\nsix\r\n" + colourText + "\r\n", {});
    frmBrowser window(folders.programFolder(), folders.currentFolder());
    window.Form_Load();
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    QCOMPARE(window.palette().color(QPalette::Window), expected);
    QVERIFY(window.autoFillBackground());
    // The palette entry alone does not show that the colour is painted, so a pixel near the corner
    // is read from a rendered copy.
    QCOMPARE(window.grab().toImage().pixelColor(2, 2), expected);
}

void FrmBrowserTest::pressAndReleaseLooks()
{
    MeadowFolders folders;
    frmBrowser window(folders.programFolder(), folders.currentFolder());
    window.Form_Load();
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QLabel* imgBack = control(&window, u"imgBack"_s);
    QVERIFY(imgBack);

    // The label is resized with each look; (5, 5) lies within all three sizes, so the release hits
    // it too.
    QTest::mousePress(imgBack, Qt::LeftButton, {}, QPoint(5, 5));
    verifyBackButton(imgBack, kDown);
    QTest::mouseRelease(imgBack, Qt::LeftButton, {}, QPoint(5, 5));
    verifyBackButton(imgBack, kUp);

    // Nothing brings the normal look back: the released one stays.
    QTest::mouseMove(imgBack, QPoint(1, 1));
    // Runs the event loop for a moment, so that a delayed change of look would show up.
    QTest::qWait(20);
    verifyBackButton(imgBack, kUp);

    // The right button must act like the left. This press also starts from the released look, not
    // the normal one.
    QTest::mousePress(imgBack, Qt::RightButton, {}, QPoint(5, 5));
    verifyBackButton(imgBack, kDown);
    QTest::mouseRelease(imgBack, Qt::RightButton, {}, QPoint(5, 5));
    verifyBackButton(imgBack, kUp);
}

void FrmBrowserTest::readsSkinAfreshOnEveryOpening()
{
    MeadowFolders folders;
    const SkinLook otherNormal{u"back-normal.bmp"_s, QSize(70, 35), QColor(250, 250, 0)};
    // 255 is &H0000FF, which sets only the red byte, hence the pure red expected below.
    folders.writeSkin(u"other"_s, "Desert\r\nseven\r\n255\r\n", {otherNormal, kDown, kUp});

    QColor background;
    QSize backButton;
    // The values are copied out while the window is open, because the comparisons run after the
    // modal call has returned.
    const auto inspect = [&](QWidget* window) {
        background = window->palette().color(QPalette::Window);
        backButton = control(window, u"imgBack"_s)->pixmap().size();
    };
    const auto open = [&] { frmBrowser::ShowModal(nullptr, folders.programFolder(), folders.currentFolder()); };

    QCOMPARE(showModal(open, inspect), 1);
    QCOMPARE(background, QColor(0, 0, 128));
    QCOMPARE(backButton, kNormal.size);
    QCOMPARE(Module1::CurrentSkin.field1, u"Meadow, green"_s);

    // Another skin selected between two openings.
    folders.select(u"other"_s);
    QCOMPARE(showModal(open, inspect), 1);
    QCOMPARE(background, QColor(255, 0, 0));
    QCOMPARE(backButton, otherNormal.size);
    QCOMPARE(Module1::CurrentSkin.field1, u"Desert"_s);
    QCOMPARE(Module1::CurrentSkin.field6, u"seven"_s);

    // The same skin changed in place.
    folders.writeSkin(u"other"_s, "Desert\r\nseven\r\n&HFF00\r\n", {});
    QCOMPARE(showModal(open, inspect), 1);
    QCOMPARE(background, QColor(0, 255, 0));
    QCOMPARE(Module1::CurrentSkin.field5, u"&HFF00"_s);

    QVERIFY(m_presenter.messages().isEmpty());
}

void FrmBrowserTest::brokenSkinShowsMessageInsteadOfWindow_data()
{
    QTest::addColumn<QString>("skin");
    QTest::addColumn<QByteArray>("skinFile");
    QTest::addColumn<QString>("named");
    QTest::addColumn<bool>("pipe"); // `named` is a named pipe in the skin's folder

    const QByteArray skinFile = "Meadow\r\nsix\r\n0\r\n";
    QTest::newRow("description ends early") << u"short"_s << QByteArray("Meadow\r\nsix\r\n") << u"skin.dat"_s << false;
    // The top byte is &H7F, neither zero as in a plain colour nor &H80 as in a system colour.
    QTest::newRow("colour refused") << u"odd"_s << QByteArray("Meadow\r\nsix\r\n&H7F000000\r\n") << u"skin.dat"_s
                                    << false;
    QTest::newRow("picture missing") << u"bare"_s << skinFile << u"back-normal.bmp"_s << false;
    // Reading it would wait for a writer for ever, and the program with it.
    QTest::newRow("picture is a named pipe") << u"piped"_s << skinFile << u"back-normal.bmp"_s << true;
    // The null byte array means that no skin is written. The message must name the selection file,
    // not a file of the skin.
    QTest::newRow("name leading outside") << u"../default"_s << QByteArray() << u"skininfo.dat"_s << false;
}

void FrmBrowserTest::brokenSkinShowsMessageInsteadOfWindow()
{
    QFETCH(QString, skin);
    QFETCH(QByteArray, skinFile);
    QFETCH(QString, named);
    QFETCH(bool, pipe);

    MeadowFolders folders;
    // Tests for null, not empty: only the row with a default-constructed array skips the writing.
    if (!skinFile.isNull())
        folders.writeSkin(skin, skinFile, {});
    // Comes after writeSkin, because mkfifo does not create the folder that holds the pipe.
    if (pipe)
        QCOMPARE(mkfifo(QFile::encodeName(folders.skinFolder(skin) + u'/' + named).constData(), 0600), 0);
    folders.select(skin);

    QWidget mainWindow;
    const int opened =
        showModal([&] { frmBrowser::ShowModal(&mainWindow, folders.programFolder(), folders.currentFolder()); });

    QCOMPARE(opened, 0);
    // Must come before constFirst(), which may not be called on an empty list.
    QCOMPARE(m_presenter.messages().size(), 1);
    const RecordingPresenter::Message message = m_presenter.messages().constFirst();
    QCOMPARE(message.style, 16);
    QCOMPARE(message.title, u"Orvek File Searcher"_s);
    QCOMPARE(message.parent, &mainWindow);
    // The slash makes the match start at a file name within a path, and a failure prints the whole
    // message.
    QVERIFY2(message.text.contains(u'/' + named), qPrintable(message.text));
}

void FrmBrowserTest::looksInCurrentFolderAndProgramFolder()
{
    // The plain entry point takes the process's current folder and the
    // program's folder, which differ here.
    QTemporaryDir current;
    QVERIFY(current.isValid());
    testFiles::writeFile(current.filePath(u"skininfo.dat"_s), "no-such-skin\r\n");
    const QString before = QDir::currentPath();
    QVERIFY(QDir::setCurrent(current.path()));
    const int opened = showModal([] { frmBrowser::ShowModal(nullptr); });
    // Restored before the checks, since a failing one returns at once and would leave later tests
    // in the temporary folder.
    QDir::setCurrent(before);

    QCOMPARE(opened, 0);
    QCOMPARE(m_presenter.messages().size(), 1);
    const QString text = m_presenter.messages().constFirst().text;
    // The temporary path may contain symbolic links, while the process's current folder is
    // reported with them resolved, so the canonical form is compared.
    QVERIFY2(text.contains(QDir(current.path()).canonicalPath() + u"/skininfo.dat"_s), qPrintable(text));
    QVERIFY2(text.contains(programFolder() + u"/skins"_s), qPrintable(text));
}

// Written out because the application name has to be set before the tests run; the broken skin
// rows compare it with the message title. The exit code is the result of qExec, zero when nothing
// failed.
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // A broken skin's message is titled with the program's name.
    QApplication::setApplicationName(u"Orvek File Searcher"_s);
    FrmBrowserTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_frmbrowser.moc"
