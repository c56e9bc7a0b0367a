// SPDX-License-Identifier: GPL-3.0-or-later
#include "downloads/job/ResumeRules.h"

#include "downloads/job/NavigationProbe.h"

#include <QList>

namespace resumeRules {

Validators validatorsOf(const QByteArray& etagHeader, const QByteArray& lastModifiedHeader)
{
    const QByteArray etag = etagHeader.trimmed();
    Validators validators;
    // A weak tag only says two copies mean the same, not that their bytes are.
    validators.etag = etag.startsWith('"') && etag.size() >= 2 && etag.endsWith('"') ? etag : QByteArray();
    validators.lastModified = lastModifiedHeader.trimmed();
    return validators;
}

bool canResume(qint64 received, qint64 total, const Validators& validators, bool pinDecides)
{
    // A range from the end of the file on asks for nothing it has.
    return received > 0 && received < total && (pinDecides || !validators.isEmpty());
}

ResumeRequest resumeRequest(qint64 from, const Validators& validators, bool backAtChosenAddress, bool pinDecides)
{
    ResumeRequest request;
    request.headers.append({"Range", "bytes=" + QByteArray::number(from) + '-'});
    // Without a validator (the bytes came from another host) the pin
    // checks the splice once the file is whole.
    const QByteArray validator = validators.etag.isEmpty() ? validators.lastModified : validators.etag;
    if (!validator.isEmpty())
        request.headers.append({"If-Range", validator});
    // A resumed request goes to the address the first answer came from;
    // a redirect elsewhere now could splice two copies, so it starts
    // over. Back at the address the user chose, its redirect is the way
    // to the file, and the answer's validator and range still decide.
    // Where the pin decides, a splice of two copies is refused at the
    // end anyway, and a mirror's redirector is the way to the file.
    request.followsRedirects = backAtChosenAddress || pinDecides;
    return request;
}

bool isRestFrom(const QByteArray& contentRange, qint64 start, qint64 total)
{
    const QByteArray value = contentRange.trimmed();
    if (!value.startsWith("bytes "))
        return false;
    const QList<QByteArray> rangeAndTotal = value.mid(6).trimmed().split('/');
    if (rangeAndTotal.size() != 2)
        return false;
    const QList<QByteArray> firstAndLast = rangeAndTotal.at(0).split('-');
    if (firstAndLast.size() != 2)
        return false;
    bool ok1 = false;
    bool ok2 = false;
    bool ok3 = false;
    const qint64 first = firstAndLast.at(0).trimmed().toLongLong(&ok1);
    const qint64 last = firstAndLast.at(1).trimmed().toLongLong(&ok2);
    const qint64 length = rangeAndTotal.at(1).trimmed().toLongLong(&ok3);
    return ok1 && ok2 && ok3 && first == start && length == total && last == total - 1;
}

bool hasResumedValidator(const Validators& sent, const QByteArray& etagHeader, const QByteArray& lastModifiedHeader,
                         bool pinDecides)
{
    // RFC 9110 13.1.5: a 206 to If-Range is the rest of the version named,
    // and says which it is; one that names another, or none, proves nothing.
    // None was sent when the bytes so far came from another host.
    if (sent.isEmpty())
        return pinDecides;
    if (!sent.etag.isEmpty())
        return etagHeader.trimmed() == sent.etag;
    return lastModifiedHeader.trimmed() == sent.lastModified;
}

std::optional<downloadText::BrokenAttempt> otherKindThanFirst(const QByteArray& contentType,
                                                              const QByteArray& contentDisposition,
                                                              qint64 contentLength, qint64 announcedSize)
{
    // A retry answered by a login page (a captive portal's) or by another
    // file must not be saved under the first one's name. Neither is what
    // was asked for, so it counts as a broken attempt.
    if (NavigationProbe::isPage(QString::fromLatin1(contentType), contentDisposition)) {
        downloadText::BrokenAttempt broken;
        broken.cause = downloadText::BrokenAttempt::Cause::WebPage;
        broken.mediaType = QString::fromLatin1(contentType.split(';').first().trimmed());
        return broken;
    }
    if (announcedSize >= 0 && contentLength >= 0 && contentLength != announcedSize) {
        downloadText::BrokenAttempt broken;
        broken.cause = downloadText::BrokenAttempt::Cause::OtherSize;
        broken.size = contentLength;
        broken.expected = announcedSize;
        return broken;
    }
    return std::nullopt;
}

} // namespace resumeRules
