// The process-wide preference store accessor and the in-memory store.
#include <cstdio>
#include <map>
#include <variant>

#include "platform/prefs.h"

namespace tr {

namespace {

// The function-local static is built on the first call, so the slot can also be used from the
// static initialisers of other files. It stays null until SetPrefsStore or Prefs fills it.
std::unique_ptr<PreferenceStore>& Installed() {
  static std::unique_ptr<PreferenceStore> store;
  return store;
}

// Each value keeps the type of its last set, and getters never convert: after SetInt("a", 3),
// GetFloat("a") gives 0.0f and TypeOf("a") gives Int. A missing key reads as an empty string or
// zero.
class MemoryStore final : public PreferenceStore {
 public:
  explicit MemoryStore(std::string notSavedReason) : notSavedReason_(std::move(notSavedReason)) {}

  std::string GetString(std::string_view key) const override { return Get<std::string>(key); }
  std::int32_t GetInt(std::string_view key) const override { return Get<std::int32_t>(key); }
  float GetFloat(std::string_view key) const override { return Get<float>(key); }

  bool SetString(std::string_view key, std::string_view value) override { return Set(key, std::string(value)); }
  bool SetInt(std::string_view key, std::int32_t value) override { return Set(key, value); }
  bool SetFloat(std::string_view key, float value) override { return Set(key, value); }

  bool HasKey(std::string_view key) const override { return values_.find(key) != values_.end(); }
  PrefType TypeOf(std::string_view key) const override {
    auto it = values_.find(key);
    if (it == values_.end()) return PrefType::None;
    return std::holds_alternative<std::string>(it->second) ? PrefType::Text
           : std::holds_alternative<std::int32_t>(it->second) ? PrefType::Int
                                                              : PrefType::Float;
  }
  // Deleting a key that is absent also counts as success.
  bool DeleteKey(std::string_view key) override {
    auto it = values_.find(key);
    if (it != values_.end()) values_.erase(it);
    return true;
  }
  bool DeleteAll() override {
    values_.clear();
    return true;
  }
  std::string notSavedReason() const override { return notSavedReason_; }

 private:
  using Value = std::variant<std::string, std::int32_t, float>;

  template <class T>
  T Get(std::string_view key) const {
    auto it = values_.find(key);
    if (it == values_.end()) return T{};
    const T* v = std::get_if<T>(&it->second);
    return v ? *v : T{};
  }

  // Overwriting replaces the type along with the value. The owned key string is built only when a
  // new entry is inserted.
  bool Set(std::string_view key, Value value) {
    auto it = values_.find(key);
    if (it == values_.end()) {
      values_.emplace(std::string(key), std::move(value));
    } else {
      it->second = std::move(value);
    }
    return true;
  }

  // The transparent std::less<> lets find take a string_view without building a std::string for
  // each lookup.
  std::map<std::string, Value, std::less<>> values_;
  std::string notSavedReason_;
};

}  // namespace

// The returned reference lasts only until the next SetPrefsStore call, so it should not be kept
// across one.
PreferenceStore& Prefs() {
  auto& store = Installed();
  if (!store) {
    std::fprintf(stderr, "Preferences: no store installed, keeping preferences in memory only\n");
    store = MakeMemoryPrefsStore();
  }
  return *store;
}

// Destroys the store installed before. Passing null empties the slot, and the next Prefs call then
// installs a memory store.
void SetPrefsStore(std::unique_ptr<PreferenceStore> store) { Installed() = std::move(store); }

std::unique_ptr<PreferenceStore> MakeMemoryPrefsStore(std::string notSavedReason) {
  return std::make_unique<MemoryStore>(std::move(notSavedReason));
}

}  // namespace tr
