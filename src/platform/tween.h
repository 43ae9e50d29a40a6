// Tweening package: the game-facing header. The tween engine itself
// (eases, loops, clocks, shakes) lives in engine/tween/tween.h.
#pragma once

#include "engine/tween/tween.h"
