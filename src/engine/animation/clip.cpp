/*
 * Parses animation clips from JSON, samples their curves and plays them with events and
 * cross-fades. Parsing sorts keys and events by time, and both sampling and event firing depend on
 * that order. A player moves time through one clip and reports the events it crosses; the animator
 * picks a clip from its boolean parameters, runs one player for it and another for the outgoing
 * clip, and blends the sampled poses by object path. Update refills the pose list on each call, so
 * callers read it afterwards.
 */
#include "engine/animation/clip.h"

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

namespace tr::anim {

namespace {

// Time only moves forward: negative, NaN and infinite steps become 0.
float SafeDt(float dt) { return std::isfinite(dt) && dt > 0.0f ? dt : 0.0f; }

}  // namespace

// Multiplied as Y * X * Z, so a vector is turned about Z first, then X, then Y. Another order
// would change the pose of any key that uses more than one axis.
glm::quat QuatFromEulerDegrees(const glm::vec3& degrees) {
  const glm::vec3 r = glm::radians(degrees);
  return glm::angleAxis(r.y, glm::vec3(0, 1, 0)) * glm::angleAxis(r.x, glm::vec3(1, 0, 0)) *
         glm::angleAxis(r.z, glm::vec3(0, 0, 1));
}

namespace {

template <class T>
std::size_t SegmentOf(const std::vector<Key<T>>& keys, float t) {
  // Index i with keys[i].time <= t < keys[i + 1].time; caller handles the ends.
  auto it = std::upper_bound(keys.begin(), keys.end(), t, [](float v, const Key<T>& k) { return v < k.time; });
  // upper_bound finds the first key later than t, and the one before it starts the segment. With
  // times 0, 1, 2 and t = 1.5 it points at index 2, giving 1. Among keys with equal times the last
  // one is chosen.
  return static_cast<std::size_t>(std::max<std::ptrdiff_t>(0, (it - keys.begin()) - 1));
}

// An inner key's slope is taken across its two neighbours, in units per second. For times 0, 1, 3
// with values 0, 2, 6, the middle slope is (6 - 0) / 3 = 2. Sharing one slope between both
// adjoining segments is what keeps the motion free of kinks.
glm::vec3 Tangent(const std::vector<Key<glm::vec3>>& k, std::size_t i) {
  if (i == 0 || i + 1 >= k.size()) return glm::vec3(0.0f);  // flat ends: ease in and out
  const float span = k[i + 1].time - k[i - 1].time;
  return span > 0.0f ? (k[i + 1].value - k[i - 1].value) / span : glm::vec3(0.0f);
}

}  // namespace

glm::vec3 Vec3Curve::Sample(float t) const {
  if (keys.empty()) return glm::vec3(0.0f);
  // Written as a negation so that a NaN time also lands here and yields the first key. Outside the
  // key range the end values are held.
  if (!(t > keys.front().time)) return keys.front().value;
  if (t >= keys.back().time) return keys.back().value;
  const std::size_t i = SegmentOf(keys, t);
  const auto& a = keys[i];
  const auto& b = keys[i + 1];
  const float h = b.time - a.time;
  const float s = h > 0.0f ? (t - a.time) / h : 1.0f;
  switch (interp) {
    case Interp::Step: return a.value;
    case Interp::Linear: return a.value + (b.value - a.value) * s;
    // Cubic Hermite blend. Tangents are per second while s runs from 0 to 1, hence the factor h.
    // At s = 0.5 the weights are 0.5 for both values and 0.125 and -0.125 for the scaled tangents.
    case Interp::Smooth: {
      const float s2 = s * s, s3 = s2 * s;
      const float h00 = 2 * s3 - 3 * s2 + 1, h10 = s3 - 2 * s2 + s, h01 = -2 * s3 + 3 * s2, h11 = s3 - s2;
      return h00 * a.value + h10 * h * Tangent(keys, i) + h01 * b.value + h11 * h * Tangent(keys, i + 1);
    }
  }
  return a.value;
}

glm::quat RotationCurve::Sample(float t) const {
  if (keys.empty()) return glm::quat(1, 0, 0, 0);
  if (!(t > keys.front().time)) return keys.front().value;
  if (t >= keys.back().time) return keys.back().value;
  const std::size_t i = SegmentOf(keys, t);
  const auto& a = keys[i];
  const auto& b = keys[i + 1];
  const float h = b.time - a.time;
  float s = h > 0.0f ? (t - a.time) / h : 1.0f;
  switch (interp) {
    case Interp::Step: return a.value;
    // Eases the fraction and then falls through to the slerp: s = 0.25 becomes 0.0625 * 2.5 =
    // 0.15625. Unlike the smooth vector curve, the rotation slows to a stop at every key.
    case Interp::Smooth: s = s * s * (3.0f - 2.0f * s); [[fallthrough]];
    case Interp::Linear: return glm::normalize(glm::slerp(a.value, b.value, s));
  }
  return a.value;
}

// out[i] belongs to clip.tracks[i], which Animator::Update relies on to find the path. A channel
// without a curve stays empty, meaning "leave it alone", not zero. The time is clamped to the
// clip, and the vector's storage is reused between calls.
void SampleClip(const Clip& clip, float t, std::vector<TrackPose>& out) {
  t = std::isfinite(t) ? std::clamp(t, 0.0f, std::max(clip.length, 0.0f)) : 0.0f;
  out.resize(clip.tracks.size());
  for (std::size_t i = 0; i < clip.tracks.size(); ++i) {
    const Track& track = clip.tracks[i];
    TrackPose& p = out[i];
    p.position = track.position ? std::optional(track.position->Sample(t)) : std::nullopt;
    p.rotation = track.rotation ? std::optional(track.rotation->Sample(t)) : std::nullopt;
    p.scale = track.scale ? std::optional(track.scale->Sample(t)) : std::nullopt;
  }
}

// ---------------- JSON ----------------

namespace {

using nlohmann::json;
constexpr std::size_t kMaxItems = 100000;

struct Parser {
  std::string error;

  // Keeps the first error, which is the most specific one, and returns false so that callers can
  // fail in a single return statement.
  bool Fail(const std::string& where, const std::string& what) {
    if (error.empty()) error = where + ": " + what;
    return false;
  }
  bool Number(const json& j, const std::string& where, float& out) {
    if (!j.is_number()) return Fail(where, "expected a number");
    const double d = j.get<double>();
    // Checked as a double, before the conversion to float could lose the range.
    if (!std::isfinite(d) || std::fabs(d) > 1e9) return Fail(where, "number out of range");
    out = static_cast<float>(d);
    return true;
  }
  bool Vec3(const json& j, const std::string& where, glm::vec3& out) {
    if (!j.is_array() || j.size() != 3) return Fail(where, "expected an array of 3 numbers");
    for (int i = 0; i < 3; ++i)
      if (!Number(j[static_cast<std::size_t>(i)], where + "[" + std::to_string(i) + "]", out[i])) return false;
    return true;
  }
  bool InterpOf(const json& curve, const std::string& where, Interp& out) {
    out = Interp::Linear;
    if (!curve.contains("interp")) return true;
    const json& j = curve["interp"];
    if (!j.is_string()) return Fail(where + ".interp", "expected \"step\", \"linear\" or \"smooth\"");
    const auto s = j.get<std::string>();
    if (s == "step") out = Interp::Step;
    else if (s == "linear") out = Interp::Linear;
    else if (s == "smooth") out = Interp::Smooth;
    else return Fail(where + ".interp", "unknown interpolation \"" + s + "\"");
    return true;
  }
  // Reads keys as (time, vec3) pairs, sorted by time.
  bool Keys(const json& curve, const std::string& where, std::vector<Key<glm::vec3>>& out, float& lastTime) {
    if (!curve.is_object()) return Fail(where, "expected an object");
    if (!curve.contains("keys") || !curve["keys"].is_array() || curve["keys"].empty())
      return Fail(where + ".keys", "expected a non-empty array");
    const json& keys = curve["keys"];
    if (keys.size() > kMaxItems) return Fail(where + ".keys", "too many keys");
    for (std::size_t i = 0; i < keys.size(); ++i) {
      const std::string w = where + ".keys[" + std::to_string(i) + "]";
      const json& k = keys[i];
      if (!k.is_object() || !k.contains("t") || !k.contains("v")) return Fail(w, "expected {\"t\": time, \"v\": [x, y, z]}");
      Key<glm::vec3> key{};
      if (!Number(k["t"], w + ".t", key.time) || !Vec3(k["v"], w + ".v", key.value)) return false;
      if (key.time < 0.0f) return Fail(w + ".t", "negative time");
      out.push_back(key);
      // Shared by all curves and events of the clip, so that it ends up as the latest time in the
      // whole file.
      lastTime = std::max(lastTime, key.time);
    }
    // A stable sort keeps the file order of keys with equal times, which allows a jump. With two
    // keys at t = 1 between others, the curve runs towards the first one and continues from the
    // second.
    std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.time < b.time; });
    return true;
  }
  bool Curve(const json& curve, const std::string& where, Vec3Curve& out, float& lastTime) {
    return Keys(curve, where, out.keys, lastTime) && InterpOf(curve, where, out.interp);
  }
  // Keys are written as Euler degrees but blended as quaternions, which take the shorter way
  // round: from 0 to 270 degrees about one axis turns 90 degrees backwards. A longer turn needs
  // keys in between.
  bool Rotation(const json& curve, const std::string& where, RotationCurve& out, float& lastTime) {
    std::vector<Key<glm::vec3>> euler;
    if (!Keys(curve, where, euler, lastTime) || !InterpOf(curve, where, out.interp)) return false;
    for (const auto& k : euler) out.keys.push_back({k.time, QuatFromEulerDegrees(k.value)});
    return true;
  }
  bool Arg(const json& j, const std::string& where, EventArg& out) {
    if (j.is_boolean()) out = j.get<bool>();
    else if (j.is_number()) {
      const double d = j.get<double>();
      if (!std::isfinite(d)) return Fail(where, "number out of range");
      out = d;
    } else if (j.is_string()) out = j.get<std::string>();
    else if (j.is_null()) out = std::monostate{};
    else return Fail(where, "expected a flag, a number or a text");
    return true;
  }

  std::optional<Clip> Run(std::string_view text) {
    const json doc = json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
    if (doc.is_discarded()) {
      Fail("clip", "not valid JSON");
      return std::nullopt;
    }
    if (!doc.is_object()) {
      Fail("clip", "expected an object");
      return std::nullopt;
    }
    Clip clip;
    float last = 0.0f;
    if (doc.contains("name")) {
      // The comma operator records the error first and then returns an empty result; the same form
      // is used for the other checks below.
      if (!doc["name"].is_string()) return Fail("name", "expected a text"), std::nullopt;
      clip.name = doc["name"].get<std::string>();
    }
    if (doc.contains("loop")) {
      if (!doc["loop"].is_boolean()) return Fail("loop", "expected true or false"), std::nullopt;
      clip.loop = doc["loop"].get<bool>();
    }
    if (doc.contains("tracks")) {
      const json& tracks = doc["tracks"];
      if (!tracks.is_array() || tracks.size() > kMaxItems) return Fail("tracks", "expected an array"), std::nullopt;
      for (std::size_t i = 0; i < tracks.size(); ++i) {
        const std::string w = "tracks[" + std::to_string(i) + "]";
        const json& t = tracks[i];
        if (!t.is_object()) return Fail(w, "expected an object"), std::nullopt;
        Track track;
        if (t.contains("path")) {
          if (!t["path"].is_string()) return Fail(w + ".path", "expected a text"), std::nullopt;
          track.path = t["path"].get<std::string>();
        }
        if (t.contains("position")) {
          // The curve is created only when the key is present. An absent channel stays empty, and
          // SampleClip passes that on.
          track.position.emplace();
          if (!Curve(t["position"], w + ".position", *track.position, last)) return std::nullopt;
        }
        if (t.contains("rotation")) {
          track.rotation.emplace();
          if (!Rotation(t["rotation"], w + ".rotation", *track.rotation, last)) return std::nullopt;
        }
        if (t.contains("scale")) {
          track.scale.emplace();
          if (!Curve(t["scale"], w + ".scale", *track.scale, last)) return std::nullopt;
        }
        clip.tracks.push_back(std::move(track));
      }
    }
    if (doc.contains("events")) {
      const json& events = doc["events"];
      if (!events.is_array() || events.size() > kMaxItems) return Fail("events", "expected an array"), std::nullopt;
      for (std::size_t i = 0; i < events.size(); ++i) {
        const std::string w = "events[" + std::to_string(i) + "]";
        const json& e = events[i];
        if (!e.is_object()) return Fail(w, "expected an object"), std::nullopt;
        Event ev;
        if (!e.contains("time") || !Number(e["time"], w + ".time", ev.time)) {
          // Number has already recorded its own message for a bad value, so an empty error here
          // means that the field was absent.
          if (error.empty()) Fail(w + ".time", "missing");
          return std::nullopt;
        }
        if (ev.time < 0.0f) return Fail(w + ".time", "negative time"), std::nullopt;
        if (!e.contains("op") || !e["op"].is_string() || e["op"].get<std::string>().empty())
          return Fail(w + ".op", "expected an operation name"), std::nullopt;
        ev.op = e["op"].get<std::string>();
        if (e.contains("target")) {
          if (!e["target"].is_string()) return Fail(w + ".target", "expected an object path"), std::nullopt;
          ev.target = e["target"].get<std::string>();
        }
        if (e.contains("arg") && !Arg(e["arg"], w + ".arg", ev.arg)) return std::nullopt;
        last = std::max(last, ev.time);
        clip.events.push_back(std::move(ev));
      }
      // FireRange stops at the first event past its range, so it needs them in time order. Events
      // at the same time keep their file order.
      std::stable_sort(clip.events.begin(), clip.events.end(),
                       [](const Event& a, const Event& b) { return a.time < b.time; });
    }
    // By default the clip ends at its last key or event. An explicit length replaces that: with a
    // last key at 1.5 and a length of 2, the final pose is held for half a second. A shorter
    // length cuts off later keys and events.
    clip.length = last;
    if (doc.contains("length")) {
      if (!Number(doc["length"], "length", clip.length)) return std::nullopt;
      if (clip.length < 0.0f) return Fail("length", "negative length"), std::nullopt;
    }
    return clip;
  }
};

}  // namespace

std::optional<Clip> ParseClip(std::string_view json, std::string* error) {
  Parser p;
  auto clip = p.Run(json);
  if (!clip && error) *error = p.error;
  return clip;
}

// ---------------- ClipPlayer ----------------

void ClipPlayer::Play(std::shared_ptr<const Clip> clip, float startTime) {
  clip_ = std::move(clip);
  const float len = clip_ ? std::max(clip_->length, 0.0f) : 0.0f;
  // A start beyond either end is clamped to the clip, and a non-finite one means the beginning.
  time_ = std::isfinite(startTime) ? std::clamp(startTime, 0.0f, len) : 0.0f;
  pass_ = 0;
  playing_ = clip_ != nullptr;
  finished_ = false;
  // Makes the first Advance include events lying exactly at the start time, which the open lower
  // bound would otherwise skip.
  freshPass_ = true;
  // Lets an Advance further up the call stack notice that an event restarted the player.
  ++generation_;
}

// Time and clip are kept, so the current pose can still be sampled. The new generation ends any
// event loop in progress.
void ClipPlayer::Stop() {
  playing_ = false;
  ++generation_;
}

// Covers from < time <= to, with from itself added on request. Consecutive steps therefore share a
// boundary without firing its event twice: after 0 to 1, the step 1 to 2 leaves out an event at 1.
void ClipPlayer::FireRange(float from, float to, bool includeFrom, const EventSink& fire, unsigned generation) {
  if (!fire || !clip_) return;
  const auto clip = clip_;  // an event may replace the clip
  for (const Event& e : clip->events) {
    if (e.time > to) break;
    if (includeFrom ? e.time < from : e.time <= from) continue;
    fire(e);
    // The handler called Play or Stop; the remaining events belong to the playback it ended.
    if (generation_ != generation) return;
  }
}

// Moves the time forward and fires the events in between, in order. After each batch the
// generation is compared, because writing time_ or the flags after a handler has restarted the
// player would overwrite the new playback.
void ClipPlayer::Advance(float dt, const EventSink& fire) {
  if (!playing_ || !clip_) return;
  const auto clip = clip_;
  const unsigned gen = generation_;
  const float len = std::max(clip->length, 0.0f);
  float target = time_ + SafeDt(dt) * (std::isfinite(speed) ? std::max(speed, 0.0f) : 0.0f);
  bool include = freshPass_;
  freshPass_ = false;

  // A looping clip of zero length is treated as a single pass, since subtracting a length of 0
  // would never end the loop below.
  if (!clip->loop || len <= 0.0f) {
    const bool end = target >= len;
    if (end) target = len;
    FireRange(time_, target, include, fire, gen);
    if (generation_ != gen) return;
    time_ = target;
    if (end) {
      playing_ = false;
      finished_ = true;
    }
    return;
  }
  int passes = 0;
  // One round for each time the end is crossed. With length 2, time 1.5 and a step of 1, target is
  // 2.5: events after 1.5 up to 2 fire, target drops to 0.5, and the final call covers 0 to 0.5
  // with both ends included.
  while (target >= len) {
    FireRange(time_, len, include, fire, gen);
    if (generation_ != gen) return;
    target -= len;
    time_ = 0.0f;
    include = true;
    ++pass_;
    // fmod leaves less than one length, so the loop ends at once instead of grinding through a
    // very long step.
    if (++passes >= 1000) target = std::fmod(target, len);  // a huge step skips the events of whole passes
  }
  FireRange(time_, target, include, fire, gen);
  if (generation_ != gen) return;
  time_ = target;
}

// ---------------- Animator ----------------

void Animator::AddClip(std::shared_ptr<const Clip> clip) {
  if (!clip) return;
  // Names stay unique: a clip with a known name takes the old one's place in the list.
  for (auto& c : clips_)
    if (c->name == clip->name) {
      c = std::move(clip);
      return;
    }
  clips_.push_back(std::move(clip));
}

const Clip* Animator::FindClip(std::string_view name) const {
  for (const auto& c : clips_)
    if (c->name == name) return c.get();
  return nullptr;
}

// A new parameter starts as false, while one already set by SetBool keeps its value. States are
// stored in call order, and that order is their priority in Pick.
void Animator::AddState(std::string parameter, std::string clipName) {
  if (!std::any_of(params_.begin(), params_.end(), [&](const auto& p) { return p.first == parameter; }))
    params_.emplace_back(parameter, false);
  states_.emplace_back(std::move(parameter), std::move(clipName));
}

void Animator::SetDefaultClip(std::string clipName) { defaultClip_ = std::move(clipName); }

void Animator::SetCrossFade(float seconds) {
  crossFade_ = std::isfinite(seconds) ? std::max(seconds, 0.0f) : 0.0f;
}

void Animator::SetBool(std::string_view parameter, bool value) {
  for (auto& p : params_)
    if (p.first == parameter) {
      p.second = value;
      return;
    }
  // An unknown parameter is stored and not refused, so it may be set before the state that uses it
  // is added.
  params_.emplace_back(std::string(parameter), value);
}

bool Animator::GetBool(std::string_view parameter) const {
  for (const auto& p : params_)
    if (p.first == parameter) return p.second;
  return false;
}

std::shared_ptr<const Clip> Animator::Pick() const {
  auto byName = [&](std::string_view n) -> std::shared_ptr<const Clip> {
    for (const auto& c : clips_)
      if (c->name == n) return c;
    return nullptr;
  };
  // The first state whose parameter is true decides. If its clip is missing the result is null;
  // neither later states nor the default clip are tried.
  for (const auto& [param, clip] : states_)
    if (GetBool(param)) return byName(clip);
  return defaultClip_.empty() ? nullptr : byName(defaultClip_);
}

// The view points into the clip's own name, so copy it if it has to outlive the clip.
std::string_view Animator::CurrentClipName() const {
  return current_.clip() ? std::string_view(current_.clip()->name) : std::string_view{};
}

// Clears playback only; clips, states and parameters stay. With no current clip, the next Update
// starts the picked one from time 0 without a fade.
void Animator::Reset() {
  current_ = ClipPlayer{};
  previous_ = ClipPlayer{};
  fadeLeft_ = 0.0f;
  poses_.clear();
}

void Animator::Update(float dt, const EventSink& fire) {
  dt = SafeDt(dt);
  auto want = Pick();
  // Compares pointers, not names, so a clip replaced under the same name also starts afresh.
  if (want != current_.clip()) {
    if (current_.clip() && want && crossFade_ > 0.0f) {
      // The copy carries the time reached, so the outgoing clip continues from where it was. A
      // change in the middle of a fade replaces the older outgoing clip, as only two are ever
      // blended.
      previous_ = current_;
      fadeLeft_ = crossFade_;
    } else {
      fadeLeft_ = 0.0f;
    }
    if (want) current_.Play(want);
    else current_ = ClipPlayer{};
  }
  if (fadeLeft_ > 0.0f) previous_.Advance(dt, nullptr);  // the outgoing clip fires no events
  current_.Advance(dt, fire);
  fadeLeft_ = std::max(0.0f, fadeLeft_ - dt);

  poses_.clear();
  if (current_.clip()) {
    SampleClip(*current_.clip(), current_.Time(), scratchA_);
    for (std::size_t i = 0; i < scratchA_.size(); ++i)
      poses_.push_back({current_.clip()->tracks[i].path, scratchA_[i]});
  }
  if (fadeLeft_ > 0.0f && previous_.clip()) {
    // With a cross-fade of 0.2 s and 0.05 s left, the incoming clip weighs 1 - 0.25 = 0.75.
    const float w = 1.0f - fadeLeft_ / crossFade_;  // weight of the incoming clip
    SampleClip(*previous_.clip(), previous_.Time(), scratchB_);
    for (std::size_t i = 0; i < scratchB_.size(); ++i) {
      const std::string& path = previous_.clip()->tracks[i].path;
      const TrackPose& old = scratchB_[i];
      // Tracks are matched by path because the two clips may list different objects in a different
      // order. A path only the outgoing clip has keeps its full pose until the fade ends.
      auto it = std::find_if(poses_.begin(), poses_.end(), [&](const PathPose& p) { return p.path == path; });
      if (it == poses_.end()) {
        poses_.push_back({path, old});
        continue;
      }
      TrackPose& p = it->pose;
      // Blending needs the channel in both clips. One that only the old clip has is taken over as
      // it is; one that only the new clip has already applies in full.
      if (old.position) p.position = p.position ? glm::mix(*old.position, *p.position, w) : *old.position;
      if (old.rotation) p.rotation = p.rotation ? glm::slerp(*old.rotation, *p.rotation, w) : *old.rotation;
      if (old.scale) p.scale = p.scale ? glm::mix(*old.scale, *p.scale, w) : *old.scale;
    }
  }
}

}  // namespace tr::anim
