// SPDX-License-Identifier: GPL-3.0-or-later
// The yardstick of the start-up benchmark: the program's main window as a Qt
// developer would write it, with the classes Qt offers for each part and
// nothing tuned. A main window with two menus, a line edit, a check box, a
// list view over a string list model and two labels; the list is filled from
// the catalogue named on the command line, read line by line with QFile and
// QTextStream, each item cut from its line with indexOf and mid, one QString
// per list line.
//
//     startup-typical-window CATALOGUE
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMainWindow>
#include <QMenuBar>
#include <QStringListModel>
#include <QTextStream>
#include <QVBoxLayout>

namespace {

// The first item of a line: a quoted text runs to the next quote, any other
// to the next comma.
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

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("File Searcher"));

    QMenu* file = window.menuBar()->addMenu(QStringLiteral("&File"));
    file->addAction(QStringLiteral("E&xit"), &app, &QApplication::quit);
    QMenu* help = window.menuBar()->addMenu(QStringLiteral("&Help"));
    help->addAction(QStringLiteral("&About..."));

    auto* central = new QWidget(&window);
    auto* layout = new QVBoxLayout(central);
    layout->addWidget(new QLineEdit(central));
    layout->addWidget(new QCheckBox(QStringLiteral("Search Descriptions Too"), central));
    auto* list = new QListView(central);
    list->setUniformItemSizes(true);
    list->setModel(new QStringListModel(readCatalogue(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString()), list));
    layout->addWidget(list);
    layout->addWidget(new QLabel(QStringLiteral("Description:"), central));
    layout->addWidget(new QLabel(QStringLiteral("Click to Download:"), central));
    window.setCentralWidget(central);
    window.setFixedSize(478, 285);
    window.show();
    return app.exec();
}
