#pragma once
// A raw TCP client on loopback: sends hand-written request bytes and reads
// the answer as a browser's network layer would, so tests see exactly what
// the server puts on the wire (statuses, repeated headers, a stray
// "100 Continue", whether the connection is closed).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace kestrelwood::testing {

struct RawResponse {
  int status = 0;
  std::multimap<std::string, std::string> headers;  // names lower-cased
  std::string body;

  bool has(const std::string& name) const { return headers.count(name) > 0; }
  std::string header(const std::string& name) const {
    const auto found = headers.find(name);
    return found == headers.end() ? std::string() : found->second;
  }
};

class RawConnection {
 public:
  explicit RawConnection(int port) : socket_(::socket(AF_INET, SOCK_STREAM, 0)) {
    if (socket_ < 0) throw std::runtime_error("socket failed");
    // A safety net against a hung server: a read that waits this long fails
    // the test instead of blocking the run. No test measures time with it.
    timeval patience{20, 0};
    ::setsockopt(socket_, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(socket_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
      ::close(socket_);
      throw std::runtime_error(std::string("connect failed: ") + std::strerror(errno));
    }
  }
  ~RawConnection() { ::close(socket_); }
  RawConnection(const RawConnection&) = delete;
  RawConnection& operator=(const RawConnection&) = delete;

  /// False when the server has already closed the connection.
  bool send(std::string_view bytes) {
    while (!bytes.empty()) {
      const auto sent = ::send(socket_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (sent <= 0) return false;
      bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
  }

  /// One response: status line, headers, and a body framed by Content-Length
  /// (or by the end of the connection when there is none).
  RawResponse readResponse() {
    std::size_t headEnd;
    while ((headEnd = buffered_.find("\r\n\r\n")) == std::string::npos) {
      if (!fill()) throw std::runtime_error("connection ended inside a response head: [" + buffered_ + "]");
    }
    const std::string head = buffered_.substr(0, headEnd);
    buffered_.erase(0, headEnd + 4);

    RawResponse response;
    std::size_t lineEnd = head.find("\r\n");
    const std::string statusLine = head.substr(0, lineEnd);
    if (statusLine.rfind("HTTP/1.1 ", 0) != 0) throw std::runtime_error("not a status line: " + statusLine);
    response.status = std::stoi(statusLine.substr(9, 3));
    while (lineEnd != std::string::npos) {
      const auto start = lineEnd + 2;
      lineEnd = head.find("\r\n", start);
      const std::string line = head.substr(start, lineEnd == std::string::npos ? std::string::npos : lineEnd - start);
      const auto colon = line.find(':');
      std::string name = line.substr(0, colon);
      std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
      const auto valueStart = line.find_first_not_of(' ', colon + 1);
      response.headers.emplace(name, valueStart == std::string::npos ? "" : line.substr(valueStart));
    }

    if (response.has("content-length")) {
      const auto length = std::stoul(response.header("content-length"));
      while (buffered_.size() < length) {
        if (!fill()) throw std::runtime_error("connection ended inside a response body");
      }
      response.body = buffered_.substr(0, length);
      buffered_.erase(0, length);
    } else if (response.status != 204 && response.status != 100) {
      response.body = readToEnd();
    }
    return response;
  }

  /// Everything the server still sends until it closes the connection.
  std::string readToEnd() {
    while (fill()) {
    }
    return std::exchange(buffered_, {});
  }

 private:
  bool fill() {
    char chunk[4096];
    const auto received = ::recv(socket_, chunk, sizeof chunk, 0);
    if (received < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
      throw std::runtime_error("the server neither answered nor closed the connection");
    if (received <= 0) return false;
    buffered_.append(chunk, static_cast<std::size_t>(received));
    return true;
  }

  int socket_;
  std::string buffered_;
};

/// Sends `request`, reads one response, and requires that the server then
/// closes the connection without sending anything more.
inline RawResponse exchange(int port, std::string_view request) {
  RawConnection connection(port);
  connection.send(request);
  RawResponse response = connection.readResponse();
  const std::string trailing = connection.readToEnd();
  if (!trailing.empty()) throw std::runtime_error("bytes after the response: [" + trailing + "]");
  return response;
}

}  // namespace kestrelwood::testing
