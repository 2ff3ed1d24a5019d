// Serving one page file per request: servePageRequest (decompress the stored
// bytes and build the response) against a floor that answers the same file
// from uncompressed bytes held in memory (one copy into the response body,
// as the bare window does).
//
//   serve_page_bench --sizes      prints "size KEY STORED RAW" per page file
//   serve_page_bench [benchmark flags]
#include <benchmark/benchmark.h>

#include <cstring>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "shell/core/hosting/embedded_file.hpp"
#include "shell/core/hosting/page_origin.hpp"
#include "shell/core/hosting/page_store.hpp"
#include "shell/core/hosting/serve_page_request.hpp"

namespace {

using namespace kestrelwood;

const PageStore& store() {
  static const std::shared_ptr<const PageStore> embedded = PageStore::embedded();
  return *embedded;
}

std::string urlOf(std::string_view key) {
  if (key == "/index.html") return std::string(kEntryUrl);
  return std::string(kPageOrigin) + std::string(key);
}

void serveFile(benchmark::State& state, std::string key) {
  const std::string url = urlOf(key);
  std::ostringstream sink;
  std::size_t bytes = 0;
  for (auto _ : state) {
    platform::SchemeResponse response = servePageRequest(store(), url, sink);
    bytes = response.body.size();
    benchmark::DoNotOptimize(response.body.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
  state.counters["served_bytes"] = static_cast<double>(bytes);
}

void copyRawFile(benchmark::State& state, std::string key) {
  const std::string raw = store().decompress(key).value_or(std::string{});
  for (auto _ : state) {
    platform::SchemeResponse response;
    response.status = 200;
    response.body.assign(raw.data(), raw.size());
    benchmark::DoNotOptimize(response.body.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * raw.size()));
  state.counters["served_bytes"] = static_cast<double>(raw.size());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--sizes") == 0) {
    for (const EmbeddedFile& file : generated::kPageFiles) {
      const std::size_t raw = store().decompress(file.key).value_or(std::string{}).size();
      std::cout << "size " << file.key << ' ' << file.bytes.size() << ' ' << raw << '\n';
    }
    return 0;
  }
  for (const EmbeddedFile& file : generated::kPageFiles) {
    const std::string key(file.key);
    benchmark::RegisterBenchmark(("serve" + key).c_str(), serveFile, key);
    benchmark::RegisterBenchmark(("copy_raw" + key).c_str(), copyRawFile, key);
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
