// SPDX-License-Identifier: GPL-3.0-or-later
// Draws every picture the program ships with and writes it below the assets
// folder given on the command line:
//
//   orvek-make-assets <assets folder> [<path prefix>]
//
// With a prefix (say viewer/3) only the files whose path starts with it are
// written, which keeps the round trip short while one drawing is reworked.

#include "AssetWriter.h"
#include "Cursors.h"
#include "IconPainter.h"
#include "SkinPainter.h"
#include "ViewerScenes.h"

#include <QGuiApplication>
#include <QTextStream>

#include <exception>
#include <functional>

namespace {

// Builds the asset tree in four passes, icons, cursors, skin and viewer, each handing relative
// paths and their content to one shared filter. Pictures are handed over as functions and painted
// only when their path is selected, while texts arrive as finished bytes. The passes share nothing
// but that filter. The first exception ends the run in main, and the passes after it are not
// attempted.
class Selection final
{
public:
    Selection(const AssetWriter& writer, QString prefix)
        : m_writer(writer)
        , m_prefix(std::move(prefix))
    {
    }

    void image(const QString& path, const std::function<QImage()>& paint) const
    {
        if (wanted(path))
            m_writer.writeImage(path, paint());
    }

    void text(const QString& path, const QByteArray& bytes) const
    {
        if (wanted(path))
            m_writer.writeText(path, bytes);
    }

private:
    // An empty prefix matches each path, so a run without one writes everything. The match is on
    // plain text, not on folders: icons/hicolor/1 selects both the 16x16 and the 128x128 icon.
    bool wanted(const QString& path) const { return path.startsWith(m_prefix); }

    // Held by reference, so the writer must outlive this object; main declares it first.
    const AssetWriter& m_writer;
    QString m_prefix;
};

void makeIcons(const Selection& out)
{
    out.text(QStringLiteral("icons/orvek-file-searcher.svg"), IconPainter::svg());
    for (const int size : {16, 32, 48, 64, 128, 256}) {
        out.image(QStringLiteral("icons/hicolor/%1x%1/apps/orvek-file-searcher.png").arg(size),
                  [size] { return IconPainter::paint(size); });
    }
}

void makeCursors(const Selection& out)
{
    QByteArray hotspots;
    for (const CursorPicture& cursor : {Cursors::handshake(), Cursors::documentHand()}) {
        // The captured reference stays valid because image() calls the function before it returns.
        out.image(QStringLiteral("cursors/") + cursor.fileName, [&cursor] { return cursor.image; });
        // Added even when the prefix leaves the picture out, so hotspots.txt is complete whenever
        // it is written.
        hotspots +=
            QStringLiteral("%1 %2 %3\n").arg(cursor.fileName).arg(cursor.hotspot.x()).arg(cursor.hotspot.y()).toUtf8();
    }
    out.text(QStringLiteral("cursors/hotspots.txt"), hotspots);
}

void makeSkin(const Selection& out)
{
    // The program reads these with its own item reader, which wants CR LF.
    out.text(QStringLiteral("skininfo.dat"), QByteArrayLiteral("default\r\n"));
    out.text(QStringLiteral("skins/default/skin.dat"), SkinPainter::skinFile());
    const std::pair<const char*, SkinPainter::Look> looks[] = {
        {"back-normal.bmp", SkinPainter::Look::Normal},
        {"back-down.bmp", SkinPainter::Look::Pressed},
        {"back-up.bmp", SkinPainter::Look::Released},
    };
    for (const auto& [file, look] : looks) {
        out.image(QStringLiteral("skins/default/") + QLatin1StringView(file),
                  [look] { return SkinPainter::backButton(look); });
    }
}

void makeViewer(const Selection& out)
{
    QString names;
    int slot = 0;
    for (const ViewerPicture& picture : ViewerScenes::pictures()) {
        out.image(QStringLiteral("viewer/%1.jpg").arg(slot), [&picture] {
            const QImage image = picture.paint(picture.size);
            // Runs only for a picture that is painted; a mismatch throws before writeImage is
            // called and ends the program with exit code 1.
            if (image.size() != picture.size)
                throw std::runtime_error("a viewer picture came out at the wrong size");
            return image;
        });
        // Line order must follow the slots: the name for viewer/3.jpg is the fourth line. Names of
        // unselected pictures are gathered too.
        names += picture.displayName + u'\n';
        ++slot;
    }
    out.text(QStringLiteral("viewer/names.txt"), names.toUtf8());
}

} // namespace

int main(int argc, char* argv[])
{
    QGuiApplication app(argc, argv);
    const QStringList arguments = QGuiApplication::arguments();
    QTextStream err(stderr);
    // The program's own name is the first entry, so 2 or 3 entries mean one or two given
    // arguments.
    if (arguments.size() < 2 || arguments.size() > 3) {
        err << "usage: orvek-make-assets <assets folder> [<path prefix>]\n";
        return 2;
    }

    try {
        const AssetWriter writer(arguments.at(1));
        // Without a prefix value() yields an empty string, where at() would be out of range.
        const Selection out(writer, arguments.value(2));
        makeIcons(out);
        makeCursors(out);
        makeSkin(out);
        makeViewer(out);
    } catch (const std::exception& failure) {
        err << "orvek-make-assets: " << failure.what() << '\n';
        return 1;
    }
    return 0;
}
