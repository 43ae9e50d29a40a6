// The garage: browse the jeeps one at a time with wrap-around, read their
// five properties, buy a locked jeep with gold and choose the jeep to drive.
// Unlocks, the current jeep and the gold live in the save record; the garage
// keeps only the jeep on display.
#include <cstdio>
#include <string>

#include "game/menu/gameplay_ui_controller.h"
#include "game/menu/menu_internal.h"
#include "game/state/game_controller.h"

namespace tr {

using menu::SetActive;
using menu::SetText;

namespace {

// A number in the general format: as many digits as it needs, no trailing zeros.
std::string General(float v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", static_cast<double>(v));
  return buf;
}

template <class T>
const T* At(const std::vector<T>& v, int i) {
  return i >= 0 && static_cast<size_t>(i) < v.size() ? &v[static_cast<size_t>(i)] : nullptr;
}

}  // namespace

std::string GamePlayUIController::JeepLabel(int index) { return "JEEP # " + std::to_string(index + 1); }

void GamePlayUIController::TViewTrucks(int LeftOrRight) {
  menu::PlaySfx("BtnClick");
  const int n = static_cast<int>(Trucks.size());
  if (n == 0) return;
  if (const auto* t = At(Trucks, TruckShowing)) SetActive(*t, false);
  TruckShowing += LeftOrRight;
  if (TruckShowing < 0) TruckShowing = n - 1;
  if (TruckShowing >= n) TruckShowing = 0;
  if (const auto* t = At(Trucks, TruckShowing)) SetActive(*t, true);
  SetText(CurrentTruckNmbrText, JeepLabel(TruckShowing));
  TruckProperties();

  GameController* game = GameController::Instance();
  if (game->GetThisTruckUnlockedOrNot(TruckShowing)) {
    const bool current = game->GetTruckData("CurrentTruck") == TruckShowing;
    SetActive(SelectTruckObj, !current);
    SetActive(SelectedTruckObj, current);
    SetActive(BuyWithCashObj, false);
  } else {
    // A locked jeep can only be bought, never selected or shown as current.
    SetActive(SelectTruckObj, false);
    SetActive(SelectedTruckObj, false);
    if (BuyWithCashObj) {
      const int* price = At(TruckUnlockedCashPrice, TruckShowing);
      if (Text* label = BuyWithCashObj->GetComponentInChildren<Text>(true))
        label->text = std::to_string(price ? *price : 0);
      BuyWithCashObj->SetActive(true);
    }
  }
}

void GamePlayUIController::TruckProperties() {
  struct Row {
    const std::vector<float>& values;
    Ref<Text>& text;
    Ref<Slider>& slider;
  };
  const Row rows[] = {{TruckWeight, TruckWeightText, TruckWeightSlider},
                      {TruckSpeed, TruckSpeedText, TruckSpeedSlider},
                      {TruckTorque, TruckTorqueText, TruckTorqueSlider},
                      {TruckRpm, TruckRpmText, TruckRpmSlider},
                      {TruckFuelCapacity, TruckFuelCapacityText, TruckFuelCapacitySlider}};
  for (const Row& r : rows) {
    const float* v = At(r.values, TruckShowing);
    if (!v) continue;
    SetText(r.text, General(*v));
    if (r.slider) r.slider->SetValue(*v);
  }
}

void GamePlayUIController::TSelectThisTruck() {
  GameController::Instance()->SetCurrentTruck(TruckShowing);
  SetActive(SelectTruckObj, false);
  SetActive(SelectedTruckObj, true);
}

void GamePlayUIController::TPurchaseThisTruckWithCash() {
  GameController* game = GameController::Instance();
  const int* price = At(TruckUnlockedCashPrice, TruckShowing);
  if (!price) return;
  if (game->GetTotalCash() < *price) {
    menu::PlaySfx("Error");
    NotEnoughCurrency("NOT ENOUGH GOLD");
    return;
  }
  menu::PlaySfx("Achievement");
  game->SetUnlockThisTruck(TruckShowing);
  game->SetTotalCash(game->GetTotalCash() - *price);
  SetActive(BuyWithCashObj, false);
  TSelectThisTruck();
  UpdateCash();
}

void GamePlayUIController::NotEnoughCurrency(std::string message) {
  SetText(NotEnoughCurrencyText, std::move(message));
  SetActive(NotEnoughCurrenyObj, true);
}

void GamePlayUIController::TTakeScreenshotOfTruck() { menu::PlaySfx("BtnClick"); }

}  // namespace tr
