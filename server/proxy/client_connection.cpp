#include "proxy/client_connection.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace murmelo::proxy {
namespace {

int port_of(const sockaddr_storage& address) {
  if (address.ss_family == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in&>(address).sin_port);
  if (address.ss_family == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6&>(address).sin6_port);
  return -1;
}

bool connects(int fd, int local_port, int remote_port) {
  sockaddr_storage local{};
  sockaddr_storage remote{};
  socklen_t local_length = sizeof local;
  socklen_t remote_length = sizeof remote;
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &local_length) != 0) return false;
  if (getpeername(fd, reinterpret_cast<sockaddr*>(&remote), &remote_length) != 0) return false;
  return port_of(local) == local_port && port_of(remote) == remote_port;
}

// The socket serving the request: the only one in the process between the listening port and the client's port
// (the server listens on loopback alone, so the ports tell the connection apart).
int find_socket(int local_port, int remote_port) {
  const std::unique_ptr<DIR, int (*)(DIR*)> fds(opendir("/proc/self/fd"), closedir);
  if (!fds) return -1;
  while (const dirent* entry = readdir(fds.get())) {
    char* end = nullptr;
    const long fd = std::strtol(entry->d_name, &end, 10);
    if (end == entry->d_name || *end != '\0') continue;
    if (connects(static_cast<int>(fd), local_port, remote_port)) return static_cast<int>(fd);
  }
  return -1;
}

int header_port(const httplib::Request& request, const char* name) {
  const std::string value = request.get_header_value(name);
  return value.empty() ? -1 : std::atoi(value.c_str());
}

}  // namespace

StillWanted watch_client(const httplib::Request& request) {
  const int fd = find_socket(header_port(request, "LOCAL_PORT"), header_port(request, "REMOTE_PORT"));
  if (fd < 0) return [] { return true; };
  return [fd] {
    // The client's end of the stream: a hang-up, not another request sent on the same connection.
    pollfd watched{fd, POLLRDHUP, 0};
    return poll(&watched, 1, 0) == 0 || (watched.revents & (POLLRDHUP | POLLHUP | POLLERR)) == 0;
  };
}

}  // namespace murmelo::proxy
