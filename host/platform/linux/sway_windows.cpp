/*
 * Talks to sway over its IPC socket and answers questions about windows from the container tree
 * sway returns. SwayIpc frames requests and unpacks JSON replies; SwayWindowSystem fetches a fresh
 * tree for each window lookup and searches it depth first. Focus changes come over a second
 * connection, opened on the first wait, so events never land between a request and its answer.
 * Failures along the way turn into an empty optional, an empty string, 0 or false.
 */
#include "platform/linux/sway_windows.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "base/posix/unique_fd.h"
#include "platform/desktop_session.h"
#include "platform/linux/process_info.h"

namespace murmelo::platform {
namespace {

// The i3 IPC framing sway speaks: "i3-ipc", the payload's length and the message type (native byte order), then
// the payload.
constexpr char kMagic[] = {'i', '3', '-', 'i', 'p', 'c'};
constexpr std::uint32_t kRunCommand = 0;
constexpr std::uint32_t kSubscribe = 2;
constexpr std::uint32_t kGetTree = 4;
// Seconds and microseconds: one second. As a receive timeout it bounds each single recv, not the
// whole answer.
constexpr timeval kAnswerPatience{1, 0};

// A stream socket may hand over a message in pieces, so this loops until `size` bytes are in. A
// closed connection (0) and an expired receive timeout (-1) both end it with false; a size of 0
// succeeds without touching the socket.
bool read_exactly(int fd, void* into, std::size_t size) {
  auto* bytes = static_cast<char*>(into);
  while (size > 0) {
    const ssize_t got = ::recv(fd, bytes, size, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    bytes += got;
    size -= static_cast<std::size_t>(got);
  }
  return true;
}

bool write_all(int fd, const std::string& bytes) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    // MSG_NOSIGNAL turns a write to a closed socket into an error here; without it SIGPIPE would
    // end the process by default.
    const ssize_t put = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    sent += static_cast<std::size_t>(put);
  }
  return true;
}

class SwayIpc {
 public:
  // Answers wait at most a moment; an event connection waits as long as it takes.
  static std::optional<SwayIpc> connect(bool patient) {
    const char* path = std::getenv("SWAYSOCK");
    if (path == nullptr || path[0] == '\0') return std::nullopt;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The comparison includes equality to leave a byte for the terminator strcpy adds: Linux's
    // 108-byte sun_path takes at most 107 characters.
    if (std::strlen(path) >= sizeof(address.sun_path)) return std::nullopt;
    std::strcpy(address.sun_path, path);
    UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd || ::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
      return std::nullopt;
    }
    if (!patient) ::setsockopt(fd.get(), SOL_SOCKET, SO_RCVTIMEO, &kAnswerPatience, sizeof(kAnswerPatience));
    return SwayIpc(std::move(fd));
  }

  // Sends one request and reads the message that follows as its answer. The frame is 6 bytes of
  // magic, 4 of length and 4 of type, so a tree request with its empty payload is 14 bytes long.
  std::optional<nlohmann::json> ask(std::uint32_t type, const std::string& payload) {
    std::string message(kMagic, sizeof(kMagic));
    const auto length = static_cast<std::uint32_t>(payload.size());
    message.append(reinterpret_cast<const char*>(&length), sizeof(length));
    message.append(reinterpret_cast<const char*>(&type), sizeof(type));
    message += payload;
    if (!write_all(fd_.get(), message)) return std::nullopt;
    return next_message();
  }

  std::optional<nlohmann::json> next_message() {
    char magic[sizeof(kMagic)];
    // The payload's length, then the message type; only the length is used.
    std::uint32_t header[2];
    if (!read_exactly(fd_.get(), magic, sizeof(magic)) || std::memcmp(magic, kMagic, sizeof(kMagic)) != 0 ||
        !read_exactly(fd_.get(), header, sizeof(header))) {
      return std::nullopt;
    }
    std::string payload(header[0], '\0');
    if (!read_exactly(fd_.get(), payload.data(), payload.size())) return std::nullopt;
    // With exceptions turned off, malformed JSON comes back as a discarded value. An empty payload
    // ends the same way, since it is no JSON document.
    auto json = nlohmann::json::parse(payload, nullptr, false);
    if (json.is_discarded()) return std::nullopt;
    return json;
  }

 private:
  explicit SwayIpc(UniqueFd fd) : fd_(std::move(fd)) {}
  UniqueFd fd_;
};

// The node of the tree that `matches`, depth first through tiled and floating children.
template <class Match>
const nlohmann::json* find_node(const nlohmann::json& node, const Match& matches) {
  // A node is tested before its children, so the outermost match wins. The pointer leads into the
  // caller's tree and is valid only as long as that tree.
  if (matches(node)) return &node;
  for (const char* children : {"nodes", "floating_nodes"}) {
    auto list = node.find(children);
    if (list == node.end() || !list->is_array()) continue;
    for (const auto& child : *list) {
      if (const auto* found = find_node(child, matches)) return found;
    }
  }
  return nullptr;
}

// A missing member and one that is not a string, such as the null app_id of an XWayland window,
// both give an empty string.
std::string text_member(const nlohmann::json& node, const char* name) {
  auto member = node.find(name);
  return member != node.end() && member->is_string() ? member->get<std::string>() : std::string();
}

class SwayWindowSystem final : public WindowSystem {
 public:
  explicit SwayWindowSystem(SwayIpc ipc) : ipc_(std::move(ipc)) {}

  std::optional<WindowId> foreground_window() override {
    const auto tree = this->tree();
    if (!tree) return std::nullopt;
    // A focused workspace without windows is no window at all.
    const auto* focused = find_node(*tree, [](const nlohmann::json& node) {
      // Workspaces can hold the focus too, but only nodes of windows carry a pid.
      return node.value("focused", false) && node.contains("pid");
    });
    if (focused == nullptr || !(*focused)["id"].is_number_integer()) return std::nullopt;
    return (*focused)["id"].get<WindowId>();
  }

  ProcessId owning_process(WindowId window) override {
    const auto node = window_node(window);
    // 0 stands for no known process: the tree could not be read, the window is gone, or its pid is
    // no integer.
    return node && (*node)["pid"].is_number_integer() ? (*node)["pid"].get<ProcessId>() : 0;
  }

  std::string executable_path(ProcessId process) override { return process_executable_path(process); }
  std::string sandbox_application_id(ProcessId process) override { return process_sandbox_application_id(process); }

  std::string title(WindowId window) override {
    const auto node = window_node(window);
    return node ? text_member(*node, "name") : std::string();
  }

  // A native window's app_id stands for both X11 class names; an XWayland window has its own.
  WindowClass window_class(WindowId window) override {
    const auto node = window_node(window);
    if (!node) return {};
    if (auto x11 = node->find("window_properties"); x11 != node->end() && x11->is_object()) {
      return {text_member(*x11, "instance"), text_member(*x11, "class")};
    }
    const std::string app_id = text_member(*node, "app_id");
    return {app_id, app_id};
  }

  // The tree's node id is what sway's con_id criterion matches: window 12 sends "[con_id=12]
  // focus". The reply is read even though its result is dropped, or the next request would take it
  // for its own answer.
  void bring_to_front(WindowId window) override {
    (void)ipc_.ask(kRunCommand, "[con_id=" + std::to_string(window) + "] focus");
  }

  // Sleeps on an event connection of its own subscribed to window events; a focus change is what counts.
  bool wait_for_foreground_change() override {
    // The first call subscribes and reports a change at once without waiting for one, because a
    // focus change from before the subscription is not announced.
    if (!events_) {
      events_ = SwayIpc::connect(true);
      if (!events_) return false;
      auto subscribed = events_->ask(kSubscribe, R"(["window"])");
      if (!subscribed || !subscribed->value("success", false)) return false;
      return true;
    }
    // Other window events, such as a new title or a closed window, are read and passed over. This
    // connection has no receive timeout, so the call blocks until the focus moves or reading
    // fails.
    for (;;) {
      auto event = events_->next_message();
      if (!event) return false;
      if (event->value("change", "") == "focus") return true;
    }
  }

 private:
  std::optional<nlohmann::json> tree() { return ipc_.ask(kGetTree, ""); }

  // Returns a copy of the node, since the tree it was found in ends with this call.
  std::optional<nlohmann::json> window_node(WindowId window) {
    auto tree = this->tree();
    if (!tree) return std::nullopt;
    const auto* node = find_node(*tree, [window](const nlohmann::json& candidate) {
      auto id = candidate.find("id");
      return id != candidate.end() && id->is_number_integer() && id->get<WindowId>() == window;
    });
    if (node == nullptr) return std::nullopt;
    return *node;
  }

  SwayIpc ipc_;
  std::optional<SwayIpc> events_;
};

}  // namespace

std::unique_ptr<WindowSystem> open_sway_window_system() {
  // The session is checked first, so outside Wayland no socket is opened even if SWAYSOCK is set.
  if (desktop_session() != DesktopSession::kWayland) return nullptr;
  auto ipc = SwayIpc::connect(false);
  if (!ipc) return nullptr;
  return std::make_unique<SwayWindowSystem>(std::move(*ipc));
}

}  // namespace murmelo::platform
