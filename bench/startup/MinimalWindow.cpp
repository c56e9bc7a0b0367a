// The yardstick of the start-up benchmark: a fixed-size main window holding an
// empty list view, with nothing loaded and nothing else built.
#include <QApplication>
#include <QListView>
#include <QMainWindow>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QMainWindow window;
    window.setCentralWidget(new QListView(&window));
    window.setFixedSize(478, 285);
    window.show();
    return app.exec();
}
