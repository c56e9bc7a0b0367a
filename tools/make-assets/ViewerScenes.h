// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QImage>
#include <QSize>
#include <QString>

#include <vector>

// The picture viewer's seven pictures, in slot order. The sizes are the
// program's own: the viewer stretches each picture without keeping its
// proportions, so each has the shape it was made for.
struct ViewerPicture
{
    QString displayName;
    QSize size;
    QImage (*paint)(QSize size);
};

namespace ViewerScenes {

const std::vector<ViewerPicture>& pictures();

} // namespace ViewerScenes
