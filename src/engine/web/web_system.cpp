/*
 * Pumps web completions each frame and shuts the worker down on destruction.
 */
#include "engine/web/web_system.h"

namespace tr {

WebSystem::~WebSystem() { web::Shutdown(); }

void WebSystem::BeginFrame() { web::PumpCompletions(); }

TR_SYSTEM(WebSystem);

}  // namespace tr
