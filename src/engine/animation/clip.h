// Keyframed transform clips (described in platform/animation.h): sampling,
// parsing, a clip player that fires events by name, and an animator whose
// boolean parameters pick looping clips. The Animation/Animator components
// (platform/animation.h) apply the poses to transforms and route events to
// operations by name.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "platform/animation.h"

namespace tr::anim {

// Euler angles in degrees, applied roll (z), then pitch (x), then yaw (y):
// the same convention as the engine's transforms.
glm::quat QuatFromEulerDegrees(const glm::vec3& degrees);

struct TrackPose {
  std::optional<glm::vec3> position;
  std::optional<glm::quat> rotation;
  std::optional<glm::vec3> scale;
};

// Pose of every track of the clip at time t (clamped to [0, length]).
void SampleClip(const Clip& clip, float t, std::vector<TrackPose>& out);

// Parses a clip from JSON. On bad input returns nothing and sets *error to a
// message naming the offending element. Format:
// { "name": "Intro", "length": 12, "loop": false,
//   "tracks": [ { "path": "Camera1",
//                 "position": { "interp": "smooth", "keys": [ {"t": 0, "v": [0, 2, -10]} ] },
//                 "rotation": { "keys": [ {"t": 0, "v": [10, 0, 0]} ] },   // Euler degrees
//                 "scale":    { "interp": "step", "keys": [ ... ] } } ],
//   "events": [ {"time": 12, "op": "TimeLineOnFrontCanvas", "target": "GamePlayUI"},
//               {"time": 1, "op": "PlaySFX", "arg": "Transition"} ] }
// "length" defaults to the last key or event time; "interp" to "linear";
// rotations are Euler degrees (see QuatFromEulerDegrees).
std::optional<Clip> ParseClip(std::string_view json, std::string* error = nullptr);

using EventSink = std::function<void(const Event&)>;

// Plays one clip. Each event fires once per pass when the play head passes
// its time, in time order; events at time 0 fire on the first step of a pass.
class ClipPlayer {
 public:
  void Play(std::shared_ptr<const Clip> clip, float startTime = 0.0f);
  void Stop();  // keeps the clip and its time, stops advancing

  // Advances by dt (non-finite or negative counts as 0). A clip that does
  // not loop stops at its end and holds its last pose. Events may call
  // Play/Stop on this player; remaining events of the step are then dropped.
  void Advance(float dt, const EventSink& fire);

  bool IsPlaying() const { return playing_; }
  bool Finished() const { return finished_; }  // a non-looping clip reached its end
  float Time() const { return time_; }
  int Pass() const { return pass_; }
  const std::shared_ptr<const Clip>& clip() const { return clip_; }
  float speed = 1.0f;

 private:
  void FireRange(float from, float to, bool includeFrom, const EventSink& fire, unsigned generation);
  std::shared_ptr<const Clip> clip_;
  float time_ = 0.0f;
  int pass_ = 0;
  bool playing_ = false;
  bool finished_ = false;
  bool freshPass_ = false;
  unsigned generation_ = 0;
};

// Boolean parameters pick the clip: the first state (in the order added)
// whose parameter is true plays; with none true, the default clip plays (if
// any). A change of clip restarts the new one, blending over CrossFade seconds.
class Animator {
 public:
  void AddClip(std::shared_ptr<const Clip> clip);
  const Clip* FindClip(std::string_view name) const;
  void AddState(std::string parameter, std::string clipName);
  void SetDefaultClip(std::string clipName);
  void SetCrossFade(float seconds);

  void SetBool(std::string_view parameter, bool value);
  bool GetBool(std::string_view parameter) const;  // unknown parameters read false

  void Update(float dt, const EventSink& fire);
  // Forgets the playing clip: the next Update starts the picked clip from its beginning.
  void Reset();

  std::string_view CurrentClipName() const;
  // Blended poses after the last Update, one per animated path.
  struct PathPose {
    std::string path;
    TrackPose pose;
  };
  const std::vector<PathPose>& Poses() const { return poses_; }

 private:
  std::shared_ptr<const Clip> Pick() const;
  std::vector<std::shared_ptr<const Clip>> clips_;
  std::vector<std::pair<std::string, std::string>> states_;
  std::vector<std::pair<std::string, bool>> params_;
  std::string defaultClip_;
  float crossFade_ = 0.2f;
  float fadeLeft_ = 0.0f;
  ClipPlayer current_, previous_;
  std::vector<PathPose> poses_;
  std::vector<TrackPose> scratchA_, scratchB_;
};

}  // namespace tr::anim
