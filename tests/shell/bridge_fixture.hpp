#pragma once
// A bridge wired to the fake platform and window, with a fixed key, and
// helpers to send requests and collect the scripts evaluated in the page.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "shell/core/bridge/answer_script.hpp"
#include "shell/core/bridge/bridge.hpp"
#include "shell/core/bridge/startup_script.hpp"
#include "tests/shell/fake_platform.hpp"

namespace kestrelwood::testing {

inline constexpr const char* kTestKey = "00112233445566778899aabbccddeeff";
inline constexpr std::uint32_t kSuccessId = 1111;
inline constexpr std::uint32_t kErrorId = 2222;

class BridgeFixture : public ::testing::Test {
 protected:
  BridgeFixture() {
    BridgeSettings settings;
    settings.linkRules = makeLinkOpeningRules();
    settings.key = BridgeKey::fromText(kTestKey);
    bridge = std::make_unique<Bridge>(std::move(settings), platform, scope, errors);
    bridge->attachWindow(window);
  }

  /// A request for a built-in service, as the start-up script sends it.
  static nlohmann::json serviceRequest(const std::string& module, nlohmann::json message) {
    return {{"cmd", "kestrelwoodNative"}, {"callback", kSuccessId}, {"error", kErrorId},
            {"module", module},          {"message", std::move(message)}, {"__bridgeKey", kTestKey}};
  }

  void send(const nlohmann::json& request, const std::string& documentUrl = "kestrelwood://localhost/") {
    bridge->handleBridgeMessage(request.dump(), documentUrl);
  }

  /// Pumps the main thread until `count` scripts were evaluated (or 5 s).
  std::vector<std::string> scripts(size_t count = 1) {
    platform.pumpUntil([&] { return window.scripts().size() >= count; });
    // Give a wrongly doubled answer the chance to show up.
    platform.pumpFor(std::chrono::milliseconds(20));
    return window.scripts();
  }

  /// Sends `request` and expects exactly one answer script.
  std::string answerTo(const nlohmann::json& request) {
    const size_t before = window.scripts().size();
    send(request);
    const auto all = scripts(before + 1);
    EXPECT_EQ(all.size(), before + 1) << "exactly one answer";
    return all.size() > before ? all[before] : std::string();
  }

  static std::string success(const nlohmann::json& value) { return answerScript(kSuccessId, value); }
  static std::string failure(std::string_view text) { return answerScript(kErrorId, std::string(text)); }

  FakePlatform platform;
  FakeWindow window;
  FsScope scope{std::vector<std::string>{"**"}};
  std::ostringstream errors;
  std::unique_ptr<Bridge> bridge;  // last: destroyed first
};

}  // namespace kestrelwood::testing
