// The garage through its buttons: wrap-around, buying, selecting, not enough
// gold, leaving, and the save file as .NET reads it after a purchase.
#include <filesystem>

#include <algorithm>
#include <iterator>
#include <vector>

#include "menu_fixture.h"
#include "platform/physics.h"
#include "platform/vehicle.h"
#include "run_process.h"

namespace tr::testing {
namespace {

// Drives the garage panel by its buttons and checks three things against each other: what the
// panel shows, the menu's per-jeep lists and the state kept by GameController. Tests call Open
// first, which ends on the first jeep, and then step with Arrow. Jeep indices count from zero in
// the lists and the saved state, while labels and template names count from one. Browsing changes
// only the jeep on display; buying or selecting changes the current one, and leaving brings the
// display back to it.
class Garage : public MenuScene {
 protected:
  void Open() {
    ASSERT_TRUE(LoadToMainScreen());
    ASSERT_TRUE(Click(kMain + std::string("/GarageBtn")));
    ASSERT_TRUE(Active(kGarage));
  }
  // Negative goes left and anything else goes right, one jeep per call.
  void Arrow(int dir) { ASSERT_TRUE(Click(kGarage + std::string(dir < 0 ? "/LeftArrow" : "/RightArrow"))); }
  std::string Label() { return TextAt(kGarage + std::string("/JeepNumber")); }
  std::string G(const std::string& rel) { return kGarage + std::string("/") + rel; }
  int ShownModels() {
    int n = 0;
    // Counts a model only if its parents are active too, so the number is what can really be seen.
    for (const auto& t : menu->Trucks) n += t->activeInHierarchy() ? 1 : 0;
    return n;
  }
};

TEST_F(Garage, ArrowsWrapAroundBothWaysAndShowOneModelAtATime) {
  Open();
  EXPECT_EQ(Label(), "JEEP # 1");
  Arrow(-1);
  // Stepping left from the first jeep lands on the last, index 5 in the list.
  EXPECT_EQ(Label(), "JEEP # 6");
  EXPECT_TRUE(menu->Trucks[5]->activeInHierarchy());
  EXPECT_EQ(ShownModels(), 1);
  Arrow(1);
  EXPECT_EQ(Label(), "JEEP # 1");
  // Five clicks, from jeep 1 to jeep 6; the click after the loop is the one that wraps.
  for (int i = 2; i <= 6; ++i) Arrow(1);
  EXPECT_EQ(Label(), "JEEP # 6");
  Arrow(1);
  EXPECT_EQ(Label(), "JEEP # 1");
  EXPECT_EQ(ShownModels(), 1);
}

// On every screen shape from 4:3 to 21:9 each garage button takes a player's
// tap where it stands (nothing drawn over it: on 4:3 the properties card
// reaches past the middle of the screen), and the buttons do not overlap.
TEST_F(Garage, EveryButtonTakesItsTapFrom4By3To21By9) {
  Open();
  // With no gold the second jeep stays locked, so the buy button opens the same pop-up on every
  // pass of the loop.
  GameController::Instance()->SetTotalCash(0);
  const Vec2 sizes[] = {{1024, 768}, {1280, 960}, {1280, 720}, {2340, 1080}, {2520, 1080}};
  for (Vec2 size : sizes) {
    SCOPED_TRACE(std::to_string(int(size.x)) + "x" + std::to_string(int(size.y)));
    SetUiScreenSize(size);
    Frames(2);
    Arrow(1);
    EXPECT_EQ(Label(), "JEEP # 2");
    ASSERT_TRUE(Click(G("BuyWithCashObj")));
    ASSERT_TRUE(Click(G("NotEnoughCurrenyObj/Window/OkBtn")));
    // Going back to the owned first jeep brings up SelectedTruckObj, measured below, and gives the
    // next size the same starting point.
    Arrow(-1);
    EXPECT_EQ(Label(), "JEEP # 1");
    const char* parts[] = {"LeftArrow", "RightArrow", "Properties", "SelectedTruckObj", "BackBtn", "Gold", "Title"};
    // Starting j after i compares each pair once: seven parts make 21 pairs.
    for (size_t i = 0; i < std::size(parts); ++i)
      for (size_t j = i + 1; j < std::size(parts); ++j) {
        const Vec4 a = ScreenRect(ObjectAt(G(parts[i]))), b = ScreenRect(ObjectAt(G(parts[j])));
        // Two rectangles (x, y, width, height) are apart if one ends before the other begins on
        // either axis. The half unit forgives rounding: an edge at 100 passes against a neighbour
        // starting at 99.6, but not against one starting at 99.
        EXPECT_TRUE(a.x + a.z <= b.x + 0.5f || b.x + b.z <= a.x + 0.5f || a.y + a.w <= b.y + 0.5f || b.y + b.w <= a.y + 0.5f)
            << parts[i] << " overlaps " << parts[j];
      }
  }
  SetUiScreenSize(Vec2(1280, 720));
  ASSERT_TRUE(Click(G("BackBtn")));
  EXPECT_FALSE(Active(kGarage));
}

TEST_F(Garage, CatalogueRisesFromAFreeUnlockedJeepToTensOfThousands) {
  Open();
  ASSERT_EQ(menu->Trucks.size(), 6u);
  // The lists run in parallel, entry i of each describing jeep i, so a jeep added to one must be
  // added to all.
  for (const auto* v : {&menu->TruckWeight, &menu->TruckSpeed, &menu->TruckTorque, &menu->TruckRpm, &menu->TruckFuelCapacity})
    EXPECT_EQ(v->size(), 6u);
  EXPECT_EQ(menu->TruckUnlockedCashPrice.front(), 0);
  EXPECT_TRUE(menu->TrucksUnlockedOrNot.front());
  for (size_t i = 1; i < 6; ++i) {
    EXPECT_GT(menu->TruckUnlockedCashPrice[i], menu->TruckUnlockedCashPrice[i - 1]);
    EXPECT_FALSE(menu->TrucksUnlockedOrNot[i]);
  }
  EXPECT_GE(menu->TruckUnlockedCashPrice.back(), 10000);
  // The display shows the jeep's own numbers.
  Arrow(1);
  EXPECT_EQ(TextAt(G("Properties/WeightRow/Value")), "1900");
  EXPECT_EQ(TextAt(G("Properties/SpeedRow/Value")), "72");
  // The slider holds the raw capacity, not a fraction of its range.
  EXPECT_FLOAT_EQ(menu->TruckFuelCapacitySlider->Value, 80.0f);
}

// The garage shows what each jeep drives with: its numbers are those of the
// drive's template "Vehicles/Vehicle (n)", for every template there is.
TEST_F(Garage, PropertiesAreTheDriveTemplatesHandlingValues) {
  Open();
  int checked = 0;
  for (size_t i = 0; i < menu->Trucks.size(); ++i) {
    // Template names count from one: index 0 reads "Vehicles/Vehicle (1)".
    const std::string path = "Vehicles/Vehicle (" + std::to_string(i + 1) + ")";
    // A jeep without a template file is skipped; the count after the loop keeps the test from
    // passing with nearly everything skipped.
    if (!std::filesystem::exists(std::string(TR_CONTENT_DIR) + "/resources/" + path + ".json")) continue;
    // Each jeep is placed far below the origin, ten units lower than the one before, to keep it
    // clear of the menu's own objects.
    GameObject* jeep = Instantiate(path, Vec3(0, -500.0f - 10.0f * static_cast<float>(i), 0), Quat(1, 0, 0, 0));
    ASSERT_NE(jeep, nullptr) << path;
    auto* controller = jeep->GetComponentInChildren<VehicleController>(true);
    auto* body = jeep->GetComponentInChildren<Rigidbody>(true);
    ASSERT_NE(controller, nullptr) << path;
    ASSERT_NE(body, nullptr) << path;
    // The garage's torque figure is the highest point of the engine's curve: points of 200, 350
    // and 300 would give 350.
    float peak = 0.0f;
    for (const Vec2& p : controller->engineTorqueCurve) peak = std::max(peak, p.y);
    EXPECT_FLOAT_EQ(menu->TruckWeight[i], body->mass) << path;
    EXPECT_FLOAT_EQ(menu->TruckSpeed[i], controller->maxspeed) << path;
    EXPECT_FLOAT_EQ(menu->TruckTorque[i], peak) << path;
    EXPECT_FLOAT_EQ(menu->TruckRpm[i], controller->maxEngineRPM) << path;
    EXPECT_FLOAT_EQ(menu->TruckFuelCapacity[i], controller->fuelTankCapacity) << path;
    Destroy(jeep);
    ++checked;
  }
  EXPECT_GE(checked, 2);
}

// Each property bar compares the jeeps: every jeep's bar is partly filled,
// none empty and none overflowing its range, and the jeep with the most of a
// property fills its bar furthest.
TEST_F(Garage, EveryPropertyBarShowsEachJeepWithinItsRange) {
  Open();
  // The rows refer to the menu's own lists and sliders instead of copying them, so each read after
  // an arrow click sees the current bar.
  const struct {
    const char* name;
    const std::vector<float>& values;
    Ref<Slider>& bar;
  } rows[] = {{"weight", menu->TruckWeight, menu->TruckWeightSlider},
              {"top speed", menu->TruckSpeed, menu->TruckSpeedSlider},
              {"torque", menu->TruckTorque, menu->TruckTorqueSlider},
              {"rpm", menu->TruckRpm, menu->TruckRpmSlider},
              {"fuel tank", menu->TruckFuelCapacity, menu->TruckFuelCapacitySlider}};
  for (const auto& row : rows) {
    ASSERT_TRUE(row.bar) << row.name;
    ASSERT_EQ(row.values.size(), menu->Trucks.size()) << row.name;
  }
  // Indexed as shown[property][jeep], in the same jeep order as the value lists, so an index found
  // in one fits the other.
  std::vector<std::vector<float>> shown(std::size(rows));
  // Relies on Open showing jeep 1: the arrow at the end of each pass keeps the display in step
  // with the index, and the sixth click wraps to the start.
  for (size_t jeep = 0; jeep < menu->Trucks.size(); ++jeep) {
    for (size_t r = 0; r < std::size(rows); ++r) {
      const float v = rows[r].values[jeep];
      EXPECT_GT(v, rows[r].bar->MinValue) << rows[r].name << " of jeep " << jeep + 1;
      EXPECT_LE(v, rows[r].bar->MaxValue) << rows[r].name << " of jeep " << jeep + 1;
      EXPECT_FLOAT_EQ(rows[r].bar->Value, v) << rows[r].name << " of jeep " << jeep + 1;
      // The normalized value is the place within the bar's range: 80 on a bar from 0 to 100 gives
      // 0.8. A tenth is the least that still reads as partly filled.
      EXPECT_GE(rows[r].bar->normalizedValue(), 0.1f) << rows[r].name << " of jeep " << jeep + 1;
      shown[r].push_back(rows[r].bar->normalizedValue());
    }
    Arrow(1);
  }
  for (size_t r = 0; r < std::size(rows); ++r) {
    const auto most = std::max_element(rows[r].values.begin(), rows[r].values.end()) - rows[r].values.begin();
    // Compares fill levels, not indices, so jeeps that tie for the most still pass.
    EXPECT_FLOAT_EQ(*std::max_element(shown[r].begin(), shown[r].end()), shown[r][static_cast<size_t>(most)]) << rows[r].name;
    EXPECT_GE(shown[r][static_cast<size_t>(most)], 0.8f) << rows[r].name;
  }
}

TEST_F(Garage, LockedJeepShowsOnlyItsPriceAndNotEnoughGoldChangesNothing) {
  Open();
  Arrow(1);
  EXPECT_TRUE(Active(G("BuyWithCashObj")));
  EXPECT_FALSE(Active(G("SelectTruckObj")));
  EXPECT_FALSE(Active(G("SelectedTruckObj")));
  EXPECT_EQ(TextAt(G("BuyWithCashObj/Price")), std::to_string(menu->TruckUnlockedCashPrice[1]));
  // One gold short is the closest case that must still be refused.
  GameController::Instance()->SetTotalCash(menu->TruckUnlockedCashPrice[1] - 1);
  ASSERT_TRUE(Click(G("BuyWithCashObj")));
  EXPECT_TRUE(Active(G("NotEnoughCurrenyObj")));
  EXPECT_EQ(TextAt(G("NotEnoughCurrenyObj/Window/Message")), "NOT ENOUGH GOLD");
  // A refusal must leave all three alone: the gold, the lock and the current jeep.
  EXPECT_EQ(Gold(), menu->TruckUnlockedCashPrice[1] - 1);
  EXPECT_FALSE(GameController::Instance()->GetThisTruckUnlockedOrNot(1));
  EXPECT_EQ(GameController::Instance()->GetTruckData("CurrentTruck"), 0);
  ASSERT_TRUE(Click(G("NotEnoughCurrenyObj/Window/OkBtn")));
  EXPECT_FALSE(Active(G("NotEnoughCurrenyObj")));
  EXPECT_EQ(ads.requests, 0);  // closing the pop-up is no back move
}

TEST_F(Garage, BuyingWithExactlyThePriceLeavesNothingAndMakesTheJeepCurrent) {
  Open();
  Arrow(1);
  Arrow(1);
  const int price = menu->TruckUnlockedCashPrice[2];
  // The exact price is the lowest sum that must be accepted, the other side of the limit from one
  // gold short.
  GameController::Instance()->SetTotalCash(price);
  ASSERT_TRUE(Click(G("BuyWithCashObj")));
  EXPECT_EQ(Gold(), 0);
  EXPECT_TRUE(GameController::Instance()->GetThisTruckUnlockedOrNot(2));
  EXPECT_EQ(GameController::Instance()->GetTruckData("CurrentTruck"), 2);
  EXPECT_TRUE(Active(G("SelectedTruckObj")));
  EXPECT_FALSE(Active(G("BuyWithCashObj")));
  // Gold is shown by several labels, and the purchase has to refresh each of them.
  for (const auto& label : menu->TotalCashText) EXPECT_EQ(label->text, "0");

  // .NET reads the same record back from the save file.
  const std::string folder = data.path() + "/interop";
  std::filesystem::create_directories(folder);
  const std::string program = interop::BuildInteropProgram(TR_SOURCE_DIR, folder);
  // The build returns either the program's path or a text starting with "error: "; rfind from
  // position 0 matches only at the start.
  ASSERT_EQ(program.rfind("error: ", 0), std::string::npos) << program;
  const auto read = interop::RunProcess({interop::FindOnPath("mono"), program, "read", data.path() + "/GameData.Kestrelmoor"});
  ASSERT_EQ(read.exitCode, 0) << read.output;
  // Flags are in jeep order, so 1,0,1,0,0,0 means that the first and third jeeps are owned, and
  // CurrentTruck=2 is the third, counted from zero.
  EXPECT_NE(read.output.find("TotalCash=0 IsTrucksDataPopulated=1 TotalTrucks=6 CurrentTruck=2 TruckUnlockedOrNot=1,0,1,0,0,0"),
            std::string::npos)
      << read.output;
}

TEST_F(Garage, SelectingAnUnlockedJeepAndLeavingRestoresTheCurrentJeep) {
  Open();
  // Unlocks the fourth jeep directly, without a purchase, because buying would make it current at
  // once and leave nothing to select.
  GameController::Instance()->SetUnlockThisTruck(3);
  for (int i = 0; i < 3; ++i) Arrow(1);
  EXPECT_TRUE(Active(G("SelectTruckObj")));
  EXPECT_FALSE(Active(G("SelectedTruckObj")));
  ASSERT_TRUE(Click(G("SelectTruckObj")));
  EXPECT_EQ(GameController::Instance()->GetTruckData("CurrentTruck"), 3);
  EXPECT_TRUE(Active(G("SelectedTruckObj")));
  // Browse away without selecting, then leave: the display is the current jeep's.
  Arrow(1);
  // Two clicks on from index 3 reach index 5, so the display differs from the current jeep when
  // the garage is left.
  Arrow(1);
  ASSERT_TRUE(Click(G("BackBtn")));
  EXPECT_TRUE(Active(kMain));
  EXPECT_FALSE(Active(kGarage));
  EXPECT_EQ(menu->TruckShowing, 3);
  EXPECT_EQ(Label(), "JEEP # 4");
  EXPECT_TRUE(menu->Trucks[3]->activeInHierarchy());
  EXPECT_EQ(ShownModels(), 1);
  EXPECT_EQ(TextAt(G("Properties/WeightRow/Value")), "2200");
  // The garage is closed by now, so anything inside it counts as inactive in the hierarchy; only
  // the object's own flag tells which button it would show.
  EXPECT_TRUE(ObjectAt(G("SelectedTruckObj"))->activeSelf());
  EXPECT_FALSE(ObjectAt(G("BuyWithCashObj"))->activeSelf());
}

}  // namespace
}  // namespace tr::testing
