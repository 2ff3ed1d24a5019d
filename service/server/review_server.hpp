#pragma once
// The review service's HTTP server. It listens on 127.0.0.1 only, runs the
// security filter (request_filter.hpp) on every request head before any
// handler runs or any body byte is read, hands GET and POST requests to the
// ServiceApi and sends its answer back as JSON, and logs one line per
// request. Each connection gets its own thread, so /health keeps answering
// while reviews wait on a model for minutes.
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "service/core/api/service_api.hpp"

namespace kestrelwood::http {

struct ServerOptions {
  /// The port on 127.0.0.1; 0 takes any free port (see ReviewServer::port).
  int port = 3030;
  /// Origins allowed besides the page's own.
  std::vector<std::string> extraOrigins;
  /// Receives each log line, without its newline, from any request thread.
  /// Unset: the line goes to standard error.
  std::function<void(const std::string&)> log;
  /// Connections served at once; further ones wait for a free thread.
  std::size_t maxConnections = 64;
  /// How long serve() waits, once stopped, for requests still running.
  std::chrono::milliseconds stopGrace{3000};
  /// Serve the listening socket systemd passed to this process (socket
  /// activation: LISTEN_PID is this process, LISTEN_FDS is 1, the socket is
  /// fd 3) instead of binding one. It is taken only when it is a TCP socket
  /// listening on 127.0.0.1:<port>; otherwise bind() throws ListenError.
  /// Without such variables bind() binds as usual.
  bool acceptActivationSocket = false;
};

/// The address could not be bound; what() is one line such as
/// "cannot listen on 127.0.0.1:3030: the port is already in use".
class ListenError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// Thread: bind() and serve() from one thread; stop() from any thread, also
/// before serve() has begun. `api` must outlive the server and its requests.
class ReviewServer {
 public:
  ReviewServer(api::ServiceApi& api, ServerOptions options);
  ~ReviewServer();
  ReviewServer(const ReviewServer&) = delete;
  ReviewServer& operator=(const ReviewServer&) = delete;

  /// Binds 127.0.0.1:<port> for this process alone (a second server on the
  /// same port fails here), or takes the socket systemd passed (see
  /// ServerOptions::acceptActivationSocket). Throws ListenError.
  void bind();

  /// The bound port, once bind() succeeded.
  int port() const;

  /// Serves until stop(). Answers true when every request had finished by
  /// then or within the grace period; false when some still run (their
  /// threads use this server and the api, so the caller must end the process
  /// without destroying either).
  bool serve();

  /// Closes the listening socket; serve() returns once requests in flight
  /// have finished or the grace period has passed.
  void stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace kestrelwood::http
