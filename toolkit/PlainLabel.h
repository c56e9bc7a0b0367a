// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

class QLabel;
class QWidget;

// A label for text that comes from outside the program (a server's file
// name, a realm, a host): markup in it shows as typed, and an ampersand
// stays an ampersand.
QLabel* plainLabel(const QString& objectName, const QString& text, QWidget* parent);
