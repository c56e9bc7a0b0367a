// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What every scene file of the viewer's pictures starts from. Only those
// files include it: it makes the shared drawing steps, which a scene calls on
// almost every line, plain names inside namespace Scenes.

#include "Brushes.h"
#include "FigurePainter.h"
#include "SceneKit.h"
#include "Scenes.h"

#include <QPainter>
#include <QPainterPath>
#include <QRandomGenerator>

namespace Scenes {

using namespace SceneKit;
using Brushes::withAlpha;
using FigurePainter::Colouring;
using FigurePainter::HairStyle;
using FigurePainter::Head;

} // namespace Scenes
