// The services configured against a local server, with a fresh data folder
// under the temp directory; everything is undone when it goes.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "platform/services.h"
#include "platform/web.h"
#include "web/test_server.h"

namespace tr::bench {

class LoopbackServices {
 public:
  explicit LoopbackServices(const std::string& folderName)
      : folder_(std::filesystem::temp_directory_path() / folderName) {}
  LoopbackServices(const LoopbackServices&) = delete;
  LoopbackServices& operator=(const LoopbackServices&) = delete;
  ~LoopbackServices() {
    tr::services::Reset();
    tr::web::Shutdown();
    server_.Stop();
    tr::services::SetLogSink({});
    std::filesystem::remove_all(folder_);
  }

  // Where the routes are added, before Configure().
  httplib::Server& server() { return server_.server(); }
  std::string url(const std::string& path) const { return server_.url(path); }

  // Starts the server and configures the services, logging nowhere, with
  // the remote configuration at "/config"; `adjust` sets what else differs
  // from the defaults.
  void Configure(const std::function<void(tr::services::Settings&)>& adjust = {}) {
    server_.Start();
    std::filesystem::remove_all(folder_);
    tr::services::Reset();
    tr::services::SetLogSink([](std::string_view) {});
    tr::services::Settings s;
    s.remoteConfigUrl = server_.url("/config");
    s.dataFolder = folder_;
    if (adjust) adjust(s);
    tr::services::Configure(s);
  }

 private:
  tr::test::LocalServer server_;
  std::filesystem::path folder_;
};

}  // namespace tr::bench
