// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/SkinFolders.h"

#include "tests/support/TestFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QTest>

// Lays out a temporary program folder and current folder, and fills them with skins and a
// selection file for a loader built on the same two paths. The constructor only attempts to create
// the folders, so a test should check isValid() before it writes anything. The whole tree goes
// when the object is destroyed, so a loader's paths are of use only while it lives.
SkinFolders::SkinFolders(const QString& programName, const QString& currentName)
{
    // Resolves links in the temporary path: where /tmp is a link to /private/tmp, the unresolved
    // path would not compare equal to a canonical one.
    const QString root = QFileInfo(m_root.path()).canonicalFilePath();
    m_programFolder = root + u'/' + programName;
    m_currentFolder = root + u'/' + currentName;
    QDir().mkpath(skinsFolder());
    QDir().mkpath(m_currentFolder);
}

bool SkinFolders::isValid() const
{
    return m_root.isValid() && QFileInfo(skinsFolder()).isDir() && QFileInfo(m_currentFolder).isDir();
}

QString SkinFolders::root() const
{
    return QFileInfo(m_root.path()).canonicalFilePath();
}

QString SkinFolders::programFolder() const
{
    return m_programFolder;
}

QString SkinFolders::currentFolder() const
{
    return m_currentFolder;
}

QString SkinFolders::skinsFolder() const
{
    return m_programFolder + QStringLiteral("/skins");
}

QString SkinFolders::skinFolder(const QString& name) const
{
    return skinsFolder() + u'/' + name;
}

QString SkinFolders::selectionFile() const
{
    return m_currentFolder + QStringLiteral("/skininfo.dat");
}

SkinLoader SkinFolders::loader() const
{
    return SkinLoader(m_programFolder, m_currentFolder);
}

void SkinFolders::select(const QString& name) const
{
    testFiles::writeFile(selectionFile(), name.toUtf8() + "\r\n");
}

void SkinFolders::writeSkin(const QString& name, const QByteArray& skinFile, const QList<SkinLook>& looks) const
{
    writeSkinAt(skinFolder(name), skinFile, looks);
}

void SkinFolders::writeSkinAt(const QString& folder, const QByteArray& skinFile, const QList<SkinLook>& looks)
{
    // A failed check returns from this function only. The test is marked as failed, but its caller
    // goes on.
    QVERIFY2(QDir().mkpath(folder), qPrintable(folder));
    testFiles::writeFile(folder + QStringLiteral("/skin.dat"), skinFile);
    for (const SkinLook& look : looks)
        writePicture(folder + u'/' + look.file, look);
}

void SkinFolders::writePicture(const QString& path, const SkinLook& look)
{
    QImage image(look.size, QImage::Format_RGB32);
    image.fill(look.colour);
    // The format is named, so the extension in the path does not decide what is written.
    QVERIFY2(image.save(path, "BMP"), qPrintable(path));
}
