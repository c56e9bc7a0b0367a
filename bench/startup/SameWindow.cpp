// SPDX-License-Identifier: GPL-3.0-or-later
// The second yardstick of the start-up benchmark: the program's own main
// window as a Qt developer would write it, control for control. Every
// control at the program's place and size, the program's font (regular and
// bold for the two links), its three menus and its icon; the list is filled
// from the catalogue named on the command line with QFile and QTextStream, as
// in the typical window.
//
//     startup-same-window CATALOGUE
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QIcon>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListView>
#include <QMainWindow>
#include <QMenuBar>
#include <QStringListModel>
#include <QTextStream>

namespace {

// Places are given in twips, 15 to the pixel.
QRect twips(int left, int top, int width, int height)
{
    return QRect(left / 15, top / 15, width / 15, height / 15);
}

QString firstItem(const QString& line)
{
    const QString text = line.trimmed();
    if (text.startsWith(u'"')) {
        const qsizetype close = text.indexOf(u'"', 1);
        return text.mid(1, close < 0 ? -1 : close - 1);
    }
    return text.mid(0, text.indexOf(u',')).trimmed();
}

QStringList readCatalogue(const QString& path)
{
    QStringList lines;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return lines;
    QTextStream in(&file);
    const int count = firstItem(in.readLine()).toInt();
    in.readLine(); // the download address prefix
    lines.reserve(count);
    for (int i = 0; i < count && !in.atEnd(); ++i) {
        const QString heading = firstItem(in.readLine());
        const QString subheading = firstItem(in.readLine());
        in.readLine(); // the file name
        in.readLine(); // the description
        lines.append(heading + QStringLiteral(" - ") + subheading);
    }
    return lines;
}

QLabel* addLabel(QWidget* parent, const QString& text, const QRect& place)
{
    auto* label = new QLabel(text, parent);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setGeometry(place);
    return label;
}

// A caption keeps its top-left corner and takes the size of its text.
QLabel* addCaption(QWidget* parent, const QString& text, int left, int top, const QFont& font)
{
    auto* label = new QLabel(text, parent);
    label->setFont(font);
    label->move(left / 15, top / 15);
    label->adjustSize();
    return label;
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"),
                               {QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")});
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPointSizeF(8.25);
    QApplication::setFont(font);
    QFont bold = font;
    bold.setBold(true);

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Orvek File Searcher"));
    QIcon icon;
    for (const int size : {16, 32, 48})
        icon.addFile(QStringLiteral(":/icons/hicolor/%1x%1/apps/orvek-file-searcher.png").arg(size), QSize(size, size));
    window.setWindowIcon(icon);

    QMenu* file = window.menuBar()->addMenu(QStringLiteral("&File"));
    file->addAction(QStringLiteral("&New Search"));
    file->addSeparator();
    file->addAction(QStringLiteral("E&xit"), &app, &QApplication::quit);
    QMenu* tools = window.menuBar()->addMenu(QStringLiteral("&Tools"));
    tools->addAction(QStringLiteral("&Auto-update Product Definition Files"));
    QMenu* help = window.menuBar()->addMenu(QStringLiteral("&Help"));
    help->addAction(QStringLiteral("&About..."));

    auto* central = new QWidget(&window);
    central->setFixedSize(7170 / 15, 3975 / 15);
    addCaption(central, QStringLiteral("Find:"), 75, 150, font);
    auto* find = new QLineEdit(central);
    find->setGeometry(twips(495, 60, 6630, 330));
    auto* search = new QCheckBox(QStringLiteral("Search Descriptions Too"), central);
    search->setGeometry(twips(150, 420, 2115, 285));
    search->setChecked(true);
    auto* list = new QListView(central);
    list->setGeometry(twips(105, 765, 4320, 2595));
    list->setUniformItemSizes(true);
    list->setModel(new QStringListModel(readCatalogue(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString()), list));
    addCaption(central, QStringLiteral("Description:"), 4605, 525, font);
    QLabel* description = addLabel(central, QString(), twips(4500, 735, 2625, 2610));
    description->setFrameStyle(QFrame::Box | QFrame::Plain);
    description->setWordWrap(true);
    addCaption(central, QStringLiteral("orvek.example"), 135, 3420, bold);
    addCaption(central, QStringLiteral("Click to Download:"), 120, 3750, font);
    QLabel* address = addLabel(central, QStringLiteral("blargle"), twips(1575, 3735, 5550, 225));
    address->setFont(bold);
    window.setCentralWidget(central);
    window.layout()->setSizeConstraint(QLayout::SetFixedSize);
    window.show();
    return app.exec();
}
