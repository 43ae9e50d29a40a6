// The driving-control kinds as the settings store them ("Arrows", "Steering",
// "Tilt") and the three buttons that choose one, shared by the menu's
// settings and the driving run's pause panel.
#pragma once

#include <optional>
#include <string_view>

#include "platform/input.h"
#include "platform/ui.h"

namespace tr::controlkind {

// The vehicle input mode of a stored kind; none for any other text.
std::optional<InputMode> ModeFor(std::string_view control);
// The chosen kind's button is not interactable and outlined red; the others
// are interactable and outlined white.
void MarkButtons(Button* arrows, Button* steering, Button* tilt, bool arrowsChosen, bool steeringChosen,
                 bool tiltChosen);

}  // namespace tr::controlkind
