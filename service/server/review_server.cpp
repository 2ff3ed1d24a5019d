#include "service/server/review_server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include <httplib.h>

#include "service/core/jobs/job_event_reader.hpp"
#include "service/server/request_filter.hpp"
#include "service/server/request_log.hpp"

namespace kestrelwood::http {
namespace {

using HandlerResponse = httplib::Server::HandlerResponse;
using Clock = std::chrono::steady_clock;

// ---------------------------------------------------------------------------
// Threads. httplib hands every accepted connection to a TaskQueue; its default
// is a fixed pool of max(8, cores - 1) threads, so eight reviews waiting on a
// model would leave /health unanswered. This queue starts a thread for each
// connection, up to a cap; a connection past the cap waits for a free thread.
// A thread that finishes its connection takes the next waiting one.

struct ConnectionState {
  std::mutex mutex;
  std::condition_variable idle;
  std::deque<std::function<void()>> waiting;
  std::size_t running = 0;

  bool drained() const { return running == 0 && waiting.empty(); }
};

class ConnectionThreads final : public httplib::TaskQueue {
 public:
  ConnectionThreads(std::shared_ptr<ConnectionState> state, std::size_t cap, std::chrono::milliseconds grace)
      : state_(std::move(state)), cap_(cap == 0 ? 1 : cap), grace_(grace) {}

  void enqueue(std::function<void()> task) override {
    std::unique_lock lock(state_->mutex);
    if (state_->running >= cap_) {
      state_->waiting.push_back(std::move(task));
      return;
    }
    ++state_->running;
    try {
      // Detached: a thread may outlive this queue (httplib deletes it after
      // shutdown), so it holds the shared state, not the queue.
      std::thread(work, state_, std::move(task)).detach();
    } catch (const std::system_error&) {
      // No thread to be had: serve the connection on the accepting thread
      // rather than drop it.
      --state_->running;
      lock.unlock();
      task();
    }
  }

  /// Called by httplib once the listening socket is closed: waits for the
  /// connections in flight, up to the grace period.
  void shutdown() override {
    std::unique_lock lock(state_->mutex);
    state_->idle.wait_for(lock, grace_, [this] { return state_->drained(); });
  }

 private:
  static void work(std::shared_ptr<ConnectionState> state, std::function<void()> task) {
    for (;;) {
      // httplib catches what a request throws; a connection task that throws
      // anyway must not take the process down with it.
      try {
        task();
      } catch (...) {
      }
      std::lock_guard lock(state->mutex);
      if (state->waiting.empty()) {
        --state->running;
        state->idle.notify_all();
        return;
      }
      task = std::move(state->waiting.front());
      state->waiting.pop_front();
    }
  }

  std::shared_ptr<ConnectionState> state_;
  std::size_t cap_;
  std::chrono::milliseconds grace_;
};

// ---------------------------------------------------------------------------
// Request timing for the log line. A connection serves one request on one
// thread from head to answer, so the start time lives in a thread-local slot,
// tagged with the request it belongs to.

struct RequestStart {
  const httplib::Request* request = nullptr;
  Clock::time_point at;
};
thread_local RequestStart requestStart;

void noteRequestStart(const httplib::Request& request) {
  if (requestStart.request != &request) requestStart = {&request, Clock::now()};
}

/// Milliseconds since the request's head was read; 0 for a request httplib
/// refused before any of our hooks saw it (a malformed head).
long long takeElapsedMilliseconds(const httplib::Request& request) {
  long long elapsed = 0;
  if (requestStart.request == &request)
    elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - requestStart.at).count();
  requestStart = {};
  return elapsed;
}

// ---------------------------------------------------------------------------
// Answers.

constexpr const char* kJson = "application/json";

std::string dumpJson(const nlohmann::json& value) {
  // `replace` turns invalid UTF-8 (from a file name, say) into U+FFFD instead of throwing.
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void setError(httplib::Response& response, int status, const std::string& sentence) {
  response.status = status;
  response.set_content(dumpJson({{"error", sentence}}), kJson);
}

/// The sentence for an error httplib answered on its own, before or after
/// our hooks (a malformed head, an over-long target, a body cut short).
std::string sentenceForStatus(int status) {
  switch (status) {
    case 400: return "The request could not be read.";
    case 404: return "Not found.";
    case 413: return "The request body is too large.";
    case 414: return "The request target is too long.";
    case 500: return "Internal error.";
    default: return "The request was refused.";
  }
}

/// The path, then the query as it was sent ("/reviews?repo_path=%2Fsrc"):
/// the API decodes the parameters it reads.
std::string targetOf(const httplib::Request& request) {
  const auto mark = request.target.find('?');
  return mark == std::string::npos ? request.path : request.path + request.target.substr(mark);
}

RequestHead headOf(const httplib::Request& request) {
  RequestHead head{request.method, request.path, {}};
  head.headers.reserve(request.headers.size());
  for (const auto& [name, value] : request.headers) head.headers.push_back({name, value});
  return head;
}

/// Why binding 127.0.0.1:<port> failed, found by trying it once more with a
/// plain socket (httplib keeps the error to itself).
std::string describeBindFailure(int port) {
  const int probe = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (probe < 0) return std::strerror(errno);
  const int yes = 1;
  ::setsockopt(probe, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const int bound = ::bind(probe, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  const int error = errno;
  ::close(probe);
  if (bound == 0) return "the address could not be bound";
  if (error == EADDRINUSE) return "the port is already in use";
  if (error == EACCES) return "permission denied";
  return std::strerror(error);
}

/// httplib closes its listening socket only from a running accept loop; a
/// server that was bound but never served must close it itself, or the port
/// stays taken for the rest of the process.
class BoundServer : public httplib::Server {
 public:
  void closeUnservedSocket() {
    const socket_t socket = svr_sock_.exchange(INVALID_SOCKET);
    if (socket != INVALID_SOCKET) ::close(socket);
  }

  /// Serves `socket`, already bound and listening, as if bind_to_port had
  /// made it; listen_after_bind() then accepts on it.
  void adoptListeningSocket(socket_t socket) { svr_sock_ = socket; }
};

// ---------------------------------------------------------------------------
// Socket activation. systemd passes listening sockets from fd 3 on and names
// the receiving process in LISTEN_PID, so a variable inherited by another
// process is never taken for its own.

constexpr int kFirstPassedSocket = 3;

/// The socket systemd passed to this process, or -1 when none was. Removes
/// the variables, so that no child process takes them for its own.
int takeActivationSocket() {
  const char* pid = std::getenv("LISTEN_PID");
  const char* count = std::getenv("LISTEN_FDS");
  const bool forThisProcess = pid && count && std::to_string(::getpid()) == pid;
  const std::string passed = count ? count : "";
  ::unsetenv("LISTEN_PID");
  ::unsetenv("LISTEN_FDS");
  ::unsetenv("LISTEN_FDNAMES");
  if (!forThisProcess) return -1;
  if (passed != "1")
    throw ListenError("systemd passed '" + passed + "' sockets; the service takes exactly one");
  return kFirstPassedSocket;
}

/// Throws ListenError unless `socket` is a TCP socket listening on
/// 127.0.0.1:<port> (any port when `port` is 0); answers its port.
int checkActivationSocket(int socket, int port) {
  const auto refuse = [](const std::string& why) {
    throw ListenError("cannot serve the socket passed by systemd: " + why);
  };
  int type = 0;
  int listening = 0;
  socklen_t length = sizeof type;
  if (::getsockopt(socket, SOL_SOCKET, SO_TYPE, &type, &length) != 0) refuse("it is not a socket");
  length = sizeof listening;
  ::getsockopt(socket, SOL_SOCKET, SO_ACCEPTCONN, &listening, &length);
  sockaddr_storage storage{};
  length = sizeof storage;
  ::getsockname(socket, reinterpret_cast<sockaddr*>(&storage), &length);
  const auto& address = reinterpret_cast<const sockaddr_in&>(storage);
  if (type != SOCK_STREAM || storage.ss_family != AF_INET || address.sin_addr.s_addr != htonl(INADDR_LOOPBACK))
    refuse("it is not a TCP socket on 127.0.0.1");
  if (!listening) refuse("it is not listening");
  const int boundPort = ntohs(address.sin_port);
  if (port != 0 && boundPort != port)
    refuse("it listens on port " + std::to_string(boundPort) + ", not " + std::to_string(port));
  return boundPort;
}

void writeToStandardError(const std::string& line) {
  // One write per line, so lines from concurrent requests never interleave.
  const std::string withNewline = line + "\n";
  [[maybe_unused]] const auto written = ::write(STDERR_FILENO, withNewline.data(), withNewline.size());
}

}  // namespace

struct ReviewServer::Impl {
  Impl(api::ServiceApi& serviceApi, ServerOptions serverOptions)
      : api(serviceApi), options(std::move(serverOptions)), connections(std::make_shared<ConnectionState>()) {
    if (!options.log) options.log = writeToStandardError;
    policy.allowedOrigins.insert(policy.allowedOrigins.end(), options.extraOrigins.begin(),
                                 options.extraOrigins.end());
    configure();
  }

  void configure();
  bool applyFilter(const httplib::Request& request, httplib::Response& response);
  void route(const httplib::Request& request, httplib::Response& response);
  void streamJobEvents(const std::string& id, httplib::Response& response);

  api::ServiceApi& api;
  ServerOptions options;
  FilterPolicy policy;
  std::shared_ptr<ConnectionState> connections;
  BoundServer server;
  int boundPort = 0;

  // Each open event stream holds a connection thread for as long as its
  // review runs; at most half of the threads may do so, so that /health and
  // the page's other calls always find one.
  std::atomic<std::size_t> openStreams{0};
  std::atomic<bool> stopping{false};

  std::mutex stopMutex;
  bool stopRequested = false;
  bool served = false;
  std::atomic<bool> serving{false};
};

void ReviewServer::Impl::configure() {
  server.new_task_queue = [state = connections, cap = options.maxConnections, grace = options.stopGrace] {
    return new ConnectionThreads(state, cap, grace);
  };

  // httplib's default socket options set SO_REUSEPORT, which lets a second
  // instance bind the same port and take half of the connections. Only
  // SO_REUSEADDR: a restart may bind while old connections linger in
  // TIME_WAIT, but never while another socket listens on the port.
  server.set_socket_options([](socket_t socket) {
    const int yes = 1;
    ::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  });

  // One request per connection. A refused request's body is never read, so
  // on a kept-alive connection its bytes would be parsed as the next request
  // (a refused cross-site form could smuggle a request past the filter).
  // Closing after each answer also keeps an idle browser connection from
  // holding a thread. On loopback a new connection costs next to nothing.
  server.set_keep_alive_max_count(1);
  server.set_keep_alive_timeout(5);  // from connect to the first byte of the head
  // Per read and per write (not a deadline for the request): a stalled
  // client is dropped, but a review may take minutes to compute, and no
  // time-out runs while the handler works.
  server.set_read_timeout(10);
  server.set_write_timeout(30);
  // A second guard behind the filter's 413.
  server.set_payload_max_length(policy.maxBodyBytes);

  // httplib answers "Expect: 100-continue" before routing, which would invite
  // the client to send a body the filter refuses: filter first.
  server.set_expect_100_continue_handler([this](const httplib::Request& request, httplib::Response& response) {
    return applyFilter(request, response) ? 100 : response.status;
  });
  server.set_pre_routing_handler([this](const httplib::Request& request, httplib::Response& response) {
    return applyFilter(request, response) ? HandlerResponse::Unhandled : HandlerResponse::Handled;
  });

  const auto routeRequest = [this](const httplib::Request& request, httplib::Response& response) {
    route(request, response);
  };
  // The filter has already refused paths with control characters, so ".*"
  // matches every path that gets here.
  server.Get(R"(/reviews/([^/]+)/events)", [this](const httplib::Request& request, httplib::Response& response) {
    streamJobEvents(request.matches[1], response);
  });
  server.Get(".*", routeRequest);
  server.Post(".*", routeRequest);
  server.Delete(".*", routeRequest);

  // Every error answer is JSON, also those httplib makes on its own. Returning
  // Handled also makes httplib send the Content-Length on the Expect path.
  server.set_error_handler(
      httplib::Server::HandlerWithResponse([](const httplib::Request&, httplib::Response& response) {
        if (response.body.empty()) setError(response, response.status, sentenceForStatus(response.status));
        return HandlerResponse::Handled;
      }));
  // Without this handler httplib copies an exception's text into a response
  // header; route() catches everything, so this is only a backstop.
  server.set_exception_handler([](const httplib::Request&, httplib::Response& response, std::exception_ptr) {
    setError(response, 500, "Internal error.");
  });

  server.set_logger([this](const httplib::Request& request, const httplib::Response& response) {
    options.log(requestLogLine(request.method, request.path, response.status, takeElapsedMilliseconds(request)));
  });
}

/// Runs the filter; true when the request may go on to a handler. Otherwise
/// `response` holds the refusal or the preflight answer.
bool ReviewServer::Impl::applyFilter(const httplib::Request& request, httplib::Response& response) {
  noteRequestStart(request);
  const FilterDecision decision = filterRequest(headOf(request), policy);
  for (const auto& header : decision.headers) {
    if (!response.has_header(header.name.c_str())) response.set_header(header.name.c_str(), header.value);
  }
  switch (decision.action) {
    case FilterDecision::Action::Route:
      return true;
    case FilterDecision::Action::AnswerPreflight:
      response.status = decision.status;
      return false;
    case FilterDecision::Action::Refuse:
      setError(response, decision.status, decision.reason);
      return false;
  }
  return false;
}

void ReviewServer::Impl::route(const httplib::Request& request, httplib::Response& response) {
  api::ApiResponse answer;
  try {
    answer = api.handle(request.method, targetOf(request), request.body);
    if (answer.status < 100 || answer.status > 599) answer = {500, {{"error", "Internal error: invalid status"}}};
  } catch (const std::exception& error) {
    answer = {500, {{"error", std::string("Internal error: ") + error.what()}}};
  } catch (...) {
    answer = {500, {{"error", "Internal error: unexpected failure"}}};
  }
  response.status = answer.status;
  response.set_content(dumpJson(answer.body), kJson);
}

namespace {

/// One server-sent event: its name line and its data on one line.
std::string eventText(const jobs::JobEvent& event) {
  return "event: " + event.type + "\ndata: " + dumpJson(event.data) + "\n\n";
}

/// How long a stream waits for an event before it looks again whether the
/// client is gone or the server is stopping.
constexpr std::chrono::milliseconds kStreamPoll{250};

}  // namespace

void ReviewServer::Impl::streamJobEvents(const std::string& id, httplib::Response& response) {
  std::shared_ptr<const jobs::ReviewJob> job;
  try {
    job = api.findJob(id);
  } catch (...) {
  }
  if (!job) {
    setError(response, 404, "There is no review with this id: it may have ended more than an hour ago.");
    return;
  }
  if (openStreams.fetch_add(1) >= std::max<std::size_t>(1, options.maxConnections / 2)) {
    --openStreams;
    setError(response, 503, "Too many event streams are open: close one and try again.");
    return;
  }
  response.set_header("Cache-Control", "no-cache");
  // The reader lives with the content provider, which httplib destroys once
  // the stream has ended, whether the review ended or the client left.
  struct Stream {
    Stream(std::shared_ptr<const jobs::ReviewJob> job, std::atomic<std::size_t>& open) : reader(std::move(job)), open(open) {}
    ~Stream() { --open; }
    jobs::JobEventReader reader;
    std::atomic<std::size_t>& open;
  };
  auto stream = std::make_shared<Stream>(std::move(job), openStreams);
  response.set_chunked_content_provider("text/event-stream", [this, stream](std::size_t, httplib::DataSink& sink) {
    // A dropped client shows as a failed write (a heartbeat at the latest);
    // the review itself goes on: only DELETE stops it.
    while (!stopping && sink.is_writable()) {
      std::string text;
      for (const auto& event : stream->reader.next(kStreamPoll)) text += eventText(event);
      if (!text.empty() && !sink.write(text.data(), text.size())) return false;
      if (stream->reader.ended()) {
        sink.done();
        return true;
      }
    }
    return false;
  });
}

ReviewServer::ReviewServer(api::ServiceApi& api, ServerOptions options)
    : impl_(std::make_unique<Impl>(api, std::move(options))) {}

ReviewServer::~ReviewServer() {
  if (impl_->boundPort != 0 && !impl_->served) impl_->server.closeUnservedSocket();
}

void ReviewServer::bind() {
  Impl& impl = *impl_;
  const int requested = impl.options.port;
  if (const int passed = impl.options.acceptActivationSocket ? takeActivationSocket() : -1; passed >= 0) {
    const int port = checkActivationSocket(passed, requested);
    ::fcntl(passed, F_SETFD, FD_CLOEXEC);  // kept from any process the service starts
    impl.server.adoptListeningSocket(passed);
    impl.boundPort = port;
    impl.policy.port = port;
    return;
  }
  const int port = requested == 0 ? impl.server.bind_to_any_port("127.0.0.1")
                                  : (impl.server.bind_to_port("127.0.0.1", requested) ? requested : -1);
  if (port <= 0)
    throw ListenError("cannot listen on 127.0.0.1:" + std::to_string(requested) + ": " +
                      describeBindFailure(requested));
  impl.boundPort = port;
  impl.policy.port = port;
}

int ReviewServer::port() const { return impl_->boundPort; }

bool ReviewServer::serve() {
  Impl& impl = *impl_;
  {
    std::lock_guard lock(impl.stopMutex);
    if (impl.stopRequested) return true;
    impl.serving = true;
    impl.served = true;
  }
  impl.server.listen_after_bind();
  impl.serving = false;
  std::lock_guard lock(impl.connections->mutex);
  return impl.connections->drained();
}

void ReviewServer::stop() {
  Impl& impl = *impl_;
  {
    std::lock_guard lock(impl.stopMutex);
    if (impl.stopRequested) return;  // httplib's stop() must not run twice
    impl.stopRequested = true;
  }
  impl.stopping = true;  // open event streams end rather than hold serve() for the grace period
  // httplib's stop() does nothing until its accept loop has started, which
  // follows shortly after serve() begins: wait for that moment.
  while (impl.serving && !impl.server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  impl.server.stop();
}

}  // namespace kestrelwood::http
