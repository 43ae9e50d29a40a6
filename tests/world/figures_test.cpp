// The driving figures of every jeep template, alone and pulling trailer 1
// loaded with two pallets of bricks (800 kg), measured in the test-drive world
// and printed as a table: 0-50 and 0-80 km/h, 60-0 km/h braking distance, top
// speed on the flat and on the ramp's 20 % grade (and the gear it holds there),
// speed through the mud and the pond, and the lateral acceleration at which it
// slides or tips on flat pads of road, grass and mud, and a crash into the
// runway-end wall at 80 km/h. Each sits in its band. And each jeep, stopped
// halfway up the ramp with any of the trailers carrying the bricks, pulls away
// to the top.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <regex>

#include "world/world_fixture.h"

namespace tr::testing {
namespace {

// Every "Vehicles/Vehicle (N)" template there is, in number order.
std::vector<std::string> JeepTemplates() {
  std::vector<std::pair<int, std::string>> found;
  const std::regex name(R"(Vehicle \((\d+)\)\.json)");
  for (const auto& e : std::filesystem::directory_iterator(std::string(TR_CONTENT_DIR) + "/resources/Vehicles")) {
    std::smatch m;
    std::string file = e.path().filename().string();
    if (std::regex_match(file, m, name)) found.push_back({std::stoi(m[1]), "Vehicles/" + file.substr(0, file.size() - 5)});
  }
  std::sort(found.begin(), found.end());
  std::vector<std::string> out;
  for (auto& f : found) out.push_back(f.second);
  return out;
}

struct Figures {
  float t50 = -1, t80 = -1;   // s from standstill, full throttle (the limiter raised)
  float brake60 = -1;         // m from 60 km/h with the foot brake
  float topFlat = 0;          // km/h with the template's limiter
  float gradeEntry = 0, gradeMin = 0;
  int gradeEntryGear = 0, gradeGear = 0;  // the gear arriving at the grade and the lowest on it
  bool climbed = false;
  float mud = 0, water = 0;   // km/h, mean across the middle of each patch
  float lat[3] = {0, 0, 0};   // g, on road, grass and mud
  bool tipped[3] = {false, false, false};
  // Into the runway-end wall with the throttle held to 80 km/h: the speed at the hit,
  // the most one physics step took off it (g), how far the jeep went on from its last
  // free position (m) and how fast it came back (m/s).
  float wallKmh = 0, wallPeak = 0, wallStop = 0, wallBack = 0;
};

class Figure : public WorldTest, public ::testing::WithParamInterface<std::string> {
 protected:
  void Spawn(const Vec3& at, const Quat& turn, bool loaded) {
    SpawnJeepAt(at, turn, GetParam());
    Run(1);
    if (loaded) {
      HitchTrailer();
      GameObject* bricks = trailer->FindChild("CargoItems/Bricks");
      ASSERT_NE(bricks, nullptr);
      bricks->SetActive(true);
      Run(1);
    }
    limit = controller->maxspeed;
  }
  void SpawnAtMarker(const std::string& marker, bool loaded, const Vec3& offset = Vec3(0), float yaw = 1000) {
    Transform* m = Marker(marker);
    ASSERT_NE(m, nullptr);
    Vec3 at = m->position() + offset;
    at.y = terrain->SampleHeight(at.x, at.z) + 0.1f;
    Spawn(at, yaw > 360 ? m->rotation() : QuatFromEuler(Vec3(0, yaw, 0)), loaded);
  }
  void Clear() {
    if (trailer) DestroyImmediate(trailer);
    if (jeep) DestroyImmediate(jeep);
    trailer = nullptr;
    jeep = nullptr;
    Run(0.1);
  }
  void Go() {
    StartEngine();
    controller->throttleInput = 1;
  }

  Figures Measure(bool loaded) {
    Figures f;
    Run(0.1);  // the terrain's collider is in place
    // Acceleration on the runway, the limiter out of the way.
    SpawnAtMarker("SpawnPoint", loaded);
    controller->maxspeed = 150;
    Go();
    for (int i = 0; i < 30 * 50 && f.t80 < 0; ++i) {
      KeepOnLine(0.6f);
      Frames(1, kFrame);
      float t = (i + 1) * static_cast<float>(kFrame);
      if (f.t50 < 0 && SpeedKmh() >= 50) f.t50 = t;
      if (SpeedKmh() >= 80) f.t80 = t;
    }
    Clear();
    // Braking from 60 km/h.
    SpawnAtMarker("SpawnPoint", loaded);
    controller->maxspeed = 150;
    Go();
    for (int i = 0; i < 30 * 50 && SpeedKmh() < 60; ++i) {
      KeepOnLine(0.6f);
      Frames(1, kFrame);
    }
    controller->throttleInput = 0;
    controller->brakeInput = 1;
    Vec3 from = jeep->transform().position();
    for (int i = 0; i < 15 * 50 && SpeedKmh() > 0.5f; ++i) {
      KeepOnLine(0.6f);
      Frames(1, kFrame);
    }
    f.brake60 = glm::length(jeep->transform().position() - from);
    Clear();
    // Top speed on the flat with the jeep's own limiter.
    SpawnAtMarker("SpawnPoint", loaded);
    Go();
    for (int i = 0; i < 20 * 50; ++i) {
      KeepOnLine(0.6f);
      Frames(1, kFrame);
      f.topFlat = std::max(f.topFlat, SpeedKmh());
    }
    Clear();
    // Up the 20 % grade from a run-up.
    SpawnAtMarker("SlopeFoot", loaded, Vec3(-60, 0, 0));
    Go();
    f.gradeMin = 1e9f;
    f.gradeGear = 99;
    for (int i = 0; i < 60 * 50; ++i) {
      KeepOnLine();
      Frames(1, kFrame);
      float x = jeep->transform().position().x;
      if (x < 40) {
        f.gradeEntry = SpeedKmh();
        f.gradeEntryGear = controller->currentGear();
      } else if (x > 60 && x < 115) {
        f.gradeMin = std::min(f.gradeMin, SpeedKmh());
        f.gradeGear = std::min(f.gradeGear, controller->currentGear());
      }
      if (x > 125) {
        f.climbed = true;
        break;
      }
    }
    Clear();
    // Through the mud and the pond, from 40 m before each.
    struct Patch {
      const char* marker;
      float* out;
    } patches[] = {{"MudPoint", &f.mud}, {"WaterPoint", &f.water}};
    for (const Patch& p : patches) {
      SpawnAtMarker(p.marker, loaded, Vec3(-40, 0, 0), 90);
      const float centre = Marker(p.marker)->position().x;
      lineDir = Vec3(1, 0, 0);
      Go();
      float sum = 0;
      int n = 0;
      for (int i = 0; i < 40 * 50 && jeep->transform().position().x < centre + 8; ++i) {
        KeepOnLine();
        Frames(1, kFrame);
        if (jeep->transform().position().x > centre - 8) {
          sum += SpeedKmh();
          ++n;
        }
      }
      *p.out = n ? sum / static_cast<float>(n) : 0.0f;
      Clear();
    }
    if (loaded) return f;
    // Into the wall at the runway's end.
    SpawnAtMarker("SpawnPoint", loaded);
    controller->maxspeed = 80;
    Go();
    {
      bool hit = false;
      float before = 0;
      Vec3 free = jeep->transform().position(), at(0.0f);
      for (int i = 0; i < 40 * 50; ++i) {
        KeepOnLine(0.6f);
        const Vec3 was = jeep->transform().position();
        Frames(1, kFrame);
        const float along = body->velocity().z;
        const float decel = (before - along) / static_cast<float>(kFrame) / 9.81f;
        if (!hit && decel > 3.0f) {
          hit = true;
          free = was;
          f.wallKmh = before * 3.6f;
          controller->throttleInput = 0;
        }
        before = along;
        if (!hit) continue;
        at = jeep->transform().position();
        f.wallPeak = std::max(f.wallPeak, decel);
        f.wallStop = std::max(f.wallStop, at.z - free.z);
        f.wallBack = std::max(f.wallBack, -along);
        if (at.z < free.z - 1.5f) break;
      }
    }
    Clear();
    // Lateral grip: on a flat pad of each ground, at 50 km/h, the steering wound
    // to full lock over five seconds; the peak of the centripetal acceleration.
    const GroundKind kinds[3] = {GroundKind::Road, GroundKind::Grass, GroundKind::Mud};
    for (int k = 0; k < 3; ++k) {
      GameObject* pad = GameObject::Create("Pad");
      pad->transform().setPosition(Vec3(1000, -0.5f, 0));
      pad->AddComponent<BoxCollider>()->size = Vec3(400, 1, 400);
      pad->AddComponent<GroundSurface>()->Kind = kinds[k];
      Run(0.1);
      Spawn(Vec3(1000, 0.1f, -150), Quat(1, 0, 0, 0), false);
      controller->maxspeed = 50;
      Go();
      for (int i = 0; i < 20 * 50 && SpeedKmh() < 48; ++i) Frames(1, kFrame);
      float smooth = 0;
      for (int i = 0; i < 7 * 50; ++i) {
        controller->steerInput = std::min(1.0f, i / (5.0f * 50.0f));
        Frames(1, kFrame);
        Vec3 v = body->velocity();
        float a = glm::length(Vec2(v.x, v.z)) * std::fabs(body->angularVelocity().y) / 9.81f;
        smooth += (a - smooth) * 0.2f;
        f.lat[k] = std::max(f.lat[k], smooth);
        if (jeep->transform().up().y < 0.3f) {
          f.tipped[k] = true;
          break;
        }
      }
      Clear();
      DestroyImmediate(pad);
    }
    return f;
  }
  float limit = 0;
};

void Print(const std::string& jeepName, bool loaded, const Figures& f) {
  auto n = [](float v, const char* fmt) {
    char b[32];
    if (v < 0) return std::string("-");
    std::snprintf(b, sizeof b, fmt, static_cast<double>(v));
    return std::string(b);
  };
  auto lat = [&](int k) { return loaded ? std::string("-") : n(f.lat[k], "%.2f") + (f.tipped[k] ? " tips" : ""); };
  const std::string wall = loaded ? std::string("-")
                                  : n(f.wallKmh, "%.0f") + " km/h: " + n(f.wallPeak, "%.0f") + " g, " + n(f.wallStop, "%.2f") +
                                        " m, back " + n(f.wallBack, "%.1f") + " m/s";
  std::printf("| %s%s | %s | %s | %s | %s | %s -> %s (gear %d -> %d)%s | %s | %s | %s | %s | %s | %s |\n", jeepName.c_str(),
              loaded ? " + loaded trailer" : "", n(f.t50, "%.1f").c_str(), n(f.t80, "%.1f").c_str(),
              n(f.brake60, "%.1f").c_str(), n(f.topFlat, "%.0f").c_str(), n(f.gradeEntry, "%.0f").c_str(),
              n(f.gradeMin, "%.0f").c_str(), f.gradeEntryGear, f.gradeGear, f.climbed ? "" : " stalls",
              n(f.mud, "%.0f").c_str(), n(f.water, "%.0f").c_str(), lat(0).c_str(), lat(1).c_str(), lat(2).c_str(), wall.c_str());
}

TEST_P(Figure, SitInTheirBands) {
  const std::string name = GetParam().substr(GetParam().find('/') + 1);
  Figures alone = Measure(false);
  Figures loaded = Measure(true);
  std::printf("| jeep | 0-50 s | 0-80 s | 60-0 m | top km/h | 20 %% grade km/h | mud km/h | water km/h | lateral g road | grass | mud | wall hit |\n");
  Print(name, false, alone);
  Print(name, true, loaded);

  EXPECT_GE(alone.t80, 7.0f);
  EXPECT_LE(alone.t80, 13.0f);
  EXPECT_GT(alone.t80, 0.0f);
  EXPECT_GE(alone.brake60, 22.0f);
  EXPECT_LE(alone.brake60, 32.0f);
  EXPECT_LT(loaded.brake60, 45.0f) << "the load stops too";
  EXPECT_GT(loaded.t80 < 0 ? 1e9f : loaded.t80, alone.t80) << "slower with the load";
  // It reaches its limiter, or for the fastest jeeps comes near it before the runway ends.
  EXPECT_LE(alone.topFlat, limit + 1.5f);
  EXPECT_GT(alone.topFlat, std::min(limit - 3.0f, 88.0f));
  EXPECT_TRUE(alone.climbed);
  EXPECT_TRUE(loaded.climbed);
  // The loaded grade never takes a higher gear than the run-up (most jeeps drop one).
  EXPECT_LE(loaded.gradeGear, loaded.gradeEntryGear);
  EXPECT_LT(loaded.gradeMin, loaded.gradeEntry - 5.0f) << "and slows the rig";
  for (const Figures* f : {&alone, &loaded}) {
    EXPECT_LT(f->mud, f->topFlat - 10.0f) << "mud holds it back";
    EXPECT_LT(f->water, f->topFlat - 10.0f) << "the pond holds it back";
  }
  if (!alone.tipped[0]) {
    EXPECT_GE(alone.lat[0], 0.6f);
    EXPECT_LE(alone.lat[0], 0.8f);
  } else {
    EXPECT_GE(alone.lat[0], 0.55f) << "tips only near its grip";
  }
  EXPECT_LT(alone.lat[1], alone.lat[0]) << "grass grips less than the road";
  EXPECT_LT(alone.lat[2], 0.7f * alone.lat[0]) << "mud much less";
  // A crash: over a crumpling distance, never in one step, with a bounce one can see.
  EXPECT_GT(alone.wallKmh, std::min(limit, 80.0f) - 15.0f) << "hits the wall at speed";
  EXPECT_LT(alone.wallPeak, 50.0f) << "no stop in one step";
  EXPECT_GT(alone.wallStop, 0.4f) << "crumples over a distance";
  EXPECT_LT(alone.wallStop, 1.3f) << "and stops in the wall's depth";
  EXPECT_GT(alone.wallBack, 1.0f) << "bounces back";
  EXPECT_LT(alone.wallBack, 0.3f * alone.wallKmh / 3.6f) << "as a crumple zone, not a rubber ball";
}

// Stopped halfway up the 20 % ramp with each trailer carrying two pallets of
// bricks, the rig pulls away again at full throttle and reaches the top.
TEST_P(Figure, PullsAwayHalfwayUpTheRampWithEachLoadedTrailer) {
  for (int number = 1; number <= 3; ++number) {
    Run(0.1);
    SpawnAtMarker("SlopeFoot", false, Vec3(-60, 0, 0));
    HitchTrailer(number);
    GameObject* bricks = trailer->FindChild("CargoItems/Bricks");
    ASSERT_NE(bricks, nullptr);
    bricks->SetActive(true);
    Run(1);
    Go();
    for (int i = 0; i < 60 * 50 && jeep->transform().position().x < 80; ++i) {
      KeepOnLine();
      Frames(1, kFrame);
    }
    controller->throttleInput = 0;
    controller->brakeInput = 1;
    Run(3);
    const float held = jeep->transform().position().x;
    controller->brakeInput = 0;
    controller->throttleInput = 1;
    float least = 1e9f, t = 0;
    bool top = false;
    for (int i = 0; i < 40 * 50 && !top; ++i) {
      KeepOnLine();
      Frames(1, kFrame);
      t += static_cast<float>(kFrame);
      least = std::min(least, jeep->transform().position().x);
      top = jeep->transform().position().x > 125;
    }
    std::printf("%s trailer %d: held at x %.1f, rolled back %.2f m, top %s after %.1f s, %.0f km/h\n", GetParam().c_str(), number, held,
                held - least, top ? "reached" : "not reached", t, SpeedKmh());
    EXPECT_TRUE(top) << "trailer " << number;
    EXPECT_LT(held - least, 1.0f) << "trailer " << number << ": it pulls away without rolling back far";
    Clear();
  }
}

INSTANTIATE_TEST_SUITE_P(World, Figure, ::testing::ValuesIn(JeepTemplates()), [](const auto& info) {
  std::string s = info.param;
  return std::regex_replace(s, std::regex(R"([^A-Za-z0-9])"), "");
});

}  // namespace
}  // namespace tr::testing
