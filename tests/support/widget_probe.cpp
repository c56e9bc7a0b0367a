// SPDX-License-Identifier: GPL-3.0-or-later
// Builds only if the library it is linked against drags QtWidgets in with it.
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QWidget widget;
    widget.show();
    return 0;
}
