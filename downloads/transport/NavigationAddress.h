// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QUrl>

#include <optional>

// The address the download control goes to for what it was handed, read as a
// browser's address bar reads it: http and https addresses as they are, a bare
// word or host (with or without a port) as an http host. Anything else (not an
// address at all, a local path, or another scheme such as file, ftp,
// javascript or data) has no value: the control refuses it.
std::optional<QUrl> navigationUrl(const QString& address);
