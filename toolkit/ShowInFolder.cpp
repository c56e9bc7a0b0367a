// SPDX-License-Identifier: GPL-3.0-or-later
#include "toolkit/ShowInFolder.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QFileInfo>
#include <QStringList>

// An empty function tests false and is replaced here, so show() can call both members without
// checking them.
ShowInFolder::ShowInFolder(FileManagerCall fileManager, FolderOpener opener)
    : m_fileManager(fileManager ? std::move(fileManager) : FileManagerCall(&ShowInFolder::askFileManager))
    , m_opener(opener ? std::move(opener) : FolderOpener(&ShowInFolder::openWithDesktop))
{
}

bool ShowInFolder::show(const QString& filePath) const
{
    // A relative path is made absolute against this process's working directory, which the file
    // manager need not share.
    const QFileInfo file(filePath);
    if (m_fileManager(QUrl::fromLocalFile(file.absoluteFilePath())))
        return true;
    return m_opener(QUrl::fromLocalFile(file.absolutePath()));
}

bool ShowInFolder::askFileManager(const QUrl& file)
{
    static const QString service = QStringLiteral("org.freedesktop.FileManager1");
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    // A file manager that is not running may still be started by the bus;
    // one that is neither running nor startable fails at once either way.
    QDBusMessage call = QDBusMessage::createMethodCall(service, QStringLiteral("/org/freedesktop/FileManager1"),
                                                       service, QStringLiteral("ShowItems"));
    call << QStringList{file.toString(QUrl::FullyEncoded)} << QString();
    // The calling thread waits here, at most 5000 ms. An error or a timeout comes back as an error
    // message, so the result is false and show() goes on to the folder opener.
    const QDBusMessage reply = bus.call(call, QDBus::Block, int(kFileManagerTimeout.count()));
    return reply.type() == QDBusMessage::ReplyMessage;
}

bool ShowInFolder::openWithDesktop(const QUrl& folder)
{
    return QDesktopServices::openUrl(folder);
}
