// Every picture of the sample game, each painted from nothing by one routine.
#pragma once

#include "canvas.h"

namespace qn::art {

constexpr int kScreenWidth = 800;
constexpr int kScreenHeight = 600;

// Backgrounds, the game's size, opaque.
Canvas titleBackground();
Canvas streetBackground();
Canvas cafeBackground();
Canvas hillBackground();
Canvas rooftopBackground();

// Characters from the waist up on a clear ground.
Canvas minaSprite();
Canvas minaSmileSprite();
Canvas soraSprite();
Canvas soraSmileSprite();

// The text window, the name plate, menu buttons, the Save and Load buttons, the save screen's
// slots, the click cursor and the title ornament.
Canvas messageWindow();
Canvas namePlate();
Canvas button();
Canvas hotButton();
Canvas saveSlot();
Canvas hotSaveSlot();
Canvas clickCursor();
Canvas titleOrnament();

// Rules of the transitions: grey levels, the brightest pixels appear first.
Canvas diagonalRule();
Canvas irisRule();
Canvas blindsRule();

}  // namespace qn::art
