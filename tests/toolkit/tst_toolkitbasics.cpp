// SPDX-License-Identifier: GPL-3.0-or-later
#include "failure/Failure.h"
#include "toolkit/ImageBox.h"
#include "toolkit/Label.h"
#include "toolkit/Pictures.h"
#include "toolkit/ProgramFolder.h"
#include "toolkit/Twips.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QMouseEvent>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>

#include <sys/stat.h>

// Twips, the program's failure, pictures, the controls that are clicked and
// the program's folder.
class ToolkitBasicsTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test pairs a slot with the one of the same name ending in _data: that one fills the
    // table, then the test runs once per row. A renamed test has to keep its partner's name in
    // step.
    void twipsToPixels_data();
    void twipsToPixels();
    void twipsRectAndSize();
    void failureKeepsItsMessage_data();
    void failureKeepsItsMessage();
    void loadsReadablePictures_data();
    void loadsReadablePictures();
    void pictureFailuresNameThePath_data();
    void pictureFailuresNameThePath();
    void labelClicksOnlyOnALeftReleaseOverIt_data();
    void labelClicksOnlyOnALeftReleaseOverIt();
    void labelTellsMovesAndUnderlines();
    void labelIsPresentedAsWhatItIsNow_data();
    void labelIsPresentedAsWhatItIsNow();
    void linkMakesItsTextDocumentOnlyWhenItIsNeeded_data();
    void linkMakesItsTextDocumentOnlyWhenItIsNeeded();
    void imageBoxTellsButtonsGoingDownAndUp();
    void imageBoxIsPressedWithoutAMouse_data();
    void imageBoxIsPressedWithoutAMouse();
    void programFolderIsTheExecutablesFolder();
    void programFolderResolvesSymbolicLinks();
};

void ToolkitBasicsTest::twipsToPixels_data()
{
    QTest::addColumn<int>("twips");
    QTest::addColumn<int>("pixels");

    QTest::newRow("zero") << 0 << 0;
    QTest::newRow("one pixel") << 15 << 1;
    // A pixel is 15 twips, so 7 / 15 = 0.47 rounds to 0, while the 8 of the next row gives 0.53
    // and rounds to 1.
    QTest::newRow("just under half a pixel") << 7 << 0;
    QTest::newRow("just over half a pixel") << 8 << 1;
    // 22 / 15 = 1.47 goes down to 1 and 23 / 15 = 1.53 goes up to 2, which rules out both plain
    // truncation and always rounding up.
    QTest::newRow("rounds to nearest, down") << 22 << 1;
    QTest::newRow("rounds to nearest, up") << 23 << 2;
    // -8 / 15 = -0.53 has to become -1. Adding half a pixel and then truncating, which works for
    // positive numbers, would give 0 here.
    QTest::newRow("negative rounds away from zero") << -8 << -1;
    QTest::newRow("small negative") << -7 << 0;
    QTest::newRow("main window width") << 7170 << 478;
}

void ToolkitBasicsTest::twipsToPixels()
{
    QFETCH(int, twips);
    QFETCH(int, pixels);

    QCOMPARE(twips::toPixels(twips), pixels);
    // Only whole pixels survive the way back: 7170 becomes 478 and then 7170 again, but 8 becomes
    // 1 and would return as 15.
    if (twips % twips::kPerPixel == 0)
        QCOMPARE(twips::fromPixels(pixels), twips);
}

void ToolkitBasicsTest::twipsRectAndSize()
{
    // Each of the four numbers is divided by 15: 75 to 5, 150 to 10, 345 to 23 and 195 to 13. The
    // last two are width and height, not a second corner.
    QCOMPARE(twips::rect(75, 150, 345, 195), QRect(5, 10, 23, 13));
    QCOMPARE(twips::size(7170, 3975), QSize(478, 265));
}

void ToolkitBasicsTest::failureKeepsItsMessage_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("what"); // what() as a C string gives it

    // Letters outside ASCII show whether what() is UTF-8; any other encoding would come back
    // changed from fromUtf8().
    const QString accents = QStringLiteral("Cannot load the picture \"r\u00e9sum\u00e9 \u20ac.bmp\".");
    QTest::newRow("accents and a euro sign") << accents << accents;
    // QStringLiteral takes its length from the literal, so the text goes on past the NUL. A C
    // string ends there, which is why what() stops after 25 while message() must give everything.
    QTest::newRow("a NUL quoted from a file")
        << QStringLiteral("skin.dat, line 3: \"25\0x\" is not a number") << QStringLiteral("skin.dat, line 3: \"25");
}

void ToolkitBasicsTest::failureKeepsItsMessage()
{
    QFETCH(QString, message);
    QFETCH(QString, what);

    // Thrown as Failure but caught as std::runtime_error, to hold the type to that base class: a
    // handler that knows only the standard exceptions must still catch it.
    try {
        throw Failure(message);
    } catch (const std::runtime_error& error) {
        QCOMPARE(QString::fromUtf8(error.what()), what);
        // The full message is reached by casting back, as what() alone may have been cut at a NUL.
        const auto* failure = dynamic_cast<const Failure*>(&error);
        QVERIFY(failure);
        QCOMPARE(failure->message(), message);
    }
}

void ToolkitBasicsTest::loadsReadablePictures_data()
{
    QTest::addColumn<QByteArray>("format");
    QTest::addColumn<QString>("fileName");

    QTest::newRow("BMP") << QByteArray("BMP") << QStringLiteral("back-normal.bmp");
    QTest::newRow("PNG") << QByteArray("PNG") << QStringLiteral("picture.png");
    // BMP data under a name ending in .dat: the picture has to be recognised by its contents, not
    // by its extension.
    QTest::newRow("BMP named otherwise") << QByteArray("BMP") << QStringLiteral("picture.dat");
}

void ToolkitBasicsTest::loadsReadablePictures()
{
    QFETCH(QByteArray, format);
    QFETCH(QString, fileName);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Unequal sides and a single red pixel in the last corner make a swapped, mirrored or
    // upside-down picture show up in the checks below.
    QImage image(7, 5, QImage::Format_RGB32);
    image.fill(QColor(10, 20, 200));
    image.setPixelColor(6, 4, QColor(250, 0, 0));
    const QString path = dir.filePath(fileName);
    // The format is given explicitly, since save() would otherwise go by the extension and has
    // none it knows for picture.dat.
    QVERIFY(image.save(path, format.constData()));

    QString problem;
    const std::optional<QPixmap> picture = LoadPicture(path, &problem);
    // The optional is tested before it is read, and the reason given by LoadPicture becomes the
    // failure text.
    QVERIFY2(picture, qPrintable(problem));
    QCOMPARE(picture->size(), QSize(7, 5));
    QCOMPARE(picture->toImage().pixelColor(0, 0), QColor(10, 20, 200));
    QCOMPARE(picture->toImage().pixelColor(6, 4), QColor(250, 0, 0));
}

void ToolkitBasicsTest::pictureFailuresNameThePath_data()
{
    QTest::addColumn<QString>("fileName");    // inside a fresh folder; empty: no name at all
    QTest::addColumn<QByteArray>("contents"); // null: the file is not created
    QTest::addColumn<bool>("pipe");           // the name is a named pipe nobody writes to
    QTest::addColumn<QString>("expectedWords");

    const QString bmp = QStringLiteral("back-up.bmp");
    QTest::newRow("missing file") << bmp << QByteArray() << false << QStringLiteral("does not exist");
    QTest::newRow("not a picture") << bmp << QByteArray("BM but not a bitmap") << false
                                   << QStringLiteral("Cannot load the picture");
    // An empty but non-null array, unlike QByteArray(): the file is created with no bytes in it,
    // so this row differs from the missing file.
    QTest::newRow("empty file") << bmp << QByteArray("") << false << QStringLiteral("Cannot load the picture");
    // A dot names the temporary folder itself, so the path exists but is no file.
    QTest::newRow("a folder") << QStringLiteral(".") << QByteArray() << false << QStringLiteral("is a folder");
    QTest::newRow("no name") << QString() << QByteArray() << false << QStringLiteral("no file name");
    // Opening it would wait for a writer for ever.
    QTest::newRow("named pipe") << bmp << QByteArray() << true << QStringLiteral("not a plain file");
    // A percent sign in the path is no placeholder of the message.
    QTest::newRow("percent in the name") << QStringLiteral("%1%2.bmp") << QByteArray() << false
                                         << QStringLiteral("does not exist");
}

void ToolkitBasicsTest::pictureFailuresNameThePath()
{
    QFETCH(QString, fileName);
    QFETCH(QByteArray, contents);
    QFETCH(bool, pipe);
    QFETCH(QString, expectedWords);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // An empty name must stay an empty path. Joined to the folder it would name the folder, and
    // the row would test the wrong failure.
    const QString path = fileName.isEmpty() ? QString() : dir.filePath(fileName);
    // Asks for null and not for empty, or the "empty file" row would never create its file. The
    // QFile closes at the end of this block, so the bytes are on disk before the picture is
    // loaded.
    if (!contents.isNull()) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(contents);
    }
    // The pipe's row has null contents, so nothing stands at the path yet; mkfifo fails on a name
    // that already exists.
    if (pipe)
        QCOMPARE(mkfifo(QFile::encodeName(path).constData(), 0600), 0);

    QString problem;
    QVERIFY(!LoadPicture(path, &problem));
    QVERIFY2(problem.contains(expectedWords), qPrintable(problem));
    // The path must appear unchanged between quotes. A single arg() call does not look again at
    // the text it put in, so "%1%2.bmp" stays as it is in the expected words too.
    if (!path.isEmpty())
        QVERIFY2(problem.contains(QStringLiteral("\"%1\"").arg(path)), qPrintable(problem));
}

void ToolkitBasicsTest::labelClicksOnlyOnALeftReleaseOverIt_data()
{
    QTest::addColumn<Qt::MouseButton>("button");
    QTest::addColumn<QPoint>("releasedAt");
    QTest::addColumn<int>("clicks");

    QTest::newRow("left, over it") << Qt::LeftButton << QPoint(5, 5) << 1;
    QTest::newRow("right, over it") << Qt::RightButton << QPoint(5, 5) << 0;
    // The label is 100 wide, so x = 500 lies well outside it while the press at (5, 5) was inside.
    QTest::newRow("left, dragged off") << Qt::LeftButton << QPoint(500, 5) << 0;
}

void ToolkitBasicsTest::labelClicksOnlyOnALeftReleaseOverIt()
{
    QFETCH(Qt::MouseButton, button);
    QFETCH(QPoint, releasedAt);
    QFETCH(int, clicks);

    Label label(QStringLiteral("www.orvek.example"));
    // The label is never laid out or shown, so it needs a size of its own for the points to be
    // inside or outside it.
    label.resize(100, 20);
    QSignalSpy clicked(&label, &Label::Click);
    QTest::mousePress(&label, button, {}, QPoint(5, 5));
    // The release goes to the label even when it lies outside, just as Qt delivers it to the
    // widget where the button went down. The label has to check the position itself.
    QTest::mouseRelease(&label, button, {}, releasedAt);
    QCOMPARE(clicked.size(), clicks);
}

void ToolkitBasicsTest::labelTellsMovesAndUnderlines()
{
    QWidget surface;
    auto* label = new Label(QStringLiteral("link"), &surface);
    // Without mouse tracking Qt reports moves only while a button is held, and mere hovering would
    // go unnoticed.
    QVERIFY(label->hasMouseTracking());
    QSignalSpy moved(label, &Label::MouseMove);
    // Built by hand so that the event can be looked at afterwards: sendEvent() delivers it at
    // once, and the accepted flag then tells whether the label kept it.
    QMouseEvent move(QEvent::MouseMove, QPointF(3, 3), label->mapToGlobal(QPointF(3, 3)), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(label, &move);
    QCOMPARE(moved.size(), 1);
    // The move is the label's own, not passed on to the surface behind it.
    QVERIFY(move.isAccepted());

    label->setUnderline(true);
    QVERIFY(label->font().underline());
    label->setUnderline(false);
    QVERIFY(!label->font().underline());
}

void ToolkitBasicsTest::labelIsPresentedAsWhatItIsNow_data()
{
    QTest::addColumn<bool>("askedBefore"); // whether its interface was asked for while it was plain text
    QTest::addColumn<bool>("backToText");  // whether it stops being a link again afterwards
    QTest::newRow("made a link, asked for afterwards") << false << false;
    QTest::newRow("asked for as text, then made a link") << true << false;
    QTest::newRow("a link, then text again") << true << true;
}

void ToolkitBasicsTest::labelIsPresentedAsWhatItIsNow()
{
    QFETCH(bool, askedBefore);
    QFETCH(bool, backToText);
    Label label(QStringLiteral("orvek.example"));
    // Qt keeps the accessible interface it made for a widget and hands it out again. Asking now,
    // while the label is plain text, checks that a later change still reaches whoever asks.
    if (askedBefore) {
        QAccessibleInterface* before = QAccessible::queryAccessibleInterface(&label);
        QVERIFY(before);
        QCOMPARE(before->role(), QAccessible::StaticText);
    }
    label.setLink(true);
    QAccessibleInterface* link = QAccessible::queryAccessibleInterface(&label);
    QVERIFY(link);
    QCOMPARE(link->role(), QAccessible::Link);
    QCOMPARE(link->text(QAccessible::Name), QStringLiteral("orvek.example"));
    QSignalSpy clicks(&label, &Label::Click);
    QVERIFY(link->actionInterface());
    // The press action stands in for a click from a screen reader and must give the same Click
    // signal, with no mouse event involved.
    link->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QCOMPARE(clicks.size(), 1);
    // Going back to text has to undo the role as well, or a screen reader would go on announcing a
    // link.
    if (backToText) {
        label.setLink(false);
        QAccessibleInterface* text = QAccessible::queryAccessibleInterface(&label);
        QVERIFY(text);
        QCOMPARE(text->role(), QAccessible::StaticText);
    }
}

void ToolkitBasicsTest::linkMakesItsTextDocumentOnlyWhenItIsNeeded_data()
{
    QTest::addColumn<bool>("byTab"); // the focus comes by Tab, or the text changes
    QTest::newRow("Tab") << true;
    QTest::newRow("a new text") << false;
}

// Qt's label keeps a text document for any label that can take the focus; a
// link makes it only once it takes the focus or a new text, and looks the
// same with it as without.
void ToolkitBasicsTest::linkMakesItsTextDocumentOnlyWhenItIsNeeded()
{
    QFETCH(bool, byTab);
    QWidget window;
    // Created before the link, so that Tab leads from the edit to the link.
    auto* edit = new QLineEdit(&window);
    auto* link = new Label(QStringLiteral("orvek.example"), &window);
    link->setTextFormat(Qt::PlainText);
    link->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    link->setLink(true);
    link->setGeometry(0, 40, 200, 20);
    // The edit takes the focus before the window opens; otherwise the link might receive it and
    // make its document too early.
    edit->setFocus();
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(link->focusPolicy(), Qt::TabFocus);
    // The document would be a child object of the label, so finding none shows that neither making
    // the link nor showing it has created one.
    QVERIFY(!link->findChild<QTextDocument*>());
    // Taken without a document and without the focus, as the picture to compare with at the end.
    const QImage plain = link->grab().toImage();

    if (byTab) {
        QTest::keyClick(edit, Qt::Key_Tab);
        QVERIFY(link->hasFocus());
        // The focus is moved away again, because a focus mark around the link would make the
        // pictures differ.
        edit->setFocus();
        QVERIFY(!link->hasFocus());
    } else {
        // Changed and then put back: setting the text it already has might count as no change, and
        // the final picture needs the first text again.
        link->setText(QStringLiteral("another.example"));
        link->setText(QStringLiteral("orvek.example"));
    }
    QVERIFY(link->findChild<QTextDocument*>());
    // Compares pixel for pixel, so even a shift of one pixel between the two ways of drawing the
    // text fails here.
    QCOMPARE(link->grab().toImage(), plain);
}

void ToolkitBasicsTest::imageBoxTellsButtonsGoingDownAndUp()
{
    ImageBox box;
    box.resize(40, 20);
    QSignalSpy down(&box, &ImageBox::MouseDown);
    QSignalSpy up(&box, &ImageBox::MouseUp);
    QTest::mousePress(&box, Qt::LeftButton, {}, QPoint(3, 3));
    // Checked between press and release, to show that each signal comes at its own moment and not
    // both together on the release.
    QCOMPARE(down.size(), 1);
    QCOMPARE(up.size(), 0);
    QTest::mouseRelease(&box, Qt::LeftButton, {}, QPoint(3, 3));
    QCOMPARE(down.size(), 1);
    QCOMPARE(up.size(), 1);
}

void ToolkitBasicsTest::imageBoxIsPressedWithoutAMouse_data()
{
    QTest::addColumn<int>("how"); // 0: Space, 1: Space held until it repeats, 2: a screen reader's Press
    QTest::newRow("Space") << 0;
    QTest::newRow("Space held") << 1;
    QTest::newRow("the Press action") << 2;
}

void ToolkitBasicsTest::imageBoxIsPressedWithoutAMouse()
{
    QFETCH(int, how);
    QWidget window;
    auto* box = new ImageBox(&window);
    // A picture has no text of its own, so the name given here is what a screen reader can
    // announce.
    box->setAccessibleName(QStringLiteral("Back"));
    box->resize(40, 20);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QSignalSpy down(box, &ImageBox::MouseDown);
    QSignalSpy up(box, &ImageBox::MouseUp);

    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(box);
    QVERIFY(accessible);
    QCOMPARE(accessible->role(), QAccessible::Button);
    QCOMPARE(accessible->text(QAccessible::Name), QStringLiteral("Back"));
    QVERIFY(accessible->state().focusable);
    switch (how) {
    case 0:
        // keyClick() sends both the press and the release, so a single call has to give both
        // signals.
        QTest::keyClick(box, Qt::Key_Space);
        break;
    case 1:
        QTest::sendKeyEvent(QTest::Press, box, Qt::Key_Space, u' ', Qt::NoModifier);
        for (int repeat = 0; repeat < 3; ++repeat) {
            // The last argument marks the event as an auto-repeat. Three of these arrive between
            // press and release, as from a held key, and must not add a MouseDown of their own.
            QKeyEvent repeated(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "), true);
            QApplication::sendEvent(box, &repeated);
        }
        QTest::sendKeyEvent(QTest::Release, box, Qt::Key_Space, u' ', Qt::NoModifier);
        break;
    default:
        QVERIFY(accessible->actionInterface());
        // Checks that the action is offered before using it, since a screen reader picks from this
        // list.
        QVERIFY(accessible->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
        accessible->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        break;
    }
    // Whichever way it was pressed, the box must tell of exactly one press and one release, so
    // code that listens for the mouse signals needs nothing extra for the keyboard.
    QCOMPARE(down.size(), 1);
    QCOMPARE(up.size(), 1);
}

void ToolkitBasicsTest::programFolderIsTheExecutablesFolder()
{
    // The build folder may itself be reached through a link, so its canonical path is the one to
    // compare with.
    QCOMPARE(programFolder(), QDir(QStringLiteral(ORVEK_TEST_BINARY_DIR)).canonicalPath());
}

void ToolkitBasicsTest::programFolderResolvesSymbolicLinks()
{
    // A separate program, because the folder belongs to the running executable and this test
    // cannot start itself through a link.
    const QString probe = QStringLiteral(ORVEK_PROGRAM_FOLDER_PROBE);
    QTemporaryDir elsewhere;
    QVERIFY(elsewhere.isValid());
    const QString link = elsewhere.filePath(QStringLiteral("linked-probe"));
    QVERIFY(QFile::link(probe, link));

    QProcess process;
    process.start(link, {});
    // Also false when the program could not be started, so a broken link or a missing probe stops
    // the test here.
    QVERIFY(process.waitForFinished(30000));
    QCOMPARE(process.exitCode(), 0);
    // The probe prints its folder, and trimming drops the line end. The answer must be the folder
    // of the real file; the one holding the link would mean that the link was not followed.
    QCOMPARE(QString::fromUtf8(process.readAllStandardOutput()).trimmed(), QFileInfo(probe).canonicalPath());
}

// Makes a QApplication first, which the labels, image boxes and pixmaps of these tests cannot do
// without.
QTEST_MAIN(ToolkitBasicsTest)
#include "tst_toolkitbasics.moc"
