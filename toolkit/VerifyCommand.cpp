// SPDX-License-Identifier: GPL-3.0-or-later
#include "toolkit/VerifyCommand.h"

#include "downloads/verification/CataloguePins.h"
#include "downloads/verification/ReleaseCheck.h"
#include "downloads/verification/ReleaseOnDisk.h"
#include "downloads/verification/VerificationText.h"
#include "toolkit/CatalogueLocation.h"

#include <QFileInfo>
#include <QStringList>

namespace {

using SignatureOutcome = SignatureVerdict::Outcome;

// Whether gpgv judged the signature itself (so a refusal says the file is not
// what the pinned keys signed), rather than failing to check it at all.
bool signatureWasJudged(SignatureOutcome outcome)
{
    // There is no default case, so a compiler that warns about unhandled enumerators points here
    // when an outcome is added. A value outside the list falls through to the last return and
    // counts as not judged.
    switch (outcome) {
    case SignatureOutcome::Signed:
    case SignatureOutcome::SignatureTooLarge:
    case SignatureOutcome::BadSignature:
    case SignatureOutcome::KeyRevoked:
    case SignatureOutcome::SignatureExpired:
    case SignatureOutcome::KeyUnknown:
    case SignatureOutcome::NotASignature:
    case SignatureOutcome::SignatureCount:
    case SignatureOutcome::KeyNotPinned:
    case SignatureOutcome::NotOfAFile:
    case SignatureOutcome::Undated:
    case SignatureOutcome::SignedAfterKeyExpiry:
        return true;
    // From here on the check itself did not come off, so nothing is known about the file, and
    // run() must not report it as a wrong release.
    case SignatureOutcome::GpgvNotFound:
    case SignatureOutcome::KeysFileUnreadable:
    case SignatureOutcome::KeysFileTooLarge:
    case SignatureOutcome::KeysBlockUndecodable:
    case SignatureOutcome::KeysBlockUnended:
    case SignatureOutcome::KeysFileWithoutKeys:
    case SignatureOutcome::GpgvHomeNotMade:
    case SignatureOutcome::CheckFileNotWritten:
    case SignatureOutcome::FileNotReadBack:
    case SignatureOutcome::GpgvPipeNotMade:
    case SignatureOutcome::GpgvCrashed:
    case SignatureOutcome::GpgvNotStarted:
    case SignatureOutcome::GpgvTimedOut:
    case SignatureOutcome::GpgvEndedEarly:
    case SignatureOutcome::Uncheckable:
    case SignatureOutcome::NotReportedValid:
    case SignatureOutcome::KeyExpiryUnknown:
    case SignatureOutcome::GpgvFailed:
        return false;
    }
    return false;
}

// Lets run() end a failure with a single return: cannotCheck() writes the reason and hands back
// the exit status. The streams are borrowed and never closed here, so they must stay open as long
// as the Printer is used.
class Printer
{
public:
    Printer(const QString& programName, std::FILE* output, std::FILE* errors)
        : m_programName(programName)
        , m_output(output)
        , m_errors(errors)
    {
    }

    void line(const QString& text) const { print(m_output, text + u'\n'); }
    int cannotCheck(const QString& why) const
    {
        // Both values go in through one arg() call, so a %1 or %2 inside a file name quoted in
        // `why` stays as it is; chained calls would substitute into it.
        print(m_errors, QStringLiteral("%1: %2\n").arg(m_programName, why));
        return VerifyCommand::kCannotCheck;
    }

private:
    static void print(std::FILE* stream, const QString& text)
    {
        std::fputs(text.toLocal8Bit().constData(), stream);
        // Flushed after each text, so that lines on the two streams keep their order when both go
        // to the same terminal or file.
        std::fflush(stream);
    }

    QString m_programName;
    std::FILE* m_output;
    std::FILE* m_errors;
};

// A sentence that names `path`, with the path as it is printed.
QString naming(QString sentence, const QString& path)
{
    // Each occurrence is replaced, and a sentence without the path comes back unchanged. The match
    // is exact, so callers pass the same absolute path they gave to the call that wrote the
    // sentence.
    return sentence.replace(path, VerifyCommand::shown(path));
}

} // namespace

QString VerifyCommand::shown(const QString& text)
{
    QString result;
    result.reserve(text.size());
    for (const QChar c : text) {
        const QChar::Category category = c.category();
        if (category == QChar::Other_Control)
            result += QStringLiteral("\\x%1").arg(uint(c.unicode()), 2, 16, QLatin1Char('0'));
        else if (category == QChar::Other_Format || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            result += QStringLiteral("\\u%1").arg(uint(c.unicode()), 4, 16, QLatin1Char('0'));
        else
            result += c;
    }
    return result;
}

int VerifyCommand::run(const CatalogueLocation& catalogue, const QString& file, const QString& signature,
                       const QString& programName, std::FILE* output, std::FILE* errors)
{
    const Printer print(programName, output, errors);
    CataloguePins cataloguePins(catalogue.pinsFile());
    cataloguePins.load();
    const ReleasePins* pins = cataloguePins.pins();
    if (!pins)
        return print.cannotCheck(cataloguePins.problem());

    const QString path = QFileInfo(file).absoluteFilePath();
    QString error;
    std::optional<ReleaseFile> measured = ReleaseOnDisk::measure(path, QString(), &error);
    if (!measured)
        return print.cannotCheck(naming(error, path));
    print.line(downloadText::fileOnDisk(shown(path), measured->size, QString::fromLatin1(measured->sha256)));

    // Only the last part of the path is looked up, so the file may lie in any folder.
    const QString name = QFileInfo(path).fileName();
    const QStringList candidates = pins->namesEndingIn(name);
    if (candidates.isEmpty())
        return print.cannotCheck(downloadText::noPinNames(shown(name), shown(cataloguePins.path())));

    // Two packages may pin files of one name: the file is the one whose size
    // and SHA-256 it has, the first in sorted order should both pin the same
    // bytes, and it is neither when it has the bytes of none.
    const ReleaseCheck bytesCheck(*pins);
    // The count tells the result: with three candidates and a match on the second, the loop stops
    // with one mismatch, and 1 is not 3. With no match it holds all three. An empty candidate list
    // has already returned, so 0 never equals 0 here.
    QList<ReleaseVerdict> mismatches;
    for (const QString& candidate : candidates) {
        // The bytes are measured once and only the name changes per candidate. After the break the
        // matching name stays in `measured`, where the signature check below needs it.
        measured->fileName = candidate;
        const std::optional<ReleaseVerdict> mismatch = bytesCheck.checkWithoutSignature(*measured);
        if (!mismatch)
            break;
        mismatches.append(*mismatch);
    }
    if (mismatches.size() == candidates.size()) {
        print.line(downloadText::pinnedAs(candidates));
        for (const ReleaseVerdict& mismatch : mismatches)
            print.line(mismatch.refusal());
        return kNotThePinnedRelease;
    }
    print.line(downloadText::pinnedAs({measured->fileName}));

    // The suffix is added to the whole name, so b.tar looks for b.tar.sig beside it.
    const QString signaturePath =
        QFileInfo(signature.isEmpty() ? file + QStringLiteral(".sig") : signature).absoluteFilePath();
    const std::optional<FetchedSignature> fetched = ReleaseOnDisk::readSignature(signaturePath, &error);
    // A signature named on the command line must be there; FILE.sig may be
    // missing, as a .sig the archive does not serve may, and the pin decides.
    if (!fetched || (!fetched->fetched && !signature.isEmpty()))
        return print.cannotCheck(naming(error, signaturePath));
    FetchedSignature checked = *fetched;
    checked.why.path = naming(checked.why.path, signaturePath);

    const ReleaseVerdict verdict = ReleaseOnDisk::check(*pins, *measured, checked);
    if (verdict.accepted()) {
        print.line(verdict.receipt());
        return kPinnedRelease;
    }
    // Only the signature's outcome picks the stream and status of a refusal: KeyRevoked goes to
    // `output` with status 1, GpgvNotFound to `errors` with status 2.
    if (!signatureWasJudged(verdict.signature.outcome))
        return print.cannotCheck(verdict.refusal());
    print.line(verdict.refusal());
    return kNotThePinnedRelease;
}
