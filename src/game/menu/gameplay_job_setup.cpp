// Job setup: the road from the main screen's play button through the trailer,
// start and destination panels and the job search into the drive. The picks
// reach the drive through the process-wide job selections of GameController.
#include <string>

#include "game/ads/ads_manager.h"
#include "game/ads/interstitial_gate.h"
#include "game/menu/gameplay_ui_controller.h"
#include "game/menu/menu_internal.h"
#include "game/services/firebase_manager.h"
#include "game/state/game_controller.h"

namespace tr {

using menu::SetActive;

namespace {
// The label under a destination highlight that says which end of the route it marks.
void SetStartOrFinish(GameObject* highlight, const char* text) {
  // A highlight without this child, or whose child has no Text, is left as it is. The highlight
  // itself is dereferenced at once, so callers check it for null first.
  Transform* t = highlight->transform().Find("StartOrFinishText");
  Text* label = t ? t->gameObject()->GetComponent<Text>() : nullptr;
  if (label) label->text = text;
}
}  // namespace

void GamePlayUIController::OnNextClick() {
  HideBanner(1);
  menu::PlaySfx("BtnClick");
  SetActive(MainScreenPanel, false);
  // The break is started, not awaited: the lines below do not wait for the ad to end.
  if (!FirebaseManager::Instance()->SkipAdOnMainPlayBtn) StartCoroutine("ShowInterCo");
  SetActive(TrailerSlectionPanel, true);
  SetActive(VehiclesHolder, false);
  SetActive(TrailersHolder, true);
  ShowTrailerName();
}

void GamePlayUIController::SelectTrailer(int leftright) {
  menu::PlaySfx("BtnClick");
  const int n = static_cast<int>(Trailers.size());
  if (n == 0) return;
  // A number the scene set out of range is brought back before it indexes anything.
  if (CurrentTrailer < 1 || CurrentTrailer > n) CurrentTrailer = 1;
  // Trailer numbers run from 1 while the vector starts at 0, hence the subtraction. With three
  // trailers, a step of 1 from number 3 gives 4, which wraps to 1 and shows element 0; a step of
  // -1 from 1 gives 0, which wraps to 3.
  SetActive(Trailers[static_cast<size_t>(CurrentTrailer - 1)], false);
  CurrentTrailer += leftright;
  if (CurrentTrailer < 1) CurrentTrailer = n;
  if (CurrentTrailer > n) CurrentTrailer = 1;
  SetActive(Trailers[static_cast<size_t>(CurrentTrailer - 1)], true);
  ShowTrailerName();
}

void GamePlayUIController::ShowTrailerName() {
  if (!TrailerNameText || TrailerNames.empty()) return;
  // Number 0 would turn into a huge unsigned index here, so the next line tests the signed number
  // before using it. If there are fewer names than trailers, the previous name stays on screen.
  const size_t i = static_cast<size_t>(CurrentTrailer - 1);
  if (CurrentTrailer < 1 || i >= TrailerNames.size()) return;
  TrailerNameText->text = TrailerNames[i];
}

void GamePlayUIController::SelectTrailerAndGo() {
  menu::PlaySfx("BtnClick");
  // Browsing changes only the member; the pick reaches the drive's selection here, on
  // confirmation.
  GameController::CurrentTrailer = CurrentTrailer;
  SetActive(TrailerSlectionPanel, false);
  SetActive(LocationPanel, true);
}

void GamePlayUIController::SelectLocation(std::string _LocationName) {
  menu::PlaySfx("BtnClick");
  StartingLocation = std::move(_LocationName);
  SetActive(LocationSelectedBtn, true);
  // Buttons and highlights are matched by object name, so those names must equal the text passed
  // in. The chosen button stops reacting and the others react again, which undoes an earlier pick.
  for (const Ref<Button>& b : StartingLocationBtns)
    if (b) b->Interactable = b->gameObject()->name() != StartingLocation;
  for (const Ref<GameObject>& h : StartingLocationHighlighting) SetActive(h, h && h->name() == StartingLocation);
}

void GamePlayUIController::LocationSelected() {
  menu::PlaySfx("BtnClick");
  GameController::StartingLocation = StartingLocation;
  // The start can never be the destination: its button goes, and one hidden for an earlier start comes back.
  for (const Ref<Button>& b : DestinationLocationBtns)
    if (b) b->gameObject()->SetActive(b->gameObject()->name() != StartingLocation);
  // Resets the marks of an earlier round: only the start stays lit, and a FINISH left on another
  // highlight is blanked.
  for (const Ref<GameObject>& h : DestinationLocationHighlighting) {
    if (!h) continue;
    const bool isStart = h->name() == StartingLocation;
    h->SetActive(isStart);
    SetStartOrFinish(h.get(), isStart ? "START" : "");
  }
  SetActive(LocationPanel, false);
  SetActive(DestinationPanel, true);
}

void GamePlayUIController::SelectDestination(std::string _DestinationName) {
  menu::PlaySfx("BtnClick");
  DestinationLocation = std::move(_DestinationName);
  SetActive(DestinationSelectedBtn, true);
  for (const Ref<Button>& b : DestinationLocationBtns)
    if (b) b->Interactable = b->gameObject()->name() != DestinationLocation;
  // The new destination is lit and marked FINISH, and the others go dark, except the start, which
  // keeps its START mark. That exception relies on LocationSelected having published the start
  // beforehand.
  for (const Ref<GameObject>& h : DestinationLocationHighlighting) {
    if (!h) continue;
    if (h->name() == DestinationLocation) {
      h->SetActive(true);
      SetStartOrFinish(h.get(), "FINISH");
    } else if (h->name() != GameController::StartingLocation) {
      h->SetActive(false);
      SetStartOrFinish(h.get(), "");
    }
  }
}

void GamePlayUIController::DestinationSelected() {
  menu::PlaySfx("BtnClick");
  GameController::DestinationLocation = DestinationLocation;
  SetActive(DestinationPanel, false);
  SetActive(SearchingJobPanel, true);
  SetActive(JobSearchObj, true);
  ShowBanner(1);
}

void GamePlayUIController::LetsPlay() {
  menu::PlaySfx("BtnClick");
  StartCoroutine("GoingInPlayModeCo");
}

// The order matters: the job is reported and the jeep's figures are handed over first, then the
// loading panel covers the screen, the ad runs, and only after it has ended is the drive loaded.
Routine GamePlayUIController::GoingInPlayModeCo() {
  FirebaseManager* firebase = FirebaseManager::Instance();
  firebase->JeepMostPlayedVehicle(TruckShowing);
  firebase->JeepMostPlayedTrailer(CurrentTrailer);
  firebase->JeepMostSelectedLocation(GameController::StartingLocation);
  if (MainEnvirnment) Destroy(MainEnvirnment.get());
  // The jeep on display indexes both figure lists. If a list has no entry for it, the value
  // already held by GameController stays.
  if (TruckShowing >= 0 && static_cast<size_t>(TruckShowing) < TruckFuelCapacity.size())
    GameController::ThisTruckTotalFuel = TruckFuelCapacity[static_cast<size_t>(TruckShowing)];
  if (TruckShowing >= 0 && static_cast<size_t>(TruckShowing) < TruckSpeed.size())
    GameController::TruckMaxSpeed = TruckSpeed[static_cast<size_t>(TruckShowing)];
  SetActive(SearchingJobPanel, false);
  SetActive(LoadingPanel, true);
  // Waits in real time, so a changed time scale does not stretch it; the loading panel is up
  // before the ad is requested.
  co_await WaitForSecondsRealtime{0.5f};
  co_await ShowInterstitialAndWait(true);
  if (LoadingSlider) LoadingSlider->SetValue(10.0f);
  co_await WaitForSecondsRealtime{1.0f};
  LoadScene("PlayMode");
}

// Loads the menu scene anew instead of walking back panel by panel.
void GamePlayUIController::BackToMain() {
  menu::PlaySfx("BtnClick");
  LoadScene("GamePlay");
}

}  // namespace tr
