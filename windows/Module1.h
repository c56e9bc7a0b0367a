// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// The skin record of the site window. A skin fills fields 1, 5 and 6 (its
// first line, its background colour and the item before that colour);
// fields 2 to 4 stay empty.
struct SkinRecord
{
    QString field1;
    QString field2;
    QString field3;
    QString field4;
    QString field5;
    QString field6;
};

namespace Module1 {

// Lives for the whole run; only the site window writes it, each time it opens.
extern SkinRecord CurrentSkin;

} // namespace Module1
