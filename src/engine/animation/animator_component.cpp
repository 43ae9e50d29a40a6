// The Animation clip asset (".anim" files), the Animator component and the
// animation system that steps every enabled animator after Update.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/animation/clip.h"
#include "platform/animation.h"
#include "platform/core/app.h"
#include "platform/core/system.h"
#include "platform/core/time.h"

namespace tr {

namespace {

// 16 MiB, or 16,777,216 bytes; a file of exactly that size still loads.
constexpr std::uintmax_t kMaxClipBytes = 16u * 1024u * 1024u;

// The size is checked before any content is read, so an oversized file costs no memory. The file
// name without its extension is passed on as the fallback clip name: "walk.anim" gives "walk".
std::shared_ptr<Asset> LoadClipFile(const std::string& fullPath, std::string* error) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(fullPath, ec);
  if (ec) {
    if (error) *error = "cannot read the file";
    return nullptr;
  }
  if (size > kMaxClipBytes) {
    if (error) *error = "file too large for a clip";
    return nullptr;
  }
  std::ifstream in(fullPath, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  // A file that could not be opened leaves the stream failed without end-of-file, and ends up
  // here.
  if (!in && !in.eof()) {
    if (error) *error = "cannot read the file";
    return nullptr;
  }
  return AnimationFromJson(text.str(), std::filesystem::path(fullPath).stem().string(), error);
}

// The initialiser registers the loader as a side effect during static initialisation; the constant
// itself is not read.
[[maybe_unused]] const bool kClipLoaderRegistered = [] {
  RegisterAssetLoader(typeid(Animation), ".anim", LoadClipFile);
  return true;
}();

// Enabled animators, in the order they were enabled.
std::vector<Ref<Animator>>& Enabled() {
  static std::vector<Ref<Animator>> list;
  return list;
}

class AnimationSystem : public EngineSystem {
 public:
  void AfterUpdate() override {
    auto& list = Enabled();
    std::erase_if(list, [](const Ref<Animator>& a) { return !a; });
    const std::vector<Ref<Animator>> snapshot = list;  // events may enable or disable animators
    for (const Ref<Animator>& a : snapshot) {
      // Tested again for each animator, because an event fired by an earlier one in this loop may
      // have disabled or destroyed it.
      if (!a || !a->isActiveAndEnabled()) continue;
      a->Step(a->UnscaledTime ? Time::unscaledDeltaTime() : Time::deltaTime());
    }
  }
};
TR_SYSTEM(AnimationSystem);

Arg ToArg(const anim::EventArg& a) {
  if (auto* b = std::get_if<bool>(&a)) return Arg(*b);
  if (auto* d = std::get_if<double>(&a)) {
    // Clip numbers arrive as doubles, so whole ones are turned back into integers: 3.0 is passed
    // as int 3, 2.5 stays a double. The 2.0e9 bound keeps the cast within a 32-bit int, whose
    // maximum is 2,147,483,647.
    if (std::floor(*d) == *d && std::fabs(*d) < 2.0e9) return Arg(static_cast<int>(*d));
    return Arg(*d);
  }
  if (auto* s = std::get_if<std::string>(&a)) return Arg(*s);
  return Arg();
}

}  // namespace

std::shared_ptr<Animation> AnimationFromJson(std::string_view json, std::string_view fallbackName, std::string* error) {
  auto clip = anim::ParseClip(json, error);
  if (!clip) return nullptr;
  // A name in the JSON wins; the fallback only fills an empty one.
  if (clip->name.empty()) clip->name = std::string(fallbackName);
  return std::make_shared<Animation>(std::make_shared<const anim::Clip>(std::move(*clip)));
}

Animator::Animator() : anim_(std::make_unique<anim::Animator>()) {}
Animator::~Animator() = default;

void Animator::Awake() {}

// Built on the first step, so fields set in code right after AddComponent count too.
void Animator::Build() {
  for (const auto& c : Clips)
    if (c) anim_->AddClip(c->sharedClip());
  for (const auto& s : States) anim_->AddState(s.Parameter, s.Clip);
  anim_->SetDefaultClip(DefaultClip);
  anim_->SetCrossFade(CrossFade);
  // Missing clips are only logged, and the build still completes. The check comes after all clips
  // are added, so their order in the list does not matter.
  for (const auto& s : States)
    if (!anim_->FindClip(s.Clip)) Log("Animator on " + gameObject()->path() + ": no clip named '" + s.Clip + "'");
  if (!DefaultClip.empty() && !anim_->FindClip(DefaultClip))
    Log("Animator on " + gameObject()->path() + ": no clip named '" + DefaultClip + "'");
  built_ = true;
}

void Animator::OnEnable() {
  anim_->Reset();  // shown again: the picked clip starts from its beginning
  auto& list = Enabled();
  if (std::find(list.begin(), list.end(), Ref<Animator>(this)) == list.end()) list.emplace_back(this);
}

void Animator::OnDisable() {
  auto& list = Enabled();
  std::erase_if(list, [this](const Ref<Animator>& a) { return !a || a.get() == this; });
}

void Animator::OnDestroy() { OnDisable(); }

void Animator::SetBool(std::string_view parameter, bool value) { anim_->SetBool(parameter, value); }
bool Animator::GetBool(std::string_view parameter) const { return anim_->GetBool(parameter); }
std::string Animator::CurrentClipName() const { return std::string(anim_->CurrentClipName()); }

void Animator::AddClip(std::shared_ptr<Animation> clip) {
  if (!clip) return;
  // Before the first step it is enough to extend Clips, since Build reads that list. Afterwards
  // Build does not run again, so the inner animator must get the clip here.
  if (built_) anim_->AddClip(clip->sharedClip());
  Clips.push_back(std::move(clip));
}

void Animator::Restart() { anim_->Reset(); }

// An empty path means the animator's own object. Found objects are cached by path; a failed lookup
// leaves an empty handle, so the search is repeated on the next call and a child added later is
// still found. A handle whose object was destroyed is looked up again in the same way.
Transform* Animator::Resolve(const std::string& path) {
  if (path.empty()) return &transform();
  Ref<GameObject>& cached = paths_[path];
  if (!cached) {
    Transform* t = transform().Find(path);
    cached = t ? t->gameObject() : nullptr;
  }
  return cached ? &cached->transform() : nullptr;
}

void Animator::FireEvent(const anim::Event& e) {
  GameObject* found = gameObject();
  if (!e.target.empty()) {
    // Objects below this one take precedence over a scene-wide search, so copies of the same
    // hierarchy each reach their own child.
    found = gameObject()->FindChild(e.target);
    if (!found) found = FindObject(e.target);
    if (!found) {
      Log("Animation event '" + e.op + "': no object '" + e.target + "'");
      return;
    }
  }
  // Every component that has the operation gets the call; any call may
  // destroy components or the object, so everything is held by handle.
  const Ref<GameObject> target(found);
  // Taken before the calls, since the object may no longer exist when the final message needs its
  // path.
  const std::string where = found->path();
  std::vector<Ref<Component>> receivers;
  for (const auto& c : found->components()) receivers.emplace_back(c.get());
  const Arg arg = ToArg(e.arg);
  bool handled = false;
  for (const Ref<Component>& c : receivers)
    if (c && !c->destroyPending() && c->CallOperation(e.op, arg)) handled = true;
  if (!handled) Log("Animation event '" + e.op + "': no receiver on " + where);
}

// Runs in a fixed order: build if needed, advance the clips, write the poses, then fire events. A
// negative or non-finite Speed freezes playback; it does not run it backwards.
void Animator::Step(float dt) {
  if (!built_) Build();
  const float scaled = std::isfinite(Speed) ? dt * std::max(Speed, 0.0f) : 0.0f;
  std::vector<anim::Event> fired;
  // Events are only collected here. Firing them inside Update would let a handler change or
  // destroy the inner animator while it is still working.
  anim_->Update(scaled, [&fired](const anim::Event& e) { fired.push_back(e); });
  for (const auto& p : anim_->Poses()) {
    Transform* t = Resolve(p.path);
    if (!t) continue;
    // Only channels the clip animates are written, so a clip with just a rotation track leaves
    // position and scale to other code.
    if (p.pose.position) t->setLocalPosition(*p.pose.position);
    if (p.pose.rotation) t->setLocalRotation(*p.pose.rotation);
    if (p.pose.scale) t->setLocalScale(*p.pose.scale);
  }
  // Events run after the pose is applied; one may disable or destroy this animator.
  const Ref<Animator> self(this);
  for (const auto& e : fired) {
    if (!self || destroyPending()) return;
    FireEvent(e);
  }
}

TR_REFLECT(Animator) {
  t.field("Clips", &Animator::Clips);
  t.field("States", &Animator::States);
  t.field("DefaultClip", &Animator::DefaultClip);
  t.field("CrossFade", &Animator::CrossFade);
  t.field("UnscaledTime", &Animator::UnscaledTime);
  t.field("Speed", &Animator::Speed);
  t.op("Restart", &Animator::Restart);
}

}  // namespace tr
