// SPDX-License-Identifier: GPL-3.0-or-later
// The yardstick of the start-up benchmark: a fixed-size main window holding an
// empty list view, with nothing loaded and nothing else built. Built with
// ORVEK_WITH_NETWORK it also links QtNetwork and holds a
// QNetworkAccessManager, which tells what the network stack costs a program
// at start-up. Built with ORVEK_WITH_TEXT its list shows one line: an empty
// list draws no text, so the plain window never sets up the fonts (reading
// fontconfig's settings and caches), which any window that shows words pays.
#include <QApplication>
#include <QListView>
#include <QMainWindow>

#ifdef ORVEK_WITH_TEXT
#include <QStringListModel>
#endif

#ifdef ORVEK_WITH_NETWORK
#include <QNetworkAccessManager>
#endif

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
#ifdef ORVEK_WITH_NETWORK
    QNetworkAccessManager network;
#endif
    QMainWindow window;
    auto* list = new QListView(&window);
#ifdef ORVEK_WITH_TEXT
    list->setModel(new QStringListModel({QStringLiteral("GNU Hello")}, list));
#endif
    window.setCentralWidget(list);
    window.setFixedSize(478, 285);
    window.show();
    return app.exec();
}
