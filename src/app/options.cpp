/*
 * Turns the command line into an Options value in one left-to-right pass, followed by a check of
 * options that exclude each other. The first bad argument ends the pass with nullopt and a message
 * in *error, so the caller gets no half-read options. An option given twice keeps its last value.
 * Limits that depend on loaded content are left to main, which checks --quality against the number
 * of levels.
 */
#include "options.h"

#include <cstdio>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace tr::app {

const char* Usage() {
  return "usage: tumbleridge [options]\n"
         "  --headless              run without window, GL or audio device, on a virtual clock\n"
         "  --start-scene NAME      first scene (default Consent)\n"
         "  --job K=V,...           job of a PlayMode start: start=, destination=, trailer=, jeep=\n"
         "  --script FILE           drive the run with a script (exit code 1 when a step fails)\n"
         "  --data-dir DIR          data folder (default $XDG_DATA_HOME/tumbleridge or ~/.local/share/tumbleridge)\n"
         "  --content-dir DIR       scenes, templates and assets (default: the build's content folder)\n"
         "  --seed N                seed of the random source\n"
         "  --fps N                 headless frames per second (default 60)\n"
         "  --screenshot FILE       write a PNG of the frame after --after SECONDS (default 1) and quit\n"
         "  --after SECONDS\n"
         "  --max-seconds S         quit after S seconds of real (headless: virtual) time\n"
         "  --quality N             graphics quality level N of content/quality.json (0 = the first) to start with\n"
         "  --fullscreen            start in desktop fullscreen (F11 toggles)\n"
         "  --size WxH              window size (default 1280x720)\n";
}

std::optional<Options> ParseOptions(int argc, char** argv, std::string* error, bool* help) {
  Options o;
  *help = false;
  for (int i = 1; i < argc; ++i) {
    std::string_view a = argv[i];
    // Takes the next argument and moves i onto it, so the loop does not read it as an option: for
    // "--fps 30" at i = 1 it returns argv[2], and the loop goes on at 3. The text is taken as it
    // is, even when it starts with dashes.
    auto value = [&](const char* name) -> const char* {
      if (i + 1 >= argc) {
        *error = std::string(name) + " needs a value";
        return nullptr;
      }
      return argv[++i];
    };
    auto number = [&](const char* name, double* out) {
      const char* v = value(name);
      if (!v) return false;
      char* end = nullptr;
      *out = std::strtod(v, &end);
      // strtod stops at the first character it cannot use, so "30fps" leaves end at the "f" and is
      // refused. Empty text needs its own test, because there end already points at the
      // terminator.
      if (!*v || *end || *out < 0) {
        *error = std::string(name) + " needs a non-negative number, got '" + v + "'";
        return false;
      }
      return true;
    };
    if (a == "--help" || a == "-h") {
      *help = true;
      // The caller must test *help before the result: this returns options as read so far, and
      // later arguments are not looked at.
      return o;
    } else if (a == "--headless") {
      o.headless = true;
    } else if (a == "--fullscreen") {
      o.fullscreen = true;
    } else if (a == "--start-scene" || a == "--script" || a == "--data-dir" || a == "--content-dir" || a == "--screenshot" ||
               a == "--job") {
      // argv[i] is read before value() moves i, so an error names the option and not its value.
      const char* v = value(argv[i]);
      if (!v) return std::nullopt;
      std::string& dst = a == "--start-scene" ? o.startScene
                         : a == "--script"    ? o.script
                         : a == "--data-dir"  ? o.dataDir
                         : a == "--content-dir" ? o.contentDir
                         : a == "--job"       ? o.job
                                                : o.screenshot;
      dst = v;
    } else if (a == "--seed") {
      const char* v = value("--seed");
      if (!v) return std::nullopt;
      uint64_t seed = 0;
      const char* end = v + std::strlen(v);
      // from_chars covers the full 64-bit range, which a double could not hold exactly. It takes
      // no sign or leading space here; "12a" fails because ptr stops short of end, and a number
      // too large sets ec.
      auto [ptr, ec] = std::from_chars(v, end, seed);
      if (!*v || ec != std::errc() || ptr != end) {
        *error = std::string("--seed needs a whole number from 0 to 18446744073709551615, got '") + v + "'";
        return std::nullopt;
      }
      o.seed = seed;
    } else if (a == "--fps") {
      if (!number("--fps", &o.fps)) return std::nullopt;
      // number() lets 0 through, but RunHeadless divides 1 by this value. At the minimum of 1 a
      // frame lasts one virtual second.
      if (o.fps < 1) {
        *error = "--fps must be at least 1";
        return std::nullopt;
      }
    } else if (a == "--after") {
      if (!number("--after", &o.screenshotAfter)) return std::nullopt;
    } else if (a == "--max-seconds") {
      if (!number("--max-seconds", &o.maxSeconds)) return std::nullopt;
    } else if (a == "--quality") {
      const char* v = value("--quality");
      if (!v) return std::nullopt;
      int level = -1;
      const char* end = v + std::strlen(v);
      auto [ptr, ec] = std::from_chars(v, end, level);
      // A minus sign parses for an int, so negative levels need their own test.
      if (!*v || ec != std::errc() || ptr != end || level < 0) {
        *error = std::string("--quality needs a level number from 0, got '") + v + "'";
        return std::nullopt;
      }
      o.quality = level;
    } else if (a == "--size") {
      const char* v = value("--size");
      if (!v) return std::nullopt;
      if (std::sscanf(v, "%dx%d", &o.width, &o.height) != 2 || o.width < 64 || o.height < 64) {
        *error = std::string("--size needs WxH, got '") + v + "'";
        return std::nullopt;
      }
    } else {
      *error = "unknown option '" + std::string(a) + "'";
      return std::nullopt;
    }
  }
  // Headless frames are never drawn, so a screenshot of one would be a blank picture.
  if (o.headless && !o.screenshot.empty()) {
    *error = "--screenshot needs the window build's renderer and cannot be used with --headless "
             "(leave out --headless; SDL_VIDEODRIVER=offscreen renders without a display)";
    // Tested after the loop because the two options may come in either order.
    return std::nullopt;
  }
  return o;
}

}  // namespace tr::app
