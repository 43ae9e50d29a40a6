// The menu controller's start-up, loading bar and intro, the navigation
// between the home screen's panels, and the small main-screen operations
// (feedback links, privacy choice, horn, gold display, banners).
#include <string>

#include "game/ads/ads_manager.h"
#include "game/audio/audio_controller.h"
#include "game/menu/gameplay_ui_controller.h"
#include "game/menu/menu_internal.h"
#include "game/services/firebase_manager.h"
#include "game/state/game_controller.h"
#include "game/state/pref_keys.h"
#include "platform/device.h"
#include "platform/prefs.h"
#include "platform/quality.h"

namespace tr {

using menu::SetActive;
using menu::SetText;

void menu::PlaySfx(const char* name) { AudioController::Instance()->PlaySFX(name); }

namespace {
// The subject with its spaces and bar percent-encoded: a mail link may hold
// neither as they are, and the device refuses to open one that does.
constexpr const char* kMailSubject = "?subject=Player%20Feedback%20%7C%20Tumbleridge&body=";
}  // namespace

// The order matters: the jeep data is populated before ShowCurrentTruck reads the saved choice,
// and that call sets TruckShowing, which the fuel lookup below uses as its index.
void GamePlayUIController::Start() {
  ShowBanner(0);
  ShowBanner(1);
  Time::setTimeScale(1.0f);  // a drive may have left the game paused
  StartCoroutine("LoadGameAssets");

  GameController* game = GameController::Instance();
  game->PopulateTrucksData(static_cast<int>(Trucks.size()), TrucksUnlockedOrNot);
  ShowCurrentTruck();

  if (TruckShowing >= 0 && static_cast<size_t>(TruckShowing) < TruckFuelCapacity.size())
    GameController::ThisTruckTotalFuel = TruckFuelCapacity[static_cast<size_t>(TruckShowing)];
  // Each jeep starts with a full tank once, then keeps its fuel between drives.
  for (size_t i = 0; i < TruckFuelCapacity.size(); ++i) {
    const std::string key = prefkey::VehicleFuel(static_cast<int>(i));
    // The test is for the key, not the amount, so a jeep stored with 0 fuel stays empty and is not
    // refilled on the next menu start.
    if (!Prefs().HasKey(key)) Prefs().SetFloat(key, TruckFuelCapacity[i]);
  }
  UpdateCash();

  SetActive(VehiclesHolder, true);
  SetActive(TrailersHolder, false);
  if (!Trailers.empty()) SetActive(Trailers[0], true);
  OpenSettingSec("Display");

  // The two tracks alternate from one menu start to the next.
  if (BgMusic) {
    // Any stored value but 1 selects SoftBg and stores 1. The next start reads 1, plays MedievelBg
    // and stores 2, and the one after that is back at SoftBg.
    if (Prefs().GetInt(prefkey::BgMusicNumber) == 1) {
      BgMusic->Clip = MedievelBg;
      Prefs().SetInt(prefkey::BgMusicNumber, 2);
    } else {
      BgMusic->Clip = SoftBg;
      Prefs().SetInt(prefkey::BgMusicNumber, 1);
    }
    BgMusic->Play();
  }

  if (GameController::IsFromPlay) {
    GameController::IsFromPlay = false;
    SetSettings();
  }
  ShowEagleState();
}

// Runs the bar on a fixed timetable, four steps of 0.1 s and then 0.5 s at 100, about 0.9 s in
// all; the waits count real time, so the time scale does not stretch them. After that it takes one
// of three ways: the first-ever intro, the intro of a later launch, or straight to the main
// screen.
Routine GamePlayUIController::LoadGameAssets() {
  SetActive(LoadingPanel, true);
  for (float v : {20.0f, 40.0f, 60.0f, 80.0f}) {
    if (LoadingSlider) LoadingSlider->SetValue(v);
    co_await WaitForSecondsRealtime{0.1f};
  }
  if (LoadingSlider) LoadingSlider->SetValue(100.0f);
  co_await WaitForSecondsRealtime{0.5f};
  SetActive(LoadingPanel, false);
  if (LoadingSlider) LoadingSlider->SetValue(0.0f);
  SetGraphicsProfile();

  // The saved IsOneTime key outlives the process, while IsFirstTime is a static flag that lasts
  // only as long as the process does. Together they tell a first-ever run from the first menu
  // start of a later launch.
  const bool firstEver = Prefs().GetString(prefkey::IsOneTime) == prefkey::Yes;
  if (GameController::IsFirstTime) {
    if (firstEver) {
      // The first-ever intro shows off the shadows whatever the profile says;
      // its end puts the profile's own back.
      QualitySettings::setShadows(ShadowQuality::All);
      QualitySettings::setShadowResolution(ShadowResolution::High);
      SetActive(FadeCanvas, true);
      SetActive(IntroTruck, true);
    } else {
      if (TruckShowing >= 0 && static_cast<size_t>(TruckShowing) < Trucks.size())
        SetActive(Trucks[static_cast<size_t>(TruckShowing)], true);
      SetGraphicsProfile();
      ChangeShadows(0);
      ChangeAntiAliasing(0);
      ChangeCameraFar(0);
      SetSettings();
    }
    GameController::IsFirstTime = false;
    SetActive(TimeLineObj, true);
    if (firstEver) {
      // Stored as the intro begins, not when it ends, so closing the game halfway still uses up
      // the first-ever showing. Returning here also means that this routine does not offer the
      // skip button in that intro.
      Prefs().SetString(prefkey::IsOneTime, prefkey::No);
      co_return;
    }
    co_await WaitForSecondsRealtime{5.0f};
    SetActive(SkipIntroBtn, true);
    co_return;
  }

  if (!FirebaseManager::Instance()->IsOffline) AdsManager::Instance()->StartCoroutine("CheckInternetConnectionCo");
  SetActive(TimeLineObj, false);
  SetActive(MainScreenPanel, true);
  SetActive(FadeCanvas, false);
  SetActive(Camera1, false);
  SetActive(Camera2, false);
  SetActive(RotateCamera, true);
  if (TruckShowing >= 0 && static_cast<size_t>(TruckShowing) < Trucks.size())
    SetActive(Trucks[static_cast<size_t>(TruckShowing)], true);
  SetActive(SkipIntroBtn, false);
  if (cpInterstitialAd && cpInterstitialAd->CanShowAd()) cpInterstitialAd->ShowAd();
}

// Closes the intro and opens the main screen. Applying the graphics profile and the settings again
// is what undoes the high shadows that LoadGameAssets forces for the first-ever intro, so those
// two calls must stay.
void GamePlayUIController::TimeLineOnFrontCanvas() {
  SetActive(MainScreenPanel, true);
  SetActive(TimeLineObj, false);
  SetActive(IntroTruck, false);
  // The intro's cameras went with its object; the main screen's camera takes over.
  SetActive(RotateCamera, true);
  if (TruckShowing >= 0 && static_cast<size_t>(TruckShowing) < Trucks.size())
    SetActive(Trucks[static_cast<size_t>(TruckShowing)], true);
  SetActive(SkipIntroBtn, false);
  SetActive(FadeCanvas, false);
  SetGraphicsProfile();
  SetSettings();
  StartCoroutine("ShowInterCo");
}

// Ends the intro early. It leaves the graphics alone because LoadGameAssets shows the skip button
// only in a later intro, where the profile was applied beforehand and no shadows were forced.
void GamePlayUIController::SkipIntro() {
  SetActive(MainScreenPanel, true);
  SetActive(TimeLineObj, false);
  SetActive(Camera1, false);
  SetActive(Camera2, false);
  SetActive(RotateCamera, true);
  SetActive(IntroTruck, false);
  if (TruckShowing >= 0 && static_cast<size_t>(TruckShowing) < Trucks.size())
    SetActive(Trucks[static_cast<size_t>(TruckShowing)], true);
  SetActive(SkipIntroBtn, false);
  SetActive(FadeCanvas, false);
  StartCoroutine("ShowInterCo");
}

// Closes the named panel and reopens the one before it: Destination leads to Location, Location to
// the trailer panel, and the others to the main screen. NotEnoughCurrency is a pop-up, so it only
// closes and starts no ad break. An unknown name just plays the click.
void GamePlayUIController::BackFrom(std::string name) {
  menu::PlaySfx("BtnClick");
  if (name == "Settings") {
    StartCoroutine("ShowInterAdCo");
    SetActive(SettingsPanel, false);
    SetActive(MainScreenPanel, true);
  } else if (name == "Feedback") {
    StartCoroutine("ShowInterAdCo");
    SetActive(FeedbackPanel, false);
    SetActive(MainScreenPanel, true);
  } else if (name == "Truck") {
    StartCoroutine("ShowInterAdCo");
    // The browsed model has to be hidden before ShowCurrentTruck overwrites TruckShowing. With
    // index 3 on show and 1 saved, Trucks[3] goes off, the index becomes 1 and Trucks[1] comes on;
    // the other order would leave both models visible.
    if (TruckShowing >= 0 && static_cast<size_t>(TruckShowing) < Trucks.size())
      SetActive(Trucks[static_cast<size_t>(TruckShowing)], false);
    ShowCurrentTruck();
    if (TruckShowing >= 0 && static_cast<size_t>(TruckShowing) < Trucks.size())
      SetActive(Trucks[static_cast<size_t>(TruckShowing)], true);
    SetActive(TruckUpgradePanel, false);
    SetActive(MainScreenPanel, true);
    ShowBanner(1);
  } else if (name == "NotEnoughCurrency") {
    SetActive(NotEnoughCurrenyObj, false);
  } else if (name == "Location") {
    StartCoroutine("ShowInterAdCo");
    SetActive(LocationPanel, false);
    SetActive(TrailerSlectionPanel, true);
  } else if (name == "Destination") {
    StartCoroutine("ShowInterAdCo");
    SetActive(DestinationPanel, false);
    SetActive(LocationPanel, true);
  } else if (name == "Trailers") {
    StartCoroutine("ShowInterAdCo");
    SetActive(VehiclesHolder, true);
    SetActive(TrailersHolder, false);
    SetActive(MainScreenPanel, true);
    SetActive(TrailerSlectionPanel, false);
    ShowBanner(1);
  }
}

// Drops the browsing position for the saved one and shows the selected badge, since the current
// jeep needs neither selecting nor buying. Models are not switched here; a caller that changes
// jeep must do that itself.
void GamePlayUIController::ShowCurrentTruck() {
  TruckShowing = GameController::Instance()->GetTruckData("CurrentTruck");
  SetText(CurrentTruckNmbrText, JeepLabel(TruckShowing));
  SetActive(SelectTruckObj, false);
  SetActive(SelectedTruckObj, true);
  SetActive(BuyWithCashObj, false);
  TruckProperties();
}

// ---- Main-screen buttons and the notification chain ----

namespace {
// Completes the chain's step `step` when it is the current one.
void CompleteNotification(std::string_view step, std::string_view doneKey, std::string_view next,
                          const Ref<GameObject>& marker) {
  // The chain runs TruckUpgrade, Settings, Feedback, Done. Opening Settings while the step is
  // still TruckUpgrade changes nothing and its marker stays; once the step is Done no button
  // matches any more.
  if (Prefs().GetString(prefkey::CurrentNoti) != step) return;
  Prefs().SetString(doneKey, prefkey::Yes);
  Prefs().SetString(prefkey::CurrentNoti, next);
  SetActive(marker, false);
}
}  // namespace

void GamePlayUIController::OnGarageClick() {
  HideBanner(1);
  menu::PlaySfx("BtnClick");
  SetActive(TruckUpgradePanel, true);
  SetActive(MainScreenPanel, false);
  CompleteNotification("TruckUpgrade", prefkey::IsTruckUpgradeDone, "Settings", VehicleNoti);
}

void GamePlayUIController::OnSettingsClick() {
  menu::PlaySfx("BtnClick");
  SetActive(SettingsPanel, true);
  SetActive(MainScreenPanel, false);
  CompleteNotification("Settings", prefkey::IsSettingDone, "Feedback", SettingNoti);
}

void GamePlayUIController::OnFeedbackClick() {
  menu::PlaySfx("BtnClick");
  SetActive(FeedbackPanel, true);
  SetActive(MainScreenPanel, false);
  CompleteNotification("Feedback", prefkey::IsFeedbackDone, "Done", FeedbackNoti);
}

void GamePlayUIController::OpenSettingSec(std::string secname) {
  menu::PlaySfx("Transition");
  static constexpr const char* kSections[] = {"Display", "Control", "Sound", "Privacy", "AboutUs", "Reset"};
  for (int i = 0; i < 6; ++i)
    if (secname == kSections[i]) {
      // Each position in kSections stands for the same position in SetSections' parameters, so the
      // two orders must change together. A name not in the list leaves the open section as it is.
      SetSections(i == 0, i == 1, i == 2, i == 3, i == 4, i == 5);
      return;
    }
}

void GamePlayUIController::SetSections(bool isdisplay, bool iscontrol, bool issound, bool isprivacy, bool isaboutus,
                                       bool isreset) {
  const bool open[] = {isdisplay, iscontrol, issound, isprivacy, isaboutus, isreset};
  const Ref<Button>* tabs[] = {&DisplaySecBtn, &ControlSecBtn, &SoundSecBtn, &PrivacySecBtn, &AboutUsSecBtn, &ResetSecBtn};
  const Ref<GameObject>* sections[] = {&DisplaySec, &ControlSec, &SoundSec, &PrivacySec, &AboutUsSec, &ResetSec};
  for (int i = 0; i < 6; ++i) {
    if (*tabs[i]) (*tabs[i])->Interactable = !open[i];
    SetActive(*sections[i], open[i]);
  }
}

// ---- Gold, feedback, privacy, horn, quit ----

void GamePlayUIController::UpdateCash() {
  // The total is read again for each label, as every gold change is in the save file at once.
  for (const Ref<Text>& label : TotalCashText)
    if (label) label->text = std::to_string(GameController::Instance()->GetTotalCash());
}

void GamePlayUIController::GiveFeedback() {
  menu::PlaySfx("BtnClick");
  device::OpenUrl(StorePageUrl);
}

std::string GamePlayUIController::FeedbackMailLink() const {
  return "mailto:" + SupportMailAddress + kMailSubject;
}

void GamePlayUIController::OpenMail() {
  menu::PlaySfx("BtnClick");
  device::OpenUrl(FeedbackMailLink());
}

void GamePlayUIController::Gdpr(std::string RelevantOrIrrelevant) {
  menu::PlaySfx("BtnClick");
  // Text other than ShowRelevant is stored as ShowIrrelevant, so this method writes one of just
  // two values.
  Prefs().SetString(prefkey::Gdpr, RelevantOrIrrelevant == "ShowRelevant" ? "ShowRelevant" : "ShowIrrelevant");
}

void GamePlayUIController::PlayHorn() {
  if (HornsClips.empty()) return;  // the scene provides at least one clip
  // The index wraps here, not after the increment. With three clips the presses play 0, 1 and 2,
  // leaving CurrentHorn at 3, and the fourth press returns it to 0. The same check covers an
  // out-of-range value set in the scene.
  if (CurrentHorn < 0 || static_cast<size_t>(CurrentHorn) >= HornsClips.size()) CurrentHorn = 0;
  if (HornAudioSource) {
    HornAudioSource->Clip = HornsClips[static_cast<size_t>(CurrentHorn)];
    HornAudioSource->Play();
  }
  ++CurrentHorn;
}

void GamePlayUIController::QuitGame() {
  menu::PlaySfx("BtnClick");
  App::Quit();
}

void GamePlayUIController::ShowBanner(int bannerindex) { AdsManager::Instance()->ShowBanner(bannerindex); }
void GamePlayUIController::HideBanner(int bannerindex) { AdsManager::Instance()->HideBanner(bannerindex); }

}  // namespace tr
