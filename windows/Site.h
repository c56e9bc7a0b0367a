// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// The archive site's domain name: the main window's site link shows it and the
// site window's caption begins with it.
inline QString siteDomainName()
{
    return QStringLiteral("www.orvek.example");
}
