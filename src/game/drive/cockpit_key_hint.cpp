/*
 * On Awake, writes the first key bound to Action, between Prefix and Suffix, into the Text on the
 * same object.
 */
#include "game/drive/cockpit_key_hint.h"

#include "platform/ui.h"

namespace tr {

TR_REFLECT(CockpitKeyHint) {
  t.field("Action", &CockpitKeyHint::Action);
  t.field("Prefix", &CockpitKeyHint::Prefix);
  t.field("Suffix", &CockpitKeyHint::Suffix);
}

std::string CockpitKeyHint::KeyFor(CockpitAction action) {
  for (const CockpitBinding& b : Input::cockpitBindings())
    if (b.action == action && !b.keys.empty()) return std::string(b.keys.front());
  return "";
}

void CockpitKeyHint::Awake() {
  auto* text = gameObject()->GetComponent<Text>();
  const std::string key = KeyFor(Action);
  // With no key bound, the Text keeps the caption it already has.
  if (text && !key.empty()) text->text = Prefix + key + Suffix;
}

}  // namespace tr
