// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// Moves this process (and the children it starts afterwards) into network
// and mount namespaces of its own: loopback is the only network, and the
// name server resolv.conf names there is a socket on 127.0.0.1 that takes
// every query and never answers, so a lookup of any name outside /etc/hosts
// hangs as it does behind a dead name server. Nothing of the machine's
// network or files changes. Call it first thing in main(), while the
// process has a single thread. Returns why it could not be done; empty when
// it was.
QString enterSilentResolverNamespaces();
