// SPDX-License-Identifier: GPL-3.0-or-later
#include "windows/frmGirls.h"

#include "tests/support/ModalWindows.h"
#include "tests/support/RecordingPresenter.h"
#include "toolkit/Twips.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <functional>

using namespace Qt::StringLiterals;

namespace {

// Reads one name per line, the line's position being the slot. Skipping empty parts drops the
// piece after a final newline. A resource that cannot be opened gives an empty list, which the
// callers' size checks report before they index it.
QStringList displayNames()
{
    QFile file(u":/viewer/names.txt"_s);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

// The holders carry their slot in the object name: slot 3 is "Picture1(3)". Null when no label has
// that name.
QLabel* picture(QWidget* window, int slot)
{
    return window->findChild<QLabel*>(u"Picture1(%1)"_s.arg(slot));
}

// The slot the viewer shows, judged by its caption and its picture, which
// must agree.
void verifyShows(QWidget* window, int slot)
{
    const QStringList names = displayNames();
    // A failed check returns from this helper, so a short list is not indexed below. The calling
    // test still runs on.
    QCOMPARE(names.size(), frmGirls::kPictureCount);
    QCOMPARE(window->windowTitle(), u"Woman I want: "_s + names[slot]);
    const QLabel* image = window->findChild<QLabel*>(u"Image1"_s);
    QVERIFY(image);
    QCOMPARE(image->pixmap().toImage(), picture(window, slot)->pixmap().toImage());
}


} // namespace

// The tests open their own windows, find the controls by object name, step the viewer with keys
// and clicks, and mostly leave the judgement of what is on view to verifyShows(). A function
// ending in _data supplies rows, and QTest runs the function it is named after once for each row.
class FrmGirlsTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void holdsPicturesInSlotOrder_data();
    void holdsPicturesInSlotOrder();
    void opensWithFirstPictureAndButton();
    void spaceStepsThroughAllSlotsAndWraps();
    void everyOpeningStartsAtFirstSlot();
    void laysOutFromOuterSize_data();
    void laysOutFromOuterSize();
};

void FrmGirlsTest::holdsPicturesInSlotOrder_data()
{
    QTest::addColumn<int>("slot");
    QTest::addColumn<QSize>("size");

    // The position in this list is the slot: slot 3 must hold the 345 x 466 picture. No two sizes
    // are equal, so swapped pictures make the test fail.
    const QList<QSize> sizes{{400, 497}, {500, 375}, {400, 600}, {345, 466}, {600, 900}, {1167, 768}, {381, 486}};
    for (int slot = 0; slot < sizes.size(); ++slot)
        QTest::addRow("slot %d", slot) << slot << sizes[slot];
}

void FrmGirlsTest::holdsPicturesInSlotOrder()
{
    QFETCH(int, slot);
    QFETCH(QSize, size);

    frmGirls window;
    const QLabel* holder = picture(&window, slot);
    QVERIFY(holder);
    QCOMPARE(holder->pixmap().size(), size);
    QVERIFY(holder->isHidden());
}

void FrmGirlsTest::opensWithFirstPictureAndButton()
{
    frmGirls window;
    window.Form_Load();
    window.show();
    // focusWidget() is null while the application has no active window, so the focus check below
    // depends on this wait.
    QVERIFY(QTest::qWaitForWindowActive(&window));

    verifyShows(&window, 0);
    QCOMPARE(window.size(), twips::size(5895, 4770));
    auto* cmdNext = window.findChild<QPushButton*>(u"cmdNext"_s);
    QVERIFY(cmdNext);
    QCOMPARE(cmdNext->text(), u"Next >>"_s);
    const auto* image = window.findChild<QLabel*>(u"Image1"_s);
    QVERIFY(image->hasScaledContents());
    QCOMPARE(image->frameShape(), QFrame::Box);

    // The button is the only control that takes the focus.
    QCOMPARE(QApplication::focusWidget(), cmdNext);
    for (const QWidget* child : window.findChildren<QWidget*>()) {
        if (child != cmdNext)
            QVERIFY2(child->focusPolicy() == Qt::NoFocus, qPrintable(child->objectName()));
    }
}

void FrmGirlsTest::spaceStepsThroughAllSlotsAndWraps()
{
    frmGirls window;
    window.Form_Load();
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));

    // The last step wraps: with step equal to kPictureCount the remainder is 0, the first slot
    // again. The click after the loop then leads to slot 1.
    for (int step = 1; step <= frmGirls::kPictureCount; ++step) {
        // The key goes to whatever holds the focus, so a step that moved the focus off the button
        // shows up in the next round.
        QWidget* focused = QApplication::focusWidget();
        QVERIFY(focused);
        QTest::keyClick(focused, Qt::Key_Space);
        verifyShows(&window, step % frmGirls::kPictureCount);
    }
    // A click steps just as the space bar does.
    QTest::mouseClick(window.findChild<QPushButton*>(u"cmdNext"_s), Qt::LeftButton);
    verifyShows(&window, 1);
}

void FrmGirlsTest::everyOpeningStartsAtFirstSlot()
{
    QList<QString> captions;
    const auto stepThreeTimes = [&](QWidget* window) {
        captions.append(window->windowTitle());
        auto* cmdNext = window->findChild<QPushButton*>(u"cmdNext"_s);
        for (int i = 0; i < 3; ++i)
            cmdNext->click();
        captions.append(window->windowTitle());
    };
    const auto open = [] { frmGirls::ShowModal(nullptr); };

    QCOMPARE(showModal(open, stepThreeTimes), 1);
    QCOMPARE(showModal(open, stepThreeTimes), 1);

    const QStringList names = displayNames();
    QCOMPARE(names.size(), frmGirls::kPictureCount);
    const QString first = u"Woman I want: "_s + names[0];
    const QString fourth = u"Woman I want: "_s + names[3];
    // Had the second window kept the slot of the first, the third caption would be the fourth name
    // again.
    QCOMPARE(captions, (QList<QString>{first, fourth, first, fourth}));
}

void FrmGirlsTest::laysOutFromOuterSize_data()
{
    // Outer size in pixels; the picture and the button in pixels, from the
    // outer size in twips less 200 across and 750 down.
    QTest::addColumn<QSize>("outer");
    QTest::addColumn<QRect>("image");
    QTest::addColumn<QRect>("button");

    // 393 pixels are 5895 twips; less 200 that is 5695, or 379.67 pixels, rounded to 380. 318
    // pixels are 4770 twips; less 750 that is 4020, or 268 pixels, which is both the picture's
    // height and the button's top.
    QTest::newRow("opening size") << QSize(393, 318) << QRect(1, 0, 380, 268) << QRect(1, 268, 380, 22);
    QTest::newRow("wider") << QSize(800, 318) << QRect(1, 0, 787, 268) << QRect(1, 268, 787, 22);
    QTest::newRow("taller") << QSize(393, 700) << QRect(1, 0, 380, 650) << QRect(1, 650, 380, 22);
    QTest::newRow("height at the margin") << QSize(393, 50) << QRect(1, 0, 380, 0) << QRect(1, 0, 380, 22);
    // 20 pixels are 300 twips, 450 short of the margin. The height stops at 0 instead of going
    // negative.
    QTest::newRow("height below the margin") << QSize(393, 20) << QRect(1, 0, 380, 0) << QRect(1, 0, 380, 22);
}

void FrmGirlsTest::laysOutFromOuterSize()
{
    QFETCH(QSize, outer);
    QFETCH(QRect, image);
    QFETCH(QRect, button);

    frmGirls window;
    window.setMinimumSize(1, 1);
    window.Form_Load();
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // resize() takes the size without the frame, while the rows give it with the frame, so the
    // difference has to be measured first.
    const QSize frame = window.frameGeometry().size() - window.size();
    window.resize(outer - frame);
    QTRY_COMPARE(window.frameGeometry().size(), outer);

    QCOMPARE(window.findChild<QLabel*>(u"Image1"_s)->geometry(), image);
    QCOMPARE(window.findChild<QPushButton*>(u"cmdNext"_s)->geometry(), button);
}

QTEST_MAIN(FrmGirlsTest)
#include "tst_frmgirls.moc"
