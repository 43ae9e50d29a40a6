#pragma once
// Scripts that drive a run step by step (the end-to-end test interface).
//
//   # comment
//   wait 1.5                                  seconds of real time (frames headless)
//   wait-until scene GamePlay timeout 10      any condition of expect
//   click Canvas/PrivacyPanel/Accept          a click at the button's centre, as a pointer gives it
//   call Canvas/Controller PrivacyCheck.StartGame [ARG]
//   expect scene NAME | active PATH | inactive PATH | text PATH "..." |
//          pref KEY VALUE | field PATH Component.Field VALUE | data-file "NAME" |
//          time-scale VALUE | save FIELD VALUE (registered by the game's state)
//   set-pref KEY int|float|text VALUE
//   key down|up NAME
//   internet on|off                            forces the reachability the game sees
//   screenshot FILE | log TEXT | quit
// Every PATH may instead be "@Type": the object of the one active and enabled
// component of that type (an error names the type when there is none or several).
// Other words are looked up in the commands modules register (e.g. "ads"), and
// other conditions in the conditions they register (e.g. "save").
// Texts are in double quotes; numbers are read whole. Preferences and fields
// compare by the type they hold ("pref KEY missing" for a key not stored).
// A failed expectation or click, a timeout, a malformed value or an unknown
// step ends the run with exit code 1 and a message naming the line.
#include <optional>
#include <string>
#include <vector>

namespace tr {

struct ScriptStep {
  int line = 0;
  std::vector<std::string> words;  // quotes removed
  std::vector<bool> quoted;        // per word: it was written in double quotes
  std::string text;                // the line as written
};

struct ParsedScript {
  std::string file;
  std::vector<ScriptStep> steps;
};

// Splits lines into words; a quoted text is one word. nullopt with *error on
// an unterminated quote or an unreadable file.
std::optional<ParsedScript> ParseScript(const std::string& text, const std::string& file, std::string* error);
std::optional<ParsedScript> LoadScript(const std::string& path, std::string* error);

// Runs a script inside the current engine; installed as a system.
void RunScript(ParsedScript script);

}  // namespace tr
