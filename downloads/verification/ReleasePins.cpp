// SPDX-License-Identifier: GPL-3.0-or-later
#include "downloads/verification/ReleasePins.h"

#include "downloads/verification/LineFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

// The package part names a file in the keys folder, so it may not lead
// anywhere else.
const QRegularExpression kPackage(QStringLiteral("^[A-Za-z0-9][A-Za-z0-9+._-]*$"));
const QRegularExpression kSha256(QStringLiteral("^[0-9A-Fa-f]{64}$"));
const QRegularExpression kFingerprint(QStringLiteral("^[0-9A-Fa-f]{40}$"));
// At most 15 digits, so the largest size, 999999999999999, fits a qint64 and toLongLong() cannot
// overflow. A sign is refused as well.
const QRegularExpression kSize(QStringLiteral("^[0-9]{1,15}$"));
// A run of blanks counts as one separator, so columns can be lined up. It also means that no field
// can hold a space.
const QRegularExpression kSeparators(QStringLiteral("[ \t]+"));

QString packageOf(const QString& fileName)
{
    // "foo/1.2/foo.tar.gz" gives "foo"; a name without a slash is its own package.
    const qsizetype slash = fileName.indexOf(u'/');
    return slash < 0 ? fileName : fileName.left(slash);
}


// Why a field list is not a pin, or an empty text when it is one.
QString readPin(const QStringList& fields, ReleasePin* pin)
{
    // The fingerprints are one field joined by commas alone. A space after a comma splits them, so
    // "A, B" makes five fields and the line is refused here.
    if (fields.size() != 4)
        return QStringLiteral("expected four fields (name, size, SHA-256, fingerprints), found %1").arg(fields.size());
    pin->fileName = fields[0];
    for (const QChar c : pin->fileName)
        if (c.category() == QChar::Other_Control || c == u'\\')
            return QStringLiteral("the file name %1 holds a control character or a backslash")
                .arg(lineFile::quoted(fields[0]));
    // Only the part before the first slash must be plain, as keysFile() builds a path from it.
    // "../x" is refused because its package ".." does not begin with a letter or digit.
    if (pin->fileName.startsWith(u'/') || !kPackage.match(packageOf(pin->fileName)).hasMatch())
        return QStringLiteral("the file name %1 does not begin with a plain package name")
            .arg(lineFile::quoted(fields[0]));
    if (!kSize.match(fields[1]).hasMatch())
        return QStringLiteral("the size %1 is not a whole number of bytes").arg(lineFile::quoted(fields[1]));
    pin->size = fields[1].toLongLong();
    if (!kSha256.match(fields[2]).hasMatch())
        return QStringLiteral("the SHA-256 %1 is not 64 hexadecimal digits").arg(lineFile::quoted(fields[2]));
    // Lower case is what ReleaseCheck compares against, so a pin may be written in either case.
    pin->sha256 = fields[2].toLower().toLatin1();
    const QStringList fingerprints = fields[3].split(u',');
    // Counted before duplicates are dropped, so repeating one key can also exceed the limit.
    if (fingerprints.size() > ReleasePins::kMaxFingerprints)
        return QStringLiteral("more than %1 fingerprints").arg(ReleasePins::kMaxFingerprints);
    // split() gives at least one element and each must match, so an accepted pin has at least one
    // fingerprint. The empty element in "A,,B" is refused.
    for (const QString& fingerprint : fingerprints) {
        if (!kFingerprint.match(fingerprint).hasMatch())
            return QStringLiteral("the fingerprint %1 is not 40 hexadecimal digits").arg(lineFile::quoted(fingerprint));
        if (!pin->fingerprints.contains(fingerprint.toUpper()))
            pin->fingerprints.append(fingerprint.toUpper());
    }
    return {};
}

} // namespace

std::optional<ReleasePins> ReleasePins::load(const QString& path, QString* error)
{
    QFile file(path);
    // Looked at before the open, because opening a pipe can itself wait for a writer. A path that
    // does not exist passes this test and fails in open(), which supplies the reason.
    const QFileInfo info(path);
    // A pipe or a device would never end, and a huge file is not a pins file.
    if (info.exists() && !info.isFile()) {
        *error = QStringLiteral("%1 is not a plain file.").arg(path);
        return std::nullopt;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("%1 cannot be opened: %2.").arg(path, file.errorString());
        return std::nullopt;
    }
    if (file.size() > kMaxFileSize) {
        *error = QStringLiteral("%1 is larger than %2 bytes, too large for a pins file.").arg(path).arg(kMaxFileSize);
        return std::nullopt;
    }
    // One byte more than allowed is asked for, so a file that grew after the size check is noticed
    // and not silently cut short.
    const QByteArray text = file.read(kMaxFileSize + 1);
    if (file.error() != QFileDevice::NoError || text.size() > kMaxFileSize) {
        *error = QStringLiteral("%1 cannot be read: %2.").arg(path, file.errorString());
        return std::nullopt;
    }
    return fromText(text, path, error);
}

std::optional<ReleasePins> ReleasePins::fromText(const QByteArray& text, const QString& path, QString* error)
{
    ReleasePins pins;
    // The keys folder lies beside the pins file. Its path is made absolute here, so a later change
    // of the working directory does not move it.
    pins.m_keysFolder = QFileInfo(path).absoluteDir().filePath(kKeysFolder.toString());
    const QString problem = lineFile::forEachEntry(
        text, path, QStringLiteral("pins"), kMaxFileSize, kMaxLineLength, [&pins](const QString& line) {
            ReleasePin pin;
            const QString problem = readPin(line.split(kSeparators), &pin);
            if (!problem.isEmpty())
                return problem;
            // A second pin for a name is refused and does not replace the first, so the order of
            // lines never decides which digest counts. Names are compared exactly, case included.
            if (pins.m_pins.contains(pin.fileName))
                return QStringLiteral("%1 is pinned twice").arg(lineFile::quoted(pin.fileName));
            pins.m_pins.insert(pin.fileName, pin);
            return QString();
        });
    // One bad line discards all pins read so far; the caller gets the whole file or nothing.
    // *error is written only on failure.
    if (!problem.isEmpty()) {
        *error = problem;
        return std::nullopt;
    }
    return pins;
}

std::optional<ReleasePin> ReleasePins::find(const QString& fileName) const
{
    const auto found = m_pins.constFind(fileName);
    if (found == m_pins.constEnd())
        return std::nullopt;
    return *found;
}

QStringList ReleasePins::namesEndingIn(const QString& name) const
{
    QStringList names;
    // The name is compared with a last path part, which holds no slash, so a name with one could
    // not match.
    if (name.isEmpty() || name.contains(u'/'))
        return names;
    for (const QString& fileName : m_pins.keys()) {
        if (fileName.section(u'/', -1) == name)
            names.append(fileName);
    }
    // Several pins can share a last part: "x.tar" finds both "a/1/x.tar" and "b/x.tar". Sorting
    // gives the caller the same order each time.
    names.sort();
    return names;
}

QString ReleasePins::keysFile(const QString& fileName) const
{
    // "foo/1.2/foo.tar.gz" gives "foo.asc" in the keys folder, so all files of a package share one
    // key file. Neither the pin nor the file's existence is checked here; ReleaseCheck looks up
    // the pin first, whose package name readPin() has limited to plain characters.
    return QDir(m_keysFolder).filePath(packageOf(fileName) + QStringLiteral(".asc"));
}
