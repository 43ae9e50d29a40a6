// The game executable: boots the engine with the SQLite preference store,
// then runs the frame loop in a window (SDL2 + GLES 3) or headless on a
// virtual clock. Both run the same Engine::Frame.
#include <SDL.h>

#include <chrono>
#include <cstdio>
#include <exception>
#include <memory>
#include <string>

#include "engine/core/data_folder_lock.h"
#include "engine/core/engine.h"
#include "engine/script/script.h"
#include "options.h"
#include "platform/device.h"
#include "platform/engine.h"
#include "platform/render.h"
#include "platform/prefs.h"
#include "platform/quality.h"
#include "platform/ui.h"
#include "sdl_input.h"

namespace {

using tr::app::Options;

bool TakeScreenshot(const std::string& file) {
  const tr::ScriptCommand* cmd = tr::FindScriptCommand("screenshot");
  if (!cmd) {
    tr::Log("screenshot: this build has no renderer");
    return false;
  }
  std::string err = (*cmd)({file});
  if (!err.empty()) tr::Log("screenshot: " + err);
  return err.empty();
}

int RunHeadless(tr::Engine& engine, const Options& o) {
  const double dt = 1.0 / o.fps;
  while (!engine.quitRequested) {
    engine.Frame(dt);
    double t = tr::Time::realtimeSinceStartup();
    if (o.maxSeconds > 0 && t >= o.maxSeconds) break;
  }
  return engine.exitCode;
}

// The render system opens the window on the first frame, feeds keyboard,
// mouse and touch to input, draws and swaps; controllers and tilt come from
// SdlInput through its event hook.
int RunWindow(tr::Engine& engine, const Options& o) {
  tr::WindowSettings ws;
  ws.width = o.width;
  ws.height = o.height;
  ws.fullscreen = o.fullscreen;
  tr::Graphics::ConfigureWindow(ws);
  tr::app::SdlInput input;
  int listener = tr::Graphics::AddEventListener([&](const SDL_Event& e) {
    if (e.type == SDL_KEYDOWN && e.key.keysym.sym == SDLK_F11 && !e.key.repeat) tr::Graphics::SetFullscreen(!tr::Graphics::fullscreen());
    input.Handle(e);
  });
  auto last = std::chrono::steady_clock::now();
  int code = -1;
  while (!engine.quitRequested) {
    input.Poll();
    auto now = std::chrono::steady_clock::now();
    double dt = std::chrono::duration<double>(now - last).count();
    last = now;
    engine.Frame(dt);
    if (!tr::Graphics::window()) {
      std::fprintf(stderr, "tumbleridge: cannot open the window (run with --headless, or with SDL_VIDEODRIVER=offscreen "
                   "to render without a display)\n");
      code = 1;
      break;
    }
    double t = tr::Time::realtimeSinceStartup();
    if (!o.screenshot.empty() && t >= o.screenshotAfter) {
      code = TakeScreenshot(o.screenshot) ? 0 : 1;
      break;
    }
    if (o.maxSeconds > 0 && t >= o.maxSeconds) break;
  }
  tr::Graphics::RemoveEventListener(listener);
  return code >= 0 ? code : engine.exitCode;
}

}  // namespace

int main(int argc, char** argv) {
  std::string error;
  bool help = false;
  auto parsed = tr::app::ParseOptions(argc, argv, &error, &help);
  if (help) {
    std::fputs(tr::app::Usage(), stdout);
    return 0;
  }
  if (!parsed) {
    std::fprintf(stderr, "tumbleridge: %s\n%s", error.c_str(), tr::app::Usage());
    return 2;
  }
  const Options& o = *parsed;

  tr::EngineOptions eo;
  eo.headless = o.headless;
  eo.dataDir = o.dataDir;
  eo.contentDir = o.contentDir;
  eo.seed = o.seed;
  tr::Engine engine(eo);

  // One copy of the game per data folder: a second one would write the same
  // save and settings at once. It stops here, before it touches either.
  tr::DataFolderLock folderLock;
  std::string lockMessage;
  switch (folderLock.Acquire(tr::App::persistentDataPath(), &lockMessage)) {
    case tr::DataFolderLock::Outcome::Locked:
      break;
    case tr::DataFolderLock::Outcome::InUse:
      std::fprintf(stderr, "tumbleridge: %s\n", lockMessage.c_str());
      if (!o.headless) SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "Tumbleridge", lockMessage.c_str(), nullptr);
      return 3;
    case tr::DataFolderLock::Outcome::NoLocks:
      tr::Log(lockMessage + "; starting without a lock");
      break;
  }

  // A damaged store is replaced by a fresh one and a read-only one is read
  // into memory (the store logs either); one that cannot be opened at all
  // still lets the game start, on settings kept in memory.
  auto prefs = tr::OpenSqlitePrefsStore(tr::App::persistentDataPath(), &error,
                                        [](std::string_view line) { tr::Log(line); });
  if (!prefs) {
    tr::Log("Preferences: settings cannot be saved: " + error + "; the game keeps them only until it quits");
    prefs = tr::MakeMemoryPrefsStore(error);
  }
  tr::SetPrefsStore(std::move(prefs));
  tr::device::SetHeadless(o.headless);
  tr::device::StartReachabilityMonitor();

  if (!o.script.empty()) {
    auto script = tr::LoadScript(o.script, &error);
    if (!script) {
      std::fprintf(stderr, "tumbleridge: %s\n", error.c_str());
      return 1;
    }
    tr::RunScript(std::move(*script));
  }
  // A drive started without the menu takes its job from --job (or the defaults).
  if (o.startScene == "PlayMode" || !o.job.empty()) {
    const tr::ScriptCommand* job = tr::FindScriptCommand("job");
    std::string why;
    try {
      why = job ? (*job)({o.job}) : "this build has no job selections";
    } catch (const std::exception& e) {
      why = std::string("job: ") + e.what();
    }
    if (!why.empty()) {
      std::fprintf(stderr, "tumbleridge: %s\n", why.c_str());
      return 2;
    }
  }
  if (o.quality) {
    const auto levels = static_cast<int>(tr::QualitySettings::levels().size());
    if (*o.quality >= levels) {
      std::fprintf(stderr, "tumbleridge: --quality %d: the levels are 0 to %d\n", *o.quality, levels - 1);
      return 2;
    }
    tr::QualitySettings::SetQualityLevel(*o.quality);
    tr::Log("quality: level " + std::to_string(*o.quality) + " (" +
            tr::QualitySettings::levels()[static_cast<size_t>(*o.quality)].name + ")");
  }
  if (!engine.LoadSceneNow(o.startScene, &error)) {
    std::fprintf(stderr, "tumbleridge: %s\n", error.c_str());
    return 1;
  }
  int code = o.headless ? RunHeadless(engine, o) : RunWindow(engine, o);
  tr::device::StopReachabilityMonitor();
  return code;
}
