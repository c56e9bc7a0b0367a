// SPDX-License-Identifier: GPL-3.0-or-later
// Reads arbitrary bytes as a pins file, as an armored keys file and as
// gpgv's status lines. Whatever comes in, what is accepted must be well
// formed: a pin with a real SHA-256 and fingerprints and a keys file inside
// its folder, and a good verdict only for a pinned key.

#include "downloads/verification/ReleasePins.h"
#include "downloads/verification/SignatureCheck.h"

#include <QByteArray>
#include <QDir>
#include <QRegularExpression>
#include <QString>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

// Puts the same bytes through three independent readers: the pins parser, dearmor() and judge().
// Refusing the input is a fine outcome for each, but a refusal has to come with its reason, and
// whatever is accepted is checked field by field. A breach prints the input as hex and aborts.
[[noreturn]] void broken(const char* what, const QByteArray& input)
{
    std::fprintf(stderr, "fuzz_release_pins: %s\n  input: %s\n", what, input.toHex(' ').constData());
    std::abort();
}

const QString kFolder = QStringLiteral("/pins");
// The only key judge() is told to accept, so a valid verdict has to name it.
const QString kFingerprint = QStringLiteral("8ED396E37E38D471A00530D3A9553245FDE9B739");

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    static const QRegularExpression sha(QStringLiteral("^[0-9a-f]{64}$"));
    static const QRegularExpression fingerprint(QStringLiteral("^[0-9A-F]{40}$"));

    QString error;
    if (const std::optional<ReleasePins> pins =
            ReleasePins::fromText(input, kFolder + QStringLiteral("/Pimbro.pins"), &error)) {
        // Pins are looked up by name, so the candidate names are taken from the input again: the
        // first field of each line. Lines whose first field names no pin are skipped.
        for (const QString& line : QString::fromUtf8(input).split(u'\n')) {
            const QString name = line.trimmed().section(QRegularExpression(QStringLiteral("[ \t]+")), 0, 0);
            const std::optional<ReleasePin> pin = pins->find(name);
            if (!pin)
                continue;
            if (!sha.match(QString::fromLatin1(pin->sha256)).hasMatch())
                broken("a pin's SHA-256 is not 64 lower-case hexadecimal digits", input);
            if (pin->fingerprints.isEmpty() || pin->size < 0)
                broken("a pin has no fingerprint or a negative size", input);
            for (const QString& key : pin->fingerprints)
                if (!fingerprint.match(key).hasMatch())
                    broken("a pinned fingerprint is not 40 upper-case hexadecimal digits", input);
            const QString keys = QDir::cleanPath(pins->keysFile(name));
            // A direct child such as "/pins/keys/a.asc" has exactly three slashes. After cleaning,
            // "/pins/keys/../a.asc" loses the prefix and "/pins/keys/b/a.asc" has four.
            if (!keys.startsWith(kFolder + QStringLiteral("/keys/")) || keys.count(u'/') != 3)
                broken("a keys file lies outside the keys folder", input);
        }
    } else if (error.isEmpty()) {
        broken("a refused pins file has no message", input);
    }

    SignatureVerdict::Outcome problem = SignatureVerdict::Outcome::Signed; // what dearmor() leaves alone
    const QByteArray keyring = SignatureCheck::dearmor(input, &problem);
    // The two sides must differ: a keyring with the outcome untouched, or no keyring with a
    // problem set. Equal sides mean both or neither.
    if (keyring.isEmpty() == (problem == SignatureVerdict::Outcome::Signed))
        broken("dearmor gave both a keyring and a problem, or neither", input);

    // The same status lines are judged under both exit codes; with 2, no text whatever may give a
    // valid verdict.
    for (const int exitCode : {0, 2}) {
        const SignatureVerdict verdict = SignatureCheck::judge(input, exitCode, {kFingerprint});
        if (verdict.valid()
            && (exitCode != 0 || verdict.fingerprint != kFingerprint || !verdict.text().startsWith(u"Signed by ")))
            broken("a good verdict without a clean exit and a pinned key", input);
        if (!verdict.valid() && verdict.text().isEmpty())
            broken("a failed verdict says nothing", input);
    }
    return 0;
}
