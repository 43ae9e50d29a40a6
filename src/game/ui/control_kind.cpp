/*
 * Turns a stored control kind into the vehicle's input mode and shows on three buttons which kind
 * is chosen.
 */
#include "game/ui/control_kind.h"

namespace tr::controlkind {

std::optional<InputMode> ModeFor(std::string_view control) {
  if (control == "Arrows") return InputMode::TouchButtons;
  if (control == "Steering") return InputMode::SteeringWheel;
  if (control == "Tilt") return InputMode::Tilt;
  return std::nullopt;
}

void MarkButtons(Button* arrows, Button* steering, Button* tilt, bool arrowsChosen, bool steeringChosen,
                 bool tiltChosen) {
  const std::pair<Button*, bool> buttons[] = {{arrows, arrowsChosen}, {steering, steeringChosen}, {tilt, tiltChosen}};
  for (auto [button, chosen] : buttons) {
    if (!button) continue;
    // With Tilt chosen, its button can't be pressed again while the other two stay open to a tap.
    // Each flag is applied on its own; nothing here checks that exactly one is set.
    button->Interactable = !chosen;
    if (auto* outline = button->gameObject()->GetComponent<Outline>())
      outline->EffectColor = chosen ? Color(1, 0, 0, 1) : Color(1, 1, 1, 1);
  }
}

}  // namespace tr::controlkind
