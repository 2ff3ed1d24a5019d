/*
 * Turns a requested address into a response built from the store. The address is reduced to a
 * relative path, looked up as it stands, then tried under a few fallback names, and the first hit
 * becomes the body. The log gets its line before the fallbacks are tried, so it appears even when
 * one of them succeeds.
 */
#include "shell/core/hosting/serve_page_request.hpp"

#include "shell/core/hosting/content_type.hpp"
#include "shell/core/hosting/page_origin.hpp"
#include "shell/core/hosting/percent_decode.hpp"
#include "shell/core/text/utf8.hpp"

namespace kestrelwood {

namespace {

/// The store path the address asks for: without query and fragment, origin
/// or trailing "/", percent-decoded, as text; "index.html" when empty, else
/// without its leading "/".
std::string requestedPath(std::string_view url) {
  if (const auto cut = url.find_first_of("?#"); cut != std::string_view::npos) url = url.substr(0, cut);
  std::string_view path = url.starts_with(kPageOrigin) ? url.substr(kPageOrigin.size()) : std::string_view{};
  if (path.ends_with('/')) path.remove_suffix(1);
  std::string decoded = toValidUtf8(percentDecode(path));
  if (decoded.empty()) return "index.html";
  return decoded.substr(1);
}

platform::SchemeResponse respond(int status, std::string contentType, std::string body) {
  platform::SchemeResponse response;
  response.status = status;
  // Copied here because the header list below moves from it; the length is likewise read before
  // the body is moved.
  response.contentType = contentType;
  response.headers = {
      {"Content-Type", std::move(contentType)},
      {"Content-Length", std::to_string(body.size())},
      {"Access-Control-Allow-Origin", std::string(kPageOrigin)},
  };
  response.body = std::move(body);
  return response;
}

}  // namespace

platform::SchemeResponse servePageRequest(const PageStore& store, std::string_view url, std::ostream& errorLog) {
  const std::string path = requestedPath(url);

  std::string servedKey = "/" + path;
  std::optional<std::string> body = store.decompress(servedKey);
  if (!body) {
    errorLog << "Asset `" << path << "` not found; fallback to " << path << ".html" << std::endl;
    for (std::string candidate : {"/" + path + ".html", "/" + path + "/index.html", std::string("/index.html")}) {
      body = store.decompress(candidate);
      if (body) {
        servedKey = std::move(candidate);
        break;
      }
    }
  }
  if (!body) return respond(404, "text/plain", "");

  // Repaired before respond counts the bytes, so that Content-Length matches the body.
  if (servedKey.ends_with(".html")) body = toValidUtf8(*body);
  std::string contentType = pageContentType(path, *body);
  return respond(200, std::move(contentType), std::move(*body));
}

}  // namespace kestrelwood
