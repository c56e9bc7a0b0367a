// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QImage>
#include <QSize>

// The viewer's seven pictures, each drawn at the size it is given. All are
// flat illustrations of invented women, every one fully clothed, in a
// setting of her own.
namespace Scenes {

QImage reader(QSize size);    // reading in a library, by lamp light
QImage beach(QSize size);     // on the beach at sunset, holding on to her hat
QImage rain(QSize size);      // under an umbrella in a city street at night
QImage garden(QSize size);    // among leaves and flowers
QImage mountains(QSize size); // a hiker above misty ridges at dawn
QImage aurora(QSize size);    // on a dock under the northern lights
QImage cafe(QSize size);      // with a cup of tea by a window in autumn

} // namespace Scenes
