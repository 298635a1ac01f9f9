// The CLIPBOARD selection (and, for xterm-like terminals, PRIMARY), each owned and read by one thread with its own
// X connection: the text stays served while the event loop is busy and after a command has answered. Large texts
// travel in INCR chunks both ways.
#include "platform/clipboard.h"

#include <X11/Xatom.h>
#include <poll.h>
#include <sys/eventfd.h>

#include <chrono>
#include <deque>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "base/posix/unique_fd.h"
#include "core/unicode_text.h"
#include "platform/linux/x_display.h"

namespace murmelo::platform {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int kOpenAttempts = 6;
constexpr auto kOpenRetryPause = 5ms;
constexpr auto kReadTimeLimit = 1000ms;
// Longer than the read limit, so a caller always gets the thread's own answer when the thread is alive.
constexpr auto kCallerTimeLimit = 3000ms;
constexpr size_t kLargestSingleTransfer = 256 * 1024;

std::string cut_at_nul(std::string text) {
  if (auto nul = text.find('\0'); nul != std::string::npos) text.resize(nul);
  return text;
}

struct Atoms {
  Atom selection, targets, timestamp, incr, utf8_string, text_plain_utf8, text, string, atom, integer, incoming,
      stamp, password_manager_hint;
  Atoms(Display* d, const char* selection_name)
      : selection(intern_atom(d, selection_name)),
        targets(intern_atom(d, "TARGETS")),
        timestamp(intern_atom(d, "TIMESTAMP")),
        incr(intern_atom(d, "INCR")),
        utf8_string(intern_atom(d, "UTF8_STRING")),
        text_plain_utf8(intern_atom(d, "text/plain;charset=utf-8")),
        text(intern_atom(d, "TEXT")),
        string(XA_STRING),
        atom(XA_ATOM),
        integer(XA_INTEGER),
        incoming(intern_atom(d, "MURMELO_CLIPBOARD_IN")),
        stamp(intern_atom(d, "MURMELO_TIMESTAMP")),
        password_manager_hint(intern_atom(d, "x-kde-passwordManagerHint")) {}
};

// The X side: everything below runs on the clipboard thread only.
class SelectionOwner {
 public:
  SelectionOwner(XDisplayPtr display, const char* selection_name)
      : display_(std::move(display)),
        atoms_(display_.get(), selection_name),
        window_(XCreateSimpleWindow(display_.get(), DefaultRootWindow(display_.get()), -10, -10, 1, 1, 0, 0, 0)) {
    XSelectInput(display_.get(), window_, PropertyChangeMask);
    XFlush(display_.get());
    long max_request = XExtendedMaxRequestSize(display_.get());
    if (max_request == 0) max_request = XMaxRequestSize(display_.get());
    chunk_size_ = std::min(kLargestSingleTransfer, static_cast<size_t>(max_request) * 4 - 1024);
  }
  ~SelectionOwner() { XDestroyWindow(display_.get(), window_); }

  int connection_fd() const { return ConnectionNumber(display_.get()); }

  // `passing`: offered with the hint that password managers give their secrets, which clipboard managers (Klipper,
  // CopyQ and others) read as "keep this out of the history".
  Status set_text(const std::string& text, bool passing) {
    Time now = server_time();
    for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
      if (attempt > 0) std::this_thread::sleep_for(kOpenRetryPause);
      XSetSelectionOwner(display_.get(), atoms_.selection, window_, now);
      if (XGetSelectionOwner(display_.get(), atoms_.selection) == window_) {
        // Other programs read text up to the first NUL, as from a C string.
        owned_text_ = cut_at_nul(text);
        owned_passing_ = passing;
        owned_since_ = now;
        XFlush(display_.get());
        return done();
      }
    }
    return fail("another program holds the clipboard");
  }

  // Answers through `reply` now when the text is ours or there is none, else once the owner has delivered.
  void read_text(std::function<void(Result<std::string>)> reply) {
    // A paste's save and an earlier paste's restore may ask at the same moment: both get the one answer.
    if (read_) return read_->replies.push_back(std::move(reply));
    Window owner = XGetSelectionOwner(display_.get(), atoms_.selection);
    if (owner == None) return reply(fail("the clipboard is empty"));
    if (owner == window_ && owned_text_) return reply(*owned_text_);
    read_ = PendingRead{{std::move(reply)}, {atoms_.utf8_string, atoms_.string}, 0, Clock::now() + kReadTimeLimit,
                        false, {}};
    request_conversion();
  }

  // How long the loop may sleep before a pending read times out.
  int poll_timeout_ms() const {
    if (!read_) return -1;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(read_->deadline - Clock::now()).count();
    return static_cast<int>(std::max<long long>(left, 0)) + 1;
  }

  void dispatch_events() {
    while (XPending(display_.get()) > 0) {
      XEvent event;
      XNextEvent(display_.get(), &event);
      handle(event);
    }
    if (read_ && Clock::now() >= read_->deadline) finish_read(fail("the clipboard's owner did not answer in time"));
    XFlush(display_.get());
  }

 private:
  struct PendingRead {
    std::vector<std::function<void(Result<std::string>)>> replies;
    std::vector<Atom> targets;  // tried in order until one converts
    size_t target_index;
    Clock::time_point deadline;
    bool incremental = false;
    std::string received;
  };
  struct OutgoingTransfer {
    std::string data;
    Atom type;
    size_t offset = 0;
  };

  Time server_time() {
    XChangeProperty(display_.get(), window_, atoms_.stamp, atoms_.stamp, 8, PropModeAppend, nullptr, 0);
    XEvent event;
    XIfEvent(
        display_.get(), &event,
        [](Display*, XEvent* e, XPointer stamp) {
          return static_cast<Bool>(e->type == PropertyNotify &&
                                   e->xproperty.atom == *reinterpret_cast<Atom*>(stamp));
        },
        reinterpret_cast<XPointer>(&atoms_.stamp));
    return event.xproperty.time;
  }

  void handle(const XEvent& event) {
    switch (event.type) {
      case SelectionRequest: answer_request(event.xselectionrequest); break;
      case SelectionClear:
        if (event.xselectionclear.selection == atoms_.selection) owned_text_.reset();
        break;
      case SelectionNotify: take_conversion(event.xselection); break;
      case PropertyNotify: property_changed(event.xproperty); break;
      default: break;
    }
  }

  void answer_request(const XSelectionRequestEvent& request) {
    XSelectionEvent reply{};
    reply.type = SelectionNotify;
    reply.display = request.display;
    reply.requestor = request.requestor;
    reply.selection = request.selection;
    reply.target = request.target;
    reply.time = request.time;
    Atom property = request.property != None ? request.property : request.target;
    bool ours = request.selection == atoms_.selection && owned_text_ &&
                (request.time == CurrentTime || request.time >= owned_since_);
    reply.property = ours && serve(request.requestor, property, request.target) ? property : None;
    XSendEvent(display_.get(), request.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&reply));
  }

  bool serve(Window requestor, Atom property, Atom target) {
    if (target == atoms_.targets) {
      const Atom offered[] = {atoms_.targets,         atoms_.timestamp, atoms_.utf8_string,
                              atoms_.text_plain_utf8, atoms_.string,    atoms_.text,
                              atoms_.password_manager_hint};
      XChangeProperty(display_.get(), requestor, property, atoms_.atom, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(offered), std::size(offered) - (owned_passing_ ? 0 : 1));
      return true;
    }
    if (target == atoms_.password_manager_hint) {
      if (!owned_passing_) return false;
      send_text(requestor, property, atoms_.utf8_string, "secret");
      return true;
    }
    if (target == atoms_.timestamp) {
      long stamp = static_cast<long>(owned_since_);
      XChangeProperty(display_.get(), requestor, property, atoms_.integer, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(&stamp), 1);
      return true;
    }
    if (target == atoms_.utf8_string || target == atoms_.text) {
      send_text(requestor, property, atoms_.utf8_string, *owned_text_);
    } else if (target == atoms_.text_plain_utf8) {
      send_text(requestor, property, atoms_.text_plain_utf8, *owned_text_);
    } else if (target == atoms_.string) {
      send_text(requestor, property, atoms_.string, utf8_to_latin1(*owned_text_));
    } else {
      return false;
    }
    return true;
  }

  void send_text(Window requestor, Atom property, Atom type, std::string data) {
    if (data.size() <= chunk_size_) {
      XChangeProperty(display_.get(), requestor, property, type, 8, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(data.data()), static_cast<int>(data.size()));
      return;
    }
    // The requestor deletes the property to ask for each next chunk; a zero-length chunk ends the transfer.
    XSelectInput(display_.get(), requestor, PropertyChangeMask);
    long size = static_cast<long>(data.size());
    XChangeProperty(display_.get(), requestor, property, atoms_.incr, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&size), 1);
    outgoing_[{requestor, property}] = OutgoingTransfer{std::move(data), type};
  }

  void continue_outgoing(Window requestor, Atom property) {
    auto found = outgoing_.find({requestor, property});
    if (found == outgoing_.end()) return;
    OutgoingTransfer& transfer = found->second;
    size_t length = std::min(chunk_size_, transfer.data.size() - transfer.offset);
    XChangeProperty(display_.get(), requestor, property, transfer.type, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(transfer.data.data() + transfer.offset),
                    static_cast<int>(length));
    transfer.offset += length;
    if (length == 0) {
      outgoing_.erase(found);
      if (std::none_of(outgoing_.begin(), outgoing_.end(), [&](auto& t) { return t.first.first == requestor; }))
        XSelectInput(display_.get(), requestor, NoEventMask);
    }
  }

  void property_changed(const XPropertyEvent& event) {
    if (event.state == PropertyDelete) return continue_outgoing(event.window, event.atom);
    if (read_ && read_->incremental && event.window == window_ && event.atom == atoms_.incoming) {
      auto chunk = take_property();
      if (!chunk) return finish_read(fail("the clipboard's owner broke off the transfer"));
      if (chunk->second.empty()) return finish_read(decode(read_->received, chunk->first));
      read_->received += chunk->second;
    }
  }

  void request_conversion() {
    XConvertSelection(display_.get(), atoms_.selection, read_->targets[read_->target_index], atoms_.incoming,
                      window_, CurrentTime);
  }

  void take_conversion(const XSelectionEvent& event) {
    if (!read_ || read_->incremental || event.requestor != window_) return;
    if (event.property == None) {
      if (++read_->target_index < read_->targets.size()) return request_conversion();
      return finish_read(fail("the clipboard holds no text"));
    }
    auto value = take_property();
    if (!value) return finish_read(fail("the clipboard's text could not be read"));
    if (value->first == atoms_.incr) {
      read_->incremental = true;  // deleting the property above asked the owner for the first chunk
      return;
    }
    finish_read(decode(value->second, value->first));
  }

  // Reads and deletes our incoming property: its type and bytes.
  std::optional<std::pair<Atom, std::string>> take_property() {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display_.get(), window_, atoms_.incoming, 0, 0x1FFFFFFF, True, AnyPropertyType, &type,
                           &format, &count, &remaining, &data) != Success)
      return std::nullopt;
    std::unique_ptr<unsigned char, int (*)(void*)> owned(data, XFree);
    if (type == None) return std::nullopt;
    size_t bytes = count * (format == 32 ? sizeof(long) : static_cast<size_t>(format / 8));
    return std::pair{type, std::string(reinterpret_cast<const char*>(data), data ? bytes : 0)};
  }

  Result<std::string> decode(const std::string& bytes, Atom type) const {
    // An owner may hand over ill-formed UTF-8; the page must still get a text it can hold.
    return cut_at_nul(type == atoms_.string ? latin1_to_utf8(bytes) : encode_utf8(decode_utf8_lossy(bytes)));
  }

  void finish_read(const Result<std::string>& result) {
    auto replies = std::move(read_->replies);
    read_.reset();
    XDeleteProperty(display_.get(), window_, atoms_.incoming);
    for (auto& reply : replies) reply(result);
  }

  XDisplayPtr display_;
  Atoms atoms_;
  Window window_;
  size_t chunk_size_;
  std::optional<std::string> owned_text_;
  bool owned_passing_ = false;
  Time owned_since_ = CurrentTime;
  std::optional<PendingRead> read_;
  std::map<std::pair<Window, Atom>, OutgoingTransfer> outgoing_;
};

// Runs the selection owner on its own thread; callers post work and wait for the answer with a time limit.
class X11Clipboard : public Clipboard {
 public:
  explicit X11Clipboard(const char* selection_name)
      : selection_name_(selection_name), wake_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
  ~X11Clipboard() override {
    if (!thread_.joinable()) return;
    post([this](SelectionOwner&) { stopping_ = true; });
    thread_.join();
  }

  Status set_text(const std::string& text) override { return set(text, false); }
  Status set_passing_text(const std::string& text) override { return set(text, true); }

  Result<std::string> text() override {
    return call<std::string>([](SelectionOwner& owner, auto reply) { owner.read_text(std::move(reply)); });
  }

 private:
  using Job = std::function<void(SelectionOwner&)>;

  Status set(const std::string& text, bool passing) {
    auto answer = call<Done>([text, passing](SelectionOwner& owner, auto reply) {
      auto set = owner.set_text(text, passing);
      set ? reply(done()) : reply(fail(set.error()));
    });
    if (!answer) return fail(answer.error());
    return done();
  }

  template <class T>
  Result<T> call(std::function<void(SelectionOwner&, std::function<void(Result<T>)>)> work) {
    if (auto started = ensure_started(); !started) return fail(started.error());
    auto promise = std::make_shared<std::promise<Result<T>>>();
    auto future = promise->get_future();
    post([work, promise](SelectionOwner& owner) {
      work(owner, [promise](Result<T> result) { promise->set_value(std::move(result)); });
    });
    if (future.wait_for(kCallerTimeLimit) != std::future_status::ready)
      return fail("the clipboard thread did not answer");
    return future.get();
  }

  // Connects on first use, trying a few times, so a display that comes up late is still found.
  Status ensure_started() {
    std::lock_guard lock(start_mutex_);
    if (thread_.joinable()) return done();
    XDisplayPtr display;
    for (int attempt = 0; attempt < kOpenAttempts && !display; ++attempt) {
      if (attempt > 0) std::this_thread::sleep_for(kOpenRetryPause);
      display = open_private_display();
    }
    if (!display) return fail("cannot connect to the X display");
    thread_ = std::thread([this, d = std::move(display)]() mutable { run(std::move(d)); });
    return done();
  }

  void post(Job job) {
    {
      std::lock_guard lock(jobs_mutex_);
      jobs_.push_back(std::move(job));
    }
    uint64_t one = 1;
    [[maybe_unused]] auto written = ::write(wake_.get(), &one, sizeof one);
  }

  void run(XDisplayPtr display) {
    SelectionOwner owner(std::move(display), selection_name_);
    while (!stopping_) {
      pollfd fds[] = {{owner.connection_fd(), POLLIN, 0}, {wake_.get(), POLLIN, 0}};
      owner.dispatch_events();
      poll(fds, 2, owner.poll_timeout_ms());
      uint64_t count;
      [[maybe_unused]] auto drained = ::read(wake_.get(), &count, sizeof count);
      std::deque<Job> jobs;
      {
        std::lock_guard lock(jobs_mutex_);
        jobs.swap(jobs_);
      }
      for (auto& job : jobs) job(owner);
    }
  }

  const char* selection_name_;
  UniqueFd wake_;
  std::mutex start_mutex_;
  std::thread thread_;
  std::mutex jobs_mutex_;
  std::deque<Job> jobs_;
  bool stopping_ = false;  // written and read on the clipboard thread only
};

}  // namespace

std::unique_ptr<Clipboard> open_system_clipboard() {
  install_private_error_handler();
  return std::make_unique<X11Clipboard>("CLIPBOARD");
}

std::unique_ptr<Clipboard> open_primary_selection() {
  install_private_error_handler();
  return std::make_unique<X11Clipboard>("PRIMARY");
}

}  // namespace murmelo::platform
