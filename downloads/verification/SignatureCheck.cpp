// SPDX-License-Identifier: GPL-3.0-or-later
#include "downloads/verification/SignatureCheck.h"

#include "downloads/verification/StreamFeeder.h"
#include "downloads/verification/VerificationText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <limits>
#include <unistd.h>
#include <utility>

namespace {

// The trailing space belongs to the prefix, so what follows it starts at the keyword. judge()
// skips lines without it.
const QByteArray kStatusPrefix = QByteArrayLiteral("[GNUPG:] ");
const QByteArray kBeginKeys = QByteArrayLiteral("-----BEGIN PGP PUBLIC KEY BLOCK-----");
const QByteArray kEndKeys = QByteArrayLiteral("-----END PGP PUBLIC KEY BLOCK-----");

using Outcome = SignatureVerdict::Outcome;

// gpgv writes a few characters of a user ID as %XX; a control character
// that comes out of that would break the message it is quoted in.
QString decodeUserId(const QByteArray& escaped)
{
    // The raw bytes are gathered first and decoded as UTF-8 together, because one character may
    // span several escapes: %C3%A9 is a single letter.
    QByteArray bytes;
    for (qsizetype i = 0; i < escaped.size(); ++i) {
        bool ok = false;
        // A percent sign without two characters after it, or not followed by a hexadecimal number,
        // is kept as it stands.
        if (escaped[i] == '%' && i + 2 < escaped.size()) {
            const char value = char(escaped.mid(i + 1, 2).toInt(&ok, 16));
            if (ok) {
                bytes.append(value);
                i += 2;
                continue;
            }
        }
        bytes.append(escaped[i]);
    }
    QString text = QString::fromUtf8(bytes);
    // An escaped line break, %0A, ends up as the replacement character.
    for (QChar& c : text)
        if (c.category() == QChar::Other_Control)
            c = QChar::ReplacementCharacter;
    return text;
}

// VALIDSIG gives the time as seconds since 1970, or as an ISO 8601 stamp
// when gpg is told to; anything else is no time at all.
QDateTime signatureTime(const QByteArray& field)
{
    bool ok = false;
    // Zero and negative numbers fall through to the stamp format, which they do not match, so the
    // result is invalid and judge() answers Undated.
    const qint64 seconds = field.toLongLong(&ok);
    if (ok && seconds > 0)
        return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC);
    QDateTime stamp = QDateTime::fromString(QString::fromLatin1(field), QStringLiteral("yyyyMMdd'T'HHmmss"));
    // The stamp was parsed as local time; this relabels the same clock reading as UTC without
    // shifting it.
    stamp.setTimeSpec(Qt::UTC);
    return stamp;
}

} // namespace

// gpgv's private home, and everything in it until it is let go. Made with
// mkdtemp rather than QTemporaryDir, which keeps only the words of why it
// could not be made: a full disk must be told as such.
class SignatureCheck::Home final
{
public:
    // A new folder in `parent` that only this user may enter; nothing, with
    // the errno in `error`, when it cannot be made.
    static std::unique_ptr<Home> make(const QString& parent, int* error)
    {
        QByteArray path = QFile::encodeName(QDir(parent).filePath(QStringLiteral("orvek-gpgv-XXXXXX")));
        if (!::mkdtemp(path.data())) {
            *error = errno;
            return nullptr;
        }
        return std::unique_ptr<Home>(new Home(QFile::decodeName(path)));
    }
    ~Home() { QDir(m_path).removeRecursively(); }
    Q_DISABLE_COPY_MOVE(Home)

    QString path() const { return m_path; }
    QString filePath(const QString& name) const { return QDir(m_path).filePath(name); }

private:
    explicit Home(QString path)
        : m_path(std::move(path))
    {
    }

    QString m_path;
};

QString SignatureVerdict::text() const
{
    switch (outcome) {
    case Outcome::Signed:
        return downloadText::signedBy(signer, fingerprint);
    case Outcome::SignatureTooLarge:
        return downloadText::signatureTooLarge(number);
    case Outcome::GpgvNotFound:
        return downloadText::gpgvNotFound(detail);
    case Outcome::KeysFileUnreadable:
        return downloadText::keysFileUnreadable(path);
    case Outcome::KeysFileTooLarge:
        return downloadText::keysFileTooLarge(path, number);
    case Outcome::KeysBlockUndecodable:
        return downloadText::keysFileBlockUndecodable(path);
    case Outcome::KeysBlockUnended:
        return downloadText::keysFileBlockUnended(path);
    case Outcome::KeysFileWithoutKeys:
        return downloadText::keysFileWithoutKeys(path);
    case Outcome::GpgvHomeNotMade:
        return downloadText::gpgvHomeNotMade(path, int(number));
    case Outcome::CheckFileNotWritten:
        return downloadText::checkFileNotWritten(path, int(number));
    case Outcome::FileNotReadBack:
        return downloadText::fileNotReadBack(path, detail);
    case Outcome::GpgvPipeNotMade:
        return downloadText::gpgvPipeNotMade(detail);
    case Outcome::GpgvCrashed:
        return downloadText::gpgvCrashed();
    case Outcome::GpgvNotStarted:
        return downloadText::gpgvNotStarted(detail);
    case Outcome::GpgvTimedOut:
        return downloadText::gpgvTimedOut(int(number));
    case Outcome::GpgvEndedEarly:
        return downloadText::gpgvEndedEarly();
    case Outcome::BadSignature:
        return downloadText::signatureBad(signer);
    case Outcome::KeyRevoked:
        return downloadText::signatureKeyRevoked(signer);
    case Outcome::SignatureExpired:
        return downloadText::signatureExpired();
    case Outcome::KeyUnknown:
        return downloadText::signatureKeyUnknown(keyId);
    case Outcome::Uncheckable:
        return downloadText::signatureUncheckable(keyId, detail);
    case Outcome::NotASignature:
        return downloadText::signatureUnreadable();
    case Outcome::SignatureCount:
        return downloadText::signatureCount(int(number));
    case Outcome::NotReportedValid:
        return downloadText::signatureNotReportedValid();
    case Outcome::KeyNotPinned:
        return downloadText::signatureKeyNotPinned(fingerprint);
    case Outcome::NotOfAFile:
        return downloadText::signatureNotOfAFile(detail);
    case Outcome::Undated:
        return downloadText::signatureUndated();
    case Outcome::KeyExpiryUnknown:
        return downloadText::signatureKeyExpiryUnknown();
    case Outcome::SignedAfterKeyExpiry:
        return downloadText::signatureAfterKeyExpiry(signedAt, keyExpiredAt);
    case Outcome::GpgvFailed:
        return downloadText::gpgvFailed(int(number));
    }
    return QString();
}

// The report uses this object as its context, so a verdict still queued when the check is
// destroyed is never delivered.
SignatureCheck::SignatureCheck(QObject* parent)
    : QObject(parent)
    , m_timer(new QTimer(this))
    , m_report(this, [this](const SignatureVerdict& verdict) { Q_EMIT finished(verdict); })
{
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, &SignatureCheck::onTimeout);
}

// gpgv is stopped while the members it depends on, such as its home and the feeder, still exist.
SignatureCheck::~SignatureCheck()
{
    cancel();
}

// The name is resolved in prepare(), so a change leaves a running gpgv alone and counts from the
// next start, including the restart in fileTruncated().
void SignatureCheck::setGpgvProgram(const QString& program)
{
    m_program = program;
}

// The value is read when the timer starts. During streaming that is in endOfFile(), so a change
// made before then still applies to the current check.
void SignatureCheck::setTimeout(int milliseconds)
{
    m_timeoutMs = milliseconds;
}

// A check also counts as running when its gpgv has already gone: while a verdict is queued for
// delivery, or while one is held until endOfFile().
bool SignatureCheck::isRunning() const
{
    return m_process != nullptr || m_report.isWaiting() || m_streaming;
}

// prepare() writes the keyring and signature, launch() runs gpgv on them, and onProcessFinished(),
// onProcessError() or onTimeout() brings the verdict to finish(). A failure in prepare() takes the
// same exit, so the caller hears of it from the event loop too.
void SignatureCheck::start(const QString& filePath, const QByteArray& signature, const QString& keysFile,
                           const QStringList& fingerprints)
{
    cancel();
    m_fingerprints = fingerprints;
    if (const std::optional<SignatureVerdict> problem = prepare(signature, keysFile))
        return finish(*problem);
    // An absolute path also keeps a file that is itself named "-" from being read as standard
    // input.
    launch(QFileInfo(filePath).absoluteFilePath());
    m_timer->start(m_timeoutMs);
}

void SignatureCheck::startStreaming(const QString& filePath, const QByteArray& signature, const QString& keysFile,
                                    const QStringList& fingerprints)
{
    cancel();
    m_fingerprints = fingerprints;
    // This has to follow cancel(), which clears it, and come before any finish(), which holds a
    // verdict only while streaming.
    m_streaming = true;
    m_streamPath = filePath;
    m_streamSignature = signature;
    m_streamKeysFile = keysFile;
    m_fileComplete = false;
    m_source.setFileName(filePath);
    std::optional<SignatureVerdict> problem = prepare(signature, keysFile);
    // The feeder reads through this file's descriptor, so m_source must stay open for as long as
    // m_feeder exists. cancel() and finish() both call stopProcess() before closing it.
    if (!problem && !m_source.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        problem = {.outcome = Outcome::FileNotReadBack, .path = filePath, .detail = m_source.errorString()};
    if (!problem) {
        QString feederProblem;
        m_feeder = StreamFeeder::start(m_source.handle(), kFeedBacklog, &feederProblem);
        if (!m_feeder)
            problem = {.outcome = Outcome::GpgvPipeNotMade, .detail = feederProblem};
    }
    if (problem)
        return finish(*problem); // held until endOfFile()
    // No timer is started here, because the file may take any length of time to arrive;
    // endOfFile() starts it. If the start fails within launch(), finish() has already dropped the
    // feeder, hence the test below.
    launch(QStringLiteral("-"));
    // gpgv has its own copy of the pipe now, so it sees the end when the
    // feeder closes its side.
    if (m_feeder)
        m_feeder->closeReadEnd();
}

// Growth reported outside streaming or after endOfFile() is ignored. While a verdict is held there
// is no feeder left to tell.
void SignatureCheck::fileGrew(qint64 bytes)
{
    if (!m_streaming || m_fileComplete)
        return;
    if (m_feeder)
        m_feeder->grew(bytes);
}

void SignatureCheck::fileTruncated()
{
    if (!m_streaming || m_fileComplete)
        return;
    // What gpgv has read is gone; so may be a failure it met in it.
    const QString path = m_streamPath;
    // Local copies keep the reference arguments of startStreaming() apart from the members it
    // overwrites.
    const QByteArray signature = m_streamSignature;
    const QString keysFile = m_streamKeysFile;
    const QStringList fingerprints = m_fingerprints;
    // The cancel() inside also discards a held verdict, so a failure met in the old bytes is never
    // reported.
    startStreaming(path, signature, keysFile, fingerprints);
}

void SignatureCheck::endOfFile(qint64 size)
{
    if (!m_streaming || m_fileComplete)
        return;
    // This must be set before finish() is called, which would otherwise hold the verdict again.
    m_fileComplete = true;
    if (m_heldVerdict) {
        // The verdict is copied out because finish() takes a reference and reset() destroys the
        // held one.
        const SignatureVerdict verdict = *m_heldVerdict;
        m_heldVerdict.reset();
        return finish(verdict);
    }
    if (m_feeder)
        m_feeder->ended(size);
    // Only the time gpgv needs after the last byte counts towards the timeout.
    m_timer->start(m_timeoutMs);
}

std::optional<SignatureVerdict> SignatureCheck::prepare(const QByteArray& signature, const QString& keysFile)
{
    if (signature.size() > kMaxSignatureSize)
        return SignatureVerdict{.outcome = Outcome::SignatureTooLarge, .number = kMaxSignatureSize};

    m_resolvedProgram = m_program.contains(u'/') ? m_program : QStandardPaths::findExecutable(m_program);
    if (m_resolvedProgram.isEmpty() || !QFileInfo(m_resolvedProgram).isExecutable())
        return SignatureVerdict{.outcome = Outcome::GpgvNotFound, .detail = m_program};

    QFile keys(keysFile);
    if (!QFileInfo(keysFile).isFile() || !keys.open(QIODevice::ReadOnly))
        return SignatureVerdict{.outcome = Outcome::KeysFileUnreadable, .path = keysFile};
    if (keys.size() > kMaxKeysFileSize)
        return SignatureVerdict{.outcome = Outcome::KeysFileTooLarge, .path = keysFile, .number = kMaxKeysFileSize};
    Outcome problem = Outcome::KeysFileWithoutKeys;
    const QByteArray keyring = dearmor(keys.read(kMaxKeysFileSize), &problem);
    if (keyring.isEmpty())
        return SignatureVerdict{.outcome = problem, .path = keysFile};

    int homeError = 0;
    m_home = Home::make(QDir::tempPath(), &homeError);
    if (!m_home)
        return SignatureVerdict{.outcome = Outcome::GpgvHomeNotMade, .path = QDir::tempPath(), .number = homeError};
    m_keyringPath = m_home->filePath(QStringLiteral("pinned.gpg"));
    m_signaturePath = m_home->filePath(QStringLiteral("file.sig"));
    // A file cut short by a full disk would reach gpgv as a keyring or a
    // signature it cannot read, and the user would be told the signature is
    // at fault.
    for (const auto& [path, bytes] : {std::pair{m_keyringPath, keyring}, std::pair{m_signaturePath, signature}}) {
        if (const int error = writeWholeFile(path, bytes); error != 0) {
            m_home.reset();
            return SignatureVerdict{
                .outcome = Outcome::CheckFileNotWritten, .path = QDir::toNativeSeparators(path), .number = error};
        }
    }
    return std::nullopt;
}

// prepare() must have succeeded first: the program path, the home and both file paths come from
// it.
void SignatureCheck::launch(const QString& dataArgument)
{
    // Each run gets a new object, since the previous one may still be waiting for its deferred
    // deletion.
    m_process = new QProcess(this);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    // With the variable gone, --homedir alone decides which home gpgv uses.
    environment.remove(QStringLiteral("GNUPGHOME"));
    m_process->setProcessEnvironment(environment);
    // The verdict rests on the status lines, which arrive on standard output through --status-fd
    // 1, so the messages meant for people are discarded.
    m_process->setStandardErrorFile(QProcess::nullDevice());
    // In start() gpgv gets an empty input; for streaming, the modifier below puts the pipe in its
    // place.
    m_process->setStandardInputFile(QProcess::nullDevice());
    if (m_streaming && m_feeder) {
        // gpgv's standard input is the feeder's pipe, which the feeder's
        // thread fills from the file as it is written.
        const int pipe = m_feeder->readEnd();
        // This runs in the child between fork and exec, where only async-signal-safe calls such as
        // dup2() are allowed. The descriptor is captured as a plain number, and the duplicate
        // stays open across exec.
        m_process->setChildProcessModifier([pipe] { ::dup2(pipe, STDIN_FILENO); });
    }
    // The signals are connected before start(), so a start that fails at once is still noticed.
    connect(m_process, &QProcess::finished, this, &SignatureCheck::onProcessFinished);
    connect(m_process, &QProcess::errorOccurred, this, &SignatureCheck::onProcessError);
    // The private home keeps gpgv away from the user's trustedkeys; "--"
    // keeps a file name from being taken for an option ("-" still means
    // its standard input).
    m_process->start(m_resolvedProgram,
                     {QStringLiteral("--homedir"), m_home->path(), QStringLiteral("--status-fd"), QStringLiteral("1"),
                      QStringLiteral("--keyring"), m_keyringPath, QStringLiteral("--"), m_signaturePath, dataArgument});
}

// The order matters: gpgv and the feeder stop before the home they read from is removed and
// m_source is closed. Calling this with nothing running does no harm, and both start functions
// rely on that.
void SignatureCheck::cancel()
{
    m_report.cancel();
    m_timer->stop();
    stopProcess();
    m_home.reset();
    m_streaming = false;
    m_heldVerdict.reset();
    m_source.close();
}

void SignatureCheck::onProcessFinished(int exitCode, QProcess::ExitStatus status)
{
    // The status lines of a crashed gpgv may be incomplete, so they are not judged.
    if (status == QProcess::CrashExit)
        return finish({.outcome = Outcome::GpgvCrashed});
    // The output has to be read before finish(), which lets go of the process.
    SignatureVerdict verdict = judge(m_process->readAllStandardOutput(), exitCode, m_fingerprints);
    // A failed read outranks what gpgv concluded, since gpgv then saw only part of the file. The
    // next branch replaces only a passing verdict, so a refusal keeps its own reason.
    if (m_streaming && m_feeder && m_feeder->readError() != 0)
        verdict = {.outcome = Outcome::FileNotReadBack,
                   .path = m_streamPath,
                   .detail = qt_error_string(m_feeder->readError())};
    // gpgv cannot have checked bytes it was never given, whatever it says.
    else if (m_streaming && (!m_feeder || !m_feeder->fedAll()) && verdict.valid())
        verdict = {.outcome = Outcome::GpgvEndedEarly};
    finish(verdict);
}

// QProcess sends no finished() after a failed start, so this is the only place that failure is
// reported.
void SignatureCheck::onProcessError(QProcess::ProcessError error)
{
    // A crash also ends in finished(), which reports it.
    if (error == QProcess::FailedToStart)
        finish({.outcome = Outcome::GpgvNotStarted, .detail = m_process->errorString()});
}

void SignatureCheck::onTimeout()
{
    finish({.outcome = Outcome::GpgvTimedOut, .number = m_timeoutMs});
}

// Every verdict leaves through here, after the timer, gpgv and the home are gone. It is then
// either held until endOfFile() or handed to m_report, which ignores a second one in the same
// round.
void SignatureCheck::finish(const SignatureVerdict& verdict)
{
    m_timer->stop();
    stopProcess();
    m_home.reset();
    // m_streaming stays true while a verdict is held, so endOfFile() and fileTruncated() still act
    // on it.
    if (m_streaming && !m_fileComplete) {
        // Until the file is complete, a start over may yet undo it.
        m_heldVerdict = verdict;
        return;
    }
    m_streaming = false;
    m_source.close();
    m_report.report(verdict);
}

void SignatureCheck::stopProcess()
{
    if (m_process != nullptr) {
        // Without this, the kill below would come back as a crash through onProcessFinished() and
        // be taken for a verdict.
        disconnect(m_process, nullptr, this, nullptr);
        if (m_process->state() != QProcess::NotRunning) {
            m_process->kill();
            // This blocks for up to five seconds, so that gpgv has normally gone before the caller
            // removes its home.
            m_process->waitForFinished(5000);
        }
        // This may run inside one of the process's own signals.
        m_process->deleteLater();
        m_process = nullptr;
    }
    // With gpgv gone, the feeder's thread stops at once.
    m_feeder.reset();
}

// The lines are gathered first and judged afterwards. The first refusing line decides; if there is
// none, the checks below run in order, and Signed is returned only when all of them pass. It
// touches no member, so it can be called without running gpgv.
SignatureVerdict SignatureCheck::judge(const QByteArray& statusLines, int exitCode, const QStringList& fingerprints)
{
    int signatures = 0;
    bool good = false;
    bool keyExpired = false;
    QString signer;
    QList<QByteArray> valid;
    // The largest value stands for no expiry named yet, and is tested for further down.
    qint64 earliestExpiry = std::numeric_limits<qint64>::max();
    std::optional<SignatureVerdict> problem; // the first line that refuses it
    const auto note = [&problem](const SignatureVerdict& verdict) {
        if (!problem)
            problem = verdict;
    };

    for (QByteArray line : statusLines.split('\n')) {
        if (!line.startsWith(kStatusPrefix))
            continue;
        line = line.mid(kStatusPrefix.size()).trimmed();
        const QList<QByteArray> fields = line.split(' ');
        const QByteArray& keyword = fields[0];
        // value() gives an empty array when the field is missing, while split() always returns at
        // least one element, so fields[0] exists.
        const QByteArray keyId = fields.value(1);
        // The user ID runs from the third field to the end of the line.
        const auto userId = [&line] {
            const qsizetype first = line.indexOf(' ');
            const qsizetype second = first < 0 ? -1 : line.indexOf(' ', first + 1);
            return second < 0 ? QString() : decodeUserId(line.mid(second + 1));
        };
        if (keyword == "NEWSIG") {
            ++signatures;
        } else if (keyword == "GOODSIG" || keyword == "EXPKEYSIG") {
            // A later line overwrites an earlier one, which cannot mix two signatures into a pass
            // because any count other than one is refused below.
            good = keyword == "GOODSIG";
            keyExpired = keyword == "EXPKEYSIG";
            signer = userId();
        } else if (keyword == "VALIDSIG") {
            // With the keyword dropped, index 0 is the signing key's fingerprint, 2 the signature
            // time, 8 its class and 9 the primary key's fingerprint.
            valid = fields.mid(1);
        } else if (keyword == "KEYEXPIRED") {
            bool ok = false;
            // For this keyword the second field is the expiry time, not a key. A value that is not
            // a number is passed over.
            const qint64 expiry = keyId.toLongLong(&ok);
            if (ok)
                earliestExpiry = std::min(earliestExpiry, expiry);
        } else if (keyword == "BADSIG") {
            note({.outcome = Outcome::BadSignature, .signer = userId()});
        } else if (keyword == "REVKEYSIG") {
            note({.outcome = Outcome::KeyRevoked, .signer = userId()});
        } else if (keyword == "EXPSIG") {
            note({.outcome = Outcome::SignatureExpired});
        } else if (keyword == "NO_PUBKEY") {
            note({.outcome = Outcome::KeyUnknown, .keyId = QString::fromLatin1(keyId)});
        } else if (keyword == "ERRSIG") {
            // The sixth field is the reason: 9 is a missing key, 4 an
            // algorithm gpgv does not know.
            const QByteArray reason = fields.value(6);
            if (reason == "9")
                note({.outcome = Outcome::KeyUnknown, .keyId = QString::fromLatin1(keyId)});
            else
                note({.outcome = Outcome::Uncheckable,
                      .keyId = QString::fromLatin1(keyId),
                      .detail = QString::fromLatin1(reason)});
        } else if (keyword == "NODATA" || keyword == "UNEXPECTED" || keyword == "FAILURE" || keyword == "ERROR") {
            note({.outcome = Outcome::NotASignature});
        }
    }

    // A refusing line wins over any GOODSIG or VALIDSIG in the same output.
    if (problem)
        return *problem;
    // None at all is refused too, as are two signatures that are both good.
    if (signatures != 1)
        return {.outcome = Outcome::SignatureCount, .number = signatures};
    // Ten fields are needed because the primary fingerprint is the tenth, and the indexing below
    // relies on it.
    if (!(good || keyExpired) || valid.size() < 10)
        return {.outcome = Outcome::NotReportedValid};

    // Comparing the primary key lets a signature made by one of its subkeys pass while only the
    // primary is pinned.
    const QString primary = QString::fromLatin1(valid.last()).toUpper();
    if (!fingerprints.contains(primary, Qt::CaseInsensitive))
        return {.outcome = Outcome::KeyNotPinned, .fingerprint = primary};
    // A detached signature of a file is of class 00 (binary) or 01 (text);
    // a key signature or anything else says nothing about the file.
    if (valid[8] != "00" && valid[8] != "01")
        return {.outcome = Outcome::NotOfAFile, .detail = QString::fromLatin1(valid[8])};
    const QDateTime signedAt = signatureTime(valid[2]);
    if (!signedAt.isValid())
        return {.outcome = Outcome::Undated};
    if (keyExpired) {
        // The earliest expiry gpgv named is the safe one to hold the
        // signature to: it can only refuse a good signature, never pass one
        // made after its own key expired.
        if (earliestExpiry == std::numeric_limits<qint64>::max())
            return {.outcome = Outcome::KeyExpiryUnknown};
        const QDateTime expiry = QDateTime::fromSecsSinceEpoch(earliestExpiry, Qt::UTC);
        // The moment of expiry itself is already too late: with an expiry of 1000, a signature
        // made at 999 passes and one made at 1000 is refused.
        if (signedAt >= expiry)
            return {.outcome = Outcome::SignedAfterKeyExpiry, .signedAt = signedAt, .keyExpiredAt = expiry};
    }
    // The exit status comes last so that a more telling reason is given when there is one; a
    // nonzero status still refuses lines that look good.
    if (exitCode != 0)
        return {.outcome = Outcome::GpgvFailed, .number = exitCode};
    return {.outcome = Outcome::Signed, .signer = signer, .fingerprint = primary, .signedAt = signedAt};
}

// Text outside the blocks is ignored and the decoded blocks are joined in order. One block that is
// broken or unended refuses the whole file, even when earlier ones decoded.
QByteArray SignatureCheck::dearmor(const QByteArray& armored, Outcome* problem)
{
    enum class State { Outside, Headers, Body };
    State state = State::Outside;
    QByteArray keyring;
    QByteArray body;
    for (QByteArray line : armored.split('\n')) {
        // Trimming lets CRLF endings and stray spaces pass the whole-line comparisons below.
        line = line.trimmed();
        switch (state) {
        case State::Outside:
            if (line == kBeginKeys) {
                state = State::Headers;
                body.clear();
            }
            break;
        case State::Headers:
            // Armor headers contain a colon and base64 never does, so the first line without one
            // starts the body. A blank line adds nothing, and a block that lacks it keeps its
            // first data line.
            if (line.isEmpty() || !line.contains(':')) {
                state = State::Body;
                body += line;
            }
            break;
        case State::Body:
            if (line == kEndKeys) {
                // Strict decoding turns a stray character into an error instead of skipping it and
                // yielding a damaged key.
                auto decoded = QByteArray::fromBase64Encoding(body, QByteArray::AbortOnBase64DecodingErrors);
                if (!decoded || decoded.decoded.isEmpty()) {
                    *problem = Outcome::KeysBlockUndecodable;
                    return {};
                }
                keyring += decoded.decoded;
                state = State::Outside;
            } else if (!(line.startsWith('=') && line.size() == 5)) { // the block's checksum
                // The checksum line, "=" and four characters, is left out because its leading sign
                // would break the strict decoding. Padding at the end of a data line is kept.
                body += line;
            }
            break;
        }
    }
    if (state != State::Outside) {
        *problem = Outcome::KeysBlockUnended;
        return {};
    }
    if (keyring.isEmpty())
        *problem = Outcome::KeysFileWithoutKeys;
    return keyring;
}

int SignatureCheck::writeWholeFile(const QString& path, const QByteArray& bytes)
{
    // O_NOFOLLOW makes the open fail if the path is a symbolic link, and O_CLOEXEC keeps the
    // descriptor out of child processes. Mode 0600 applies only when the file is created here.
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return errno;
    int error = 0;
    // write() may take less than it was given: if 60 of 100 bytes go through, the next round
    // offers the other 40. An interrupted call is repeated, and empty input leaves an empty file
    // and returns 0.
    for (qsizetype at = 0; at < bytes.size() && error == 0;) {
        const ssize_t written = ::write(fd, bytes.constData() + at, size_t(bytes.size() - at));
        if (written > 0)
            at += written;
        else if (written == 0)
            error = EIO; // a file that takes nothing would never take the rest
        else if (errno != EINTR)
            error = errno;
    }
    // Some file systems say only here that the bytes did not fit; after
    // EINTR the descriptor is closed all the same.
    if (::close(fd) != 0 && error == 0 && errno != EINTR)
        error = errno;
    return error;
}
