#pragma once
// The engine core as the game sees it: objects, components, transforms,
// routines, reflection, time, scenes, assets and app services.
#include "platform/core/app.h"
#include "platform/core/asset.h"
#include "platform/core/component.h"
#include "platform/core/object.h"
#include "platform/core/reflect.h"
#include "platform/core/routine.h"
#include "platform/core/scene.h"
#include "platform/core/single_instance.h"
#include "platform/core/system.h"
#include "platform/core/time.h"
#include "platform/core/types.h"
