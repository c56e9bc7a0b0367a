// SPDX-License-Identifier: GPL-3.0-or-later
#include "toolkit/ButtonTabOrder.h"

#include <QDialogButtonBox>

// Clears the box's focus proxy; a null box is ignored.
void keepEveryButtonInTabReach(QDialogButtonBox* box)
{
    if (box)
        box->setFocusProxy(nullptr);
}
