// SPDX-License-Identifier: GPL-3.0-or-later
#include "windows/SkinLoader.h"

#include "catalogue/ItemReader.h"
#include "failure/Failure.h"
#include "windows/RequiredPicture.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

using namespace Qt::StringLiterals;

// Turns the skin name stored in a skininfo.dat into a background colour and three button pictures.
// load() runs the steps in a fixed order, each needing the one before: find the selection file,
// read the name, resolve it to a folder under "skins", read skin.dat there, then load the
// pictures. A missing selection file, a refused name, an unparsable colour or a missing picture
// throws Failure, so a Skin is returned whole or not at all.
SkinLoader::SkinLoader(const QString& programFolder, const QString& currentFolder)
    : m_programFolder(programFolder)
    , m_currentFolder(currentFolder)
{
}

SkinLoader::Skin SkinLoader::load(SkinRecord& record) const
{
    const QString selectionFile = selectionFilePath();
    const QString folder = skinFolder(readSkinName(selectionFile), selectionFile);
    // Fills the caller's record as it reads, before the pictures are loaded, so a picture that
    // fails leaves the record already changed.
    const ColourValue backColour = readSkinFile(folder, record);
    const QDir dir(folder);
    return Skin{
        backColour,
        requiredPicture(dir.filePath(u"back-normal.bmp"_s)),
        requiredPicture(dir.filePath(u"back-down.bmp"_s)),
        requiredPicture(dir.filePath(u"back-up.bmp"_s)),
    };
}

namespace {

// A link that leads nowhere still counts: its failure is reported instead of
// passing over it to another folder's file.
bool holds(const QString& path)
{
    const QFileInfo file(path);
    // exists() follows a link and is false when the target is gone; isSymLink() catches that case.
    return file.exists() || file.isSymLink();
}

} // namespace

QString SkinLoader::selectionFilePath() const
{
    // The current folder's comes first, so that a skin chosen beside the
    // user's own files stays theirs; the program's folder has one for a
    // start from anywhere else, such as a menu or a terminal at home.
    const QString current = QDir(m_currentFolder).filePath(u"skininfo.dat"_s);
    if (holds(current))
        return current;
    const QString program = QDir(m_programFolder).filePath(u"skininfo.dat"_s);
    if (holds(program))
        return program;
    throw Failure(u"Neither the folder the program was started from, %1, nor the program's folder, %2, holds a "
                  u"skininfo.dat naming the skin"_s.arg(m_currentFolder, m_programFolder));
}

QString SkinLoader::skinsFolder() const
{
    return QDir(m_programFolder).filePath(u"skins"_s);
}

// Judges the text of the name alone, without touching the disk. The answer is a clause that
// completes "is refused: ", or nullopt for a usable name.
std::optional<QString> SkinLoader::nameProblem(const QString& name)
{
    if (name.isEmpty())
        return u"it is empty"_s;
    if (name == u"."_s || name == u".."_s)
        return u"\".\" and \"..\" name no skin folder"_s;
    // This is what stops a name such as "../other", which the comparison with ".." above lets
    // through.
    if (name.contains(u'/') || name.contains(u'\\'))
        return u"it holds a path separator; a skin name is a plain folder name"_s;
    const bool hasControl =
        std::any_of(name.cbegin(), name.cend(), [](QChar c) { return c.category() == QChar::Other_Control; });
    if (hasControl)
        return u"it holds a control character"_s;
    return std::nullopt;
}

QString SkinLoader::readSkinName(const QString& selectionFile)
{
    ItemReader reader(selectionFile);
    QString name = reader.readText(u"the skin name");
    reader.close();
    return name;
}

// Checks the name twice: as text before any path is built from it, then by where the folder really
// lies once links are resolved. The selection file's path serves only the error messages.
QString SkinLoader::skinFolder(const QString& name, const QString& selectionFile) const
{
    // The name comes from whatever folder the program was started from, so it
    // may only pick one of the folders under "skins", never lead elsewhere.
    const QString refused = u"%1: the skin name \"%2\" is refused: %3"_s;
    if (const std::optional<QString> problem = nameProblem(name))
        throw Failure(refused.arg(selectionFile, name, *problem));

    // Resolved like the skin's own folder below, so the two can be compared even when "skins" is
    // itself a link. canonicalFilePath() is empty for a path that does not exist.
    const QString skins = QFileInfo(skinsFolder()).canonicalFilePath();
    if (skins.isEmpty())
        throw Failure(u"%1: the skins folder %2 does not exist"_s.arg(selectionFile, skinsFolder()));
    const QFileInfo folder(QDir(skinsFolder()).filePath(name));
    if (!folder.exists()) {
        throw Failure(
            u"%1: the skin \"%2\" has no folder: %3 does not exist"_s.arg(selectionFile, name, folder.filePath()));
    }
    if (!folder.isDir())
        throw Failure(refused.arg(selectionFile, name, u"%1 is not a folder"_s.arg(folder.filePath())));
    const QString canonical = folder.canonicalFilePath();
    // The added slash makes the match end at a folder boundary: with skins at /p/skins, a link to
    // /p/skins-old/blue would pass a bare prefix test but fails this one. A link to another folder
    // inside skins is accepted.
    if (!canonical.startsWith(skins + u'/')) {
        throw Failure(refused.arg(selectionFile, name,
                                  u"its folder leads to %1, outside the skins folder %2"_s.arg(canonical, skins)));
    }
    return canonical;
}

ColourValue SkinLoader::readSkinFile(const QString& folder, SkinRecord& record) const
{
    ItemReader reader(QDir(folder).filePath(u"skin.dat"_s));
    // The reads follow the order of the file, not of the field numbers: first line, item, colour.
    record.field1 = reader.readLine(u"the skin's first line");
    record.field6 = reader.readText(u"the item before the background colour");
    // Line number and path are kept in locals because the colour is parsed only after the reader
    // is closed, and a failure must still name both.
    const int colourLine = reader.lineNumber();
    record.field5 = reader.readText(u"the background colour");
    const QString path = reader.path();
    reader.close();
    QString problem;
    const std::optional<ColourValue> colour = ColourValue::fromText(record.field5, &problem);
    if (!colour)
        throw Failure(u"%1, line %2: the background colour %3"_s.arg(path, QString::number(colourLine), problem));
    return *colour;
}
