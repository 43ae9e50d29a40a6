#pragma once
// HTTP requests in the engine: web completions are delivered once per frame,
// at the start of the frame, and an engine's shutdown cancels what is still
// in flight, so no completion outlives the run that started it.
#include "platform/engine.h"
#include "platform/web.h"

namespace tr {

class WebSystem final : public EngineSystem {
 public:
  ~WebSystem() override;
  void BeginFrame() override;
};

}  // namespace tr
