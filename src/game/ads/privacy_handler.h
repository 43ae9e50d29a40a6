// For privacy-policy buttons placed in the scenes: when it starts it takes
// the button on its own object and adds a click handler that opens the
// privacy policy through the ad manager.
#pragma once

#include "platform/engine.h"
#include "platform/ui.h"

namespace tr {

class PrivacyHandler : public Component {
  TR_COMPONENT(PrivacyHandler, Component)

  Ref<Button> PrivacyPolicyBtn;  // filled at start with the button on this object

  void Start() override;
  // The click handler: AdsManager's ShowPrivacyPolicy on its Instance.
  void ShowPrivacyPolicy();
};

}  // namespace tr
