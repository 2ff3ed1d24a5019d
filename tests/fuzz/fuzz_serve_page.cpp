// servePageRequest on any address, with the page compiled into the
// executable: always status 200 with exactly Content-Type, Content-Length
// (the body's length) and Access-Control-Allow-Origin (the page origin); the
// body is one of the three stored files; the entry document, also when it is
// a fallback, is served as "text/html".
#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

#include "shell/core/hosting/page_origin.hpp"
#include "shell/core/hosting/page_store.hpp"
#include "shell/core/hosting/serve_page_request.hpp"
#include "tests/fuzz/fuzz_check.hpp"

using namespace kestrelwood;

namespace {

struct StoredFile {
  std::string key;
  std::string body;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const auto store = PageStore::embedded();
  static const StoredFile files[] = {
      {"/index.html", *store->decompress("/index.html")},
      {"/assets/index-d70ff6b1.js", *store->decompress("/assets/index-d70ff6b1.js")},
      {"/assets/index-f93eb5d8.css", *store->decompress("/assets/index-f93eb5d8.css")},
  };
  if (size == 0) return 0;
  const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::string url;
  switch (data[0] % 3) {
    case 0: url = std::string(kPageOrigin) + std::string(rest); break;
    case 1: url = std::string(kPageOrigin) + "/" + std::string(rest); break;
    default: url = std::string(rest);
  }

  std::ostream discard(nullptr);  // the fallback line goes nowhere
  const auto response = servePageRequest(*store, url, discard);

  FUZZ_CHECK(response.status == 200, "status 200");
  FUZZ_CHECK(response.headers.size() == 3, "exactly three headers");
  FUZZ_CHECK(response.headers[0].first == "Content-Type" && response.headers[0].second == response.contentType,
             "Content-Type as the response's type");
  FUZZ_CHECK(response.headers[1].first == "Content-Length" &&
                 response.headers[1].second == std::to_string(response.body.size()),
             "Content-Length is the body's length");
  FUZZ_CHECK(response.headers[2].first == "Access-Control-Allow-Origin" && response.headers[2].second == kPageOrigin,
             "the page origin may read it");
  const StoredFile* served = nullptr;
  for (const auto& file : files)
    if (response.body == file.body) served = &file;
  FUZZ_CHECK(served != nullptr, "the body is a stored file");
  const std::string& type = response.contentType;
  FUZZ_CHECK(type == "text/html" || type == "text/javascript" || type == "text/css", "a known content type");
  if (served->key == "/index.html") FUZZ_CHECK(type == "text/html", "the entry document is HTML");
  return 0;
}
