/*
 * Moves, scales and lifts interface objects in answer to their own enable, disable or start
 * events. Sliding panels keep a resting and an outside position, and a slide begins by jumping to
 * one end and tweening to the other; a communicator passes its own switching on and off to a list
 * of such panels. Pop-ups run as a routine that ends by switching their object off, while pulsing
 * and shaking repeat. The overlay helpers change the parent or the sorting order instead of
 * animating.
 */
#include "game/ui/ui_effects.h"

#include "game/audio/audio_controller.h"
#include "platform/ui.h"

namespace tr {

TR_REFLECT(UITransition) {
  t.field("IsSpecial", &UITransition::IsSpecial);
  t.field("InPosition", &UITransition::InPosition);
  t.field("OutPosition", &UITransition::OutPosition);
  t.field("InTransitionEffect", &UITransition::InTransitionEffect);
  t.field("OutTransitionEffect", &UITransition::OutTransitionEffect);
  t.field("TransitionTime", &UITransition::TransitionTime);
  t.op("SetInPosition", &UITransition::SetInPosition);
  t.op("TransitionIn", &UITransition::TransitionIn);
  t.op("TransitionOut", &UITransition::TransitionOut);
}

void UITransition::Awake() {
  tween::Init();
  // The resting position is taken from the layout here, before the first OnEnable, because
  // TransitionIn then moves the panel to OutPosition.
  if (IsSpecial) SetInPosition();
}

void UITransition::OnEnable() {
  if (IsSpecial) TransitionIn();
}

void UITransition::OnDisable() {
  if (IsSpecial) TransitionOut();
}

void UITransition::SetInPosition() {
  if (RectTransform* rect = gameObject()->rectTransform()) InPosition = rect->anchoredPosition;
}

void UITransition::TransitionIn() {
  RectTransform* rect = gameObject()->rectTransform();
  if (!rect) return;
  // A slide still running would go on writing the position, so it is ended before the new one
  // starts.
  tween::Kill(*gameObject());
  rect->anchoredPosition = OutPosition;
  tween::AnchorPos(*gameObject(), InPosition, TransitionTime).SetEase(InTransitionEffect);
}

void UITransition::TransitionOut() {
  RectTransform* rect = gameObject()->rectTransform();
  if (!rect) return;
  tween::Kill(*gameObject());
  // A panel caught halfway in first jumps to InPosition, so the way out has the same length and
  // time whenever it begins.
  rect->anchoredPosition = InPosition;
  tween::AnchorPos(*gameObject(), OutPosition, TransitionTime).SetEase(OutTransitionEffect);
}

TR_REFLECT(TransitionComunicator) { t.field("ChildWithTransitions", &TransitionComunicator::ChildWithTransitions); }

// The children's resting positions are recorded before OnEnable starts their first slide.
// Recording them later could store a position from the middle of a movement.
void TransitionComunicator::Awake() {
  for (auto& child : ChildWithTransitions)
    if (child) child->SetInPosition();
}

void TransitionComunicator::OnEnable() {
  if (AudioController* audio = AudioController::Instance()) audio->PlaySFX("Transition");
  for (auto& child : ChildWithTransitions)
    if (child) child->TransitionIn();
}

void TransitionComunicator::OnDisable() {
  for (auto& child : ChildWithTransitions)
    if (child) child->TransitionOut();
}

TR_REFLECT(PopUpTransition) {
  t.field("PopUpTime", &PopUpTransition::PopUpTime);
  t.field("Xpos", &PopUpTransition::Xpos);
  t.routine("TransitionCo", &PopUpTransition::TransitionCo);
  t.op("OffPopUp", &PopUpTransition::OffPopUp);
}

// Starts the routine afresh at each switch-on, so a pop-up that has switched itself off can be
// shown again.
void PopUpTransition::OnEnable() { StartCoroutine("TransitionCo"); }

Routine PopUpTransition::TransitionCo() {
  tween::Kill(*gameObject());
  tween::AnchorPos(*gameObject(), Vec2(Xpos, -150.0f), 0.2f).SetEase(tween::Ease::Linear);
  // Real time lets the pop-up leave even when the game is paused. The wait begins together with
  // the move in: with the default 2 seconds, the panel arrives at about 0.2, starts back at 2.0
  // and is switched off at about 2.2.
  co_await WaitForSecondsRealtime{PopUpTime};
  GameObject* self = gameObject();
  tween::AnchorPos(*self, Vec2(Xpos, 150.0f), 0.2f).SetEase(tween::Ease::Linear).OnComplete([this] { OffPopUp(); });
}

void PopUpTransition::OffPopUp() { gameObject()->SetActive(false); }

TR_REFLECT(ScaleUpDown) {
  t.field("Easytype", &ScaleUpDown::Easytype);
  t.op("Scale", &ScaleUpDown::Scale);
}

void ScaleUpDown::Start() { Scale(); }

// 10, 3, 10, 3 ... one second per leg, for as long as the object lives.
void ScaleUpDown::Scale() {
  // The field starts at 1, so the first leg goes to 10 and the next to 3. The exact comparison
  // holds because only these literals are ever assigned.
  ScaleToValue = ScaleToValue == 10.0f ? 3.0f : 10.0f;
  tween::ScaleY(transform(), ScaleToValue, 1.0f).SetEase(Easytype).OnComplete([this] { Scale(); });
}

TR_REFLECT(Shake) {
  t.field("ShakeDuration", &Shake::ShakeDuration);
  t.field("ShakeStrength", &Shake::ShakeStrength);
  t.field("ShakeRandomnes", &Shake::ShakeRandomnes);
  t.field("ShakeVibration", &Shake::ShakeVibration);
  t.field("ShakeFade", &Shake::ShakeFade);
}

// A shaking message is shown over a paused game and un-pauses it.
void Shake::Awake() {
  Time::setTimeScale(1.0f);
  tween::Init();
}

void Shake::OnEnable() {
  // The loop count of -1 repeats the shake without end.
  tween::ShakeScale(transform(), ShakeDuration, ShakeStrength, ShakeVibration, ShakeRandomnes, ShakeFade).SetLoops(-1);
}

TR_REFLECT(BringOnFrontOrBack) {
  t.field("TempInstructionsHolder", &BringOnFrontOrBack::TempInstructionsHolder);
  t.field("Elements", &BringOnFrontOrBack::Elements);
}

// One parent is remembered for all elements (the last one's): they are meant to share it.
void BringOnFrontOrBack::OnEnable() {
  if (!TempInstructionsHolder) return;
  for (auto& element : Elements) {
    if (!element) continue;
    OldParent = element->transform().parent();
    element->transform().SetParent(&TempInstructionsHolder->transform(), false);
  }
}

void BringOnFrontOrBack::OnDisable() {
  // No parent is remembered if nothing was lifted, for instance when the holder is missing, and
  // the elements then stay where they are.
  if (!OldParent) return;
  for (auto& element : Elements)
    if (element) element->transform().SetParent(OldParent, false);
}

TR_REFLECT(TutorialSystem) { t.op("BringOnFront", &TutorialSystem::BringOnFront); }

void TutorialSystem::BringOnFront(GameObject* bringOnFront) {
  if (!bringOnFront) return;
  Canvas* canvas = bringOnFront->GetComponent<Canvas>();
  // An existing canvas is reused, so repeated calls for the same object don't add more.
  if (!canvas) canvas = bringOnFront->AddComponent<Canvas>();
  canvas->OverrideSorting = true;
  canvas->SortingOrder = 2;
}

}  // namespace tr
