// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/MappedLibraries.h"

#include "downloads/job/StreamHasher.h"

#include <QCryptographicHash>
#include <QSignalSpy>
#include <QTest>

// libcrypto stays out of the process until the first digest: the hasher's
// thread starts with its job, and a job made but never run, or a run that
// never downloads, does not pay for the library. This test does not link it.
class CryptoLibraryTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void opensAtTheFirstDigest();
};

void CryptoLibraryTest::opensAtTheFirstDigest()
{
    QVERIFY(!isMappedLibrary("libcrypto.so"));
    StreamHasher hasher;
    QSignalSpy ready(&hasher, &StreamHasher::digestReady);
    // Time for its thread to start and wait for blocks.
    QTest::qWait(50);
    QVERIFY(!isMappedLibrary("libcrypto.so"));

    const QByteArray bytes(100 * 1024, 'x');
    hasher.append(bytes);
    hasher.finish();
    QTRY_COMPARE(ready.count(), 1);
    QCOMPARE(ready.at(0).at(0).toByteArray(), QCryptographicHash::hash(bytes, QCryptographicHash::Sha256));
    QVERIFY(isMappedLibrary("libcrypto.so"));
}

QTEST_GUILESS_MAIN(CryptoLibraryTest)
#include "tst_cryptolibrary.moc"
