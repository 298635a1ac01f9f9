#pragma once
// Accepts clients on 127.0.0.1 and serves each connection on its own thread through the library's request
// handling, so that the bounds of FrontLimits hold for every byte: the library alone waits on a slow client with
// one of a few pooled threads and no overall deadline.
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <map>
#include <mutex>
#include <set>
#include <string>

#include <httplib.h>

#include "base/posix/unique_fd.h"
#include "base/result.h"
#include "common/front_limits.h"

namespace murmelo::server {

class ConnectionFront {
 public:
  ConnectionFront(httplib::Server& server, FrontLimits limits);
  ~ConnectionFront();
  ConnectionFront(const ConnectionFront&) = delete;
  ConnectionFront& operator=(const ConnectionFront&) = delete;

  // Binds 127.0.0.1:port (0 picks a free one) and answers the port; a busy port fails instead of being shared.
  Result<int> bind(int port);
  // Accepts until stop(), then waits for the open connections to finish their current request. False when the
  // listening socket failed instead.
  bool run();
  // May be called from any thread, also before run().
  void stop();

 private:
  void accept_one();
  void serve(UniqueFd socket, const std::string& address);
  // Serves requests in order; true when the last one ended with the client possibly still sending its body.
  bool serve_requests(class ConnectionStream& stream);

  httplib::Server& server_;
  const FrontLimits limits_;
  UniqueFd listener_;
  UniqueFd wake_read_;
  UniqueFd wake_write_;
  std::atomic<bool> stopping_ = false;
  std::mutex mutex_;
  std::condition_variable connection_ended_;
  std::set<int> open_sockets_;
  std::map<std::string, std::size_t> open_by_address_;
};

}  // namespace murmelo::server
