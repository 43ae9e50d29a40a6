// House ads on a headless engine with a local HTTP server on loopback that
// serves the game's own list and pictures (content/crosspromo) and whatever a
// test puts at a path. The game's list carries a placeholder host in its
// picture links; the server serves it with its own address there.
#pragma once

#include <atomic>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>

#include "game/crosspromo/cp_banner_ad.h"
#include "game/crosspromo/cp_interstitial_ad.h"
#include "game/crosspromo/cp_manager.h"
#include "platform/device.h"
#include "platform/web.h"
#include "support/app_fixture.h"
#include "test_server.h"

namespace tr::testing {

inline constexpr const char* kListHost = "https://houseads.tumbleridge.example/crosspromo/";

inline std::string ReadContentFile(const std::string& rel) {
  std::ifstream in(std::string(TR_CONTENT_DIR) + "/" + rel, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

inline std::string ReplaceAll(std::string s, const std::string& from, const std::string& to) {
  for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size())) s.replace(at, from.size(), to);
  return s;
}

struct Served {
  int status = 200;
  std::string body;
  std::string type = "application/octet-stream";
  std::string location;  // a redirect
  bool endless = false;  // sends a little, then never ends
};

class HouseAdsTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    CPBannerAd::bannerIconAdsCurrentlyShowing.clear();
    CPBannerAd::bannerRectAdsCurrentlyShowing.clear();
    device::SetHeadless(true);
    device::ClearOpenedUrls();
    server.server().Get(R"(/(.*))", [this](const httplib::Request& req, httplib::Response& res) {
      Served s;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = routes_.find(req.path);
        if (it == routes_.end()) {
          res.status = 404;
          return;
        }
        s = it->second;
      }
      res.status = s.status;
      if (!s.location.empty()) res.set_header("Location", s.location);
      if (s.endless) {
        res.set_chunked_content_provider("text/xml", [this](size_t, httplib::DataSink& sink) {
          sink.write("<list>", 6);
          while (!stopping_) std::this_thread::sleep_for(std::chrono::milliseconds(10));
          return false;
        });
        return;
      }
      res.set_content(s.body, s.type);
    });
    server.Start();
    // The game's own list and pictures.
    Serve("/list.xml", ShippedList(), "text/xml");
    for (const char* app : {"harbour", "rally", "timber"}) {
      for (const char* kind : {"icon", "rect"}) {
        const std::string name = std::string(kind) + "_" + app + ".png";
        Serve("/crosspromo/" + name, ReadContentFile("crosspromo/" + name), "image/png");
      }
      const std::string full = std::string("full_") + app + ".jpg";
      Serve("/crosspromo/" + full, ReadContentFile("crosspromo/" + full), "image/jpeg");
    }
  }
  void TearDown() override {
    stopping_ = true;
    web::Shutdown();
    AppTest::TearDown();
    server.Stop();
    CPBannerAd::bannerIconAdsCurrentlyShowing.clear();
    CPBannerAd::bannerRectAdsCurrentlyShowing.clear();
    device::ClearOpenedUrls();
  }

  // Public: the hostile-case table puts its answers through these.
 public:
  void Serve(const std::string& path, std::string body, std::string type = "application/octet-stream") {
    Served s;
    s.body = std::move(body);
    s.type = std::move(type);
    Put(path, s);
  }
  void Put(const std::string& path, Served s) {
    std::lock_guard<std::mutex> lock(mutex_);
    routes_[path] = std::move(s);
  }
  std::string ShippedList() const {
    return ReplaceAll(ReadContentFile("crosspromo/house_ads.xml"), kListHost, server_url("/crosspromo/"));
  }
  std::string server_url(const std::string& path) const { return const_cast<test::LocalServer&>(server).url(path); }
  std::string Url(const std::string& path) { return server.url(path); }

 protected:

  // Steps frames (sleeping a little, so the network threads get on) until
  // the condition holds; false after a generous real-time limit.
  template <class F>
  bool FramesUntil(F done, int maxSeconds = 20) {
    return test::PumpUntil([this] { Frames(1); }, done, std::chrono::seconds(maxSeconds));
  }
  // Runs until no request has been in flight for 10 frames in a row (a
  // finished list starts the picture downloads a frame later).
  void Settle() {
    int idle = 0;
    FramesUntil([&idle] {
      idle = web::PendingCount() == 0 ? idle + 1 : 0;
      return idle >= 10;
    });
  }

  test::LocalServer server;
  std::mutex mutex_;
  std::map<std::string, Served> routes_;
  std::atomic<bool> stopping_{false};
};

}  // namespace tr::testing
