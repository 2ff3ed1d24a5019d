// Serving the page from the store: path handling, fallbacks, content types
// and the exact response headers.
#include <gtest/gtest.h>

#include <sstream>

#include "shell/core/hosting/page_origin.hpp"
#include "shell/core/hosting/page_store.hpp"
#include "shell/core/hosting/serve_page_request.hpp"
#include "shell/core/text/utf8.hpp"
#include "tests/shell/page_store_fixture.hpp"

namespace kestrelwood {
namespace {

using Headers = std::vector<std::pair<std::string, std::string>>;

// Both names must match files in the embedded store and the references in its entry document. The
// serving cases below spell them out again inside their addresses and log lines, so a renamed page
// file has to be changed there too.
constexpr const char* kScript = "/assets/index-d70ff6b1.js";
constexpr const char* kStyle = "/assets/index-f93eb5d8.css";

// One request and its expected outcome. The servedKey is the store key whose content must come
// back, which differs from the requested path whenever a fallback is taken.
struct ServeCase {
  std::string url;
  std::string servedKey;
  std::string contentType;
  std::string fallbackLine;  // empty: none expected
};

// gtest finds this by argument-dependent lookup, so it must stay in the namespace of ServeCase.
// Failures then show the address instead of a dump of the struct.
void PrintTo(const ServeCase& c, std::ostream* os) { *os << c.url; }

class EmbeddedPageServing : public ::testing::TestWithParam<ServeCase> {};

TEST_P(EmbeddedPageServing, AnswersWithTheExpectedFileTypeAndHeaders) {
  const ServeCase& c = GetParam();
  const auto store = PageStore::embedded();
  std::ostringstream log;
  const auto response = servePageRequest(*store, c.url, log);

  // The expected body is read from the same store, so the test holds whatever the page files
  // contain. The ASSERT guards the dereferences that follow.
  const auto expectedBody = store->decompress(c.servedKey);
  ASSERT_TRUE(expectedBody.has_value()) << c.servedKey;
  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(response.body, *expectedBody);
  EXPECT_EQ(response.contentType, c.contentType);
  // The lists are compared whole, so an extra header or another order fails as well. The length
  // counts the bytes of the decompressed body.
  const Headers expectedHeaders = {{"Content-Type", c.contentType},
                                   {"Content-Length", std::to_string(expectedBody->size())},
                                   {"Access-Control-Allow-Origin", "kestrelwood://localhost"}};
  EXPECT_EQ(response.headers, expectedHeaders);
  // An empty fallbackLine therefore demands that nothing at all was logged.
  EXPECT_EQ(log.str(), c.fallbackLine);
}

// A missed path is tried with ".html" added, then as a folder with "/index.html", and at last the
// entry document is served. The log line names only the first of these steps: "assets" reports
// assets.html although /index.html is what comes back. The root and a foreign origin have nothing
// to look up, so they reach the entry document without a log line.
INSTANTIATE_TEST_SUITE_P(
    Paths, EmbeddedPageServing,
    ::testing::Values(
        // The window's first address: the origin, with or without the root path.
        ServeCase{"kestrelwood://localhost", "/index.html", "text/html", ""},
        ServeCase{"kestrelwood://localhost/", "/index.html", "text/html", ""},
        ServeCase{"kestrelwood://localhost/?x=1#top", "/index.html", "text/html", ""},
        ServeCase{"kestrelwood://localhost/index.html", "/index.html", "text/html", ""},
        // Query and fragment are never looked at.
        ServeCase{"kestrelwood://localhost/assets/index-d70ff6b1.js?x=1#top", kScript, "text/javascript", ""},
        ServeCase{"kestrelwood://localhost/assets/index-d70ff6b1.js#a?b", kScript, "text/javascript", ""},
        ServeCase{"kestrelwood://localhost/assets/index-f93eb5d8.css", kStyle, "text/css", ""},
        // Percent-decoding comes before the lookup.
        ServeCase{"kestrelwood://localhost/assets/%69ndex-d70ff6b1.js", kScript, "text/javascript", ""},
        // One trailing "/" is dropped.
        ServeCase{"kestrelwood://localhost/assets/index-d70ff6b1.js/", kScript, "text/javascript", ""},
        // "/assets/": "/assets", "/assets.html" and "/assets/index.html" miss.
        ServeCase{"kestrelwood://localhost/assets/", "/index.html", "text/html",
                  "Asset `assets` not found; fallback to assets.html\n"},
        // A script path not in the store is the entry document, as text/html.
        ServeCase{"kestrelwood://localhost/assets/index-00000000.js", "/index.html", "text/html",
                  "Asset `assets/index-00000000.js` not found; fallback to assets/index-00000000.js.html\n"},
        // Keys are compared byte for byte: no case folding, no "." or "..".
        ServeCase{"kestrelwood://localhost/ASSETS/index-d70ff6b1.js", "/index.html", "text/html",
                  "Asset `ASSETS/index-d70ff6b1.js` not found; fallback to ASSETS/index-d70ff6b1.js.html\n"},
        ServeCase{"kestrelwood://localhost/assets/../assets/index-d70ff6b1.js", "/index.html", "text/html",
                  "Asset `assets/../assets/index-d70ff6b1.js` not found; fallback to "
                  "assets/../assets/index-d70ff6b1.js.html\n"},
        // An address of another origin has an empty path.
        ServeCase{"https://example.com/assets/index-d70ff6b1.js", "/index.html", "text/html", ""}));

TEST(EmbeddedPageStore, HoldsTheThreePageFiles) {
  const auto store = PageStore::embedded();
  const auto entry = store->decompress("/index.html");
  ASSERT_TRUE(entry.has_value());
  EXPECT_NE(entry->find("/assets/index-d70ff6b1.js"), std::string::npos);
  EXPECT_NE(entry->find("/assets/index-f93eb5d8.css"), std::string::npos);
  EXPECT_TRUE(store->decompress(kScript).has_value());
  EXPECT_TRUE(store->decompress(kStyle).has_value());
  // The store matches whole keys and knows no folders; falling back is the work of
  // servePageRequest.
  EXPECT_FALSE(store->decompress("/assets").has_value());
}

TEST(EmbeddedPageStore, NoResponseCarriesAPolicyHeader) {
  const auto store = PageStore::embedded();
  std::ostringstream log;
  for (const char* url : {"kestrelwood://localhost/", "kestrelwood://localhost/assets/index-d70ff6b1.js"}) {
    // Searching for part of the name also catches the report-only form of the header. One page and
    // one script are asked for, so both kinds of response are covered.
    for (const auto& [name, value] : servePageRequest(*store, url, log).headers)
      EXPECT_EQ(name.find("Security-Policy"), std::string::npos) << name;
  }
}

class FixturePageServing : public ::testing::Test {
 protected:
  // The entries are picked to tell the lookup steps apart: "docs" exists both as docs.html and as
  // a folder index, "guide" only as a folder index. The last list holds bytes that are not valid
  // brotli, to make decompression fail. gtest builds a new fixture for each test, so no test sees
  // the store or log of another.
  std::unique_ptr<testing::FixtureStore> fixture = testing::makeFixtureStore(
      {
          {"/index.html", "<!DOCTYPE html><p>entry \xff\xfe end</p>"},
          {"/docs.html", "<html><p>docs</p></html>"},
          {"/docs/index.html", "<html><p>docs folder</p></html>"},
          {"/guide/index.html", "<html><p>guide</p></html>"},
          {"/bytes.js", "let s = '\xff';"},
          {"/caf\xC3\xA9.js", "cafe();"},
          {"/a%zz.js", "literal();"},
          {"/page.js", "  \n<!doctype HTML>\n<p>markup in a script file</p>"},
          {"/notes.txt", "plain notes"},
      },
      {{"/broken.js", "this is not brotli"}});

  // The path must start with "/", because it is appended directly to the host name.
  platform::SchemeResponse serve(const std::string& path) {
    return servePageRequest(*fixture->store, "kestrelwood://localhost" + path, log);
  }
  // Collects the lines of every serve call in a test, so an exact comparison covers all requests
  // made up to then.
  std::ostringstream log;
};

TEST_F(FixturePageServing, FallsBackToHtmlThenFolderIndexThenEntry) {
  // docs.html wins over docs/index.html, which is in the store too.
  EXPECT_EQ(serve("/docs").body, "<html><p>docs</p></html>");
  EXPECT_EQ(serve("/guide").body, "<html><p>guide</p></html>");
  EXPECT_EQ(log.str(),
            "Asset `docs` not found; fallback to docs.html\n"
            "Asset `guide` not found; fallback to guide.html\n");
}

TEST_F(FixturePageServing, HtmlFilesHaveInvalidUtf8ReplacedOtherFilesAreServedAsStored) {
  // The stored bytes FF and FE are each invalid on their own, so each becomes its own U+FFFD,
  // written EF BF BD in UTF-8.
  EXPECT_EQ(serve("/").body, "<!DOCTYPE html><p>entry \xEF\xBF\xBD\xEF\xBF\xBD end</p>");
  const auto script = serve("/bytes.js");
  EXPECT_EQ(script.body, "let s = '\xff';");
  EXPECT_EQ(script.contentType, "text/javascript");
}

TEST_F(FixturePageServing, AFileThatDoesNotDecompressIsAMiss) {
  // The key exists, but its content cannot be unpacked, so the request runs through the same
  // fallbacks as an unknown path and ends at the entry document.
  const auto response = serve("/broken.js");
  EXPECT_EQ(response.contentType, "text/html");
  EXPECT_EQ(response.body, "<!DOCTYPE html><p>entry \xEF\xBF\xBD\xEF\xBF\xBD end</p>");
  EXPECT_EQ(log.str(), "Asset `broken.js` not found; fallback to broken.js.html\n");
  EXPECT_FALSE(fixture->store->decompress("/broken.js").has_value());
}

TEST_F(FixturePageServing, PercentEscapesDecodeToUtf8AndBadOnesStayOrBecomeReplacement) {
  // %C3%A9 decodes to the two bytes C3 A9, which is how the key in the store spells the letter.
  EXPECT_EQ(serve("/caf%C3%A9.js").body, "cafe();");
  EXPECT_EQ(serve("/a%zz.js").body, "literal();");  // not an escape: kept as written
  // Both requests were direct hits. With the log still empty here, the exact comparison below sees
  // only the line of the third request.
  EXPECT_EQ(log.str(), "");

  // The byte FF is replaced before the lookup, so the path and the log line carry EF BF BD in its
  // place. No key matches, and the entry document is served.
  const auto response = serve("/a%ff.js");  // decodes to a byte that is not UTF-8
  EXPECT_EQ(response.contentType, "text/html");
  EXPECT_EQ(log.str(), "Asset `a\xEF\xBF\xBD.js` not found; fallback to a\xEF\xBF\xBD.js.html\n");
}

TEST_F(FixturePageServing, MarkupBodyIsHtmlWhateverTheExtensionAndUnknownExtensionsAreHtml) {
  // The body starts with blanks, a line break and a doctype in mixed case, so the check for markup
  // must skip leading white space and ignore case.
  EXPECT_EQ(serve("/page.js").contentType, "text/html");
  EXPECT_EQ(serve("/notes.txt").contentType, "text/html");
}

TEST(Utf8Repair, ReplacesEachMaximalInvalidSubpart) {
  const std::string r = "\xEF\xBF\xBD";
  // Bytes that could still begin a valid character are replaced together, others one by one. E2 82
  // is a proper start of a three-byte character and gives one replacement. After E0 the next byte
  // must be at least A0, so in E0 80 80 each byte stands alone and gives three. Likewise ED allows
  // at most 9F next and F4 at most 8F.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"plain \xE2\x82\xAC ok", "plain \xE2\x82\xAC ok"},        // valid multi-byte text unchanged
      {"\xC0\xAF", r + r},                                      // overlong lead byte
      {"\xE0\x80\x80", r + r + r},                              // overlong three-byte form
      {"\xED\xA0\x80", r + r + r},                              // surrogate
      {"\xF4\x90\x80\x80", r + r + r + r},                      // above U+10FFFF
      {"a\xE2\x82", "a" + r},                                   // truncated at the end
      {"\xE2\x82z", r + "z"},                                   // truncated in the middle
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},                 // four-byte emoji
      {std::string("\0x", 2), std::string("\0x", 2)},           // NUL is valid UTF-8
  };
  for (const auto& [input, expected] : cases) EXPECT_EQ(toValidUtf8(input), expected);
}

}  // namespace
}  // namespace kestrelwood
