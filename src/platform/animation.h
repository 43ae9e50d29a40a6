// Animation package, as the game uses it: `Animation` clip assets (JSON
// files "*.anim" under content/) and the `Animator` component, whose boolean
// parameters pick the clip that plays. Clips move, turn and scale the
// animated object and its descendants by path, and their events call
// operations by name on the animated object's components (or on the object
// an event names). With no parameter true the default clip plays, so an
// intro sequence is an Animator with the intro as its default clip: it plays
// from the start whenever its object is shown.
//
//   "components": [{ "type": "Animator",
//                    "Clips": ["Eagle/Idle1.anim", "Eagle/Run.anim"],
//                    "States": [{"Parameter": "Idle1", "Clip": "Idle1"}, {"Parameter": "Run", "Clip": "Run"}],
//                    "DefaultClip": "Idle1" }]
//   animator->SetBool("Run", true);
//
// Animators are stepped by the animation system after every Update and
// before LateUpdate. The clips are described below; sampling, parsing and
// playing them is the engine's.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "platform/core/asset.h"
#include "platform/core/component.h"
#include "platform/core/reflect.h"
#include "platform/core/types.h"

namespace tr::anim {

// Step holds each key until the next; Linear interpolates straight; Smooth
// uses cubic curves through the keys with flat ends (rotations ease per key).
enum class Interp { Step, Linear, Smooth };

template <class T>
struct Key {
  float time;
  T value;
};

struct Vec3Curve {
  Interp interp = Interp::Linear;
  std::vector<Key<glm::vec3>> keys;  // ascending time
  glm::vec3 Sample(float t) const;   // requires at least one key
};

struct RotationCurve {
  Interp interp = Interp::Linear;
  std::vector<Key<glm::quat>> keys;
  glm::quat Sample(float t) const;
};

// One animated object: `path` names a descendant of the animated object by
// child names joined with '/', or is empty for the object itself.
struct Track {
  std::string path;
  std::optional<Vec3Curve> position;  // local position
  std::optional<RotationCurve> rotation;  // local rotation
  std::optional<Vec3Curve> scale;     // local scale
};

// Argument of an event's operation: none, a flag, a number or a text.
using EventArg = std::variant<std::monostate, bool, double, std::string>;

struct Event {
  float time = 0.0f;
  std::string op;      // operation name
  EventArg arg;
  std::string target;  // object whose components get the call; empty = the animated object
};

struct Clip {
  std::string name;
  float length = 0.0f;
  bool loop = false;
  std::vector<Track> tracks;
  std::vector<Event> events;  // ascending time (stable for equal times)
};

class Animator;  // the engine's clip animator, driven by the Animator component

}  // namespace tr::anim

namespace tr {

// A clip asset. Its name is the "name" in the file, else the file name
// without its extension.
class Animation : public Asset {
 public:
  explicit Animation(std::shared_ptr<const anim::Clip> clip) : clip_(std::move(clip)) {}
  const anim::Clip& clip() const { return *clip_; }
  const std::shared_ptr<const anim::Clip>& sharedClip() const { return clip_; }
  const std::string& name() const { return clip_->name; }

 private:
  std::shared_ptr<const anim::Clip> clip_;
};

// Builds a clip asset from JSON text (what the ".anim" loader does with a
// file); nullptr with *error set for bad input. An empty "name" becomes fallbackName.
std::shared_ptr<Animation> AnimationFromJson(std::string_view json, std::string_view fallbackName,
                                             std::string* error = nullptr);

// One row of the animator's state table: while Parameter is true, Clip plays.
struct AnimatorState {
  std::string Parameter;
  std::string Clip;  // a clip name
};
template <>
struct StructFields<AnimatorState> {
  static auto fields() {
    return std::make_tuple(StructField("Parameter", &AnimatorState::Parameter),
                           StructField("Clip", &AnimatorState::Clip));
  }
};

class Animator : public Component {
  TR_COMPONENT(Animator, Component)
  Animator();
  ~Animator() override;

  std::vector<std::shared_ptr<Animation>> Clips;
  std::vector<AnimatorState> States;  // the first state whose parameter is true wins
  std::string DefaultClip;            // plays while no parameter is true; empty: none
  float CrossFade = 0.2f;             // seconds to blend into a newly picked clip
  bool UnscaledTime = false;          // true: runs in real time, also while the game is paused
  float Speed = 1.0f;

  // Unknown parameters are created on first use; they read false until set.
  void SetBool(std::string_view parameter, bool value);
  bool GetBool(std::string_view parameter) const;
  std::string CurrentClipName() const;
  // Adds (or replaces, by name) a clip at run time. Clips, States and
  // DefaultClip are read on the first step; later edits of them do not count.
  void AddClip(std::shared_ptr<Animation> clip);
  // Starts the current state's clip again from its beginning.
  void Restart();

  // One animation step: picks the clip, advances it, applies the pose and
  // fires its events. The animation system calls this every frame.
  void Step(float dt);

  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;

 private:
  void Build();
  void FireEvent(const anim::Event& e);
  Transform* Resolve(const std::string& path);
  std::unique_ptr<anim::Animator> anim_;
  std::unordered_map<std::string, Ref<GameObject>> paths_;
  bool built_ = false;
};

}  // namespace tr
