// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>

// "Show in Folder" for a saved file: first the file manager's own interface
// on the session bus (org.freedesktop.FileManager1), which opens the folder
// with the file selected; then whatever the desktop opens folders with. Each
// way says whether it was taken, so the caller can tell the user when none was.
class ShowInFolder final
{
public:
    // Asks the file manager to show file selected; true when it agreed.
    using FileManagerCall = std::function<bool(const QUrl& file)>;
    // Opens folder; true when a program was started for it.
    using FolderOpener = std::function<bool(const QUrl& folder)>;

    // How long the file manager may take to answer (it may have to start).
    static constexpr std::chrono::milliseconds kFileManagerTimeout{5000};

    // The desktop's own ways; a nullptr way is replaced by the desktop's own.
    explicit ShowInFolder(FileManagerCall fileManager = nullptr, FolderOpener opener = nullptr);

    // Tries the file manager, then the folder; false when neither worked.
    bool show(const QString& filePath) const;

    // The ShowItems call of org.freedesktop.FileManager1 on the session bus.
    static bool askFileManager(const QUrl& file);
    static bool openWithDesktop(const QUrl& folder);

private:
    FileManagerCall m_fileManager;
    FolderOpener m_opener;
};
