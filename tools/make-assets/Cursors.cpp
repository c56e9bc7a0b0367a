// SPDX-License-Identifier: GPL-3.0-or-later
#include "Cursors.h"

#include "PixelArt.h"

#include "assets/CursorHotspots.h"

namespace {

// An ink ties one letter of the pixel rows to a colour. Case matters: 'A' and 'a' are a skin tone
// and its shade, 'N' and 'n' the sleeve and its lighter cuff.
const PixelArt::Ink outline{'K', QColor(20, 20, 28)};
const PixelArt::Ink lightSkin{'A', QColor(247, 213, 184)};
const PixelArt::Ink lightSkinShade{'a', QColor(224, 172, 138)};
const PixelArt::Ink darkSkin{'B', QColor(184, 122, 80)};
const PixelArt::Ink sleeve{'N', QColor(35, 58, 140)};
const PixelArt::Ink cuff{'n', QColor(74, 104, 196)};
// The same white serves as the sheet of paper in one picture and as the right-hand sleeve in the
// other, each with the grey 'g' as its shaded part.
const PixelArt::Ink paper{'W', QColor(255, 255, 255)};
const PixelArt::Ink fold{'g', QColor(201, 206, 216)};

} // namespace

// Each string is one row of the picture, 32 letters wide, and there are 32 rows. The drawing fills
// rows 9 to 24, counted from 0, and the rest is margin. A letter used in the rows needs its ink in
// the list below them, while '.' marks the empty background and has none.
CursorPicture Cursors::handshake()
{
    // The hand from the left has the darker skin and a navy sleeve; its thumb
    // lies over the other hand, whose fingers wrap around it.
    const QImage image = PixelArt::fromRows(
        {
            "................................", "................................", "................................",
            "................................", "................................", "................................",
            "................................", "................................", "................................",
            "..........KKKKKKKK..............", "......KKKKBBBBBBBBK......KKKKKKK", ".....KBBBBBBBBBBBBBKKKKKKKgWWWWW",
            "KKKKKKBBBKKKKKKKKKKAAAAAAKgWWWWW", "NNNNnBBBKAAAAAAAAAAAAAAAAKgWWWWW", "NNNNnBBBKaaaaaaaaaaAAAAAAKgWWWWW",
            "NNNNnBBKKKKKKKKKKKAAAAAAAKgWWWWW", "NNNNnBKAAAAAAAAAAAAAAAAAAKgWWWWW", "NNNNnBKaaaaaaaaaaaAAAAAAAKgWWWWW",
            "NNNNnBKKKKKKKKKKKKAAAAAAAKgWWWWW", "NNNNnBBKAAAAAAAAAAAAAAAAAKgWWWWW", "NNNNnBBKaaaaaaaaaaAAAAAAKKKKKKKK",
            "NNNNnBBBKKKKKKKKKKAAAAAK........", "NNNNnBBBBKaaaaaaaaaaaaK.........", "KKKKKBBBBBKKKKKKKKKKKK..........",
            "....KKKKKK......................", "................................", "................................",
            "................................", "................................", "................................",
            "................................", "................................",
        },
        {outline, lightSkin, lightSkinShade, darkSkin, sleeve, cuff, paper, fold});
    // The hotspot is a pixel of this picture, so shifting the drawing within its grid means
    // changing the hotspot as well.
    return {QStringLiteral("handshake.png"), image, CursorHotspots::handshake()};
}

// The sheet is drawn at the left, its folded corner growing by one 'g' per row, and the hand
// reaches in from the lower right with a finger across the page. This picture leaves out the
// darker skin and adds two inks of its own for the writing.
CursorPicture Cursors::documentHand()
{
    // These two stay local because the handshake has no text. The heading has the same blue as the
    // sleeve but its own letter, so either can be recoloured alone.
    const PixelArt::Ink heading{'H', QColor(35, 58, 140)};
    const PixelArt::Ink line{'L', QColor(150, 158, 172)};
    const QImage image = PixelArt::fromRows(
        {
            "................................", ".KKKKKKKKKKKKK..................", ".KWWWWWWWWWWWKgK................",
            ".KWWWWWWWWWWWKggK...............", ".KWWHHHHHHHWWKgggK..............", ".KWWWWWWWWWWWKggggK.............",
            ".KWWWWWWWWWWWKKKKKK.............", ".KWWWWWWWWWWWWWWWWK.............", ".KWWLLLLLLLLLLLLWWK.............",
            ".KWWWWWWWWWWWWWWWWK.............", ".KWWLLLLLLLLLLLLWWK.............", ".KWWWWWWWWWWWWWWWWK.............",
            ".KWWLLLLLLLLLLLLWWK.............", ".KWWWWWWWWWWWWWWWWKKKKK.........", ".KWWLLLLLLLLLLLLWWKAAAAK........",
            ".KWWWWWWWWWWWWWWWWKaAAAAK.......", ".KWWLLLLLLLLLLLLWWKKKKAAK.......", ".KWWWWWWWWWWWWWWWWKAAAAAAK......",
            ".KWWLLLLLLLLKKKKKKKaAAAAAK......", ".KWWWWWWWWWKAAAAAAAAAAAAAAK.....", ".KWWLLLLLLKAAAAAAAAAAAAAAAK.....",
            ".KWWWWWWWWKaaaaaaaaAAAAAAAK.....", ".KWWLLLLLLWKKKKKKKKAAAAAAAK.....", ".KWWWWWWWWWWWWWWWWKAAAAAAAAK....",
            ".KWWWWWWWWWWWWWWWWKaAAAAAAAAK...", ".KKKKKKKKKKKKKKKKKKKaAAAAAANNK..", "...................KaAAAANNNNNK.",
            "....................KaANNNNNNNNK", ".....................KNNNNNNNNNN", "......................KNNNNNNNNN",
            ".......................KnNNNNNNN", "........................KnNNNNNN",
        },
        {outline, lightSkin, lightSkinShade, sleeve, cuff, paper, fold, heading, line});
    return {QStringLiteral("document-hand.png"), image, CursorHotspots::documentHand()};
}
