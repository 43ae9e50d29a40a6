// Small helpers shared by the menu controller's files.
#pragma once

#include <string>

#include "platform/engine.h"
#include "platform/ui.h"

namespace tr::menu {

inline void SetActive(const Ref<GameObject>& g, bool on) {
  if (g) g->SetActive(on);
}
inline void SetText(const Ref<Text>& t, std::string value) {
  if (t) t->text = std::move(value);
}
void PlaySfx(const char* name);

}  // namespace tr::menu
