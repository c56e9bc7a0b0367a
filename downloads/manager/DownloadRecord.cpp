// SPDX-License-Identifier: GPL-3.0-or-later
#include "downloads/manager/DownloadRecord.h"

#include "downloads/job/DownloadJob.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// toJson() writes this number and fromJson() accepts no other, so changing it makes
// DownloadRecords::load() set aside the records already on disk.
constexpr int kFormat = 1;
// Sizes past 2^53 do not survive a JSON number.
constexpr qint64 kLargestSize = qint64(1) << 53;
constexpr qsizetype kLongestValidator = 1024;
constexpr qsizetype kLongestBootId = 64;

// Shared by toJson() and fromJson(). Renaming a required key makes older records unreadable;
// renaming an optional one silently reads its value as empty.
const QLatin1StringView kFormatKey("format");
const QLatin1StringView kChosenKey("chosen");
const QLatin1StringView kSourceKey("source");
const QLatin1StringView kEtagKey("etag");
const QLatin1StringView kLastModifiedKey("lastModified");
const QLatin1StringView kTotalKey("total");
const QLatin1StringView kTargetKey("target");
const QLatin1StringView kPartKey("part");
const QLatin1StringView kPinnedNameKey("pinnedName");
const QLatin1StringView kBootKey("boot");
const QLatin1StringView kSyncedKey("synced");

bool isWebAddress(const QUrl& url)
{
    return url.isValid() && !url.host().isEmpty()
           && (url.scheme() == QLatin1StringView("http") || url.scheme() == QLatin1StringView("https"));
}

// A header value as a server may send it: visible ASCII and spaces, nothing
// that could end a header line.
bool isHeaderValue(const QString& value)
{
    if (value.size() > kLongestValidator)
        return false;
    // An empty value passes, which is how a validator the server never gave is stored.
    for (const QChar c : value)
        if (c.unicode() < 0x20 || c.unicode() > 0x7e)
            return false;
    return true;
}

bool isPlainAbsolutePath(const QString& path)
{
    // Comparing with cleanPath() refuses a second spelling of the same file: /home/u/../x.iso
    // cleans to /home/x.iso and so fails.
    return !path.isEmpty() && QDir::isAbsolutePath(path) && QDir::cleanPath(path) == path && !path.contains(u'\0');
}

// No value means the record is bad, while an empty string means an optional key was absent. A key
// that is present but holds a number or null is refused even when optional.
std::optional<QString> stringAt(const QJsonObject& object, QLatin1StringView key, bool required)
{
    const QJsonValue value = object.value(key);
    if (value.isUndefined() && !required)
        return QString();
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

// A whole number in [least, kLargestSize]; a JSON number is a double.
std::optional<qint64> sizeAt(const QJsonObject& object, QLatin1StringView key, qint64 least)
{
    const QJsonValue value = object.value(key);
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    // The range is tested first because casting a double outside qint64 is undefined, and the
    // negated form also refuses NaN. The cast then finds fractions: 1.5 becomes 1, which differs,
    // so it is refused.
    if (!(number >= double(least) && number <= double(kLargestSize)) || number != double(qint64(number)))
        return std::nullopt;
    return qint64(number);
}

} // namespace

QUrl DownloadRecord::withoutCredentials(const QUrl& url)
{
    QUrl stripped = url;
    stripped.setUserInfo(QString());
    return stripped;
}

QByteArray DownloadRecord::currentBootId()
{
    QFile file(QStringLiteral("/proc/sys/kernel/random/boot_id"));
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    // One byte past the limit is read so that an overlong id shows up as too long instead of being
    // cut to fit. A 64-character id with its newline is 65 bytes and still passes once trimmed.
    const QByteArray id = file.read(kLongestBootId + 1).trimmed();
    return id.size() <= kLongestBootId ? id : QByteArray();
}

QByteArray DownloadRecord::toJson() const
{
    QJsonObject object;
    object.insert(kFormatKey, kFormat);
    // Stripped again here because the fields are public and can be set without the setters.
    object.insert(kChosenKey, withoutCredentials(chosenUrl).toString(QUrl::FullyEncoded));
    object.insert(kSourceKey, withoutCredentials(sourceUrl).toString(QUrl::FullyEncoded));
    object.insert(kEtagKey, QString::fromLatin1(etag));
    object.insert(kLastModifiedKey, QString::fromLatin1(lastModified));
    // Exact up to 2^53; an unknown total goes out as -1, which sizeAt() lets back in for this key
    // alone.
    object.insert(kTotalKey, double(total));
    object.insert(kTargetKey, targetPath);
    object.insert(kPartKey, partPath);
    object.insert(kPinnedNameKey, pinnedName);
    object.insert(kBootKey, QString::fromLatin1(bootId));
    object.insert(kSyncedKey, double(syncedLength));
    return QJsonDocument(object).toJson(QJsonDocument::Indented);
}

std::optional<DownloadRecord> DownloadRecord::fromJson(const QByteArray& json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    const QJsonValue format = object.value(kFormatKey);
    if (!format.isDouble() || format.toDouble() != kFormat)
        return std::nullopt;

    const auto chosen = stringAt(object, kChosenKey, true);
    const auto source = stringAt(object, kSourceKey, true);
    const auto etag = stringAt(object, kEtagKey, false);
    const auto lastModified = stringAt(object, kLastModifiedKey, false);
    const auto target = stringAt(object, kTargetKey, true);
    const auto part = stringAt(object, kPartKey, true);
    const auto pinnedName = stringAt(object, kPinnedNameKey, false);
    const auto boot = stringAt(object, kBootKey, false);
    const auto total = sizeAt(object, kTotalKey, -1);
    const auto synced = sizeAt(object, kSyncedKey, 0);
    // Past this test each of the optionals can be dereferenced. Both sizes are required, unlike
    // the validators, the pinned name and the boot id.
    if (!chosen || !source || !etag || !lastModified || !target || !part || !pinnedName || !boot || !total || !synced)
        return std::nullopt;

    DownloadRecord record;
    // A malformed address becomes an invalid QUrl in strict mode, which isWebAddress() then
    // refuses.
    record.setChosenUrl(QUrl(*chosen, QUrl::StrictMode));
    record.setSourceUrl(QUrl(*source, QUrl::StrictMode));
    if (!isWebAddress(record.chosenUrl) || !isWebAddress(record.sourceUrl))
        return std::nullopt;
    // Only what a resume may send back to the server.
    if (!isHeaderValue(*etag) || !isHeaderValue(*lastModified) || !isHeaderValue(*boot)
        || boot->size() > kLongestBootId)
        return std::nullopt;
    // Nothing is lost in Latin-1, since isHeaderValue() has let through only ASCII.
    record.etag = etag->toLatin1();
    record.lastModified = lastModified->toLatin1();
    record.bootId = boot->toLatin1();
    // The .part is the job's own name beside the target, never a file
    // anywhere else that a record could make this program write to or delete.
    if (!isPlainAbsolutePath(*target) || *part != DownloadJob::partPathFor(*target))
        return std::nullopt;
    record.targetPath = *target;
    record.partPath = *part;
    if (pinnedName->size() > 4096 || pinnedName->contains(u'\n') || pinnedName->contains(u'\0'))
        return std::nullopt;
    record.pinnedName = *pinnedName;
    // With a total of 1000, a synced length of 1000 passes and 1200 is refused; with -1 there is
    // nothing to compare against.
    if (*total >= 0 && *synced > *total)
        return std::nullopt;
    record.total = *total;
    record.syncedLength = *synced;
    // Only the text has been checked so far; DownloadRecords::load() compares the record's file
    // name and opens the .part itself.
    return record;
}
