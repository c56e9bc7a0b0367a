// SPDX-License-Identifier: GPL-3.0-or-later
#include "downloads/verification/ReleaseCheck.h"

#include <QTest>

// What each reason makes of a file and what the user reads for it, on one
// verdict that carries every detail, each one different, so a reason told
// with another reason's detail shows. How a check comes to each reason,
// with gpgv and a download, is tested with the checks.
class ReleaseVerdictTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void eachReasonDecidesAndIsTold_data();
    void eachReasonDecidesAndIsTold();
};

void ReleaseVerdictTest::eachReasonDecidesAndIsTold_data()
{
    // The enums travel through the table as int and are cast back in the test, so a mismatch in
    // the outcome is printed as two numbers.
    QTest::addColumn<int>("reason");
    // The outcome of the SignatureVerdict the verdict carries; a reason that
    // does not tell of it carries one whose words would show if it did.
    QTest::addColumn<int>("signature");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<QString>("told"); // the receipt when accepted, the failure when not

    using R = ReleaseVerdict::Reason;
    using O = ReleaseVerdict::Outcome;
    // Two outcomes that pull in opposite directions: rows that must be refused for another reason
    // mostly carry a good signature, which must not rescue the file, and most accepted rows carry
    // a revoked key, which must not sink it.
    const int signedBy = int(SignatureVerdict::Outcome::Signed);
    const int revoked = int(SignatureVerdict::Outcome::KeyRevoked);

    QTest::newRow("signature verified") << int(R::SignatureVerified) << signedBy << int(O::Signed)
                                        << QStringLiteral("Signed by Signer <signer@example.org>, key 0123ABCD");
    // The server's name is the host of the signature's URL, and the quoted answer joins the status
    // and the reason phrase. The file is still accepted, on its SHA-256 alone.
    QTest::newRow("signature missing") << int(R::SignatureMissing) << revoked << int(O::ChecksumOnly)
                                       << QStringLiteral("Signature not found (the server files.example answered "
                                                         "\"404 Not Found\"); the file matches the catalogue's "
                                                         "SHA-256.");
    QTest::newRow("not from the catalogue") << int(R::NotFromCatalogue) << revoked << int(O::Unpinned)
                                            << QStringLiteral("Not verified: it is not a file from the catalogue.");
    // Names the file as the catalogue does, with its folder, where the refusals further down use
    // the bare name.
    QTest::newRow("not pinned") << int(R::NotPinned) << revoked << int(O::Unpinned)
                                << QStringLiteral("Not verified: the catalogue pins no checksum or signing key for "
                                                  "hello/hello-2.10.tar.gz.");
    // Carries a good signature, yet the outcome has to be Unpinned and not Signed: the reason
    // decides, not the signature.
    QTest::newRow("no pins file") << int(R::NoPinsFile) << signedBy << int(O::Unpinned)
                                  << QStringLiteral("Not verified: there is no pins file (THE DETAIL), so the "
                                                    "catalogue pins no checksum or signing key.");
    // The detail goes in as it is, with no full stop added before "Nothing was saved.", so whoever
    // fills it in has to bring the punctuation. The messages of ReleasePins do end with one.
    QTest::newRow("pins unreadable") << int(R::PinsUnreadable) << signedBy << int(O::Rejected)
                                     << QStringLiteral("hello-2.10.tar.gz could not be checked against the "
                                                       "catalogue's pins: THE DETAIL Nothing was saved.");
    // The sizes differ by a single byte, and both the sizes and the checksums are told.
    QTest::newRow("size mismatch") << int(R::SizeMismatch) << signedBy << int(O::Rejected)
                                   << QStringLiteral("hello-2.10.tar.gz is not the file the catalogue pins: 725946 "
                                                     "bytes with SHA-256 aa11 were expected, 725945 bytes with "
                                                     "SHA-256 bb22 were received. Nothing was saved.");
    // The verdict's sizes differ here as well, but only the checksums may be told: the wording
    // follows the reason and does not compare the fields again.
    QTest::newRow("SHA-256 mismatch") << int(R::Sha256Mismatch) << signedBy << int(O::Rejected)
                                      << QStringLiteral("hello-2.10.tar.gz is not the file the catalogue pins: "
                                                        "SHA-256 aa11 was expected, bb22 was received. Nothing was "
                                                        "saved.");
    // The one refusal here that takes its words from the signature's own outcome, with the
    // signer's name filled in.
    QTest::newRow("signature refused") << int(R::SignatureRefused) << revoked << int(O::Rejected)
                                       << QStringLiteral("hello-2.10.tar.gz: The signature did not verify: the "
                                                         "signature was made by the key of Signer "
                                                         "<signer@example.org>, which its owner has revoked. Nothing "
                                                         "was saved.");
    // A signature marked as good must not let the file through when the check behind it never ran.
    QTest::newRow("check never started") << int(R::CheckNeverStarted) << signedBy << int(O::Rejected)
                                         << QStringLiteral("hello-2.10.tar.gz: The signature could not be checked: "
                                                           "its check was never started. Nothing was saved.");
}

void ReleaseVerdictTest::eachReasonDecidesAndIsTold()
{
    QFETCH(int, reason);
    QFETCH(int, signature);
    QFETCH(int, outcome);
    QFETCH(QString, told);

    // Only the reason and the signature's outcome change from row to row. Designated initializers
    // have to follow the order in which the members are declared, so moving a member of one of
    // these structs means moving its line here.
    const ReleaseVerdict verdict{
        .reason = ReleaseVerdict::Reason(reason),
        .name = QStringLiteral("hello-2.10.tar.gz"),
        .fileName = QStringLiteral("hello/hello-2.10.tar.gz"),
        .expectedSize = 725946,
        .expectedSha256 = QByteArrayLiteral("aa11"),
        .receivedSize = 725945,
        .receivedSha256 = QByteArrayLiteral("bb22"),
        .signature = {.outcome = SignatureVerdict::Outcome(signature),
                      .signer = QStringLiteral("Signer <signer@example.org>"),
                      .fingerprint = QStringLiteral("0123ABCD")},
        .whyNoSignature = {.cause = SignatureAbsence::Cause::Refused,
                           .status = 404,
                           .reasonPhrase = QStringLiteral("Not Found"),
                           .url = QUrl(QStringLiteral("https://files.example/hello-2.10.tar.gz.sig"))},
        .detail = QStringLiteral("THE DETAIL"),
    };
    QCOMPARE(int(verdict.outcome()), outcome);
    // Accepted means any outcome but Rejected, so ChecksumOnly and Unpinned files are kept too,
    // with a receipt that says what was not verified.
    QCOMPARE(verdict.accepted(), outcome != int(ReleaseVerdict::Outcome::Rejected));
    QCOMPARE(verdict.accepted() ? verdict.receipt() : verdict.failure(), told);
    // The text that does not apply has to be empty: an accepted file has no failure and a refused
    // one no receipt.
    QCOMPARE(verdict.accepted() ? verdict.failure() : verdict.receipt(), QString());
}

QTEST_GUILESS_MAIN(ReleaseVerdictTest)
#include "tst_releaseverdict.moc"
