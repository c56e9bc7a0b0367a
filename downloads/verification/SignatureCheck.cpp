// SPDX-License-Identifier: GPL-3.0-or-later
#include "downloads/verification/SignatureCheck.h"

#include "downloads/job/DownloadText.h"
#include "downloads/verification/StreamFeeder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <limits>
#include <unistd.h>
#include <utility>

namespace {

const QByteArray kStatusPrefix = QByteArrayLiteral("[GNUPG:] ");
const QByteArray kBeginKeys = QByteArrayLiteral("-----BEGIN PGP PUBLIC KEY BLOCK-----");
const QByteArray kEndKeys = QByteArrayLiteral("-----END PGP PUBLIC KEY BLOCK-----");

SignatureVerdict failure(const QString& text)
{
    SignatureVerdict verdict;
    verdict.text = text;
    return verdict;
}

// gpgv writes a few characters of a user ID as %XX; a control character
// that comes out of that would break the message it is quoted in.
QString decodeUserId(const QByteArray& escaped)
{
    QByteArray bytes;
    for (qsizetype i = 0; i < escaped.size(); ++i) {
        bool ok = false;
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
    const qint64 seconds = field.toLongLong(&ok);
    if (ok && seconds > 0)
        return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC);
    QDateTime stamp = QDateTime::fromString(QString::fromLatin1(field), QStringLiteral("yyyyMMdd'T'HHmmss"));
    stamp.setTimeSpec(Qt::UTC);
    return stamp;
}

QString when(const QDateTime& time)
{
    return time.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm 'UTC'"));
}

} // namespace

SignatureCheck::SignatureCheck(QObject* parent)
    : QObject(parent)
    , m_timer(new QTimer(this))
    , m_report(this, [this](const SignatureVerdict& verdict) { Q_EMIT finished(verdict); })
{
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, &SignatureCheck::onTimeout);
}

SignatureCheck::~SignatureCheck()
{
    cancel();
}

void SignatureCheck::setGpgvProgram(const QString& program)
{
    m_program = program;
}

void SignatureCheck::setTimeout(int milliseconds)
{
    m_timeoutMs = milliseconds;
}

bool SignatureCheck::isRunning() const
{
    return m_process != nullptr || m_report.isWaiting() || m_streaming;
}

void SignatureCheck::start(const QString& filePath, const QByteArray& signature, const QString& keysFile,
                           const QStringList& fingerprints)
{
    cancel();
    m_fingerprints = fingerprints;
    const QString problem = prepare(signature, keysFile);
    if (!problem.isEmpty())
        return finish(failure(problem));
    launch(QFileInfo(filePath).absoluteFilePath());
    m_timer->start(m_timeoutMs);
}

void SignatureCheck::startStreaming(const QString& filePath, const QByteArray& signature, const QString& keysFile,
                                    const QStringList& fingerprints)
{
    cancel();
    m_fingerprints = fingerprints;
    m_streaming = true;
    m_streamPath = filePath;
    m_streamSignature = signature;
    m_streamKeysFile = keysFile;
    m_onDisk = 0;
    m_ended = false;
    m_source.setFileName(filePath);
    QString problem = prepare(signature, keysFile);
    if (problem.isEmpty() && !m_source.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        problem = QStringLiteral("The signature could not be checked: %1 could not be read back (%2).")
                      .arg(filePath, m_source.errorString());
    QString feederProblem;
    if (problem.isEmpty()) {
        m_feeder = StreamFeeder::start(m_source.handle(), kFeedBacklog, &feederProblem);
        if (!m_feeder)
            problem = QStringLiteral("The signature could not be checked: no pipe to gpgv could be made (%1).")
                          .arg(feederProblem);
    }
    if (!problem.isEmpty())
        return finish(failure(problem)); // held until endOfFile()
    launch(QStringLiteral("-"));
    // gpgv has its own copy of the pipe now, so it sees the end when the
    // feeder closes its side.
    if (m_feeder)
        m_feeder->closeReadEnd();
}

void SignatureCheck::fileGrew(qint64 bytes)
{
    if (!m_streaming || m_ended)
        return;
    m_onDisk = bytes;
    if (m_feeder)
        m_feeder->grew(bytes);
}

void SignatureCheck::fileTruncated()
{
    if (!m_streaming || m_ended)
        return;
    // What gpgv has read is gone; so may be a failure it met in it.
    const QString path = m_streamPath;
    const QByteArray signature = m_streamSignature;
    const QString keysFile = m_streamKeysFile;
    const QStringList fingerprints = m_fingerprints;
    startStreaming(path, signature, keysFile, fingerprints);
}

void SignatureCheck::endOfFile(qint64 size)
{
    if (!m_streaming || m_ended)
        return;
    m_ended = true;
    m_onDisk = size;
    if (m_held) {
        const SignatureVerdict verdict = *m_held;
        m_held.reset();
        return finish(verdict);
    }
    if (m_feeder)
        m_feeder->ended(size);
    m_timer->start(m_timeoutMs);
}

QString SignatureCheck::prepare(const QByteArray& signature, const QString& keysFile)
{
    if (signature.size() > kMaxSignatureSize)
        return QStringLiteral("The signature is larger than %1 bytes, too large to be one.").arg(kMaxSignatureSize);

    m_resolvedProgram = m_program.contains(u'/') ? m_program : QStandardPaths::findExecutable(m_program);
    if (m_resolvedProgram.isEmpty() || !QFileInfo(m_resolvedProgram).isExecutable())
        return QStringLiteral("The signature could not be checked: %1, the program that checks "
                              "signatures, was not found%2. Install the gpgv package.")
            .arg(QFileInfo(m_program).fileName(),
                 m_program.contains(u'/') ? QStringLiteral(" at ") + m_program : QStringLiteral(" on PATH"));

    QFile keys(keysFile);
    if (!QFileInfo(keysFile).isFile() || !keys.open(QIODevice::ReadOnly))
        return QStringLiteral("The keys file %1 cannot be read.").arg(keysFile);
    if (keys.size() > kMaxKeysFileSize)
        return QStringLiteral("The keys file %1 is larger than %2 bytes.").arg(keysFile).arg(kMaxKeysFileSize);
    QString problem;
    const QByteArray keyring = dearmor(keys.read(kMaxKeysFileSize), &problem);
    if (keyring.isEmpty())
        return QStringLiteral("The keys file %1 %2.").arg(keysFile, problem);

    m_home = std::make_unique<QTemporaryDir>(QDir(QDir::tempPath()).filePath(QStringLiteral("orvek-gpgv-XXXXXX")));
    if (!m_home->isValid()) {
        m_home.reset();
        return QStringLiteral("The signature could not be checked: no private folder for gpgv could be "
                              "written in %1.")
            .arg(QDir::tempPath());
    }
    m_keyringPath = m_home->filePath(QStringLiteral("pinned.gpg"));
    m_signaturePath = m_home->filePath(QStringLiteral("file.sig"));
    // A file cut short by a full disk would reach gpgv as a keyring or a
    // signature it cannot read, and the user would be told the signature is
    // at fault.
    for (const auto& [path, bytes] : {std::pair{m_keyringPath, keyring}, std::pair{m_signaturePath, signature}}) {
        if (const int error = writeWholeFile(path, bytes); error != 0) {
            m_home.reset();
            return downloadText::checkFileNotWritten(QDir::toNativeSeparators(path), error);
        }
    }
    return QString();
}

void SignatureCheck::launch(const QString& dataArgument)
{
    m_process = new QProcess(this);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    environment.remove(QStringLiteral("GNUPGHOME"));
    m_process->setProcessEnvironment(environment);
    m_process->setStandardErrorFile(QProcess::nullDevice());
    m_process->setStandardInputFile(QProcess::nullDevice());
    if (m_streaming && m_feeder) {
        // gpgv's standard input is the feeder's pipe, which the feeder's
        // thread fills from the file as it is written.
        const int pipe = m_feeder->readEnd();
        m_process->setChildProcessModifier([pipe] { ::dup2(pipe, STDIN_FILENO); });
    }
    connect(m_process, &QProcess::finished, this, &SignatureCheck::onProcessFinished);
    connect(m_process, &QProcess::errorOccurred, this, &SignatureCheck::onProcessError);
    // The private home keeps gpgv away from the user's trustedkeys; "--"
    // keeps a file name from being taken for an option ("-" still means
    // its standard input).
    m_process->start(m_resolvedProgram,
                     {QStringLiteral("--homedir"), m_home->path(), QStringLiteral("--status-fd"), QStringLiteral("1"),
                      QStringLiteral("--keyring"), m_keyringPath, QStringLiteral("--"), m_signaturePath, dataArgument});
}

void SignatureCheck::cancel()
{
    m_report.cancel();
    m_timer->stop();
    stopProcess();
    m_home.reset();
    m_streaming = false;
    m_held.reset();
    m_source.close();
}

void SignatureCheck::onProcessFinished(int exitCode, QProcess::ExitStatus status)
{
    if (status == QProcess::CrashExit)
        return finish(failure(QStringLiteral("The signature could not be checked: gpgv stopped unexpectedly.")));
    SignatureVerdict verdict = judge(m_process->readAllStandardOutput(), exitCode, m_fingerprints);
    if (m_streaming && m_feeder && m_feeder->readError() != 0)
        verdict = failure(QStringLiteral("The signature could not be checked: %1 could not be read back (%2).")
                              .arg(m_streamPath, qt_error_string(m_feeder->readError())));
    // gpgv cannot have checked bytes it was never given, whatever it says.
    else if (m_streaming && (!m_feeder || !m_feeder->fedAll()) && verdict.valid)
        verdict = failure(QStringLiteral("The signature could not be checked: gpgv ended before it had read the "
                                         "whole file."));
    finish(verdict);
}

void SignatureCheck::onProcessError(QProcess::ProcessError error)
{
    // A crash also ends in finished(), which reports it.
    if (error == QProcess::FailedToStart)
        finish(failure(QStringLiteral("The signature could not be checked: gpgv could not be started (%1).")
                           .arg(m_process->errorString())));
}

void SignatureCheck::onTimeout()
{
    finish(failure(QStringLiteral("The signature could not be checked: gpgv did not finish within %1 seconds.")
                       .arg(m_timeoutMs / 1000.0)));
}

void SignatureCheck::finish(const SignatureVerdict& verdict)
{
    m_timer->stop();
    stopProcess();
    m_home.reset();
    if (m_streaming && !m_ended) {
        // Until the file is complete, a start over may yet undo it.
        m_held = verdict;
        return;
    }
    m_streaming = false;
    m_source.close();
    m_report.report(verdict);
}

void SignatureCheck::stopProcess()
{
    if (m_process != nullptr) {
        disconnect(m_process, nullptr, this, nullptr);
        if (m_process->state() != QProcess::NotRunning) {
            m_process->kill();
            m_process->waitForFinished(5000);
        }
        // This may run inside one of the process's own signals.
        m_process->deleteLater();
        m_process = nullptr;
    }
    // With gpgv gone, the feeder's thread stops at once.
    m_feeder.reset();
}

SignatureVerdict SignatureCheck::judge(const QByteArray& statusLines, int exitCode, const QStringList& fingerprints)
{
    int signatures = 0;
    bool good = false;
    bool keyExpired = false;
    QString signer;
    QList<QByteArray> valid;
    qint64 earliestExpiry = std::numeric_limits<qint64>::max();
    QString problem;
    const auto note = [&problem](const QString& text) {
        if (problem.isEmpty())
            problem = text;
    };

    for (QByteArray line : statusLines.split('\n')) {
        if (!line.startsWith(kStatusPrefix))
            continue;
        line = line.mid(kStatusPrefix.size()).trimmed();
        const QList<QByteArray> fields = line.split(' ');
        const QByteArray& keyword = fields[0];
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
            good = keyword == "GOODSIG";
            keyExpired = keyword == "EXPKEYSIG";
            signer = userId();
        } else if (keyword == "VALIDSIG") {
            valid = fields.mid(1);
        } else if (keyword == "KEYEXPIRED") {
            bool ok = false;
            const qint64 expiry = keyId.toLongLong(&ok);
            if (ok)
                earliestExpiry = std::min(earliestExpiry, expiry);
        } else if (keyword == "BADSIG") {
            note(QStringLiteral("the signature by %1 does not match the file: its bytes are not the ones that were "
                                "signed")
                     .arg(userId()));
        } else if (keyword == "REVKEYSIG") {
            note(QStringLiteral("the signature was made by the key of %1, which its owner has revoked").arg(userId()));
        } else if (keyword == "EXPSIG") {
            note(QStringLiteral("the signature itself has expired"));
        } else if (keyword == "NO_PUBKEY") {
            note(QStringLiteral("the signature was made by key %1, which is not one of the keys pinned for this "
                                "file")
                     .arg(QString::fromLatin1(keyId)));
        } else if (keyword == "ERRSIG") {
            // The sixth field is the reason: 9 is a missing key, 4 an
            // algorithm gpgv does not know.
            const QByteArray reason = fields.value(6);
            if (reason == "9")
                note(QStringLiteral("the signature was made by key %1, which is not one of the keys pinned for "
                                    "this file")
                         .arg(QString::fromLatin1(keyId)));
            else
                note(QStringLiteral("gpgv could not check the signature by key %1 (reason %2)")
                         .arg(QString::fromLatin1(keyId), QString::fromLatin1(reason)));
        } else if (keyword == "NODATA" || keyword == "UNEXPECTED" || keyword == "FAILURE" || keyword == "ERROR") {
            note(QStringLiteral("the signature file is not a signature gpgv can read"));
        }
    }

    const auto fail = [](const QString& reason) {
        return failure(QStringLiteral("The signature did not verify: %1.").arg(reason));
    };
    if (!problem.isEmpty())
        return fail(problem);
    if (signatures != 1)
        return fail(signatures == 0 ? QStringLiteral("gpgv found no signature in it")
                                    : QStringLiteral("it holds %1 signatures instead of one").arg(signatures));
    if (!(good || keyExpired) || valid.size() < 10)
        return fail(QStringLiteral("gpgv did not report a valid signature"));

    const QString primary = QString::fromLatin1(valid.last()).toUpper();
    if (!fingerprints.contains(primary, Qt::CaseInsensitive))
        return fail(
            QStringLiteral("it was made by key %1, which is not one of the keys pinned for this file").arg(primary));
    // A detached signature of a file is of class 00 (binary) or 01 (text);
    // a key signature or anything else says nothing about the file.
    if (valid[8] != "00" && valid[8] != "01")
        return fail(QStringLiteral("it is a signature of class %1, not of a file").arg(QString::fromLatin1(valid[8])));
    const QDateTime signedAt = signatureTime(valid[2]);
    if (!signedAt.isValid())
        return fail(QStringLiteral("gpgv gave no time it was made"));
    if (keyExpired) {
        // The earliest expiry gpgv named is the safe one to hold the
        // signature to: it can only refuse a good signature, never pass one
        // made after its own key expired.
        if (earliestExpiry == std::numeric_limits<qint64>::max())
            return fail(QStringLiteral("its key has expired, and gpgv did not say when"));
        const QDateTime expiry = QDateTime::fromSecsSinceEpoch(earliestExpiry, Qt::UTC);
        if (signedAt >= expiry)
            return fail(
                QStringLiteral("it was made on %1, after its key had expired on %2").arg(when(signedAt), when(expiry)));
    }
    if (exitCode != 0)
        return fail(QStringLiteral("gpgv ended with status %1").arg(exitCode));

    SignatureVerdict verdict;
    verdict.valid = true;
    verdict.signer = signer;
    verdict.fingerprint = primary;
    verdict.signedAt = signedAt;
    verdict.text = QStringLiteral("Signed by %1, key %2").arg(signer, primary);
    return verdict;
}

QByteArray SignatureCheck::dearmor(const QByteArray& armored, QString* error)
{
    enum class State { Outside, Headers, Body };
    State state = State::Outside;
    QByteArray keyring;
    QByteArray body;
    for (QByteArray line : armored.split('\n')) {
        line = line.trimmed();
        switch (state) {
        case State::Outside:
            if (line == kBeginKeys) {
                state = State::Headers;
                body.clear();
            }
            break;
        case State::Headers:
            if (line.isEmpty() || !line.contains(':')) {
                state = State::Body;
                body += line;
            }
            break;
        case State::Body:
            if (line == kEndKeys) {
                auto decoded = QByteArray::fromBase64Encoding(body, QByteArray::AbortOnBase64DecodingErrors);
                if (!decoded || decoded.decoded.isEmpty()) {
                    *error = QStringLiteral("holds an armored key block that does not decode");
                    return {};
                }
                keyring += decoded.decoded;
                state = State::Outside;
            } else if (!(line.startsWith('=') && line.size() == 5)) { // the block's checksum
                body += line;
            }
            break;
        }
    }
    if (state != State::Outside) {
        *error = QStringLiteral("ends inside an armored key block");
        return {};
    }
    if (keyring.isEmpty())
        *error = QStringLiteral("holds no armored public key block");
    return keyring;
}

int SignatureCheck::writeWholeFile(const QString& path, const QByteArray& bytes)
{
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return errno;
    int error = 0;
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
