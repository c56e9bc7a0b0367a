// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "downloads/job/DownloadText.h"

#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>

class QObject;
class QWidget;

// The desktop's ways with a saved file. "Show in Folder": first the file
// manager's own interface on the session bus (org.freedesktop.FileManager1),
// which opens the folder with the file selected; then the desktop's opener
// for the folder. "Open": the opener for the file, which starts the desktop's
// default program for it. Nothing here waits: every way answers later, and
// what did not work comes back with the opener's own word on it.
class ShowInFolder final
{
public:
    // The file manager's answer: true when it agreed to show the file.
    using FileManagerAnswer = std::function<void(bool shown)>;
    using FileManagerCall = std::function<void(const QUrl& file, FileManagerAnswer answer)>;
    using OpenerAnswer = std::function<void(const downloadText::OpenerOutcome& outcome)>;
    using Opener = std::function<void(const QUrl& url, OpenerAnswer answer)>;
    using Done = OpenerAnswer;

    // How long the file manager may take to answer (it may have to start).
    static constexpr std::chrono::milliseconds kFileManagerTimeout{5000};
    // An opener still running after this has started the program (some
    // desktops' openers run it in their own foreground until it ends): what
    // it exits with later is that program's business, not the opener's.
    static constexpr std::chrono::milliseconds kOpenerVerdictTime{10'000};

    // The desktop's own ways; a nullptr way is replaced by the desktop's own.
    explicit ShowInFolder(FileManagerCall fileManager = nullptr, Opener opener = nullptr);

    // Tries the file manager, then the folder. done hears the outcome unless
    // context is gone by then.
    void show(const QString& filePath, const QObject* context, Done done) const;
    // Opens the file with the desktop's default program for it.
    void open(const QString& filePath, const QObject* context, Done done) const;
    // show and open, with a message over parent when they did not work.
    void showTelling(QWidget* parent, const QString& filePath) const;
    void openTelling(QWidget* parent, const QString& filePath) const;

    // The ShowItems call of org.freedesktop.FileManager1 on the session bus.
    static void askFileManager(const QUrl& file, FileManagerAnswer answer);
    // xdg-open, from the PATH, with its exit status as the verdict when it
    // comes within verdictTime.
    static void openWithDesktop(const QUrl& url, OpenerAnswer answer,
                                std::chrono::milliseconds verdictTime = kOpenerVerdictTime);

private:
    FileManagerCall m_fileManager;
    Opener m_opener;
};
