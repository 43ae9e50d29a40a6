// Small interface effects, each a component that acts when its object is
// switched on or off: sliding panels (UITransition, driven alone or by a
// TransitionComunicator that also plays "Transition"), messages that pop in
// and leave (PopUpTransition), pulsing and shaking (ScaleUpDown, Shake), and
// instruction overlays that lift elements above the rest (BringOnFrontOrBack,
// TutorialSystem). All movement is started on the tween package.
#pragma once

#include <vector>

#include "platform/engine.h"
#include "platform/tween.h"

namespace tr {

class UITransition : public Component {
  TR_COMPONENT(UITransition, Component)
  bool IsSpecial = false;  // true: slides by itself when switched on and off
  Vec2 InPosition{0.0f, 0.0f};
  Vec2 OutPosition{0.0f, 0.0f};
  tween::Ease InTransitionEffect = tween::Ease::Linear;
  tween::Ease OutTransitionEffect = tween::Ease::Linear;
  float TransitionTime = 1.0f;

  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  void SetInPosition();
  void TransitionIn();
  void TransitionOut();
};

class TransitionComunicator : public Component {
  TR_COMPONENT(TransitionComunicator, Component)
  std::vector<Ref<UITransition>> ChildWithTransitions;

  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
};

class PopUpTransition : public Component {
  TR_COMPONENT(PopUpTransition, Component)
  float PopUpTime = 2.0f;  // from the start of the move in to the start of the move out
  float Xpos = 0.0f;

  void OnEnable() override;
  Routine TransitionCo();
  void OffPopUp();
};

class ScaleUpDown : public Component {
  TR_COMPONENT(ScaleUpDown, Component)
  tween::Ease Easytype = tween::Ease::Linear;

  void Start() override;
  void Scale();

 private:
  float ScaleToValue = 1.0f;
};

class Shake : public Component {
  TR_COMPONENT(Shake, Component)
  float ShakeDuration = 1.0f;
  float ShakeStrength = 1.0f;
  float ShakeRandomnes = 90.0f;
  int ShakeVibration = 10;
  bool ShakeFade = false;

  void Awake() override;
  void OnEnable() override;
};

class BringOnFrontOrBack : public Component {
  TR_COMPONENT(BringOnFrontOrBack, Component)
  Ref<GameObject> TempInstructionsHolder;
  std::vector<Ref<GameObject>> Elements;

  void OnEnable() override;
  void OnDisable() override;

 private:
  Transform* OldParent = nullptr;
};

class TutorialSystem : public Component {
  TR_COMPONENT(TutorialSystem, Component)
  // Gives the object a canvas of its own drawn at sorting order 2, above the surrounding interface.
  void BringOnFront(GameObject* bringOnFront);
};

}  // namespace tr
