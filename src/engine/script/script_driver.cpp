/*
 * Turns a script text into steps and plays them against the running engine. ParseScript splits
 * lines into words and remembers which were quoted; RunScript hands the result to a system whose
 * BeginFrame calls Run for the current step. Run carries the step out, or tests a condition
 * through Check, and answers whether to go on, stay on the step until the next frame, or end the
 * run. A step that lasts several frames is run again from its start each frame, so its progress
 * lives in waitStarted_ and dragAtEnd_.
 */
#include <charconv>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>

#include "engine/script/script.h"
#include "platform/device.h"
#include "platform/engine.h"
#include "platform/input.h"
#include "platform/prefs.h"
#include "platform/ui.h"

namespace tr {

// Walks each line character by character with three flags: inQuote, haveWord (a word has begun,
// even an empty one) and wasQuoted (a quote opened somewhere in it). A quote may open inside a
// word, so a"b c"d is the single word ab cd, marked as quoted. A quoted text has to close on its
// own line.
std::optional<ParsedScript> ParseScript(const std::string& text, const std::string& file, std::string* error) {
  ParsedScript s;
  s.file = file;
  std::istringstream in(text);
  std::string line;
  int n = 0;
  while (std::getline(in, line)) {
    ++n;
    ScriptStep step;
    step.line = n;
    step.text = line;
    std::string word;
    bool inQuote = false, haveWord = false, wasQuoted = false;
    // Pushes to words and quoted together, so that both can be read with the same index, as
    // IsQuoted does.
    auto endWord = [&] {
      step.words.push_back(word);
      step.quoted.push_back(wasQuoted);
      word.clear();
      haveWord = wasQuoted = false;
    };
    for (size_t i = 0; i < line.size(); ++i) {
      char c = line[i];
      if (inQuote) {
        if (c == '\\' && i + 1 < line.size() && (line[i + 1] == '"' || line[i + 1] == '\\')) {
          word += line[++i];
        } else if (c == '\\' && i + 1 < line.size() && line[i + 1] == 'n') {
          word += '\n';
          ++i;
        } else if (c == '"') {
          inQuote = false;
        } else {
          word += c;
        }
      } else if (c == '"') {
        inQuote = true;
        // Set at the opening quote rather than at the first character, so that "" still yields an
        // empty word.
        haveWord = wasQuoted = true;
      } else if (c == '#' && !haveWord && word.empty()) {
        // A # starts a comment only where a word could start: "log a#b" passes a#b, while "log a
        // #b" passes a alone.
        break;  // comment to the end of the line
      } else if (c == ' ' || c == '\t' || c == '\r') {
        // The carriage return counts as a blank, so a file with CRLF line ends does not get one
        // glued to the last word of each line.
        if (haveWord) endWord();
      } else {
        word += c;
        haveWord = true;
      }
    }
    if (inQuote) {
      if (error) *error = file + ":" + std::to_string(n) + ": unterminated quote";
      return std::nullopt;
    }
    if (haveWord) endWord();
    // Blank and comment lines give no step, so Run may read words[0] unchecked. They are still
    // counted in n, which keeps the reported line numbers right.
    if (!step.words.empty()) s.steps.push_back(std::move(step));
  }
  return s;
}

std::optional<ParsedScript> LoadScript(const std::string& path, std::string* error) {
  std::ifstream f(path);
  if (!f) {
    if (error) *error = path + ": cannot open the script";
    return std::nullopt;
  }
  std::stringstream ss;
  ss << f.rdbuf();
  // The path doubles as the script's name, so parse errors and failed steps are reported as
  // path:line.
  return ParseScript(ss.str(), path, error);
}

namespace {


// Numbers in scripts are read whole: "1.5x", "" or "abc" are not numbers.
std::optional<double> ParseNumber(const std::string& t) {
  // from_chars stops at the first character it cannot use, so p has to reach the end: "1.5x" stops
  // at the x and is refused. It also reads words such as inf and nan, which the isfinite test
  // turns away.
  double v = 0;
  const char* end = t.data() + t.size();
  auto [p, ec] = std::from_chars(t.data(), end, v);
  if (t.empty() || ec != std::errc() || p != end || !std::isfinite(v)) return std::nullopt;
  return v;
}

// Takes 32-bit decimal integers only: "1.0" stops at the dot and "2147483648" is out of range, and
// both give nullopt.
std::optional<std::int32_t> ParseInt(const std::string& t) {
  std::int32_t v = 0;
  const char* end = t.data() + t.size();
  auto [p, ec] = std::from_chars(t.data(), end, v);
  if (t.empty() || ec != std::errc() || p != end) return std::nullopt;
  return v;
}

// The tolerance is 1e-4 up to a magnitude of 1 and grows with y beyond it; callers pass the
// expected value as y. For an expected 0.5 it is 0.0001, for 2000 it is 0.2. This lets a stored
// float 0.1 equal the double 0.1 read from the script.
bool NumbersEqual(double x, double y) { return std::abs(x - y) <= 1e-4 * std::max(1.0, std::abs(y)); }

std::string Quoted(const std::string& t) { return "\"" + t + "\""; }

// A stream prints up to six significant digits without trailing zeros, so 30 shows as 30 where
// std::to_string would give 30.000000.
std::string Shown(float f) {
  std::ostringstream o;
  o << f;
  return o.str();
}

// Plays one script. The step at pc_ stays current until Run answers Next; finished_ is set once
// and stops further work.
class ScriptSystem : public EngineSystem {
 public:
  explicit ScriptSystem(ParsedScript s) : script_(std::move(s)) {}

  // Runs as many steps as it can in one frame and returns early only when a step has to wait or
  // ends the run. Steps with no wait between them, such as a key down followed by a key up,
  // therefore both happen before this call returns.
  void BeginFrame() override {
    if (finished_) return;
    while (pc_ < script_.steps.size()) {
      const ScriptStep& st = script_.steps[pc_];
      Outcome o = Run(st);
      // pc_ and waitStarted_ are left alone, so the next frame runs the same step and it can tell
      // that it has already begun.
      if (o == Outcome::Wait) return;
      if (o == Outcome::Fail) return Finish(1);
      if (o == Outcome::Quit) return Finish(0);
      ++pc_;
      // Has to be cleared before the next step, which would otherwise count its time from the
      // start of this one.
      waitStarted_ = -1;
    }
    // Reached when the steps run out, and at once for a script without steps; both count as
    // success.
    Finish(0);
  }

 private:
  enum class Outcome { Next, Wait, Fail, Quit };
  // A condition holds, does not hold (yet), or is written wrongly.
  enum class Cond { Holds, Fails, Bad };

  // finished_ is set as well as asking the app to quit, so that a further BeginFrame does not go
  // on with the script or quit a second time.
  void Finish(int code) {
    finished_ = true;
    App::Quit(code);
  }

  // Logs the reason with the place and the line as written, and returns Fail so that callers can
  // write "return Error(...)". BeginFrame turns that into exit code 1.
  Outcome Error(const ScriptStep& st, const std::string& msg) {
    Log(script_.file + ":" + std::to_string(st.line) + ": " + msg + "  [" + st.text + "]");
    return Outcome::Fail;
  }

  static std::string Joined(const std::vector<std::string>& w, size_t from) {
    std::string s;
    for (size_t i = from; i < w.size(); ++i) s += (i > from ? " " : "") + w[i];
    return s;
  }

  // An index past the end counts as not quoted, so callers need not check the length first.
  static bool IsQuoted(const ScriptStep& st, size_t i) { return i < st.quoted.size() && st.quoted[i]; }

  // A stored preference against the expected word, by the type it was stored
  // with: a text equals a quoted text exactly, numbers compare as numbers,
  // and `missing` is a key that holds nothing.
  static Cond PrefHolds(const std::string& key, const std::string& want, bool quoted, std::string* what) {
    PreferenceStore& p = Prefs();
    const PrefType type = p.TypeOf(key);
    // Only the bare word asks for absence. A quoted "missing" goes on to the comparison below as
    // an ordinary text.
    if (!quoted && want == "missing") {
      if (type == PrefType::None) return Cond::Holds;
      *what = "pref " + key + " is stored";
      return Cond::Fails;
    }
    switch (type) {
      case PrefType::None:
        *what = "pref " + key + " is not stored";
        // Fails and not Bad: the key may be stored later, so wait-until keeps checking.
        return Cond::Fails;
      case PrefType::Text: {
        if (!quoted) {
          *what = "pref " + key + " holds a text: write the expected text in double quotes";
          return Cond::Bad;
        }
        std::string v = p.GetString(key);
        if (v == want) return Cond::Holds;
        *what = "pref " + key + " is " + Quoted(v);
        return Cond::Fails;
      }
      case PrefType::Int: {
        std::int32_t v = p.GetInt(key);
        // Integers are compared exactly, without the tolerance used for floats, and an expected
        // 5.0 does not match a stored 5 because ParseInt refuses it.
        auto n = ParseInt(want);
        if (n && *n == v) return Cond::Holds;
        *what = "pref " + key + " is the integer " + std::to_string(v);
        return Cond::Fails;
      }
      case PrefType::Float: {
        float v = p.GetFloat(key);
        auto n = ParseNumber(want);
        if (n && NumbersEqual(v, *n)) return Cond::Holds;
        *what = "pref " + key + " is the float " + Shown(v);
        return Cond::Fails;
      }
    }
    return Cond::Fails;
  }

  // A field against the expected word, by what the field holds: texts (and
  // enum names, references) equal a quoted text, numbers and true/false
  // compare as such.
  static Cond FieldHolds(const Component& c, const std::string& field, const std::string& want, bool quoted,
                         std::string* what) {
    bool found = false;
    const Json v = FieldValue(c, field, &found);
    // An unknown field is Bad, which ends even a wait-until at once, whereas a value that differs
    // is Fails and is checked again next frame.
    if (!found) {
      *what = "no field " + c.type().name + "." + field;
      return Cond::Bad;
    }
    const std::string name = c.type().name + "." + field;
    if (v.is_string()) {
      if (!quoted) {
        *what = name + " holds a text: write the expected text in double quotes";
        return Cond::Bad;
      }
      if (v.get<std::string>() == want) return Cond::Holds;
      *what = name + " is " + Quoted(v.get<std::string>());
      return Cond::Fails;
    }
    if (v.is_number()) {
      auto n = ParseNumber(want);
      if (!n) {
        *what = name + " holds a number: \"" + want + "\" is not one";
        return Cond::Bad;
      }
      if (NumbersEqual(v.get<double>(), *n)) return Cond::Holds;
    } else if (v.is_boolean()) {
      if (want != "true" && want != "false") {
        *what = name + " holds true or false: \"" + want + "\" is neither";
        return Cond::Bad;
      }
      // want is known to be true or false here, so comparing it with "true" gives the expected
      // value.
      if (v.get<bool>() == (want == "true")) return Cond::Holds;
    } else if ((v.is_null() ? std::string("null") : v.dump()) == want) {
      // Null and structured values are compared as text: null with the word null, the others with
      // exactly what dump() writes.
      return Cond::Holds;
    }
    *what = name + " is " + (v.is_null() ? std::string("null") : v.dump());
    return Cond::Fails;
  }

  // Checks "scene X", "active P", "inactive P", "text P T", "pref K V",
  // "field P C.F V" from word `at`; sets *what unless it holds, and *used to
  // the words it took.
  Cond Check(const ScriptStep& st, size_t at, std::string* what, size_t* used) {
    const auto& w = st.words;
    if (at >= w.size()) {
      *what = "missing condition";
      return Cond::Bad;
    }
    const std::string& kind = w[at];
    // Checks that n words follow the condition's name and records in *used those words plus the
    // name itself. For "expect text P T", at is 1 and n is 2: index 3 exists in the four words,
    // and *used becomes 3.
    auto need = [&](size_t n) {
      if (at + n >= w.size()) {
        *what = kind + " needs " + std::to_string(n) + " argument(s)";
        return false;
      }
      *used = n + 1;
      return true;
    };
    if (kind == "scene") {
      if (!need(1)) return Cond::Bad;
      if (ActiveSceneName() == w[at + 1]) return Cond::Holds;
      *what = "scene is \"" + ActiveSceneName() + "\", not \"" + w[at + 1] + "\"";
      return Cond::Fails;
    }
    if (kind == "active" || kind == "inactive") {
      if (!need(1)) return Cond::Bad;
      // "@Type" finds only active components: none found is inactive.
      const ScriptObject found = FindScriptObject(w[at + 1]);
      if (found.ambiguous) {
        *what = found.error;
        return Cond::Bad;
      }
      GameObject* g = found.object;
      // A path that names no object counts as not active, so "inactive PATH" also holds once the
      // object is gone.
      bool active = g && g->activeInHierarchy();
      if (active == (kind == "active")) return Cond::Holds;
      *what = w[at + 1] + (g ? (active ? " is active" : " is inactive") : " does not exist");
      return Cond::Fails;
    }
    if (kind == "text") {
      if (!need(2)) return Cond::Bad;
      if (!IsQuoted(st, at + 2)) {
        *what = "text needs the expected text in double quotes";
        return Cond::Bad;
      }
      Cond failed = Cond::Fails;
      // Target sets failed to say whether a missing object is worth waiting for (Fails) or the
      // reference itself is ambiguous (Bad).
      GameObject* g = Target(w[at + 1], what, &failed);
      if (!g) return failed;
      Text* t = g->GetComponent<Text>();
      if (t && t->text == w[at + 2]) return Cond::Holds;
      *what = t ? "text of " + w[at + 1] + " is " + Quoted(t->text) : "no text at " + w[at + 1];
      return Cond::Fails;
    }
    if (kind == "pref") {
      if (!need(2)) return Cond::Bad;
      return PrefHolds(w[at + 1], w[at + 2], IsQuoted(st, at + 2), what);
    }
    if (kind == "field") {
      if (!need(3)) return Cond::Bad;
      // The first dot splits the word; whatever follows it, further dots included, is passed on as
      // the field name.
      size_t dot = w[at + 2].find('.');
      if (dot == std::string::npos) {
        *what = "field must be Component.Field";
        return Cond::Bad;
      }
      Cond failed = Cond::Fails;
      GameObject* g = Target(w[at + 1], what, &failed);
      if (!g) return failed;
      Component* c = g->GetComponent(w[at + 2].substr(0, dot));
      if (!c) {
        *what = "no " + w[at + 2].substr(0, dot) + " on " + w[at + 1];
        // A component that is not there is treated like an object that is not there: wait-until
        // goes on, expect fails.
        return Cond::Fails;
      }
      return FieldHolds(*c, w[at + 2].substr(dot + 1), w[at + 3], IsQuoted(st, at + 3), what);
    }
    if (kind == "time-scale") {
      if (!need(1)) return Cond::Bad;
      auto n = ParseNumber(w[at + 1]);
      if (!n) {
        *what = "time-scale needs a number, not \"" + w[at + 1] + "\"";
        return Cond::Bad;
      }
      if (NumbersEqual(Time::timeScale(), *n)) return Cond::Holds;
      *what = "time scale is " + Shown(Time::timeScale());
      return Cond::Fails;
    }
    if (kind == "data-file") {
      // A file directly in the data folder: a bare name, never a path out of it.
      if (!need(1)) return Cond::Bad;
      const std::string& name = w[at + 1];
      if (!IsQuoted(st, at + 1) || name.empty() || name == "." || name == ".." ||
          name.find('/') != std::string::npos) {
        *what = "data-file needs a file name in double quotes, without a folder";
        return Cond::Bad;
      }
      // With an error_code the check reports a missing file as false instead of throwing. A folder
      // of that name does not satisfy it either.
      std::error_code ec;
      if (std::filesystem::is_regular_file(std::filesystem::path(App::persistentDataPath()) / name, ec))
        return Cond::Holds;
      *what = "no file " + Quoted(name) + " in the data folder";
      return Cond::Fails;
    }
    // Looked up after the built-in conditions, so a module cannot replace one of those by
    // registering the same name.
    if (const ScriptCondition* handler = FindScriptCondition(kind)) {
      // A module's condition takes the rest of the step.
      std::vector<ScriptWord> args;
      for (size_t i = at + 1; i < w.size(); ++i) args.push_back({w[i], IsQuoted(st, i)});
      *used = w.size() - at;
      switch ((*handler)(args, what)) {
        case ScriptCheck::Holds: return Cond::Holds;
        case ScriptCheck::Fails: return Cond::Fails;
        case ScriptCheck::Bad: return Cond::Bad;
      }
    }
    *what = "unknown condition '" + kind + "'";
    return Cond::Bad;
  }

  // The object a condition names by path or "@Type"; nullptr with *what and
  // *failure: Fails when there is none (it may appear), Bad when "@Type" is ambiguous.
  static GameObject* Target(const std::string& ref, std::string* what, Cond* failure) {
    ScriptObject found = FindScriptObject(ref);
    if (found.object) return found.object;
    *what = found.error;
    *failure = found.ambiguous ? Cond::Bad : Cond::Fails;
    return nullptr;
  }

  // The operation's argument from its word, strictly by the kind it takes.
  static std::optional<Arg> ParseArg(ArgKind kind, const std::string& word, bool quoted, std::string* why) {
    // On nullopt, why is worded to follow the operation's name, as in "Door.Open takes an integer,
    // not "x"".
    switch (kind) {
      case ArgKind::None:
        *why = "takes no argument";
        return std::nullopt;
      case ArgKind::Int:
        if (auto n = ParseInt(word)) return Arg(static_cast<int>(*n));
        *why = "takes an integer, not \"" + word + "\"";
        return std::nullopt;
      case ArgKind::Float:
        if (auto n = ParseNumber(word)) return Arg(*n);
        *why = "takes a number, not \"" + word + "\"";
        return std::nullopt;
      case ArgKind::Bool:
        if (word == "true" || word == "false") return Arg(word == "true");
        *why = "takes true or false, not \"" + word + "\"";
        return std::nullopt;
      case ArgKind::Text:
        if (quoted) return Arg(word);
        *why = "takes a text: write it in double quotes";
        return std::nullopt;
      case ArgKind::Object:
        return Arg::Parse(kind, word);
    }
    return std::nullopt;
  }

  // Carries out one step, or one frame's worth of it. It is entered again each frame while it
  // answers Wait, so anything that must happen once has to be guarded by waitStarted_ < 0. The
  // built-in words are tried first, then registered tasks, then registered commands.
  Outcome Run(const ScriptStep& st) {
    const auto& w = st.words;
    const std::string& cmd = w[0];
    if (cmd == "wait") {
      if (w.size() != 2) return Error(st, "wait needs SECONDS");
      auto seconds = ParseNumber(w[1]);
      if (!seconds || *seconds < 0) return Error(st, "wait needs SECONDS, not \"" + w[1] + "\"");
      // Takes the start time in the first frame only; BeginFrame has reset it to -1 when the step
      // before ended.
      if (waitStarted_ < 0) waitStarted_ = Time::realtimeSinceStartup();
      // Half a frame of slack so that "wait 1" at 60 fps is exactly 60 frames.
      return Time::realtimeSinceStartup() + 1e-6 >= waitStarted_ + *seconds ? Outcome::Next : Outcome::Wait;
    }
    if (cmd == "wait-until") {
      double timeout = 30.0;
      size_t words = w.size();
      // The last two words are the timeout if the first of them is an unquoted timeout.
      // "wait-until pref timeout 5" is thus read as a timeout of 5 with an incomplete condition;
      // writing "timeout" in quotes makes it the key.
      if (words >= 3 && w[words - 2] == "timeout" && !IsQuoted(st, words - 2)) {
        auto t = ParseNumber(w[words - 1]);
        if (!t || *t < 0) return Error(st, "timeout needs SECONDS, not \"" + w[words - 1] + "\"");
        timeout = *t;
        words -= 2;
      }
      // The timeout words are cut off a copy, because a module's condition takes every remaining
      // word and would get them as arguments. The original st keeps the full line for messages.
      ScriptStep cond = st;
      cond.words.resize(words);
      std::string what;
      size_t used = 0;
      if (waitStarted_ < 0) waitStarted_ = Time::realtimeSinceStartup();
      // Checked before the time is looked at, so a condition that already holds passes even with a
      // timeout of 0.
      Cond c = Check(cond, 1, &what, &used);
      if (c == Cond::Bad) return Error(st, what);
      if (c == Cond::Holds) {
        if (1 + used != words) return Error(st, "unexpected words after the condition");
        return Outcome::Next;
      }
      // what was filled by the latest Check, so the message tells the state at the moment of
      // giving up.
      if (Time::realtimeSinceStartup() - waitStarted_ > timeout)
        return Error(st, "timed out after " + Shown(static_cast<float>(timeout)) + " s: " + what);
      return Outcome::Wait;
    }
    if (cmd == "expect") {
      std::string what;
      size_t used = 0;
      Cond c = Check(st, 1, &what, &used);
      if (c == Cond::Bad) return Error(st, what);
      if (c == Cond::Fails) return Error(st, "expectation failed: " + what);
      // used counts from word 1, so 1 is added for the word expect: "expect active A" has three
      // words and used is 2. A further word is an error rather than silently ignored.
      if (1 + used != w.size()) return Error(st, "unexpected words after the expectation");
      return Outcome::Next;
    }
    if (cmd == "click") {
      if (w.size() != 2) return Error(st, "click needs PATH");
      const ScriptObject found = FindScriptObject(w[1]);
      // For "@Type" the lookup's own error is reported, since it says whether there was none or
      // several; a plain path gets the shorter message below.
      if (!found.object && w[1].starts_with('@')) return Error(st, found.error);
      Button* b = found.object ? found.object->GetComponent<Button>() : nullptr;
      if (!b) return Error(st, "no button at " + w[1]);
      // An empty string means the click went through; otherwise it holds the reason, which fails
      // the step.
      std::string why = ClickButton(b);
      return why.empty() ? Outcome::Next : Error(st, "cannot click " + w[1] + ": " + why);
    }
    if (cmd == "call") {
      if (w.size() < 3 || w.size() > 4) return Error(st, "call needs PATH Component.Operation [ARG]");
      const ScriptObject found = FindScriptObject(w[1]);
      GameObject* g = found.object;
      size_t dot = w[2].find('.');
      if (!g) return Error(st, found.error);
      if (dot == std::string::npos) return Error(st, "operation must be Component.Operation");
      Component* c = g->GetComponent(w[2].substr(0, dot));
      if (!c) return Error(st, "no " + w[2].substr(0, dot) + " on " + w[1]);
      std::string op = w[2].substr(dot + 1);
      ArgKind kind = ArgKind::None;
      // Operations are searched before routines, so if a type has both under one name the
      // operation decides the argument's kind. The kind is needed before the word can be parsed.
      if (const OpInfo* o = c->type().FindOp(op)) kind = o->arg;
      else if (const RoutineInfo* r = c->type().FindRoutine(op)) kind = r->arg;
      else return Error(st, c->type().name + " has no operation " + op);
      Arg a;
      if (w.size() == 4) {
        std::string why;
        auto parsed = ParseArg(kind, w[3], IsQuoted(st, 3), &why);
        if (!parsed) return Error(st, c->type().name + "." + op + " " + why);
        a = std::move(*parsed);
      } else if (kind != ArgKind::None) {
        return Error(st, c->type().name + "." + op + " needs an argument");
      }
      // An exception from the called operation becomes a failed step with its line number instead
      // of passing through BeginFrame into the engine.
      try {
        c->CallOperation(op, a);
      } catch (const std::exception& e) {
        return Error(st, c->type().name + "." + op + " failed: " + e.what());
      }
      return Outcome::Next;
    }
    if (cmd == "set-pref") {
      if (w.size() != 4) return Error(st, "set-pref needs KEY int|float|text VALUE");
      bool ok = false;
      if (w[2] == "int") {
        auto n = ParseInt(w[3]);
        if (!n) return Error(st, "set-pref int needs a 32-bit integer, not \"" + w[3] + "\"");
        ok = Prefs().SetInt(w[1], *n);
      } else if (w[2] == "float") {
        auto n = ParseNumber(w[3]);
        // The range is tested on the double, since converting a value beyond a float's range is
        // undefined: 1e39 is a fine double but is refused here.
        if (!n || std::abs(*n) > std::numeric_limits<float>::max())
          return Error(st, "set-pref float needs a number, not \"" + w[3] + "\"");
        ok = Prefs().SetFloat(w[1], static_cast<float>(*n));
      } else if (w[2] == "text") {
        if (!IsQuoted(st, 3)) return Error(st, "set-pref text needs the text in double quotes");
        ok = Prefs().SetString(w[1], w[3]);
      } else {
        return Error(st, "set-pref type must be int, float or text");
      }
      return ok ? Outcome::Next : Error(st, "the preference store refused the value");
    }
    if (cmd == "key") {
      if (w.size() != 3 || (w[1] != "down" && w[1] != "up")) return Error(st, "key needs down|up NAME");
      Input::SetKey(w[2], w[1] == "down");
      return Outcome::Next;
    }
    if (cmd == "drag") {
      // drag X Y TO_X TO_Y SECONDS: the mouse held down at (X, Y) and moved
      // evenly to (TO_X, TO_Y) over SECONDS of real time, then let go. Points
      // are fractions of the screen's width and height from its bottom-left.
      if (w.size() != 6) return Error(st, "drag needs X Y TO_X TO_Y SECONDS");
      double v[5];
      for (int i = 0; i < 5; ++i) {
        auto n = ParseNumber(w[i + 1]);
        // The first four numbers are fractions from 0 to 1, the fifth a duration that only has to
        // be non-negative.
        if (!n || (i < 4 && (*n < 0 || *n > 1)) || (i == 4 && *n < 0))
          return Error(st, "drag needs fractions of the screen from 0 to 1 and SECONDS, not \"" + w[i + 1] + "\"");
        v[i] = *n;
      }
      const Vec2 screen = UiScreenSize();
      const Vec2 from(static_cast<float>(v[0]) * screen.x, static_cast<float>(v[1]) * screen.y);
      const Vec2 to(static_cast<float>(v[2]) * screen.x, static_cast<float>(v[3]) * screen.y);
      // First frame: press at the start point without moving. dragAtEnd_ may still be true from an
      // earlier drag and would make this one let go in its second frame.
      if (waitStarted_ < 0) {
        waitStarted_ = Time::realtimeSinceStartup();
        dragAtEnd_ = false;
        Input::SetPointer(from, true);
        return Outcome::Wait;
      }
      // Let go a frame after reaching the end, so the last move is seen.
      if (dragAtEnd_) {
        Input::SetPointer(to, false);
        return Outcome::Next;
      }
      // With 0 seconds t is 1 at once, which also avoids a division by zero. Such a drag still
      // takes three frames: press, move to the end, let go.
      const double t = v[4] > 0 ? (Time::realtimeSinceStartup() - waitStarted_) / v[4] : 1.0;
      dragAtEnd_ = t + 1e-6 >= 1.0;
      // Halfway through the time the pointer is halfway along the line. From t = 1 on the end
      // point itself is used, so a late frame cannot overshoot.
      Input::SetPointer(dragAtEnd_ ? to : from + (to - from) * static_cast<float>(t), true);
      return Outcome::Wait;
    }
    if (cmd == "internet") {
      if (w.size() != 2 || (w[1] != "on" && w[1] != "off" && w[1] != "auto"))
        return Error(st, "internet needs on|off|auto");
      // auto lifts the override that on and off set.
      device::ForceReachability(w[1] == "on" ? device::ReachabilityForce::On : w[1] == "off" ? device::ReachabilityForce::Off : device::ReachabilityForce::None);
      return Outcome::Next;
    }
    if (cmd == "log") {
      // log field PATH Component.Field writes the field's current value.
      if (w.size() == 4 && w[1] == "field" && !IsQuoted(st, 1)) {
        const ScriptObject target = FindScriptObject(w[2]);
        GameObject* g = target.object;
        size_t dot = w[3].find('.');
        if (!g) return Error(st, target.error);
        if (dot == std::string::npos) return Error(st, "field must be Component.Field");
        Component* c = g->GetComponent(w[3].substr(0, dot));
        if (!c) return Error(st, "no " + w[3].substr(0, dot) + " on " + w[2]);
        bool found = false;
        std::string value = FieldText(*c, w[3].substr(dot + 1), &found);
        if (!found) return Error(st, "no field " + w[3] + " on " + w[2]);
        Log(w[2] + " " + w[3] + " = " + value);
        return Outcome::Next;
      }
      // The words are joined with single spaces, so wider gaps survive only inside quotes.
      Log(Joined(w, 1));
      return Outcome::Next;
    }
    if (cmd == "quit") return Outcome::Quit;
    // Tasks may take several frames and are looked up before commands, so a task wins over a
    // command of the same name.
    if (const ScriptTask* task = FindScriptTask(cmd)) {
      // waitStarted_ serves here as the mark that the task has begun: first is true in exactly one
      // call per step.
      const bool first = waitStarted_ < 0;
      if (first) waitStarted_ = Time::realtimeSinceStartup();
      std::string err;
      switch ((*task)(std::vector<std::string>(w.begin() + 1, w.end()), first, &err)) {
        case ScriptProgress::Running: return Outcome::Wait;
        case ScriptProgress::Done: return Outcome::Next;
        case ScriptProgress::Failed: return Error(st, err.empty() ? cmd + " failed" : err);
      }
    }
    if (const ScriptCommand* h = FindScriptCommand(cmd)) {
      // Commands finish within the call. They get their words without the quoting, and an empty
      // result means success.
      std::string err = (*h)(std::vector<std::string>(w.begin() + 1, w.end()));
      return err.empty() ? Outcome::Next : Error(st, err);
    }
    return Error(st, "unknown step '" + cmd + "'");
  }

  ParsedScript script_;
  size_t pc_ = 0;
  // Real time at which the current step began, or -1 while it has not; a negative value is what
  // the steps test for.
  double waitStarted_ = -1;
  bool dragAtEnd_ = false;  // a drag step reached its end point
  bool finished_ = false;
};

}  // namespace

// The system takes over the script, and its first step runs in the system's first BeginFrame, not
// inside this call.
void RunScript(ParsedScript script) { AddSystem(std::make_unique<ScriptSystem>(std::move(script)), "ScriptSystem"); }

}  // namespace tr
