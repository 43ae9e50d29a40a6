// Sky package: the game-facing header. The headless model (clock, seasons,
// weather presets, temperature, lighting and precipitation) lives in
// engine/sky/sky_model.h.
#pragma once

#include "engine/sky/sky_model.h"
