// Animation package: the game-facing header. Clips, the clip player and the
// parameter-driven animator live in engine/animation/clip.h.
#pragma once

#include "engine/animation/clip.h"
