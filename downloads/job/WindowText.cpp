// SPDX-License-Identifier: GPL-3.0-or-later
#include "downloads/job/WindowText.h"

#include "downloads/job/DownloadText.h"
#include "downloads/job/TextParts.h"

#include <QFileInfo>
#include <QStringList>
#include <QUrl>

namespace downloadText {

using parts::plural;

QString downloadingTitle(const QString& fileName)
{
    return QStringLiteral("Downloading %1").arg(fileName);
}

QString failedTitle(const QString& fileName)
{
    return QStringLiteral("Download failed: %1").arg(fileName);
}

QString downloadedTitle(const QString& fileName)
{
    return QStringLiteral("Downloaded %1").arg(fileName);
}

namespace {

// Why the opener did not open what it was given, as the end of a sentence;
// what is missing when it is not installed at all.
QString openerFailure(const OpenerOutcome& opener, const QString& missing)
{
    switch (opener.result) {
    case OpenerOutcome::Result::Opened:
        break;
    case OpenerOutcome::Result::NotInstalled:
        return QStringLiteral("nothing on this system opens %1 (xdg-open, from the xdg-utils package, would)")
            .arg(missing);
    case OpenerOutcome::Result::Failed:
        if (opener.said.isEmpty())
            return QStringLiteral("xdg-open gave up with status %1").arg(opener.exitStatus);
        return QStringLiteral("xdg-open gave up: \"%1\"").arg(opener.said);
    case OpenerOutcome::Result::NotRun:
        return QStringLiteral("xdg-open did not run: %1").arg(opener.said);
    }
    return QString();
}

} // namespace

QString folderNotShown(const QString& path, const OpenerOutcome& opener)
{
    const QFileInfo file(path);
    return QStringLiteral("The folder of \"%1\" could not be shown: no file manager answered, and %2.\n\nThe file "
                          "is in %3.")
        .arg(file.fileName(), openerFailure(opener, QStringLiteral("folders")), file.absolutePath());
}

QString fileNotOpened(const QString& path, const OpenerOutcome& opener)
{
    const QFileInfo file(path);
    return QStringLiteral("\"%1\" could not be opened: %2.\n\nThe file is %3.")
        .arg(file.fileName(), openerFailure(opener, QStringLiteral("files with their programs")),
             file.absoluteFilePath());
}

QString quitTitle()
{
    return QStringLiteral("Quit");
}

QString unfinishedOnQuit(int count)
{
    return plural(count, QStringLiteral("download is"), QStringLiteral("downloads are"))
           + QStringLiteral(" not finished.")
           + QStringLiteral("\n\nResume Later keeps what has arrived, to go on at the next start; Cancel Downloads "
                            "removes it.");
}

QString resumeLater()
{
    return QStringLiteral("&Resume Later");
}

QString cancelDownloads()
{
    return QStringLiteral("&Cancel Downloads");
}

QString dontQuit()
{
    return QStringLiteral("&Don't Quit");
}

QString unfinishedDownloadsTitle()
{
    return QStringLiteral("Unfinished Downloads");
}

QString unfinishedDownloadsHeading(int count)
{
    if (count == 1)
        return QStringLiteral("A download was not finished when the program last ended.");
    return QStringLiteral("%1 downloads were not finished when the program last ended.").arg(count);
}

QString unfinishedListName()
{
    return QStringLiteral("Unfinished downloads");
}

QString fileColumn()
{
    return QStringLiteral("File");
}

QString folderColumn()
{
    return QStringLiteral("Folder");
}

QString downloadedColumn()
{
    return QStringLiteral("Downloaded");
}

QString fromColumn()
{
    return QStringLiteral("From");
}

QString resumeAll()
{
    return QStringLiteral("&Resume All");
}

QString discardAll()
{
    return QStringLiteral("&Discard All");
}

QString notNow()
{
    return QStringLiteral("&Not Now");
}

QString promptTitle()
{
    return QStringLiteral("Download");
}

QString promptQuestion()
{
    return QStringLiteral("Do you want to save this file?");
}

QString nameField()
{
    return QStringLiteral("Name:");
}

QString typeField()
{
    return QStringLiteral("Type:");
}

QString sizeField()
{
    return QStringLiteral("Size:");
}

QString fromField()
{
    return QStringLiteral("From:");
}

QString saveFileButton()
{
    return QStringLiteral("Save File");
}

QString cancelButton()
{
    return QStringLiteral("Cancel");
}

QString fileFrom(const QString& fileName, const QString& host)
{
    return QStringLiteral("%1 from %2").arg(fileName, host);
}

QString savingTo(const QString& folder)
{
    return QStringLiteral("Saving to %1").arg(folder);
}

QString progressName()
{
    return QStringLiteral("Download progress");
}

QString statusName()
{
    return QStringLiteral("Download status");
}

QString receiptName()
{
    return QStringLiteral("Receipt");
}

QString retryButton()
{
    return QStringLiteral("Retry");
}

QString pauseButton()
{
    return QStringLiteral("Pause");
}

QString resumeButton()
{
    return QStringLiteral("Resume");
}

QString showInFolderButton()
{
    return QStringLiteral("Show in Folder");
}

QString openButton()
{
    return QStringLiteral("Open");
}

QString closeButton()
{
    return QStringLiteral("Close");
}

QString receipt(const QString& targetPath, qint64 size, const QString& sha256, const QString& checkedLine)
{
    return QStringLiteral("Saved to: %1\nSize: %2\nSHA-256: %3\n%4")
        .arg(targetPath, byteSizeExact(size), sha256, checkedLine);
}
QString signInTitle()
{
    return QStringLiteral("Sign In");
}

QString userNameField()
{
    return QStringLiteral("&User name:");
}

QString passwordField()
{
    return QStringLiteral("&Password:");
}

QString userNameName()
{
    return QStringLiteral("User name");
}

QString passwordName()
{
    return QStringLiteral("Password");
}

QString signInButton()
{
    return signInTitle();
}

QString signInPrompt(const SignInRequest& request)
{
    // The realm is the other side's own words, so it is quoted as such.
    const QString realm = request.realm.isEmpty() ? QString() : QStringLiteral(" (\u201c%1\u201d)").arg(request.realm);
    if (request.kind == SignInRequest::Kind::Proxy)
        return QStringLiteral("The proxy %1%2 asks for a user name and password.").arg(request.proxy, realm);
    return QStringLiteral("The site %1%2 asks for a user name and password.")
        .arg(request.site.toDisplayString(QUrl::RemovePath), realm);
}

QString signInWarning(const SignInRequest& request)
{
    QStringList words;
    if (request.refused)
        words.append(QStringLiteral("The user name or password given was not accepted."));
    if (request.clearText)
        words.append(QStringLiteral("This site takes the password only unencrypted: anyone on the network between "
                                    "here and the site could read it. Sign in only if you accept that."));
    return words.join(u' ');
}

} // namespace downloadText
