// Small helpers shared by the menu controller's files.
#pragma once

#include <string>

#include "platform/engine.h"
#include "platform/ui.h"

namespace tr::menu {

using ::tr::SetActive;  // the null-safe one of platform/core/component.h
inline void SetText(const Ref<Text>& t, std::string value) {
  if (t) t->text = std::move(value);
}
void PlaySfx(const char* name);

}  // namespace tr::menu
