// The scripts' `expect save FIELD VALUE`: one member of the save record, read
// from the save file in the data folder and decoded by the game's own decoder.
// It only reads: a missing or damaged file fails the check and stays as it is
// (the recovery belongs to the game's reads).
//
//   expect save TotalCash 1250
//   expect save IsTrucksDataPopulated true
//   expect save TotalTrucks 2 | CurrentTruck 0
//   expect save TruckUnlockedOrNot 1 true      entry 1 of the jeep list
//   expect gold-shown Canvas/MainScreenPanel/Gold/Amount   the label shows the saved gold
#include <charconv>
#include <fstream>
#include <iterator>

#include "game/state/save_file.h"
#include "platform/engine.h"
#include "platform/ui.h"

namespace tr {
namespace {

std::optional<std::int32_t> Int(const std::string& t) {
  std::int32_t v = 0;
  auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  if (t.empty() || ec != std::errc() || p != t.data() + t.size()) return std::nullopt;
  return v;
}

// The decoded record, or nullopt with *what.
std::optional<TruckGameData> ReadRecord(std::string* what) {
  const std::string path = SaveFile(App::persistentDataPath(), 0).path();
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *what = "there is no save file";
    return std::nullopt;
  }
  std::vector<std::uint8_t> bytes;
  char buf[4096];
  while (in.read(buf, sizeof buf) || in.gcount() > 0) {
    bytes.insert(bytes.end(), buf, buf + in.gcount());
    if (bytes.size() > SaveFile::kMaxFileSize) {
      *what = "the save file is larger than a save file can be";
      return std::nullopt;
    }
  }
  auto record = TruckGameData::Decode(bytes);
  if (!record) {
    *what = "the save file cannot be decoded: " + record.error().ToString();
    return std::nullopt;
  }
  return std::move(record.value());
}

ScriptCheck Number(const char* name, std::int32_t have, const ScriptWord& want, std::string* what) {
  auto n = Int(want.text);
  if (!n) {
    *what = std::string("save ") + name + " is an integer: \"" + want.text + "\" is not one";
    return ScriptCheck::Bad;
  }
  if (*n == have) return ScriptCheck::Holds;
  *what = std::string("save ") + name + " is " + std::to_string(have);
  return ScriptCheck::Fails;
}

ScriptCheck Flag(const std::string& name, bool have, const ScriptWord& want, std::string* what) {
  if (want.quoted || (want.text != "true" && want.text != "false")) {
    *what = "save " + name + " is true or false: \"" + want.text + "\" is neither";
    return ScriptCheck::Bad;
  }
  if (have == (want.text == "true")) return ScriptCheck::Holds;
  *what = "save " + name + " is " + (have ? "true" : "false");
  return ScriptCheck::Fails;
}

ScriptCheck SaveHolds(const std::vector<ScriptWord>& args, std::string* what) {
  const std::string usage =
      "save needs TotalCash|IsTrucksDataPopulated|TotalTrucks|CurrentTruck VALUE or TruckUnlockedOrNot N VALUE";
  if (args.empty()) {
    *what = usage;
    return ScriptCheck::Bad;
  }
  const std::string& field = args[0].text;
  const bool perEntry = field == "TruckUnlockedOrNot";
  if (args.size() != (perEntry ? 3u : 2u)) {
    *what = usage;
    return ScriptCheck::Bad;
  }
  if (field != "TotalCash" && field != "IsTrucksDataPopulated" && field != "TotalTrucks" && field != "CurrentTruck" &&
      !perEntry) {
    *what = "the save record has no member " + field + "; " + usage;
    return ScriptCheck::Bad;
  }
  std::optional<std::int32_t> entry;
  if (perEntry && (!(entry = Int(args[1].text)) || *entry < 0)) {
    *what = "TruckUnlockedOrNot needs an entry number, not \"" + args[1].text + "\"";
    return ScriptCheck::Bad;
  }
  auto record = ReadRecord(what);
  if (!record) return ScriptCheck::Fails;
  if (field == "TotalCash") return Number("TotalCash", record->TotalCash, args[1], what);
  if (field == "TotalTrucks") return Number("TotalTrucks", record->TotalTrucks, args[1], what);
  if (field == "CurrentTruck") return Number("CurrentTruck", record->CurrentTruck, args[1], what);
  if (field == "IsTrucksDataPopulated")
    return Flag("IsTrucksDataPopulated", record->IsTrucksDataPopulated, args[1], what);
  const auto& list = record->TruckUnlockedOrNot;
  if (!list) {
    *what = "save TruckUnlockedOrNot is null (no jeep list stored)";
    return ScriptCheck::Fails;
  }
  if (static_cast<std::size_t>(*entry) >= list->size()) {
    *what = "save TruckUnlockedOrNot has " + std::to_string(list->size()) + " entries, no entry " + args[1].text;
    return ScriptCheck::Fails;
  }
  return Flag("TruckUnlockedOrNot " + args[1].text, (*list)[static_cast<std::size_t>(*entry)], args[2], what);
}

// `expect gold-shown PATH`: the text label at PATH shows the saved gold total.
ScriptCheck GoldShown(const std::vector<ScriptWord>& args, std::string* what) {
  if (args.size() != 1) {
    *what = "gold-shown needs PATH";
    return ScriptCheck::Bad;
  }
  const ScriptObject found = FindScriptObject(args[0].text);
  Text* label = found.object ? found.object->GetComponent<Text>() : nullptr;
  if (!label) {
    *what = "no text label at " + args[0].text;
    return ScriptCheck::Fails;
  }
  auto record = ReadRecord(what);
  if (!record) return ScriptCheck::Fails;
  if (label->text == std::to_string(record->TotalCash)) return ScriptCheck::Holds;
  *what = args[0].text + " shows \"" + label->text + "\", the saved gold is " + std::to_string(record->TotalCash);
  return ScriptCheck::Fails;
}

[[maybe_unused]] const bool kRegistered = [] {
  RegisterScriptCondition("save", &SaveHolds);
  RegisterScriptCondition("gold-shown", &GoldShown);
  return true;
}();

}  // namespace
}  // namespace tr
