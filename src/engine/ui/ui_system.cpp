/*
 * Lays out the canvases, finds what a pointer hits, and runs buttons, sliders and the on-screen
 * driving controls. Layout walks the object trees, stores rectangles in worldRect and builds
 * drawList from back to front; hit tests read that list from its end, so they answer for the last
 * Layout. BeginFrame updates the driving controls first, then handles press, drag and release.
 * Pointer releases and ClickButton both end in PressAt, which presses only a button that is on top
 * at that point.
 */
#include "engine/ui/ui_system.h"

#include <algorithm>
#include <cmath>

#include "platform/input.h"

namespace tr {

TR_SYSTEM(UiSystem);

// Without a registered system a static fallback keeps the free functions below working; its screen
// size and draw list are separate from the system's.
UiSystem& TheUi() {
  static UiSystem fallback;
  UiSystem* s = FindSystem<UiSystem>();
  return s ? *s : fallback;
}

namespace {

struct CanvasGroup {
  const Canvas* canvas;
  int order;
  size_t sequence;
  std::vector<UiDrawItem> items;
};

// The layout's lists, kept from frame to frame so that they are not made
// anew each time: the first `used` groups are this layout's.
struct LayoutScratch {
  std::vector<CanvasGroup> groups;
  size_t used = 0;
  std::vector<size_t> sorted;
  // Returns an index, not a reference, because a later Add may reallocate groups. Reused groups
  // keep the capacity of their items.
  size_t Add(const Canvas* c, int order) {
    if (used == groups.size()) groups.emplace_back();
    CanvasGroup& g = groups[used];
    g.canvas = c;
    g.order = order;
    g.sequence = used;
    g.items.clear();
    return used++;
  }
};

// The rectangle of a child inside its parent's rectangle (x, y, w, h), with
// sizes and offsets in reference units times the canvas scale.
Vec4 ChildRect(const RectTransform& rt, const Vec4& parent, float scale, const Vec3& localScale) {
  Vec2 pmin(parent.x, parent.y), psize(parent.z, parent.w);
  // The anchors span a share of the parent and sizeDelta is added to it. For a parent (0, 0, 200,
  // 100), all anchors and pivots 0.5, sizeDelta (40, 20), anchoredPosition (10, 0) and scale 2,
  // the size is (80, 40), the pivot lands at (120, 50) and the result is (80, 30, 80, 40).
  Vec2 size = psize * (rt.anchorMax - rt.anchorMin) + rt.sizeDelta * scale;
  Vec2 pivotPos = pmin + psize * (rt.anchorMin + (rt.anchorMax - rt.anchorMin) * rt.pivot) + rt.anchoredPosition * scale;
  // Applied after the pivot is placed, so local scale grows the rectangle around its pivot.
  size *= Vec2(localScale.x, localScale.y);
  Vec2 mn = pivotPos - size * rt.pivot;
  return Vec4(mn.x, mn.y, size.x, size.y);
}

// The component as a T, by its reflected type (a walk up its bases, where a
// dynamic_cast compares type names): the layout asks this of every component
// of every active UI object each frame, so the type is looked up once.
template <class T>
T* As(Component* c, const TypeInfo& type) {
  for (const TypeInfo* t = &c->type(); t; t = t->base)
    if (t == &type) return static_cast<T*>(c);
  return nullptr;
}

struct Kinds {
  const TypeInfo& canvas = Canvas::StaticType();
  const TypeInfo& graphic = Graphic::StaticType();
};

// The object's first canvas, as GetComponent<Canvas> finds it.
Canvas* CanvasOn(const GameObject* g, const Kinds& k) {
  for (auto& c : g->components())
    if (Canvas* canvas = As<Canvas>(c.get(), k.canvas); canvas && !c->destroyPending()) return canvas;
  return nullptr;
}

void AddGraphics(const GameObject* g, const Canvas* canvas, const Vec4& rect, const Kinds& k, CanvasGroup& group) {
  for (auto& c : g->components())
    if (Graphic* gr = As<Graphic>(c.get(), k.graphic); gr && gr->enabled()) group.items.push_back(UiDrawItem{gr, canvas, rect});
}

// Adds an object before its children, so children draw over their parent and later siblings over
// earlier ones. An inactive object drops its whole subtree, whose worldRect values stay as they
// were. An object without a rectangle passes its parent's on.
void Walk(GameObject* g, const Vec4& parentRect, float scale, const Canvas* canvas, LayoutScratch& out, size_t groupIndex,
          const Kinds& k) {
  if (!g->activeInHierarchy()) return;
  Vec4 rect = parentRect;
  if (RectTransform* rt = g->rectTransform()) {
    rect = ChildRect(*rt, parentRect, scale, g->transform().localScale());
    rt->worldRect = rect;
  }
  // A nested canvas starts its own group only when it overrides sorting; otherwise its graphics
  // stay in the surrounding group. The scale stays that of the top-level canvas.
  if (Canvas* nested = CanvasOn(g, k); nested && nested != canvas && nested->enabled() && nested->OverrideSorting) {
    groupIndex = out.Add(nested, nested->SortingOrder);
    canvas = nested;
  }
  AddGraphics(g, canvas, rect, k, out.groups[groupIndex]);
  for (Transform* ch : g->transform().children()) Walk(ch->gameObject(), rect, scale, canvas, out, groupIndex, k);
}

bool Contains(const Vec4& r, Vec2 p) { return p.x >= r.x && p.x <= r.x + r.z && p.y >= r.y && p.y <= r.y + r.w; }

}  // namespace

void UiSystem::Layout() {
  static thread_local LayoutScratch out;
  out.used = 0;
  const Kinds k;
  for (Canvas* c : FindObjectsOfType<Canvas>()) {
    // Top-level canvases only; nested ones are walked from their parent.
    GameObject* g = c->gameObject();
    Transform* p = g->transform().parent();
    if (p && p->gameObject()->GetComponentInParent<Canvas>()) continue;
    if (!c->enabled()) continue;
    Vec2 ref = c->ReferenceResolution;
    // The ratios are blended as logarithms, so doubling and halving weigh the same. A screen twice
    // the reference width at equal height gives 1 and 0: a match of 0.5 yields a factor of about
    // 1.41, Expand yields 1. The lower bound of 1 avoids the logarithm of zero.
    float lw = std::log2(std::max(1.0f, screen.x) / std::max(1.0f, ref.x));
    float lh = std::log2(std::max(1.0f, screen.y) / std::max(1.0f, ref.y));
    c->scaleFactor = c->ScaleMode == CanvasScaleMode::Expand
                         ? std::pow(2.0f, std::min(lw, lh))
                         : std::pow(2.0f, lw + (lh - lw) * std::clamp(c->MatchWidthOrHeight, 0.0f, 1.0f));
    const size_t gi = out.Add(c, c->SortingOrder);
    Vec4 full(0, 0, screen.x, screen.y);
    if (RectTransform* rt = g->rectTransform()) rt->worldRect = full;
    AddGraphics(g, c, full, k, out.groups[gi]);
    for (Transform* ch : g->transform().children()) Walk(ch->gameObject(), full, c->scaleFactor, c, out, gi, k);
  }
  // By sorting order, canvases of the same order in the order they were met.
  out.sorted.resize(out.used);
  for (size_t i = 0; i < out.used; ++i) out.sorted[i] = i;
  // The sequence breaks ties, which std::sort alone would leave in no certain order.
  std::sort(out.sorted.begin(), out.sorted.end(), [](size_t a, size_t b) {
    const CanvasGroup& x = out.groups[a];
    const CanvasGroup& y = out.groups[b];
    return x.order != y.order ? x.order < y.order : x.sequence < y.sequence;
  });
  // Items hold plain pointers, so the list is good only while the listed objects live.
  drawList.clear();
  for (size_t i : out.sorted) drawList.insert(drawList.end(), out.groups[i].items.begin(), out.groups[i].items.end());
}

void UiSystem::UpdateDrivingControls() {
  bool consumed = Input::pointerConsumed();
  // A consumed pointer counts as no pointers at all, so held buttons let go and wheels turn back.
  std::vector<Input::Pointer> ptrs = consumed ? std::vector<Input::Pointer>{} : Input::pointers();
  bool held[5] = {};
  for (DriveButton* b : FindObjectsOfType<DriveButton>()) {
    b->held = false;
    if (!b->enabled()) continue;
    Vec4 r = ScreenRect(b->gameObject());
    for (auto& p : ptrs)
      if (p.held && Contains(r, p.position)) b->held = true;
    if (b->held) held[static_cast<int>(b->Action)] = true;
  }
  // Every action is written, the false ones too, so that a release reaches the input; buttons
  // sharing an action are combined.
  for (int a = 0; a < 5; ++a) Input::SetTouchAction(static_cast<DriveAction>(a), held[a]);

  for (SteeringWheel* w : FindObjectsOfType<SteeringWheel>()) {
    if (!w->enabled()) continue;
    Vec4 r = ScreenRect(w->gameObject());
    Vec2 centre(r.x + r.z * 0.5f, r.y + r.w * 0.5f);
    const Input::Pointer* mine = nullptr;
    for (auto& p : ptrs) {
      // A wheel is claimed only by a press that starts on it; after that the finger may slide
      // outside and still steer.
      if (w->pointerId < 0 && p.down && Contains(r, p.position)) w->pointerId = p.id;
      if (p.id == w->pointerId) mine = &p;
    }
    if (mine && mine->held) {
      Vec2 d = mine->position - centre;
      float a = std::atan2(d.x, d.y) * 57.29578f;  // clockwise from straight up
      // On the press itself only the angle is noted, so the wheel does not jump to the finger.
      if (!mine->down) {
        float delta = a - w->lastPointerAngle;
        // Takes the short way round: from 175 to -175 degrees the raw delta is -350, which becomes
        // 10.
        if (delta > 180) delta -= 360;
        if (delta < -180) delta += 360;
        w->angle = std::clamp(w->angle + delta, -w->MaxAngle, w->MaxAngle);
      }
      w->lastPointerAngle = a;
    } else {
      w->pointerId = -1;
      // Let go, the wheel returns to centre without passing it, in unscaled time.
      float step = w->ReturnSpeed * Time::unscaledDeltaTime();
      w->angle = w->angle > 0 ? std::max(0.0f, w->angle - step) : std::min(0.0f, w->angle + step);
    }
    w->transform().setLocalEulerAngles(Vec3(0, 0, -w->angle));
    if (Input::mode() == InputMode::SteeringWheel) Input::SetWheelSteer(w->MaxAngle > 0 ? w->angle / w->MaxAngle : 0.0f);
  }
}

void UiSystem::BeginFrame() {
  UpdateDrivingControls();
  if (Input::pointerConsumed()) {
    // The press is dropped without calling Press.
    if (pressed_) pressed_->pressedVisual = false;
    pressed_ = nullptr;
    dragging_ = nullptr;
    return;
  }
  Vec2 p = Input::pointerPosition();
  if (Input::pointerDownThisFrame()) {
    pressed_ = HitTestButton(p);
    if (pressed_) pressed_->pressedVisual = true;
    // A slider is tried only when no button was hit.
    dragging_ = pressed_ ? nullptr : HitTestSlider(p);
  }
  if (Input::pointerHeld() && dragging_) dragging_->DragTo(p.x);
  if (Input::pointerUpThisFrame()) {
    // The press state is cleared before PressAt, so code run by Press finds no press under way.
    // PressAt tests the release point again, so sliding off the button cancels the click.
    Ref<Button> was = pressed_;
    pressed_ = nullptr;
    dragging_ = nullptr;
    if (was) {
      was->pressedVisual = false;
      PressAt(was.get(), p);
    }
  }
}

Vec4 ScreenRect(const GameObject* g) {
  const RectTransform* rt = g ? g->rectTransform() : nullptr;
  return rt ? rt->worldRect : Vec4(0.0f);
}

namespace {
// The topmost raycast target wins whether or not it can be clicked, so a plain panel blocks the
// buttons beneath it. Activity is checked again here, as it may have changed since Layout.
const Graphic* TopGraphicAt(Vec2 p) {
  const auto& list = TheUi().drawList;
  for (auto it = list.rbegin(); it != list.rend(); ++it) {
    const Graphic* g = it->graphic;
    if (!g->RaycastTarget || !g->isActiveAndEnabled()) continue;
    if (Contains(it->rect, p)) return g;
  }
  return nullptr;
}
}  // namespace

// Returns an empty string when the button was pressed, otherwise the reason it was not.
std::string UiSystem::PressAt(Button* b, Vec2 p) {
  if (!Contains(Vec4(0, 0, screen.x, screen.y), p)) return "off screen";
  if (HitTestButton(p) != b) {
    const Graphic* top = TopGraphicAt(p);
    return top ? "covered by " + top->gameObject()->path() : "nothing there takes the pointer";
  }
  b->Press();
  return {};
}

std::string UiSystem::ClickButton(Button* b) {
  if (!b) return "no button";
  if (!b->isActiveAndEnabled()) return "not active";
  if (!b->Interactable) return "not interactable";
  Layout();  // what is on screen now, after the steps and clicks earlier in this frame
  const Vec4 r = ScreenRect(b->gameObject());
  const Vec2 centre(r.x + r.z * 0.5f, r.y + r.w * 0.5f);
  // Something outside the draw list may also cover the point, so the input is asked before the
  // UI's own hit test.
  if (std::string cover = Input::PointerCoverAt(centre); !cover.empty()) return "covered by " + cover;
  return PressAt(b, centre);
}

std::string ClickButton(Button* button) { return TheUi().ClickButton(button); }

// Climbs from the top graphic to its parents, so a label inside a button counts as the button.
Button* HitTestButton(Vec2 p) {
  const Graphic* g = TopGraphicAt(p);
  if (!g) return nullptr;
  Button* b = g->gameObject()->GetComponentInParent<Button>();
  return b && b->Interactable && b->isActiveAndEnabled() ? b : nullptr;
}

Slider* HitTestSlider(Vec2 p) {
  const Graphic* g = TopGraphicAt(p);
  if (!g) return nullptr;
  Slider* s = g->gameObject()->GetComponentInParent<Slider>();
  return s && s->Interactable && s->isActiveAndEnabled() ? s : nullptr;
}

const Graphic* HitTestGraphic(Vec2 p) { return TopGraphicAt(p); }

Vec2 UiScreenSize() { return TheUi().screen; }
// Rectangles follow the new size only at the next Layout.
void SetUiScreenSize(Vec2 size) { TheUi().screen = size; }
void LayoutUi() { TheUi().Layout(); }
const std::vector<UiDrawItem>& UiDrawList() { return TheUi().drawList; }

}  // namespace tr
