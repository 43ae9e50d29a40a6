// PlayController's control layout: the control side and kind chosen in the
// pause panel, the five driving controls placed for them (and lifted clear of
// a banner at the bottom edge), and the minimap follower's switch.
#include <algorithm>
#include <cmath>
#include <optional>

#include "game/ads/ads_manager.h"
#include "game/drive/cockpit_parts.h"
#include "game/drive/play_controller.h"
#include "game/state/pref_keys.h"
#include "game/ui/control_kind.h"
#include "game/world/minimap.h"
#include "platform/input.h"
#include "platform/prefs.h"
#include "platform/ui.h"

namespace tr {

using cockpit::Click;

namespace {

// One control's place: anchors (minimum and maximum alike), and pivot and
// anchored position where the layout gives them.
struct Place {
  Vec2 anchor;
  std::optional<Vec2> pivot;
  std::optional<Vec2> position;
};
struct Layout {
  const char* side;
  bool tilt;
  Place gas, handbrake, leftArrow, rightArrow, steering;
};

// Canvas units at the reference resolution. With tilt the handbrake moves to
// the corner opposite the gas pedal and the steering controls keep their place.
const Layout kLayouts[] = {
    {"Left", false,
     {{1, 0}, Vec2(1, 0), Vec2(-100, 25)}, {{1, 0}, Vec2(1, 0), Vec2(-275, 25)},
     {{0, 0}, Vec2(0, 0), Vec2(100, 25)}, {{0, 0}, Vec2(0, 0), Vec2(320, 25)},
     {{0, 0}, Vec2(0.5f, 0.5f), Vec2(300, 225)}},
    {"Left", true,
     {{1, 0}, Vec2(1, 0), Vec2(-100, 25)}, {{0, 0}, Vec2(0, 0), Vec2(100, 25)},
     {{0, 0}, {}, {}}, {{0, 0}, {}, {}}, {{0, 0}, {}, {}}},
    {"Right", false,
     {{0, 0}, Vec2(0, 0), Vec2(100, 25)}, {{0, 0}, Vec2(0, 0), Vec2(275, 25)},
     {{1, 0}, Vec2(1, 0), Vec2(-320, 25)}, {{1, 0}, Vec2(1, 0), Vec2(-100, 25)},
     {{1, 0}, Vec2(0.5f, 0.5f), Vec2(-300, 225)}},
    {"Right", true,
     {{0, 0}, Vec2(0, 0), Vec2(100, 25)}, {{1, 0}, Vec2(1, 0), Vec2(-100, 25)},
     {{1, 0}, {}, {}}, {{1, 0}, {}, {}}, {{1, 0}, {}, {}}},
};

void Apply(const Ref<GameObject>& control, const Place& place) {
  RectTransform* rect = control ? control->rectTransform() : nullptr;
  if (!rect) return;
  rect->anchorMin = rect->anchorMax = place.anchor;
  if (place.pivot) rect->pivot = *place.pivot;
  if (place.position) rect->anchoredPosition = *place.position;
}

bool Overlap(const Vec4& a, const Vec4& b) {
  return a.x < b.x + b.z && b.x < a.x + a.z && a.y < b.y + b.w && b.y < a.y + a.w;
}

}  // namespace

void PlayController::ChangeControlSide(int LeftOrRight) {
  Click();
  CurrentControlSide += LeftOrRight;
  if (CurrentControlSide == 0) CurrentControlSide = 2;
  if (CurrentControlSide == 3) CurrentControlSide = 1;
  if (CurrentControlSide == 1) {
    Prefs().SetString(prefkey::ControlSide, "Left");
    if (ControlSideText) ControlSideText->text = "LEFT";
    ChangeControlSideColor(cockpit::kRed, cockpit::kWhite);
  } else if (CurrentControlSide == 2) {
    Prefs().SetString(prefkey::ControlSide, "Right");
    if (ControlSideText) ControlSideText->text = "RIGHT";
    ChangeControlSideColor(cockpit::kWhite, cockpit::kRed);
  }
  SetControlSides();
  SetControlBtnsPositions();
}

void PlayController::ChangeControlSideColor(Color FirstImageColor, Color SecondImageColor) {
  if (!ControlSideBg) return;
  const std::pair<const char*, Color> options[] = {{"Option (1)", FirstImageColor}, {"Option (2)", SecondImageColor}};
  for (auto [name, color] : options)
    if (GameObject* option = ControlSideBg->FindChild(name))
      if (auto* image = option->GetComponent<Image>()) image->color = color;
}

// Each control kind's holder carries a set for either side; the kind the
// vehicle input uses shows, and within it the stored side's set. The arrows
// and the steering wheel show with their kind.
void PlayController::SetControlSides() {
  const bool left = Prefs().GetString(prefkey::ControlSide) == "Left";
  const InputMode mode = Input::mode();
  const std::pair<Ref<GameObject>*, InputMode> holders[] = {{&ArrowsSidesHolder, InputMode::TouchButtons},
                                                            {&SteeringSidesHolder, InputMode::SteeringWheel},
                                                            {&TiltSidesHolder, InputMode::Tilt}};
  for (auto [holder, kind] : holders) {
    if (!*holder) continue;
    (*holder)->SetActive(kind == mode);
    if (GameObject* l = (*holder)->FindChild("Left")) l->SetActive(left);
    if (GameObject* r = (*holder)->FindChild("Right")) r->SetActive(!left);
  }
  SetActive(LeftArrow, mode == InputMode::TouchButtons);
  SetActive(RightArrow, mode == InputMode::TouchButtons);
  SetActive(Steering, mode == InputMode::SteeringWheel);
}

void PlayController::SetControlBtnsPositions() {
  const std::string side = Prefs().GetString(prefkey::ControlSide);
  const bool tilt = Input::mode() == InputMode::Tilt;
  for (const Layout& l : kLayouts) {
    if (side != l.side || tilt != l.tilt) continue;
    // The table's places, then the banner's lift on top of them again.
    MoveBottomRow(-bannerLift_);
    Apply(Gas, l.gas);
    Apply(Handbrake, l.handbrake);
    Apply(LeftArrow, l.leftArrow);
    Apply(RightArrow, l.rightArrow);
    Apply(Steering, l.steering);
    MoveBottomRow(bannerLift_);
    // The on-screen wheel turns about the centre of its rectangle wherever the
    // layout puts it, so it needs nothing more after a move.
    return;
  }
}

// A banner at the screen's bottom edge draws over the game. Where it would
// cover one of the driving controls in the place the table gives it (on
// narrow screens: a steering arrow and the handbrake), the whole bottom row,
// with the control kinds' hints, stands on the banner instead of on the
// screen's edge: up by the banner's height. Without such a banner the
// controls are where the table puts them.
float PlayController::BannerLift() const {
  const AdsManager* ads = AdsManager::Existing();
  const Canvas* canvas = PlayPanel ? PlayPanel->GetComponentInParent<Canvas>() : nullptr;
  if (!ads || !canvas || !(canvas->scaleFactor > 0.0f)) return 0.0f;
  const float k = canvas->scaleFactor;
  float lift = 0.0f;
  for (const Vec4& banner : ads->ShownBannerRects(UiScreenSize())) {
    if (banner.y > 0.5f) continue;
    for (const Ref<GameObject>* control : {&Gas, &Handbrake, &LeftArrow, &RightArrow, &Steering}) {
      if (!*control || !(*control)->activeInHierarchy()) continue;
      Vec4 place = ScreenRect(control->get());
      place.y -= bannerLift_ * k;
      if (Overlap(place, banner)) lift = std::max(lift, banner.w / k);
    }
  }
  return lift;
}

void PlayController::KeepControlsClearOfBanners() {
  const float lift = BannerLift();
  if (std::fabs(lift - bannerLift_) < 0.01f) return;
  MoveBottomRow(lift - bannerLift_);
  bannerLift_ = lift;
}

void PlayController::MoveBottomRow(float dy) {
  if (dy == 0.0f) return;
  for (Ref<GameObject>* part : {&Gas, &Handbrake, &LeftArrow, &RightArrow, &Steering, &ArrowsSidesHolder,
                                &SteeringSidesHolder, &TiltSidesHolder})
    if (RectTransform* rect = *part ? (*part)->rectTransform() : nullptr) rect->anchoredPosition.y += dy;
}

void PlayController::SetVehicleControl(std::string control) {
  Click();
  if (auto mode = controlkind::ModeFor(control)) {
    SetControlBtns(*mode == InputMode::TouchButtons, *mode == InputMode::SteeringWheel, *mode == InputMode::Tilt);
    Input::setMode(*mode);
    Prefs().SetString(prefkey::SteeringControl, control);
  }
  SetControlSides();
  SetControlBtnsPositions();
}

void PlayController::SetControlBtns(bool arrows, bool steering, bool tilt) {
  controlkind::MarkButtons(ArrowsBtn.get(), SteeringBtn.get(), TiltBtn.get(), arrows, steering, tilt);
}

void PlayController::MiniMapNearOrFarSwitch() {
  if (!miniMapFollower) miniMapFollower = FindObjectOfType<MiniMapFollower>();
  if (miniMapFollower) miniMapFollower->SetMiniMapPos();
}

}  // namespace tr
