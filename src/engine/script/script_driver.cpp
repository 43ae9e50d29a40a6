#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "engine/script/script.h"
#include "platform/device.h"
#include "platform/engine.h"
#include "platform/input.h"
#include "platform/prefs.h"
#include "platform/ui.h"

namespace tr {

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
    bool inQuote = false, haveWord = false;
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
        haveWord = true;
      } else if (c == '#' && !haveWord && word.empty()) {
        break;  // comment to the end of the line
      } else if (c == ' ' || c == '\t' || c == '\r') {
        if (haveWord) step.words.push_back(word);
        word.clear();
        haveWord = false;
      } else {
        word += c;
        haveWord = true;
      }
    }
    if (inQuote) {
      if (error) *error = file + ":" + std::to_string(n) + ": unterminated quote";
      return std::nullopt;
    }
    if (haveWord) step.words.push_back(word);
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
  return ParseScript(ss.str(), path, error);
}

namespace {

GameObject* ObjectAtPath(const std::string& path) { return FindObjectAtPath(path); }

std::string PrefText(const std::string& key) {
  PreferenceStore& p = Prefs();
  if (!p.HasKey(key)) return "";
  std::string s = p.GetString(key);
  if (!s.empty()) return s;
  int i = p.GetInt(key);
  float f = p.GetFloat(key);
  if (i != 0 || f == 0.0f) return std::to_string(i);
  std::ostringstream o;
  o << f;
  return o.str();
}

bool NumbersEqual(const std::string& a, const std::string& b) {
  char* ea = nullptr;
  char* eb = nullptr;
  double x = std::strtod(a.c_str(), &ea), y = std::strtod(b.c_str(), &eb);
  if (a.empty() || b.empty() || *ea || *eb) return false;
  return std::abs(x - y) <= 1e-4 * std::max(1.0, std::abs(y));
}

class ScriptSystem : public EngineSystem {
 public:
  explicit ScriptSystem(ParsedScript s) : script_(std::move(s)) {}
  int order() const override { return -90; }  // after input, before the UI handles pointers

  void BeginFrame() override {
    if (finished_) return;
    while (pc_ < script_.steps.size()) {
      const ScriptStep& st = script_.steps[pc_];
      Outcome o = Run(st);
      if (o == Outcome::Wait) return;
      if (o == Outcome::Fail) return Finish(1);
      if (o == Outcome::Quit) return Finish(0);
      ++pc_;
      waitStarted_ = -1;
    }
    Finish(0);
  }

 private:
  enum class Outcome { Next, Wait, Fail, Quit };

  void Finish(int code) {
    finished_ = true;
    App::Quit(code);
  }

  Outcome Error(const ScriptStep& st, const std::string& msg) {
    Log(script_.file + ":" + std::to_string(st.line) + ": " + msg + "  [" + st.text + "]");
    return Outcome::Fail;
  }

  static std::string Joined(const std::vector<std::string>& w, size_t from) {
    std::string s;
    for (size_t i = from; i < w.size(); ++i) s += (i > from ? " " : "") + w[i];
    return s;
  }

  // Checks "scene X", "active P", "inactive P", "text P T"; sets *what on failure.
  bool Holds(const std::vector<std::string>& w, size_t at, std::string* what, size_t* used) {
    if (at >= w.size()) {
      *what = "missing condition";
      return false;
    }
    const std::string& kind = w[at];
    auto need = [&](size_t n) {
      if (at + n >= w.size()) {
        *what = kind + " needs " + std::to_string(n) + " argument(s)";
        return false;
      }
      *used = n + 1;
      return true;
    };
    if (kind == "scene") {
      if (!need(1)) return false;
      if (ActiveSceneName() == w[at + 1]) return true;
      *what = "scene is \"" + ActiveSceneName() + "\", not \"" + w[at + 1] + "\"";
      return false;
    }
    if (kind == "active" || kind == "inactive") {
      if (!need(1)) return false;
      GameObject* g = ObjectAtPath(w[at + 1]);
      bool active = g && g->activeInHierarchy();
      if (active == (kind == "active")) return true;
      *what = w[at + 1] + (g ? (active ? " is active" : " is inactive") : " does not exist");
      return false;
    }
    if (kind == "text") {
      if (!need(2)) return false;
      GameObject* g = ObjectAtPath(w[at + 1]);
      Text* t = g ? g->GetComponent<Text>() : nullptr;
      if (t && t->text == w[at + 2]) return true;
      *what = t ? "text of " + w[at + 1] + " is \"" + t->text + "\"" : "no text at " + w[at + 1];
      return false;
    }
    if (kind == "pref") {
      if (!need(2)) return false;
      std::string v = PrefText(w[at + 1]);
      if (v == w[at + 2] || NumbersEqual(v, w[at + 2])) return true;
      *what = "pref " + w[at + 1] + " is \"" + v + "\"";
      return false;
    }
    if (kind == "field") {
      if (!need(3)) return false;
      GameObject* g = ObjectAtPath(w[at + 1]);
      size_t dot = w[at + 2].find('.');
      if (!g || dot == std::string::npos) {
        *what = g ? "field must be Component.Field" : "no object at " + w[at + 1];
        return false;
      }
      Component* c = g->GetComponent(w[at + 2].substr(0, dot));
      bool found = false;
      std::string v = c ? FieldText(*c, w[at + 2].substr(dot + 1), &found) : "";
      if (found && (v == w[at + 3] || NumbersEqual(v, w[at + 3]))) return true;
      *what = !c ? "no " + w[at + 2].substr(0, dot) + " on " + w[at + 1]
                 : (!found ? "no field " + w[at + 2] : w[at + 2] + " is " + v);
      return false;
    }
    *what = "unknown condition '" + kind + "'";
    return false;
  }

  Outcome Run(const ScriptStep& st) {
    const auto& w = st.words;
    const std::string& cmd = w[0];
    if (cmd == "wait") {
      if (w.size() != 2) return Error(st, "wait needs SECONDS");
      if (waitStarted_ < 0) waitStarted_ = Time::realtimeSinceStartup();
      // Half a frame of slack so that "wait 1" at 60 fps is exactly 60 frames.
      return Time::realtimeSinceStartup() + 1e-6 >= waitStarted_ + std::atof(w[1].c_str()) ? Outcome::Next : Outcome::Wait;
    }
    if (cmd == "wait-until") {
      double timeout = 30.0;
      std::string what;
      size_t used = 0;
      std::vector<std::string> cond(w.begin(), w.end());
      if (cond.size() >= 3 && cond[cond.size() - 2] == "timeout") {
        timeout = std::atof(cond.back().c_str());
        cond.resize(cond.size() - 2);
      }
      if (waitStarted_ < 0) waitStarted_ = Time::realtimeSinceStartup();
      if (Holds(cond, 1, &what, &used)) {
        if (1 + used != cond.size()) return Error(st, "unexpected words after the condition");
        return Outcome::Next;
      }
      if (what.rfind("unknown", 0) == 0 || what.find("needs") != std::string::npos) return Error(st, what);
      if (Time::realtimeSinceStartup() - waitStarted_ > timeout)
        return Error(st, "timed out after " + std::to_string(timeout) + " s: " + what);
      return Outcome::Wait;
    }
    if (cmd == "expect") {
      std::string what;
      size_t used = 0;
      if (!Holds(w, 1, &what, &used)) return Error(st, "expectation failed: " + what);
      if (1 + used != w.size()) return Error(st, "unexpected words after the expectation");
      return Outcome::Next;
    }
    if (cmd == "click") {
      if (w.size() != 2) return Error(st, "click needs PATH");
      GameObject* g = ObjectAtPath(w[1]);
      Button* b = g ? g->GetComponent<Button>() : nullptr;
      if (!b) return Error(st, "no button at " + w[1]);
      if (!b->isActiveAndEnabled()) return Error(st, "button " + w[1] + " is not active");
      if (!b->Interactable) return Error(st, "button " + w[1] + " is not interactable");
      b->Press();
      return Outcome::Next;
    }
    if (cmd == "call") {
      if (w.size() < 3 || w.size() > 4) return Error(st, "call needs PATH Component.Operation [ARG]");
      GameObject* g = ObjectAtPath(w[1]);
      size_t dot = w[2].find('.');
      if (!g) return Error(st, "no object at " + w[1]);
      if (dot == std::string::npos) return Error(st, "operation must be Component.Operation");
      Component* c = g->GetComponent(w[2].substr(0, dot));
      if (!c) return Error(st, "no " + w[2].substr(0, dot) + " on " + w[1]);
      std::string op = w[2].substr(dot + 1);
      ArgKind kind = ArgKind::None;
      if (const OpInfo* o = c->type().FindOp(op)) kind = o->arg;
      else if (const RoutineInfo* r = c->type().FindRoutine(op)) kind = r->arg;
      else return Error(st, c->type().name + " has no operation " + op);
      Arg a = w.size() == 4 ? Arg::Parse(kind, w[3]) : Arg();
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
      if (w[2] == "int") ok = Prefs().SetInt(w[1], std::atoi(w[3].c_str()));
      else if (w[2] == "float") ok = Prefs().SetFloat(w[1], std::strtof(w[3].c_str(), nullptr));
      else if (w[2] == "text") ok = Prefs().SetString(w[1], w[3]);
      else return Error(st, "set-pref type must be int, float or text");
      return ok ? Outcome::Next : Error(st, "the preference store refused the value");
    }
    if (cmd == "key") {
      if (w.size() != 3 || (w[1] != "down" && w[1] != "up")) return Error(st, "key needs down|up NAME");
      Input::SetKey(w[2], w[1] == "down");
      return Outcome::Next;
    }
    if (cmd == "internet") {
      if (w.size() != 2 || (w[1] != "on" && w[1] != "off" && w[1] != "auto"))
        return Error(st, "internet needs on|off|auto");
      device::ForceReachability(w[1] == "on" ? device::ReachabilityForce::On : w[1] == "off" ? device::ReachabilityForce::Off : device::ReachabilityForce::None);
      return Outcome::Next;
    }
    if (cmd == "log") {
      Log(Joined(w, 1));
      return Outcome::Next;
    }
    if (cmd == "quit") return Outcome::Quit;
    if (const ScriptCommand* h = FindScriptCommand(cmd)) {
      std::string err = (*h)(std::vector<std::string>(w.begin() + 1, w.end()));
      return err.empty() ? Outcome::Next : Error(st, err);
    }
    return Error(st, "unknown step '" + cmd + "'");
  }

  ParsedScript script_;
  size_t pc_ = 0;
  double waitStarted_ = -1;
  bool finished_ = false;
};

}  // namespace

void RunScript(ParsedScript script) { AddSystem(std::make_unique<ScriptSystem>(std::move(script))); }

}  // namespace tr
