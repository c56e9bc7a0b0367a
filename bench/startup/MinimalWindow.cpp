// SPDX-License-Identifier: GPL-3.0-or-later
// The yardstick of the start-up benchmark: a fixed-size main window holding an
// empty list view, with nothing loaded and nothing else built. Built with
// ORVEK_WITH_NETWORK it also links QtNetwork and holds a
// QNetworkAccessManager, which tells what the network stack costs a program
// at start-up.
#include <QApplication>
#include <QListView>
#include <QMainWindow>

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
    window.setCentralWidget(new QListView(&window));
    window.setFixedSize(478, 285);
    window.show();
    return app.exec();
}
