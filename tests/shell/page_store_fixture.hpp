#pragma once
// A page store built in the test from plain texts, each brotli-compressed the
// way the build compresses the page; `raw` files are stored as given (to
// stand for a file that does not decompress).
#include <brotli/encode.h>

#include <deque>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "shell/core/hosting/page_store.hpp"

namespace kestrelwood::testing {

struct FixtureStore {
  std::deque<std::string> keys;
  std::deque<std::string> bytes;
  std::vector<EmbeddedFile> table;
  std::unique_ptr<PageStore> store;
};

inline std::string brotliCompress(const std::string& input) {
  std::string out(BrotliEncoderMaxCompressedSize(input.size()) + 64, '\0');
  size_t size = out.size();
  if (!BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT, input.size(),
                             reinterpret_cast<const uint8_t*>(input.data()), &size,
                             reinterpret_cast<uint8_t*>(out.data())))
    throw std::runtime_error("brotli compression failed");
  out.resize(size);
  return out;
}

inline std::unique_ptr<FixtureStore> makeFixtureStore(const std::vector<std::pair<std::string, std::string>>& files,
                                                      const std::vector<std::pair<std::string, std::string>>& raw = {}) {
  auto fixture = std::make_unique<FixtureStore>();
  auto add = [&](const std::string& key, std::string stored) {
    fixture->keys.push_back(key);
    fixture->bytes.push_back(std::move(stored));
    const std::string& b = fixture->bytes.back();
    fixture->table.push_back(
        {fixture->keys.back(), {reinterpret_cast<const unsigned char*>(b.data()), b.size()}});
  };
  for (const auto& [key, text] : files) add(key, brotliCompress(text));
  for (const auto& [key, stored] : raw) add(key, stored);
  fixture->store = std::make_unique<PageStore>(fixture->table);
  return fixture;
}

}  // namespace kestrelwood::testing
