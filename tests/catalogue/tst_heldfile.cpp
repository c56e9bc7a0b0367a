// SPDX-License-Identifier: GPL-3.0-or-later
// A file held whole is mapped: its bytes are the file's own, and a file cut
// short while it is held reads as zero bytes past its new end instead of
// ending the program, while a fault anywhere else still does.

#include "catalogue/HeldFile.h"
#include "tests/support/ChildProcess.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <csignal>
#include <memory>

namespace {

constexpr int kSurvived = 0;
constexpr int kWrongBytes = 1;
constexpr int kNoMapping = 2;

qsizetype pageSize()
{
    return static_cast<qsizetype>(sysconf(_SC_PAGESIZE));
}

// Bytes that differ from one offset to the next and hold no zero, so a page
// read from the wrong place or turned into zeros does not compare equal.
QByteArray pattern(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = static_cast<char>(1 + (i * 31 + i / 251) % 255);
    return bytes;
}

QString writeFile(const QTemporaryDir& dir, const QByteArray& bytes)
{
    const QString path = dir.filePath(QStringLiteral("held.dat"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write the fixture");
    return path;
}

// A sum of every byte, read one at a time, so that every page is looked at.
unsigned readEvery(QByteArrayView bytes)
{
    const volatile char* const data = bytes.data();
    unsigned sum = 0;
    for (qsizetype i = 0; i < bytes.size(); ++i)
        sum += static_cast<unsigned char>(data[i]);
    return sum;
}

struct HeldCase
{
    const char* name;
    qsizetype size;
};

class HeldFileSize : public ::testing::TestWithParam<HeldCase>
{
};

TEST_P(HeldFileSize, MapsTheFileAsItIs)
{
    QTemporaryDir dir;
    const QByteArray bytes = pattern(GetParam().size);
    const int descriptor = open(writeFile(dir, bytes).toLocal8Bit().constData(), O_RDONLY);
    ASSERT_GE(descriptor, 0);
    const std::shared_ptr<const HeldFile> held = HeldFile::map(descriptor);
    close(descriptor); // the mapping keeps the file
    ASSERT_TRUE(held);
    EXPECT_EQ(held->bytes(), bytes);
    // An empty file has nothing to map.
    EXPECT_EQ(held->isMapped(), !bytes.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(HeldFile, HeldFileSize,
                         ::testing::Values(HeldCase{"Empty", 0}, HeldCase{"OneByte", 1},
                                           HeldCase{"OnePage", pageSize()},
                                           HeldCase{"PagesAndAPiece", 5 * pageSize() + 123}),
                         [](const auto& info) { return std::string(info.param.name); });

// Leased, a held file that is rewritten in place or cut short keeps the
// bytes it had: the writer waits until they are copied.
TEST(HeldFile, ALeasedFileKeepsItsBytesWhenRewrittenInPlace)
{
    QTemporaryDir dir;
    const QByteArray bytes = pattern(7 * pageSize() + 99);
    const QString path = writeFile(dir, bytes);
    const childProcess::Ending ending = childProcess::run([&] {
        const int descriptor = open(path.toLocal8Bit().constData(), O_RDONLY);
        const std::shared_ptr<const HeldFile> held = HeldFile::map(descriptor);
        close(descriptor);
        if (!held || !held->isMapped())
            return kNoMapping;
        QFile rewrite(path);
        if (!rewrite.open(QIODevice::WriteOnly | QIODevice::Truncate) || rewrite.write("other") != 5)
            return kNoMapping;
        rewrite.close();
        if (!QFile::resize(path, 2))
            return kNoMapping;
        readEvery(held->bytes());
        return held->bytes() == bytes ? kSurvived : kWrongBytes;
    });
    EXPECT_TRUE(ending.exited && ending.code == kSurvived) << ending.describe();
}

// Without a lease, a file cut to a few bytes keeps those and its first
// page's rest reads as zeros, as the system has it; every later page would
// fault and reads as zeros too. The held bytes keep their size.
TEST(HeldFile, CutShortReadsZerosPastTheNewEnd)
{
    QTemporaryDir dir;
    const QByteArray bytes = pattern(7 * pageSize() + 99);
    const QString path = writeFile(dir, bytes);
    const childProcess::Ending ending = childProcess::run([&] {
        const int descriptor = open(path.toLocal8Bit().constData(), O_RDWR);
        const std::shared_ptr<const HeldFile> held = HeldFile::mapUnleased(descriptor);
        if (!held)
            return kNoMapping;
        readEvery(held->bytes()); // every page in memory before the cut
        if (ftruncate(descriptor, 5) != 0)
            return kNoMapping;
        const QByteArrayView after = held->bytes();
        readEvery(after);
        const bool zeros = after.size() == bytes.size() && after.first(5) == bytes.first(5)
                           && after.sliced(5) == QByteArray(bytes.size() - 5, '\0');
        return zeros ? kSurvived : kWrongBytes;
    });
    EXPECT_TRUE(ending.exited && ending.code == kSurvived) << ending.describe();
}

// The handler takes only faults inside the files it holds: a mapping of its
// own that the program cut short still ends it, with SIGBUS (or with the
// report of a sanitizer that took SIGBUS before).
TEST(HeldFile, AFaultOutsideTheHeldFilesIsNotSwallowed)
{
    QTemporaryDir dir;
    const QByteArray bytes = pattern(4 * pageSize());
    const QString path = writeFile(dir, bytes);
    const childProcess::Ending ending = childProcess::run([&] {
        const int descriptor = open(path.toLocal8Bit().constData(), O_RDWR);
        const std::shared_ptr<const HeldFile> held = HeldFile::mapUnleased(descriptor);
        void* const own = mmap(nullptr, static_cast<std::size_t>(bytes.size()), PROT_READ, MAP_PRIVATE, descriptor, 0);
        if (!held || own == MAP_FAILED || ftruncate(descriptor, 5) != 0)
            return kNoMapping;
        readEvery(QByteArrayView(static_cast<const char*>(own), bytes.size()));
        return kSurvived;
    });
    if (ending.exited)
        EXPECT_NE(ending.code, kSurvived) << ending.describe();
    else
        EXPECT_EQ(ending.signal, SIGBUS) << ending.describe();
    EXPECT_FALSE(ending.exited && ending.code == kNoMapping) << ending.describe();
}

} // namespace
