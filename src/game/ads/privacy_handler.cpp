/*
 * Hooks the button found beside the component at start, so that a click is passed on to the ad
 * manager.
 */
#include "game/ads/privacy_handler.h"

#include "game/ads/ads_manager.h"

namespace tr {

TR_REFLECT(PrivacyHandler) {
  t.field("PrivacyPolicyBtn", &PrivacyHandler::PrivacyPolicyBtn);
  t.op("ShowPrivacyPolicy", &PrivacyHandler::ShowPrivacyPolicy);
}

void PrivacyHandler::Start() {
  PrivacyPolicyBtn = gameObject()->GetComponent<Button>();
  if (!PrivacyPolicyBtn) {
    Log("PrivacyHandler: " + gameObject()->path() + " has no button");
    return;
  }
  // The call stores names, not a method pointer, so both strings must stay in step with the
  // registration in TR_REFLECT.
  PersistentCall call;
  call.Target = gameObject();
  call.Component = "PrivacyHandler";
  call.Method = "ShowPrivacyPolicy";
  PrivacyPolicyBtn->OnClick.push_back(std::move(call));
}

void PrivacyHandler::ShowPrivacyPolicy() { AdsManager::Instance()->ShowPrivacyPolicy(); }

}  // namespace tr
