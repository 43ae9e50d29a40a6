// Widget components: reflection, the button click path, slider values and
// calls bound in data.
#include <algorithm>
#include <cmath>

#include "platform/ui.h"

namespace tr {

TR_REFLECT(Canvas) {
  t.field("ReferenceResolution", &Canvas::ReferenceResolution);
  t.field("ScaleMode", &Canvas::ScaleMode);
  t.field("MatchWidthOrHeight", &Canvas::MatchWidthOrHeight);
  t.field("SortingOrder", &Canvas::SortingOrder);
  t.field("OverrideSorting", &Canvas::OverrideSorting);
}

TR_REFLECT(Graphic) {
  t.field("Color", &Graphic::color);
  t.field("RaycastTarget", &Graphic::RaycastTarget);
}

TR_REFLECT(Image) {
  t.field("Sprite", &Image::Sprite);
  t.field("Fill", &Image::Fill);
  t.field("FillAmount", &Image::FillAmount);
  t.field("FillOrigin", &Image::FillOrigin);
  t.field("Clockwise", &Image::Clockwise);
  t.field("PreserveAspect", &Image::PreserveAspect);
  t.field("UVRect", &Image::UVRect);
}

TR_REFLECT(Text) {
  t.field("Text", &Text::text);
  t.field("FontSize", &Text::FontSize);
  t.field("Alignment", &Text::Alignment);
  t.field("Font", &Text::Font);
  t.field("Bold", &Text::Bold);
  t.field("Wrap", &Text::Wrap);
}

TR_REFLECT(Button) {
  t.field("Interactable", &Button::Interactable);
  t.field("NormalColor", &Button::NormalColor);
  t.field("PressedColor", &Button::PressedColor);
  t.field("DisabledColor", &Button::DisabledColor);
  t.field("TargetGraphic", &Button::TargetGraphic);
  t.field("OnClick", &Button::OnClick);
}

TR_REFLECT(Slider) {
  t.field("MinValue", &Slider::MinValue);
  t.field("MaxValue", &Slider::MaxValue);
  t.field("WholeNumbers", &Slider::WholeNumbers);
  t.field("Interactable", &Slider::Interactable);
  // Registered as the bare member, so loading it skips the clamp and the calls of SetValue. Awake
  // brings the loaded value into range and moves the fill and handle to match.
  t.field("Value", &Slider::Value);
  t.field("FillRect", &Slider::FillRect);
  t.field("HandleRect", &Slider::HandleRect);
  t.field("OnValueChanged", &Slider::OnValueChanged);
  // As an operation, this can be named as the Method of a call bound in data.
  t.op("SetValue", &Slider::SetValue);
}

TR_REFLECT(Outline) {
  t.field("EffectColor", &Outline::EffectColor);
  t.field("EffectDistance", &Outline::EffectDistance);
}

TR_REFLECT(DriveButton) { t.field("Action", &DriveButton::Action); }

TR_REFLECT(CockpitShortcut) { t.field("Action", &CockpitShortcut::Action); }

TR_REFLECT(SteeringWheel) {
  t.field("MaxAngle", &SteeringWheel::MaxAngle);
  t.field("ReturnSpeed", &SteeringWheel::ReturnSpeed);
}

namespace {

// A named type is returned even when it lacks the method, so callers still have to check for it.
// With no type, the first component in the object's order that has the method wins.
Component* FindTargetComponent(GameObject* g, const std::string& type, const std::string& method) {
  if (!type.empty()) return g->GetComponent(type);
  for (auto& c : g->components())
    if (c->type().FindOp(method) || c->type().FindRoutine(method)) return c.get();
  return nullptr;
}

// An operation is looked up before a routine, so it decides the kind when both share a name.
ArgKind KindOf(Component* c, const std::string& method) {
  if (const OpInfo* o = c->type().FindOp(method)) return o->arg;
  if (const RoutineInfo* r = c->type().FindRoutine(method)) return r->arg;
  return ArgKind::None;
}

Arg ArgFrom(const Json& j, ArgKind kind) {
  if (j.is_null()) return Arg();
  if (j.is_string()) return Arg::Parse(kind, j.get<std::string>());
  if (j.is_boolean()) return Arg(j.get<bool>());
  if (j.is_number_integer() && kind != ArgKind::Float) return Arg(j.get<int>());
  if (j.is_number()) return kind == ArgKind::Int ? Arg(j.get<int>()) : Arg(j.get<float>());
  return Arg();
}

void Call(const PersistentCall& call, const Arg* value) {
  GameObject* g = call.Target.get();
  if (!g) {
    Log("UI call " + call.Method + ": the target object is gone");
    return;
  }
  Component* c = FindTargetComponent(g, call.Component, call.Method);
  if (!c) {
    Log("UI call: " + g->name() + " has no component with operation " + call.Method);
    return;
  }
  ArgKind kind = KindOf(c, call.Method);
  // An argument written in the data wins over the value passed in, so a slider's value reaches the
  // operation only when the call has no Argument of its own.
  Arg a = call.Argument.is_null() && value ? *value : ArgFrom(call.Argument, kind);
  // A failing operation (a save file that cannot be written, say) is logged
  // and leaves the game running; the operation itself did not complete.
  try {
    if (!c->CallOperation(call.Method, a)) Log("UI call: " + c->type().name + " has no operation " + call.Method);
  } catch (const std::exception& e) {
    Log("UI call " + c->type().name + "." + call.Method + " failed: " + e.what());
  }
}

}  // namespace

// Strict on purpose: a misspelt key or method stops the load here instead of turning into a log
// line when the button is pressed.
void Codec<PersistentCall>::Read(PersistentCall& v, const Json& j, LoadContext& ctx) {
  if (!j.is_object()) ThrowFieldType("a call {\"Target\", \"Method\"}", j);
  for (auto it = j.begin(); it != j.end(); ++it)
    if (it.key() != "Target" && it.key() != "Component" && it.key() != "Method" && it.key() != "Argument")
      throw LoadError("unknown key '" + it.key() + "' in a call");
  auto text = [&](const char* key) {
    auto it = j.find(key);
    if (it == j.end() || it->is_null()) return std::string();
    if (!it->is_string()) throw LoadError(std::string(key) + " must be a text");
    return it->get<std::string>();
  };
  v.Component = text("Component");
  v.Method = text("Method");
  // A missing Argument stays null, which Call reads as leave to use the passed value.
  v.Argument = j.value("Argument", Json());
  auto target = j.find("Target");
  v.Target = target == j.end() || target->is_null() ? nullptr : ctx.ResolveObject(*target);
  if (v.Method.empty()) throw LoadError("a call needs a \"Method\"");
  // A call with a null target is accepted without checking its method; invoking it only logs.
  if (GameObject* g = v.Target.get()) {
    if (!v.Component.empty() && !FindType(v.Component)) throw LoadError("unknown component type '" + v.Component + "'");
    Component* c = FindTargetComponent(g, v.Component, v.Method);
    // The operation is tested again because a component found by its named type may not have it.
    if (!c || !(c->type().FindOp(v.Method) || c->type().FindRoutine(v.Method)))
      throw LoadError("object '" + g->name() + "' has no " + (v.Component.empty() ? "component with operation" : v.Component + " operation") +
                      " '" + v.Method + "'");
  }
}

// Component and Argument are left out when empty, and Read turns their absence back into the same
// empty values. Target is written even when null.
Json Codec<PersistentCall>::Write(const PersistentCall& v, SaveContext& ctx) {
  Json o = Json::object();
  o["Target"] = v.Target ? ctx.ReferenceTo(v.Target.get()) : Json();
  if (!v.Component.empty()) o["Component"] = v.Component;
  o["Method"] = v.Method;
  if (!v.Argument.is_null()) o["Argument"] = v.Argument;
  return o;
}

void PersistentCall::Invoke() const { Call(*this, nullptr); }
void PersistentCall::Invoke(float value) const {
  Arg a(value);
  Call(*this, &a);
}

void Button::Press() {
  // Checked here rather than in the pointer code, so presses from CockpitShortcut obey it too.
  if (!Interactable || !isActiveAndEnabled()) return;
  // Copy: a call may destroy this button (a scene change, a closed panel).
  std::vector<PersistentCall> calls = OnClick;
  for (const PersistentCall& c : calls) c.Invoke();
}

void CockpitShortcut::Update() {
  if (!Input::CockpitPressed(Action)) return;
  if (Button* b = gameObject()->GetComponent<Button>()) b->Press();
}

// Disabled wins over pressed, so a button switched off while held down shows DisabledColor.
Color Button::CurrentTint() const {
  if (!Interactable) return DisabledColor;
  return pressedVisual ? PressedColor : NormalColor;
}

void Slider::Awake() {
  Value = std::clamp(Value, MinValue, MaxValue);
  ApplyVisuals();
}

// An empty or reversed range gives 0, which also avoids dividing by zero. With a range of 10 to
// 30, a value of 15 gives 0.25.
float Slider::normalizedValue() const { return MaxValue > MinValue ? (Value - MinValue) / (MaxValue - MinValue) : 0.0f; }

void Slider::SetValueWithoutNotify(float v) {
  // The bounds are sorted first because std::clamp needs the lower one first.
  v = std::clamp(v, std::min(MinValue, MaxValue), std::max(MinValue, MaxValue));
  if (WholeNumbers) v = std::round(v);
  Value = v;
  ApplyVisuals();
}

void Slider::SetValue(float v) {
  float before = Value;
  SetValueWithoutNotify(v);
  // Compared after clamping and rounding, so a drag inside one whole step sends nothing: with
  // WholeNumbers and a value of 3, SetValue(3.2) rounds back to 3 and returns.
  if (Value == before) return;
  std::vector<PersistentCall> calls = OnValueChanged;
  for (const PersistentCall& c : calls) c.Invoke(Value);
}

// The pointer's place along the slider's width becomes the value. With a left edge at 100, a width
// of 200 and a range of 0 to 10, a pointer at 150 gives n = 0.25 and a value of 2.5. Past either
// end it stays at that end.
void Slider::DragTo(float screenX) {
  if (!Interactable) return;
  Vec4 r = ScreenRect(gameObject());
  // A slider with no width would divide by zero below.
  if (r.z <= 0) return;
  float n = std::clamp((screenX - r.x) / r.z, 0.0f, 1.0f);
  SetValue(MinValue + n * (MaxValue - MinValue));
}

// The fill moves only its right anchor, so it grows from wherever its left anchor stands. The
// handle gets both anchors at the same x, so it moves without stretching.
void Slider::ApplyVisuals() {
  float n = normalizedValue();
  if (GameObject* f = FillRect.get())
    if (RectTransform* rt = f->rectTransform()) rt->anchorMax.x = n;
  if (GameObject* h = HandleRect.get())
    if (RectTransform* rt = h->rectTransform()) rt->anchorMin.x = rt->anchorMax.x = n;
}

}  // namespace tr
