// SPDX-License-Identifier: GPL-3.0-or-later
#include "downloads/job/NoticeText.h"

#include "downloads/job/DownloadText.h"

#include <QFileInfo>

namespace downloadText {

QString recordSetAside(const QString& recordPath, const QString& setAsidePath)
{
    // The sentence is left open here, for one of the two endings below to close. Its path is
    // filled in before they are joined, so a "%1" within the path is not taken for the ending's
    // marker.
    const QString unread =
        QStringLiteral("\"%1\" is not a record of an unfinished download that can be read").arg(recordPath);
    if (setAsidePath.isEmpty())
        return unread + QStringLiteral(", and could not be renamed. It was left as it is.");
    return unread + QStringLiteral("; it was renamed to \"%1\".").arg(setAsidePath);
}
QString addressRefused(const QString& address)
{
    return QStringLiteral("The address \"%1\" cannot be opened. Only web addresses (http or https) can be "
                          "downloaded from.")
        .arg(address);
}

QString notOpened(const QUrl& url, const QString& why)
{
    // Both values go in with a single arg() call, since an address may hold percent codes. With
    // chained calls, a "%1F" in the address would be taken for marker 1 and receive the reason.
    return QStringLiteral("Could not open \"%1\".\n\n%2").arg(url.toDisplayString(), why);
}

QString notDownloaded(const QString& fileName, const QString& why)
{
    return QStringLiteral("Could not download \"%1\".\n\n%2").arg(fileName, why);
}

QString isAFolder(const QString& path)
{
    return QStringLiteral("\"%1\" is a folder. Choose a file name to save to.").arg(path);
}

QString alreadyDownloading(const QString& path)
{
    return QStringLiteral("\"%1\" is already being downloaded. Choose another name.").arg(path);
}

QString inTheWayOf(const QString& path, const QString& runningTarget)
{
    return QStringLiteral("\"%1\" cannot be used while \"%2\" is being downloaded. Choose another name.")
        .arg(path, runningTarget);
}

QString downloadedByAnotherProgram(const QString& path)
{
    return QStringLiteral("\"%1\" is being downloaded by another program. Choose another name.").arg(path);
}

QString notEnoughSpace(const QString& folder, const QString& fileName, qint64 needed, qint64 available)
{
    // All four values are filled in at once, so a folder or file name with a percent sign and a
    // digit is left as it is.
    return QStringLiteral("There is not enough free space in %1 to save \"%2\": it needs %3, and %4 is free. Choose "
                          "another place, or make room first.")
        .arg(folder, fileName, byteSize(needed), byteSize(available));
}

QString resumeKept(qint64 received, qint64 total)
{
    // A negative total means the full size is not known, so only the bytes received are named. A
    // total of 0 is still shown.
    if (total < 0)
        return QStringLiteral("Resume (%1 so far)").arg(byteSize(received));
    return QStringLiteral("Resume (%1 of %2)").arg(byteSize(received), byteSize(total));
}

QString notice(const Notice& notice)
{
    // There is no default case, so a compiler that checks switches over enums can point out a
    // Cause added without its wording. A value outside the enum ends in the empty string below.
    switch (notice.cause) {
    case Notice::Cause::AddressRefused:
        return addressRefused(notice.path);
    case Notice::Cause::NotOpened:
        // The navigation's code is worded first, then set into the notice as its reason.
        return notOpened(notice.url, navigationFailure(notice.navigation, notice.url));
    case Notice::Cause::NotDownloaded:
        // The path is the whole target but only its last part is shown: "/data/iso/a.iso" becomes
        // "a.iso". The reason is passed on as already worded.
        return notDownloaded(QFileInfo(notice.path).fileName(), notice.why);
    case Notice::Cause::IsAFolder:
        return isAFolder(notice.path);
    case Notice::Cause::AlreadyDownloading:
        return alreadyDownloading(notice.path);
    case Notice::Cause::InTheWayOf:
        return inTheWayOf(notice.path, notice.other);
    case Notice::Cause::HeldByAnotherProgram:
        return downloadedByAnotherProgram(notice.path);
    case Notice::Cause::NotEnoughSpace: {
        // Splits the target for the message: "/data/iso/a.iso" gives the folder "/data/iso" and
        // the name "a.iso".
        const QFileInfo file(notice.path);
        return notEnoughSpace(file.absolutePath(), file.fileName(), notice.needed, notice.available);
    }
    case Notice::Cause::RecordSetAside:
        // An empty other selects the ending that says the record could not be renamed.
        return recordSetAside(notice.path, notice.other);
    }
    return QString();
}

} // namespace downloadText
