/*
 * Checks clip parsing, curve sampling, single-clip playback and clip selection on plain data,
 * without an engine. JSON becomes a Clip through ParseClip; a ClipPlayer moves time over a shared
 * clip and passes each event it crosses to a sink, while an Animator chooses a clip from boolean
 * parameters and offers the blended poses. The playback tests call Play before Advance, and the
 * Animator tests add clips, states and a default before the first Update. Times are in seconds,
 * and most checks compare the list of events fired or a sampled value with one worked out by hand.
 */
#include "engine/animation/clip.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace tr::anim;

namespace {

// A parse failure is reported with its message but does not stop the test, and the result is then
// null. Tests that look inside the clip therefore assert on it first.
std::shared_ptr<const Clip> Parse(const std::string& json) {
  std::string error;
  auto clip = ParseClip(json, &error);
  EXPECT_TRUE(clip.has_value()) << error;
  return clip ? std::make_shared<const Clip>(std::move(*clip)) : nullptr;
}

// Clip with events at 0, 0.5, 1.0 (its end) on a 1-second clip.
std::shared_ptr<const Clip> EventClip(bool loop) {
  // The events are listed out of time order, so the tests that expect Start, Mid, End also show
  // that firing follows time and not the order in the JSON.
  return Parse(std::string(R"({"name": "E", "length": 1, "loop": )") + (loop ? "true" : "false") + R"(,
    "events": [{"time": 1.0, "op": "End"}, {"time": 0.0, "op": "Start"}, {"time": 0.5, "op": "Mid", "arg": 3}]})");
}

struct Recorder {
  std::vector<std::string> names;
  // The sink holds a pointer to this Recorder, so the Recorder must outlive it and stay in place.
  // Each call makes a new sink that appends to the same list.
  EventSink Sink() {
    return [this](const Event& e) { names.push_back(e.op); };
  }
};

}  // namespace

TEST(AnimationCurve, LinearStepAndSmoothSampling) {
  Vec3Curve c;
  c.keys = {{0.0f, glm::vec3(0.0f)}, {1.0f, glm::vec3(10.0f, 0.0f, -2.0f)}, {3.0f, glm::vec3(10.0f, 4.0f, 0.0f)}};
  c.interp = Interp::Linear;
  // Times outside the keys give the first or last key's value. Between keys the fraction is taken
  // within the segment: 2.0 is halfway from 1 to 3, so y is halfway from 0 to 4 and z halfway from
  // -2 to 0.
  EXPECT_EQ(c.Sample(-1.0f), glm::vec3(0.0f));
  EXPECT_EQ(c.Sample(0.5f), glm::vec3(5.0f, 0.0f, -1.0f));
  EXPECT_EQ(c.Sample(2.0f), glm::vec3(10.0f, 2.0f, -1.0f));
  EXPECT_EQ(c.Sample(9.0f), glm::vec3(10.0f, 4.0f, 0.0f));
  c.interp = Interp::Step;
  // A step curve keeps the earlier value until the next key's time is reached, and that time
  // already belongs to the new key.
  EXPECT_EQ(c.Sample(0.99f), glm::vec3(0.0f));
  EXPECT_EQ(c.Sample(1.0f), glm::vec3(10.0f, 0.0f, -2.0f));
  c.interp = Interp::Smooth;
  // Whatever its shape between keys, the smooth curve must pass through each of them.
  for (const auto& k : c.keys) EXPECT_NEAR(glm::length(c.Sample(k.time) - k.value), 0.0f, 1e-5f);
  // Flat start: the first tenth of the first segment moves less than linear would.
  EXPECT_LT(c.Sample(0.1f).x, 1.0f);
  // The curve must still have left the key: at 0.1 x lies above 0 and below the 1.0 that linear
  // sampling gives.
  EXPECT_GT(c.Sample(0.1f).x, 0.0f);
}

TEST(AnimationCurve, RotationSlerpsTheShortWay) {
  RotationCurve r;
  r.keys = {{0.0f, glm::quat(glm::radians(glm::vec3(0, 0, 0)))}, {2.0f, glm::quat(glm::radians(glm::vec3(0, 90, 0)))}};
  const glm::quat mid = r.Sample(1.0f);
  EXPECT_NEAR(glm::degrees(glm::eulerAngles(mid).y), 45.0f, 0.01f);
  r.interp = Interp::Smooth;
  // Easing that is the same at both ends leaves the midpoint at 45 degrees, so only a time away
  // from the middle can tell it from linear.
  EXPECT_NEAR(glm::degrees(glm::eulerAngles(r.Sample(1.0f)).y), 45.0f, 0.01f);
  // 0.2 s is a tenth of the 2 s segment, where linear turning would reach 9 degrees.
  EXPECT_LT(glm::degrees(glm::eulerAngles(r.Sample(0.2f)).y), 9.0f);
}

TEST(AnimationClip, ParsesTracksAndSamplesByPath) {
  auto clip = Parse(R"({
    "name": "Intro",
    "tracks": [
      {"path": "Camera1", "position": {"keys": [{"t": 0, "v": [0, 2, -10]}, {"t": 4, "v": [8, 2, -10]}]}},
      {"path": "", "scale": {"interp": "step", "keys": [{"t": 0, "v": [1, 1, 1]}, {"t": 2, "v": [2, 2, 2]}]},
       "rotation": {"keys": [{"t": 0, "v": [0, 0, 0]}]}}
    ],
    "events": [{"time": 5, "op": "TimeLineOnFrontCanvas"}]})");
  ASSERT_TRUE(clip);
  EXPECT_EQ(clip->name, "Intro");
  // With no "length" in the JSON it is taken from the content: the event at 5 s lies after the
  // last key at 4 s.
  EXPECT_FLOAT_EQ(clip->length, 5.0f);  // the last event
  EXPECT_FALSE(clip->loop);
  std::vector<TrackPose> poses;
  // Fills one pose for each track, in track order, so poses[0] belongs to tracks[0]. A channel
  // without a curve stays empty and does not fall back to a default value.
  SampleClip(*clip, 2.0f, poses);
  ASSERT_EQ(poses.size(), 2u);
  EXPECT_EQ(clip->tracks[0].path, "Camera1");
  // 2 s is halfway to the key at 4 s, so x is half of 8. The step scale below has its second key
  // at exactly 2 s and already gives 2.
  EXPECT_EQ(*poses[0].position, glm::vec3(4, 2, -10));
  EXPECT_FALSE(poses[0].rotation.has_value());
  EXPECT_EQ(*poses[1].scale, glm::vec3(2.0f));
  EXPECT_FALSE(poses[1].position.has_value());
}

// Each message must name the place of the fault, down to the index in the array, or say what is
// wrong. Types are strict: the number 1 is not accepted for the boolean loop, and an event needs
// both a time and an op.
TEST(AnimationClip, BadInputGivesAClearError) {
  struct Case { const char* json; const char* mentions; };
  const Case cases[] = {
      {"{", "not valid JSON"},
      {"[]", "expected an object"},
      {R"({"loop": 1})", "loop"},
      {R"({"tracks": [{"position": {"keys": []}}]})", "tracks[0].position.keys"},
      {R"({"tracks": [{"position": {"keys": [{"t": 0, "v": [1, 2]}]}}]})", "tracks[0].position.keys[0].v"},
      {R"({"tracks": [{"scale": {"interp": "cubic", "keys": [{"t": 0, "v": [1, 2, 3]}]}}]})", "interp"},
      {R"({"tracks": [{"rotation": {"keys": [{"t": -1, "v": [1, 2, 3]}]}}]})", "negative"},
      {R"({"events": [{"time": 1}]})", "events[0].op"},
      {R"({"events": [{"op": "X"}]})", "events[0].time"},
      {R"({"events": [{"time": 1, "op": "X", "arg": [1]}]})", "events[0].arg"},
      {R"({"length": "long"})", "length"},
      {R"({"tracks": [{"path": 3}]})", "tracks[0].path"},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_FALSE(ParseClip(c.json, &error).has_value()) << c.json;
    EXPECT_NE(error.find(c.mentions), std::string::npos) << c.json << " -> " << error;
  }
  // Text after a complete object makes the whole input invalid; the part that did parse is not
  // returned.
  EXPECT_FALSE(ParseClip("{\"name\": \"x\"} trailing").has_value());  // no error pointer: still safe
}

// std::get throws if the variant holds another type, so these checks cover the type as well as the
// value. All four events are at time 0 and are looked up by their place in the JSON, so any
// sorting by time must keep equal times in order.
TEST(AnimationClip, EventArgumentsKeepTheirType) {
  auto clip = Parse(R"({"events": [{"time": 0, "op": "A", "arg": true}, {"time": 0, "op": "B", "arg": 2.5},
                                   {"time": 0, "op": "C", "arg": "Transition"}, {"time": 0, "op": "D"}]})");
  ASSERT_TRUE(clip);
  ASSERT_EQ(clip->events.size(), 4u);
  EXPECT_EQ(std::get<bool>(clip->events[0].arg), true);
  EXPECT_EQ(std::get<double>(clip->events[1].arg), 2.5);
  EXPECT_EQ(std::get<std::string>(clip->events[2].arg), "Transition");
  EXPECT_TRUE(std::holds_alternative<std::monostate>(clip->events[3].arg));
}

TEST(AnimationPlayer, OnceClipFiresEachEventOnceInOrderAndHoldsItsEnd) {
  ClipPlayer p;
  Recorder rec;
  p.Play(EventClip(false));
  // Thirty steps of 0.1 s run to 3 s on a 1 s clip. Time must stop at 1.0, and the End event there
  // must not fire again on later steps.
  for (int i = 0; i < 30; ++i) p.Advance(0.1f, rec.Sink());
  EXPECT_EQ(rec.names, (std::vector<std::string>{"Start", "Mid", "End"}));
  EXPECT_TRUE(p.Finished());
  EXPECT_FALSE(p.IsPlaying());
  EXPECT_FLOAT_EQ(p.Time(), 1.0f);
}

TEST(AnimationPlayer, OneLongStepStillFiresEverythingInOrder) {
  ClipPlayer p;
  Recorder rec;
  p.Play(EventClip(false));
  // One step ten times the clip's length must cross each event once and give the same list as
  // small steps.
  p.Advance(10.0f, rec.Sink());
  EXPECT_EQ(rec.names, (std::vector<std::string>{"Start", "Mid", "End"}));
}

TEST(AnimationPlayer, LoopingClipFiresOncePerPass) {
  ClipPlayer p;
  Recorder rec;
  p.Play(EventClip(true));
  for (int i = 0; i < 25; ++i) p.Advance(0.1f, rec.Sink());  // 2.5 passes
  // At the seam the end of one pass and the start of the next are the same moment, and End must
  // come before Start. Two and a half passes give three Starts, three Mids and two Ends.
  const std::vector<std::string> want{"Start", "Mid", "End", "Start", "Mid", "End", "Start", "Mid"};
  EXPECT_EQ(rec.names, want);
  // Passes count from 0, so the third pass is number 2.
  EXPECT_EQ(p.Pass(), 2);
  EXPECT_TRUE(p.IsPlaying());
  EXPECT_NEAR(p.Time(), 0.5f, 1e-4f);
}

TEST(AnimationPlayer, EventThatRestartsThePlayerStopsTheRestOfTheStep) {
  ClipPlayer p;
  auto clip = EventClip(false);
  std::vector<std::string> names;
  p.Play(clip);
  p.Advance(2.0f, [&](const Event& e) {
    names.push_back(e.op);
    // Calls Play on the player that is still inside Advance. The rest of the 2 s step must be
    // dropped, or End would fire and the new run would not begin at time 0.
    if (e.op == "Mid") p.Play(clip);  // restart from the event
  });
  EXPECT_EQ(names, (std::vector<std::string>{"Start", "Mid"}));
  EXPECT_TRUE(p.IsPlaying());
  EXPECT_FLOAT_EQ(p.Time(), 0.0f);
  names.clear();
  p.Advance(0.1f, [&](const Event& e) { names.push_back(e.op); });
  // The restarted run fires its event at time 0 again, on the first Advance after the restart.
  EXPECT_EQ(names, (std::vector<std::string>{"Start"}));
}

TEST(AnimationPlayer, StopFreezesAndBadStepsAreIgnored) {
  ClipPlayer p;
  Recorder rec;
  p.Play(EventClip(true));
  p.Advance(0.3f, rec.Sink());
  // A negative or NaN step must leave time alone; NaN added once would spoil every later time.
  p.Advance(-4.0f, rec.Sink());
  p.Advance(std::numeric_limits<float>::quiet_NaN(), rec.Sink());
  EXPECT_NEAR(p.Time(), 0.3f, 1e-6f);
  p.Stop();
  // This step would cross Mid at 0.5 if the player still ran, so the event list proves the stop as
  // well as the time does.
  p.Advance(1.0f, rec.Sink());
  EXPECT_NEAR(p.Time(), 0.3f, 1e-6f);
  EXPECT_EQ(rec.names, (std::vector<std::string>{"Start"}));
}

TEST(AnimationAnimator, BooleanParametersPickTheClip) {
  // Each clip holds a constant position, so the sampled value tells which clip is playing, and its
  // event at time 0 records each start. The clip does not go through the parser, so its length is
  // set by hand.
  auto make = [](const char* name, float x) {
    auto c = std::make_shared<Clip>();
    c->name = name;
    c->length = 1.0f;
    c->loop = true;
    Track t;
    t.position = Vec3Curve{Interp::Linear, {{0.0f, glm::vec3(x)}, {1.0f, glm::vec3(x)}}};
    c->tracks.push_back(t);
    c->events.push_back({0.0f, std::string("Enter") + name, {}, {}});
    return std::shared_ptr<const Clip>(c);
  };
  Animator a;
  // The order of AddState is the priority when several parameters are true: Idle2 is added before
  // Run and so beats it in the last step below.
  for (auto [n, x] : {std::pair{"Idle1", 1.0f}, {"Idle", 2.0f}, {"Idle2", 3.0f}, {"Run", 4.0f}}) {
    a.AddClip(make(n, x));
    a.AddState(n, n);
  }
  a.SetDefaultClip("Idle");
  a.SetCrossFade(0.0f);
  Recorder rec;

  a.Update(0.1f, rec.Sink());
  EXPECT_EQ(a.CurrentClipName(), "Idle");  // nothing set: the default
  struct Step { bool idle1, idle, idle2, run; const char* clip; float x; };
  const Step steps[] = {{true, false, false, false, "Idle1", 1.0f},
                        {false, true, false, false, "Idle", 2.0f},
                        {false, false, true, false, "Idle2", 3.0f},
                        {false, false, false, true, "Run", 4.0f},
                        {false, false, true, true, "Idle2", 3.0f}};  // the earlier state wins
  for (const auto& s : steps) {
    a.SetBool("Idle1", s.idle1);
    a.SetBool("Idle", s.idle);
    a.SetBool("Idle2", s.idle2);
    a.SetBool("Run", s.run);
    // Each clip gets only 0.1 s of its 1 s length before the next switch, so no loop adds an Enter
    // event and the list has one entry for each change of clip.
    a.Update(0.1f, rec.Sink());
    EXPECT_EQ(a.CurrentClipName(), s.clip);
    ASSERT_EQ(a.Poses().size(), 1u);
    EXPECT_EQ(*a.Poses()[0].pose.position, glm::vec3(s.x));
  }
  EXPECT_EQ(rec.names, (std::vector<std::string>{"EnterIdle", "EnterIdle1", "EnterIdle", "EnterIdle2", "EnterRun",
                                                 "EnterIdle2"}));
  // Staying on one clip keeps looping it without restarting.
  for (int i = 0; i < 20; ++i) a.Update(0.1f, rec.Sink());
  EXPECT_EQ(a.CurrentClipName(), "Idle2");
  EXPECT_TRUE(a.GetBool("Idle2"));
  EXPECT_FALSE(a.GetBool("Unknown"));
}

TEST(AnimationAnimator, CrossFadeBlendsFromTheOldClip) {
  auto make = [](const char* name, float x) {
    auto c = std::make_shared<Clip>();
    c->name = name;
    c->length = 1.0f;
    c->loop = true;
    Track t;
    t.position = Vec3Curve{Interp::Linear, {{0.0f, glm::vec3(x, 0, 0)}}};
    c->tracks.push_back(t);
    return std::shared_ptr<const Clip>(c);
  };
  Animator a;
  a.AddClip(make("A", 0.0f));
  a.AddClip(make("B", 10.0f));
  a.AddState("b", "B");
  a.SetDefaultClip("A");
  a.SetCrossFade(1.0f);
  // Makes A the current clip before b is set, so that there is a clip to fade from. The clips have
  // no events, so there is nothing to pass to the empty sink.
  a.Update(0.1f, nullptr);
  a.SetBool("b", true);
  // The update that switches clips also counts towards the fade: 0.5 s of the 1 s fade weighs both
  // clips by half, and x is halfway between 0 and 10. Both move the same path, so they blend into
  // one pose.
  a.Update(0.5f, nullptr);
  ASSERT_EQ(a.Poses().size(), 1u);
  EXPECT_NEAR(a.Poses()[0].pose.position->x, 5.0f, 1e-4f);
  a.Update(0.6f, nullptr);
  // The fade has now run 1.1 s, past its 1 s, so the weight must stop at 1; unlimited it would
  // push x to 11.
  EXPECT_FLOAT_EQ(a.Poses()[0].pose.position->x, 10.0f);
}

TEST(AnimationClip, RotationsUseYawPitchRollDegreesAndEventsKeepTheirTarget) {
  auto clip = Parse(R"({"tracks": [{"rotation": {"keys": [{"t": 0, "v": [30, 90, 0]}]}}],
                        "events": [{"time": 0, "op": "TimeLineOnFrontCanvas", "target": "Canvas/Menu"}]})");
  ASSERT_TRUE(clip);
  // The key's numbers are degrees about x, y and z. The pitch of 30 is applied first and the yaw
  // of 90 second, which is the right-to-left order of this product; swapping the factors gives
  // another rotation.
  const glm::quat want = glm::angleAxis(glm::radians(90.0f), glm::vec3(0, 1, 0)) *
                         glm::angleAxis(glm::radians(30.0f), glm::vec3(1, 0, 0));
  const glm::quat got = clip->tracks[0].rotation->keys[0].value;
  // A quaternion and its negative are the same rotation, so the sign of the dot product is
  // ignored.
  EXPECT_NEAR(std::fabs(glm::dot(got, want)), 1.0f, 1e-5f);
  // Forward (+z) turned by yaw 90 points along +x.
  const glm::vec3 fwd = QuatFromEulerDegrees(glm::vec3(0, 90, 0)) * glm::vec3(0, 0, 1);
  EXPECT_NEAR(fwd.x, 1.0f, 1e-5f);
  EXPECT_EQ(clip->events[0].target, "Canvas/Menu");
  std::string error;
  // A target must be a string; a number fails the parse and does not get converted.
  EXPECT_FALSE(ParseClip(R"({"events": [{"time": 0, "op": "A", "target": 5}]})", &error));
  EXPECT_NE(error.find("events[0].target"), std::string::npos);
}
