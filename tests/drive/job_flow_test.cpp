// One job in "PlayMode" from spawn to payout, and its failure and restart:
// the jeep backs into the trailer, which hitches itself; the cargo zone opens
// the cargo panel; job 0 and "Easy" start the job; the jeep drives into the
// destination's finish bay and the payout follows the formula. A lost "Tough"
// load ends the job once; restarting with "Easy" reloads the job. The long
// road between two locations is not driven: the pair is towed (moved with
// both bodies switched off and on) to a few metres before each volume, and
// driven from there.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "drive/job_fixture.h"
#include "game/ads/auto_ad.h"
#include "game/ads/interstitial_gate.h"
#include "game/services/firebase_manager.h"
#include "platform/device.h"
#include "game/state/game_controller.h"
#include "game/state/pref_keys.h"
#include "game/world/cargo.h"
#include "game/world/trailer.h"
#include "game/world/vehicle_parts.h"
#include "platform/input.h"
#include "platform/prefs.h"
#include "platform/ui.h"
#include "platform/vehicle.h"

namespace tr::testing {

// Counts the trigger volumes its object's colliders are in, by the volume's name.
class VolumeProbe : public Component {
  TR_COMPONENT(VolumeProbe, Component)
  std::map<std::string, int> stays;
  void OnTriggerStay(Collider* other) override { ++stays[other->gameObject()->name()]; }
};
TR_REFLECT(VolumeProbe) {}

namespace {

// Counts the ad breaks asked for, by slot, and lets play go on at once; installed for its lifetime.
struct CountingGate : InterstitialGate {
  int special = 0, normal = 0;
  CountingGate() { SetInterstitialGate(this); }
  ~CountingGate() override { SetInterstitialGate(nullptr); }
  void ShowInterstitial(bool s) override { ++(s ? special : normal); }
  bool MoveOnAfterAd() override { return true; }
};

TEST_F(JobFlow, AWholeJobPaysTheRewardWithItsAdjustments) {
  StartRun("start=Quarry,destination=Mine,trailer=1,jeep=1");
  RunToCockpit();
  EXPECT_FALSE(Active("Canvas/PlayPanel/PauseBtn")) << "no job yet";
  EXPECT_FALSE(Active("Locations/FinishPoints/Mine"));
  Hitch();
  // The route and the destination's finish point are shown.
  EXPECT_NE(FindObject("MiniMap/Quarry/ToMine") ? FindObject("MiniMap/Quarry/ToMine") : FindObject("ToMine"), nullptr);
  EXPECT_TRUE(Active("Locations/FinishPoints/Mine"));
  EXPECT_FALSE(Active("Locations/FinishPoints/Village"));
  EXPECT_FALSE(Trailer()->FindChild("PointerArrowAndLines")->activeSelf());
  auto* camera = FindObjectOfType<VehicleCamera>();
  EXPECT_EQ(camera->TPSDistance, Jeep()->GetComponent<TruckPlayer>()->_TrailerCameraConfigure[0].TrolleyCamDistance);

  EnterCargoZone();
  EXPECT_EQ(Time::timeScale(), 0.0f) << "time stops in the zone";
  EXPECT_TRUE(Car()->rigid()->isKinematic);
  EXPECT_TRUE(Active("Canvas/JobCargoSelectionPanel"));
  EXPECT_FALSE(Active("Canvas/PlayPanel"));
  EXPECT_TRUE(Active("Trailer1/CargoSelectionCamera") || Trailer()->FindChild("CargoSelectionCamera")->activeInHierarchy());
  // Five jobs, each with cargo, from, to and a reward in the hundreds.
  for (int i = 0; i < 5; ++i) {
    const std::string job = "Canvas/JobCargoSelectionPanel/Jobs/Job" + std::to_string(i) + "/JobDetails/";
    SCOPED_TRACE(job);
    EXPECT_FALSE(TextAt(job + "JobText").empty());
    EXPECT_EQ(TextAt(job + "LocationFromText"), "Quarry");
    EXPECT_EQ(TextAt(job + "LocationToText"), "Mine");
    const int reward = std::stoi(TextAt(job + "RewardText"));
    EXPECT_GE(reward, 100);
    EXPECT_LT(reward, 1000 + 1);
  }
  EXPECT_FALSE(Active("Canvas/JobCargoSelectionPanel/LetsPlayBtn"));
  ASSERT_TRUE(Click("Canvas/JobCargoSelectionPanel/Jobs/Job1"));
  ASSERT_TRUE(Click("Canvas/JobCargoSelectionPanel/Jobs/Job0"));
  EXPECT_EQ(GameController::CurrentJobIndex, 0);
  EXPECT_FALSE(ObjectAt("Canvas/JobCargoSelectionPanel/Jobs/Job1/Frame")->GetComponent<Outline>()->enabled());
  EXPECT_TRUE(ObjectAt("Canvas/JobCargoSelectionPanel/Jobs/Job0/Frame")->GetComponent<Outline>()->enabled());
  auto* cargo = Trailer()->GetComponent<VehicleCargoSetup>();
  const std::string kind = CargoName(play->jobDetails[0]->cargoItems);
  EXPECT_TRUE(Trailer()->FindChild("CargoItems/" + kind)->activeSelf()) << "the load is shown";
  EXPECT_EQ(GameController::JobTitle, TextAt("Canvas/JobCargoSelectionPanel/Jobs/Job0/JobDetails/JobText"));
  ASSERT_TRUE(Click("Canvas/JobCargoSelectionPanel/LetsPlayBtn"));
  EXPECT_EQ(Time::timeScale(), 1.0f);
  EXPECT_TRUE(Active("Canvas/ModeSelectionPanel"));
  ASSERT_TRUE(Click("Canvas/ModeSelectionPanel/EasyMode"));
  EXPECT_EQ(GameController::ToughOrEasyMode, "Easy");
  EXPECT_TRUE(Active("Canvas/PlayPanel"));
  EXPECT_TRUE(Active("Canvas/PlayPanel/PauseBtn"));
  EXPECT_FALSE(cargo->CargoSelectionCamera->activeSelf());
  EXPECT_EQ(GameController::JobRewardAmount, play->jobDetails[0]->JobReward);
  EXPECT_EQ(TextAt("Canvas/PausePanel/PauseJobDescriptionSection/FromText"), "Quarry");
  EXPECT_EQ(TextAt("Canvas/PausePanel/PauseJobDescriptionSection/RewardText"), std::to_string(GameController::JobRewardAmount));
  Run(2.5);
  int others = 0;
  for (const Ref<GameObject>& g : cargo->MyCargoItems) others += g && g->name() != kind;
  EXPECT_EQ(others, 0) << "the other loads are gone";
  EXPECT_TRUE(Trailer()->FindChild("CargoItems/" + kind)->GetComponentsInChildren<Rigidbody>().empty()) << "Easy: fixed to the trailer";

  // To the finish bay of the destination.
  GameObject* bay = nullptr;
  for (Transform* b : ObjectAt("Locations/FinishPoints/Mine")->transform().children())
    if (b->gameObject()->activeSelf()) bay = b->gameObject();
  ASSERT_NE(bay, nullptr);
  const int goldBefore = Gold();
  ApproachAndDriveInto(bay->transform().position(), [&] { return !bay->activeSelf(); });
  EXPECT_TRUE(Car()->rigid()->isKinematic);
  EXPECT_FALSE(Car()->engineRunning());
  const int expected = GameController::JobRewardAmount + play->StoppedAtCheckPointReward + play->OnTimeBonus -
                       play->NotStoppedAtCheckPointReward - play->RecklessDeduction;
  EXPECT_EQ(play->TotalJobGold, expected);
  EXPECT_EQ(Gold(), goldBefore + expected) << "saved at once";
  EXPECT_FLOAT_EQ(Prefs().GetFloat(prefkey::VehicleFuel(0)), Car()->fuel) << "the fuel is stored";
  Run(1.0);
  EXPECT_TRUE(play->ParkingImage->gameObject()->activeInHierarchy());
  Run(8.0);
  EXPECT_TRUE(Active("Canvas/CompletePanel"));
  EXPECT_FALSE(Active("Canvas/LoadingPanel"));
  EXPECT_EQ(TextAt("Canvas/CompletePanel/GoldRewardedText"), std::to_string(GameController::JobRewardAmount));
  EXPECT_EQ(TextAt("Canvas/CompletePanel/RecklessDeductionText"),
            "-" + std::to_string(play->RecklessDeduction + play->NotStoppedAtCheckPointReward));
  // Towed and driven in gently, the rig hit nothing: the reckless-driving line takes nothing off.
  EXPECT_EQ(play->RecklessDeduction, 0);
  EXPECT_EQ(TextAt("Canvas/CompletePanel/RecklessDeductionText"), "-0") << "a careful drive is not called reckless";
  EXPECT_EQ(TextAt("Canvas/CompletePanel/OnTimeBonusText"), std::to_string(play->OnTimeBonus));
  EXPECT_EQ(TextAt("Canvas/CompletePanel/TotalJobGoldText"), std::to_string(expected));
  // The panel's lines add up to its total: the parking reward has a line of its own.
  EXPECT_EQ(TextAt("Canvas/CompletePanel/ParkedRewardText"), "+" + std::to_string(play->StoppedAtCheckPointReward));
  int sum = 0;
  for (const char* line : {"GoldRewardedText", "ParkedRewardText", "RecklessDeductionText", "OnTimeBonusText"})
    sum += std::stoi(TextAt(std::string("Canvas/CompletePanel/") + line));
  EXPECT_EQ(sum, expected);
  // The rule under the sum spans its lines, from the captions' left edge to the amounts' right edge.
  const Vec4 rule = ScreenRect(ObjectAt("Canvas/CompletePanel/Line"));
  const Vec4 caption = ScreenRect(ObjectAt("Canvas/CompletePanel/REWARDLabel"));
  const Vec4 amount = ScreenRect(ObjectAt("Canvas/CompletePanel/GoldRewardedText"));
  EXPECT_NEAR(rule.x, caption.x, 12.0f);
  EXPECT_NEAR(rule.x + rule.z, amount.x + amount.z, 12.0f);
  EXPECT_FALSE(play->ParkingImage->enabled()) << "the ring is gone";
  EXPECT_EQ(Gold(), goldBefore + expected) << "paid once";
  // Leaving to the menu.
  ASSERT_TRUE(Click("Canvas/CompletePanel/HomeBtn"));
  EXPECT_TRUE(GameController::IsFromPlay);
}

// "Tough" keeps the load physical: straw bales on the small trailer, eased to
// speed down the road out of the Quarry, then swung half round at full lock
// with the throttle open and braked hard, again and again, until they go over
// its low sides onto the ground (a straight hard stop alone may leave one
// resting on the A-frame drawbar); that ends the job, once however many land.
// "Easy" on the game-over page reloads the job without the cargo panel.
TEST_F(JobFlow, ALostToughLoadEndsTheJobOnceAndARestartKeepsIt) {
  GameController::IsFromPlay = false;
  StartRun("start=Quarry,destination=Mine,trailer=2,jeep=1");
  RunToCockpit();
  Hitch();
  EnterCargoZone();
  ASSERT_TRUE(Click("Canvas/JobCargoSelectionPanel/Jobs/Job3"));
  ASSERT_TRUE(Click("Canvas/JobCargoSelectionPanel/LetsPlayBtn"));
  ASSERT_TRUE(Click("Canvas/ModeSelectionPanel/ToughMode"));
  const std::string kind = CargoName(play->jobDetails[3]->cargoItems);
  ASSERT_EQ(kind, "StrawBales");
  Run(3.0);
  EXPECT_FALSE(Trailer()->FindChild("CargoItems/" + kind)->GetComponentsInChildren<Rigidbody>().empty()) << "Tough: still bodies";
  const int goldBefore = Gold();
  CountingGate ads;  // the game over asks for the special ad break once
  // Along a straight stretch of the road, throttle and brake held so the rig
  // gathers speed at about 1.5 m/s2 whatever the jeep's pull: a hard launch, or
  // the jolt of a shift at full throttle, can shed the rear bale too soon.
  Vec3 start, dir;
  ASSERT_TRUE(StraightRoad("Quarry", 160.0f, &start, &dir));
  start.y = GroundAt(start) + 0.4f;
  Tow(start, QuatFromEuler(Vec3(0, glm::degrees(std::atan2(dir.x, dir.z)), 0)));
  Run(1.5);
  Vec3 ahead = start + dir * 200.0f;
  ahead.y = GroundAt(ahead);
  VehicleController* car = Car();
  float pedal = 0.3f, last = car->speed, accel = 0;  // pedal > 0 throttle, < 0 brake
  ASSERT_TRUE(DriveUntil(1, 1.0f, 40.0, [&] {
    accel += ((car->speed - last) / 3.6f * static_cast<float>(kFps) - accel) * 0.2f;  // m/s2, smoothed
    last = car->speed;
    pedal = std::clamp(pedal + (1.5f - accel) * 0.02f, -1.0f, 1.0f);
    car->throttleInput = std::max(0.0f, pedal);
    car->brakeInput = std::max(0.0f, -pedal);
    return car->speed > 55.0f;
  }, &ahead)) << "up to speed";
  EXPECT_FALSE(GameController::Instance()->IsGameOver) << "the load rode to speed";
  // Full lock with the throttle open until the rig has swung half round, then
  // the brakes full on to a standstill, and again the other way.
  float steer = 1.0f;
  Vec3 heading = Jeep()->transform().forward();
  bool swinging = true;
  for (int i = 0; i < static_cast<int>(30 * kFps) && !Active("Canvas/GameOverPanel"); ++i) {
    const Vec3 now = Jeep()->transform().forward();
    if (swinging && glm::dot(Vec2(now.x, now.z), Vec2(heading.x, heading.z)) < 0.0f) swinging = false;
    if (!swinging && car->speed < 1.0f) swinging = true, steer = -steer, heading = now;
    car->throttleInput = swinging ? 1.0f : 0.0f;
    car->brakeInput = swinging ? 0.0f : 1.0f;
    car->steerInput = steer;
    Frames(1, 1.0 / kFps);
  }
  car->throttleInput = car->steerInput = car->brakeInput = 0;
  ASSERT_TRUE(Active("Canvas/GameOverPanel")) << "the load was lost";
  EXPECT_TRUE(GameController::Instance()->IsGameOver);
  EXPECT_FALSE(Active("Canvas/PlayPanel"));
  EXPECT_EQ(Gold(), goldBefore) << "no gold taken";
  // More pieces landing do not start it again: the rig swings on while the panel shows.
  for (int i = 0; i < static_cast<int>(4 * kFps); ++i) {
    car->throttleInput = 1.0f;
    car->steerInput = steer;
    Frames(1, 1.0 / kFps);
  }
  car->throttleInput = car->steerInput = 0;
  EXPECT_TRUE(Active("Canvas/GameOverPanel/GameOverHolder"));
  EXPECT_EQ(ads.special, 1) << "one game over";
  ASSERT_TRUE(Click("Canvas/GameOverPanel/GameOverHolder/RestartBtn"));
  EXPECT_TRUE(Active("Canvas/GameOverPanel/GameOverModeSelection"));
  ASSERT_TRUE(Click("Canvas/GameOverPanel/GameOverModeSelection/Easy"));
  EXPECT_EQ(GameController::ToughOrEasyMode, "Easy");
  Frames(2);
  play = FindObjectOfType<PlayController>();
  vehicles = FindObjectOfType<GamePlayVehiclesHandler>();
  ASSERT_NE(play, nullptr);
  RunToCockpit();
  EXPECT_FALSE(GameController::IsRestarting) << "used by the start-up";
  EXPECT_FALSE(GameController::Instance()->IsGameOver);
  EXPECT_FALSE(GameController::IsFromPlay) << "a restart is not leaving";
  EXPECT_EQ(TextAt("Canvas/PausePanel/PauseJobDescriptionSection/JobTitleText"), GameController::JobTitle);
  EXPECT_EQ(TextAt("Canvas/PausePanel/PauseJobDescriptionSection/ToText"), "Mine");
  EXPECT_TRUE(Active("Canvas/PlayPanel/PauseBtn"));
  EXPECT_FALSE(vehicles->SpawnPoint->transform().GetChild(0)->gameObject()->activeInHierarchy()) << "no cargo zone";
  EXPECT_FALSE(Active("Canvas/JobCargoSelectionPanel"));
}

// What the UI draws at a screen point: its pictures there, bottom first, each
// laid over what is under it by its alpha (texts left out; a button's picture
// in the tint of its state).
Color DrawnAt(Vec2 p) {
  Color c(0, 0, 0, 1);
  for (const UiDrawItem& d : UiDrawList()) {
    const auto* image = dynamic_cast<const Image*>(d.graphic);
    if (!image || p.x < d.rect.x || p.x > d.rect.x + d.rect.z || p.y < d.rect.y || p.y > d.rect.y + d.rect.w) continue;
    Color col = image->color;
    if (const auto* b = image->gameObject()->GetComponent<tr::Button>())
      if (!b->TargetGraphic || b->TargetGraphic.get() == image) col *= b->CurrentTint();
    c = Color(Vec3(col) * col.a + Vec3(c) * (1.0f - col.a), 1.0f);
  }
  return c;
}

// How a tab looks: what is drawn over it and just round its edge, on a grid
// over its rectangle grown by 3 pixels each way (the tabs stand 10 apart).
std::vector<Color> TabLook(const GameObject* tab) {
  const Vec4 r = ScreenRect(tab);
  std::vector<Color> look;
  for (int i = 0; i <= 6; ++i)
    for (int j = 0; j <= 4; ++j)
      look.push_back(DrawnAt(Vec2(r.x - 3 + (r.z + 6) * i / 6.0f, r.y - 3 + (r.w + 6) * j / 4.0f)));
  return look;
}
float Difference(const std::vector<Color>& a, const std::vector<Color>& b) {
  float d = 0;
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) d += glm::length(Vec3(a[i]) - Vec3(b[i]));
  return d;
}

// The pause panel's two tabs show which page is open, the same way for both,
// as the player switches between them and after a resume and a new pause.
TEST_F(JobFlow, ThePauseTabsShowWhichPageIsOpen) {
  StartRun("start=Quarry,destination=Mine,trailer=1,jeep=1");
  RunToCockpit();
  ASSERT_NO_FATAL_FAILURE(TakeFirstEasyJob());
  const std::string panel = "Canvas/PausePanel/";
  struct Step {
    const char* click;  // under the pause panel, or "pause" for resume and pause again
    bool controls;      // the controls page is open after it
  };
  const Step steps[] = {{"", false}, {"ControlBtn", true}, {"JobDetailsBtn", false}, {"ControlBtn", true},
                        {"pause", false}};
  ASSERT_TRUE(Click("Canvas/PlayPanel/PauseBtn"));
  std::vector<Color> open, closed;  // as the first page showed them
  for (const Step& step : steps) {
    SCOPED_TRACE(step.click);
    if (std::string(step.click) == "pause") {
      ASSERT_TRUE(Click(panel + "ResumeBtn"));
      Frames(1);
      ASSERT_TRUE(Click("Canvas/PlayPanel/PauseBtn"));
    } else if (*step.click) {
      ASSERT_TRUE(Click(panel + step.click));
    }
    Frames(1);
    ASSERT_EQ(Active(panel + "ControlSideSection"), step.controls);
    ASSERT_EQ(Active(panel + "PauseJobDescriptionSection"), !step.controls);
    const std::vector<Color> controls = TabLook(ObjectAt(panel + "ControlBtn"));
    const std::vector<Color> job = TabLook(ObjectAt(panel + "JobDetailsBtn"));
    const std::vector<Color>& o = step.controls ? controls : job;
    const std::vector<Color>& c = step.controls ? job : controls;
    EXPECT_GT(Difference(o, c), 1.0f) << "the open tab looks other than the closed one";
    if (open.empty()) open = o, closed = c;
    EXPECT_LT(Difference(o, open), 0.01f) << "an open tab looks the same whichever it is";
    EXPECT_LT(Difference(c, closed), 0.01f);
  }
}

// Every cockpit key of the input's table has its button in the drive, and Escape and P pause a
// running job as its pause button does (before the job is chosen there is no pause).
TEST_F(JobFlow, EveryCockpitKeyHasItsButtonAndEscapeOrPPauses) {
  StartRun("start=Quarry,destination=Mine,trailer=1,jeep=1");
  RunToCockpit();
  for (const CockpitBinding& b : Input::cockpitBindings()) {
    int buttons = 0;
    for (CockpitShortcut* s : FindObjectsOfType<CockpitShortcut>(true)) buttons += s->Action == b.action;
    EXPECT_GE(buttons, 1) << Input::CockpitActionName(b.action) << " has no button to press";
  }
  auto tap = [&](const char* key) {
    Input::SetKey(key, true);
    Frames(1);
    Input::SetKey(key, false);
    Frames(1);
  };
  tap("P");
  EXPECT_EQ(Time::timeScale(), 1.0f) << "no job yet, nothing to pause";
  EXPECT_FALSE(Active("Canvas/PausePanel"));
  ASSERT_NO_FATAL_FAILURE(TakeFirstEasyJob());
  for (const char* key : {"P", "Escape"}) {
    SCOPED_TRACE(key);
    tap(key);
    EXPECT_EQ(Time::timeScale(), 0.0f);
    EXPECT_TRUE(Active("Canvas/PausePanel"));
    ASSERT_TRUE(Click("Canvas/PausePanel/ResumeBtn"));
    Frames(1);
    EXPECT_EQ(Time::timeScale(), 1.0f);
  }
}

// The job's panels keep every piece on screen on every screen shape a phone has, from 4:3 to
// the widest: a wide screen leaves the panels less height than the 16:9 they were drawn on.
TEST_F(JobFlow, TheJobPanelsStayOnScreenFrom4By3To21By9) {
  StartRun("start=Quarry,destination=Mine,trailer=1,jeep=1");
  RunToCockpit();
  const Vec2 sizes[] = {{1024, 768}, {1280, 720}, {1920, 1080}, {2340, 1080}, {2400, 1080}, {2520, 1080}};
  // The panel's visible pieces: each active descendant that is not a full-panel holder, down to the first
  // that is none (a job row, a button, a label).
  auto check = [&](const std::string& path) {
    for (Vec2 size : sizes) {
      SCOPED_TRACE(path + " at " + std::to_string(int(size.x)) + "x" + std::to_string(int(size.y)));
      SetUiScreenSize(size);
      Frames(2);
      int pieces = 0;
      std::vector<Transform*> open = {&ObjectAt(path)->transform()};
      while (!open.empty()) {
        Transform* t = open.back();
        open.pop_back();
        for (Transform* c : t->children()) {
          GameObject* g = c->gameObject();
          if (!g->activeInHierarchy()) continue;
          const Vec4 r = ScreenRect(g);
          if (r.z >= size.x - 0.5f && r.w >= size.y - 0.5f) {
            open.push_back(c);
            continue;
          }
          ++pieces;
          EXPECT_GE(r.x, -0.5f) << g->name();
          EXPECT_GE(r.y, -0.5f) << g->name();
          EXPECT_LE(r.x + r.z, size.x + 0.5f) << g->name();
          EXPECT_LE(r.y + r.w, size.y + 0.5f) << g->name();
        }
      }
      EXPECT_GE(pieces, 5);
    }
    SetUiScreenSize(Vec2(1280, 720));
    Frames(1);
  };
  play->OnBtnClick("JobCargoSelectionPanel");
  Frames(1);
  ASSERT_TRUE(Click("Canvas/JobCargoSelectionPanel/Jobs/Job0"));
  check("Canvas/JobCargoSelectionPanel");  // with LET'S GO shown
  ASSERT_TRUE(Click("Canvas/JobCargoSelectionPanel/LetsPlayBtn"));
  check("Canvas/ModeSelectionPanel");
  ASSERT_TRUE(Click("Canvas/ModeSelectionPanel/EasyMode"));
  Run(1.0);
  ASSERT_TRUE(Click("Canvas/PlayPanel/PauseBtn"));
  Frames(1);
  check("Canvas/PausePanel");  // the job page
  ASSERT_TRUE(Click("Canvas/PausePanel/ControlBtn"));
  check("Canvas/PausePanel");  // the controls page
  ASSERT_TRUE(Click("Canvas/PausePanel/ResumeBtn"));
  play->StartCoroutine("OnJobCompleteCo");
  Run(10.0);
  ASSERT_TRUE(Active("Canvas/CompletePanel"));
  check("Canvas/CompletePanel");
}

// The ad-break countdown runs on game time from the start of the run: a pause
// in the warning hides the pop-up and keeps the seconds left, resuming shows
// it again, and after the break the time scale is what it was.
TEST_F(JobFlow, PauseInTheAdBreakWarningKeepsTheSecondsLeft) {
  device::ForceReachability(device::ReachabilityForce::On);
  FirebaseManager::Instance()->AutoAdBrakeInterval = 15;
  StartRun("start=Village,destination=Harbour,trailer=2,jeep=2");
  RunToCockpit();
  play->FillJobDetails();  // the job has started: the pause button shows
  auto* ad = FindObjectOfType<AutoAd>();
  ASSERT_NE(ad, nullptr);
  while (ad->currentAutoAdTime > 7.0f) Run(0.1);
  EXPECT_TRUE(Active("Canvas/AdBreakAlertPopup"));
  EXPECT_EQ(TextAt("Canvas/AdBreakAlertPopup/AdBreakCountDownText"), "AD BRAKE IN 07");
  ASSERT_TRUE(Click("Canvas/PlayPanel/PauseBtn"));
  EXPECT_TRUE(Active("Canvas/PausePanel"));
  EXPECT_EQ(Time::timeScale(), 0.0f);
  EXPECT_FALSE(Active("Canvas/AdBreakAlertPopup")) << "hidden while paused";
  Run(5.0);
  EXPECT_EQ(ad->currentAutoAdTime, 7.0f) << "the countdown waits";
  ASSERT_TRUE(Click("Canvas/PausePanel/ResumeBtn"));
  EXPECT_EQ(Time::timeScale(), 1.0f);
  EXPECT_TRUE(Active("Canvas/AdBreakAlertPopup")) << "shown again";
  EXPECT_EQ(TextAt("Canvas/AdBreakAlertPopup/AdBreakCountDownText"), "AD BRAKE IN 07");
  Run(1.05);
  EXPECT_EQ(TextAt("Canvas/AdBreakAlertPopup/AdBreakCountDownText"), "AD BRAKE IN 06");
  // The break: nearly frozen behind its panel, then back to the same scale.
  Time::setTimeScale(0.5f);
  bool sawBreak = false;
  for (int i = 0; i < 40 * kFps && !(sawBreak && !Active("Canvas/AdBreakPanel")); ++i) {
    Frames(1, 1.0 / kFps);
    if (Active("Canvas/AdBreakPanel")) {
      sawBreak = true;
      EXPECT_FLOAT_EQ(Time::timeScale(), 0.0001f);
    }
  }
  EXPECT_TRUE(sawBreak);
  EXPECT_FALSE(Active("Canvas/AdBreakPanel"));
  EXPECT_EQ(Time::timeScale(), 0.5f);
  EXPECT_EQ(ad->currentAutoAdTime, 15.0f) << "a new full interval";
  Time::setTimeScale(1.0f);
  device::ForceReachability(device::ReachabilityForce::None);
}

// The job choice stops the game like a pause, and the ad-break countdown with
// it: a warning that was up when the jeep rolled into the cargo zone is not
// left standing over the job list, and comes back, still reading the same
// seconds, when LET'S PLAY starts the game again.
TEST_F(JobFlow, TheAdBreakWarningWaitsHiddenWhileTheJobIsChosen) {
  device::ForceReachability(device::ReachabilityForce::On);
  StartRun("start=Village,destination=Harbour,trailer=1,jeep=1");
  RunToCockpit();
  Hitch();
  auto* ad = FindObjectOfType<AutoAd>();
  ASSERT_NE(ad, nullptr);
  ad->currentAutoAdTime = 11.0f;  // a long drive to the zone: the warning is about to show
  Run(1.05);
  ASSERT_TRUE(Active("Canvas/AdBreakAlertPopup"));
  EnterCargoZone();
  ASSERT_TRUE(Active("Canvas/JobCargoSelectionPanel"));
  ASSERT_FALSE(Active("Canvas/AdBreakPanel")) << "no break on the way in";
  const float left = ad->currentAutoAdTime;
  ASSERT_GT(left, 0.0f);
  const std::string text = TextAt("Canvas/AdBreakAlertPopup/AdBreakCountDownText");
  EXPECT_FALSE(Active("Canvas/AdBreakAlertPopup")) << "not over the job list";
  Run(6.0);
  EXPECT_FALSE(Active("Canvas/AdBreakAlertPopup"));
  EXPECT_EQ(ad->currentAutoAdTime, left) << "the countdown waits";
  ASSERT_TRUE(Click("Canvas/JobCargoSelectionPanel/Jobs/Job0"));
  ASSERT_TRUE(Click("Canvas/JobCargoSelectionPanel/LetsPlayBtn"));
  EXPECT_TRUE(Active("Canvas/AdBreakAlertPopup")) << "the game runs again";
  EXPECT_EQ(TextAt("Canvas/AdBreakAlertPopup/AdBreakCountDownText"), text);
  Run(1.05);
  EXPECT_EQ(ad->currentAutoAdTime, left - 1.0f) << "one countdown, going on";
  ASSERT_TRUE(Click("Canvas/ModeSelectionPanel/EasyMode"));
  Run(left);
  EXPECT_TRUE(Active("Canvas/AdBreakPanel") || ad->currentAutoAdTime > left) << "the break came";
  device::ForceReachability(device::ReachabilityForce::None);
}

// The world's volumes (scenery cells, mud, fords, finish and cargo zones) are
// the jeep's business only: a hitched trailer and its load do not meet them,
// which spares the physics a shape test per trailer part and volume each step.
TEST_F(JobFlow, WorldVolumesMeetTheJeepAndNotTheTrailer) {
  StartRun("start=Village,destination=Mine,trailer=1,jeep=1");
  RunToCockpit();
  Hitch();
  auto* onJeep = Jeep()->AddComponent<VolumeProbe>();
  auto* onTrailer = Trailer()->AddComponent<VolumeProbe>();
  Run(1.0);
  int cells = 0;
  for (const auto& [name, n] : onJeep->stays) cells += name.rfind("Forest_", 0) == 0 ? n : 0;
  EXPECT_GT(cells, 0) << "the jeep is in the scenery cell of its place";
  EXPECT_TRUE(onTrailer->stays.empty()) << onTrailer->stays.size() << " volumes met the trailer, first "
                                        << (onTrailer->stays.empty() ? "" : onTrailer->stays.begin()->first);
}

// A crash costs 5 gold at most once a second of game time.
TEST_F(JobFlow, HardHitsCostFiveGoldOncePerSecond) {
  StartRun("start=Sawmill,destination=Farmstead,trailer=3,jeep=4");
  RunToCockpit();
  auto* player = Jeep()->GetComponent<TruckPlayer>();
  ASSERT_NE(player, nullptr);
  const int start = play->RecklessDeduction;
  const float limit = Car()->minimumCollisionForce;
  Collision soft, hard;
  soft.relativeSpeed = limit * 0.9f;
  hard.relativeSpeed = limit * 1.5f;
  player->OnCollisionEnter(soft);
  EXPECT_EQ(play->RecklessDeduction, start) << "below the limit";
  player->OnCollisionEnter(hard);
  Run(0.5);
  player->OnCollisionEnter(hard);
  EXPECT_EQ(play->RecklessDeduction, start + 5) << "two crashes within one second cost 5";
  Run(0.6);
  player->OnCollisionEnter(hard);
  EXPECT_EQ(play->RecklessDeduction, start + 10);
}

}  // namespace
}  // namespace tr::testing
