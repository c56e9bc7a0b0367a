// SPDX-License-Identifier: GPL-3.0-or-later
#include "ViewerScenes.h"

#include "Scenes.h"

// Lists the pictures, each with a name, a pixel size and the function that draws it. The table is
// built on the first call and shared by reference; listing a picture paints nothing.
const std::vector<ViewerPicture>& ViewerScenes::pictures()
{
    static const std::vector<ViewerPicture> all = {
        {QStringLiteral("Clara"), QSize(400, 497), &Scenes::reader},
        {QStringLiteral("Marisol"), QSize(500, 375), &Scenes::beach},
        {QStringLiteral("Ingrid"), QSize(400, 600), &Scenes::rain},
        {QStringLiteral("Rosalind"), QSize(345, 466), &Scenes::garden},
        {QStringLiteral("Thea"), QSize(600, 900), &Scenes::mountains},
        {QStringLiteral("Elin"), QSize(1167, 768), &Scenes::aurora},
        {QStringLiteral("Yasmin"), QSize(381, 486), &Scenes::cafe},
    };
    return all;
}
