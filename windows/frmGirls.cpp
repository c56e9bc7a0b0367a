// SPDX-License-Identifier: GPL-3.0-or-later
#include "windows/frmGirls.h"

#include "failure/Failure.h"
#include "toolkit/Twips.h"
#include "toolkit/WindowPlacement.h"
#include "windows/Appearance.h"
#include "windows/RequiredPicture.h"

#include <QEvent>
#include <QFile>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

QStringList loadNames()
{
    const QString path = u":/viewer/names.txt"_s;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        throw Failure(u"Cannot read the picture names \"%1\": %2."_s.arg(path, file.errorString()));
    QStringList names = QString::fromUtf8(file.readAll()).split(u'\n');
    while (!names.isEmpty() && names.last().isEmpty())
        names.removeLast();
    // One name a line in slot order: a line too many or too few would pair
    // every picture after it with the wrong name.
    if (names.size() != frmGirls::kPictureCount) {
        throw Failure(u"Cannot read the picture names \"%1\": it holds %2 names, %3 are needed."_s.arg(
            path, QString::number(names.size()), QString::number(frmGirls::kPictureCount)));
    }
    return names;
}

} // namespace

void frmGirls::ShowModal(QWidget* parent)
{
    frmGirls window(parent);
    window.Form_Load();
    window.exec();
}

frmGirls::frmGirls(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint
                          | Qt::WindowCloseButtonHint)
    , m_names(loadNames())
{
    setObjectName(u"frmGirls"_s);
    setWindowIcon(blankIcon());
    resize(twips::size(5895, 4770));

    cmdNext = new QPushButton(u"Next >>"_s, this);
    cmdNext->setObjectName(u"cmdNext"_s);
    cmdNext->setGeometry(twips::rect(15, 3165, 1950, 330));
    cmdNext->setFocusPolicy(Qt::StrongFocus);
    connect(cmdNext, &QPushButton::clicked, this, &frmGirls::cmdNext_Click);

    for (int slot = 0; slot < kPictureCount; ++slot) {
        auto* holder = new QLabel(this);
        holder->setObjectName(u"Picture1(%1)"_s.arg(slot));
        holder->setAccessibleName(m_names[slot]);
        holder->setPixmap(requiredPicture(u":/viewer/%1.jpg"_s.arg(slot)));
        holder->hide();
        Picture1[static_cast<std::size_t>(slot)] = holder;
    }

    Image1 = new QLabel(this);
    Image1->setObjectName(u"Image1"_s);
    Image1->setGeometry(twips::rect(15, 0, 1500, 2250));
    Image1->setScaledContents(true);
    Image1->setFrameStyle(QFrame::Box | QFrame::Plain);
    Image1->setLineWidth(1);

    cmdNext->setFocus();

    centreOnScreen(this);
}

void frmGirls::Form_Load()
{
    pix = 0;
    ShowPicture();
}

void frmGirls::cmdNext_Click()
{
    pix = static_cast<qint16>(pix + 1);
    if (pix == kPictureCount)
        pix = 0;
    ShowPicture();
}

bool frmGirls::event(QEvent* event)
{
    const bool handled = QDialog::event(event);
    // The window manager puts its frame round the window after it is shown,
    // which changes the outer size without a resize of the window itself.
    if (isVisible() && frameGeometry().size() != m_laidOutFor)
        Form_Resize();
    return handled;
}

void frmGirls::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    Form_Resize();
}

void frmGirls::Form_Resize()
{
    // Outer sizes, border and title bar included. A window dragged lower than
    // the margins would give a negative size; the picture then has none.
    const QSize outer = frameGeometry().size();
    m_laidOutFor = outer;
    const int width = std::max(0, twips::fromPixels(outer.width()) - 200);
    const int height = std::max(0, twips::fromPixels(outer.height()) - 750);
    Image1->setGeometry(twips::rect(15, 0, width, height));
    cmdNext->setGeometry(twips::rect(15, height, width, 330));
}

void frmGirls::ShowPicture()
{
    Image1->setPixmap(Picture1[static_cast<std::size_t>(pix)]->pixmap());
    // A picture has no text of its own; a screen reader speaks its name.
    Image1->setAccessibleName(m_names[pix]);
    setWindowTitle(u"Woman I want: "_s + m_names[pix]);
}
