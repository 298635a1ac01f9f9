#pragma once
// A fixed number of turns at costly work: at most that many run at once, and the others wait for a turn while
// their client is still there. Decoding an upload holds up to the longest recording's samples in memory, so the
// offline engine decodes no more uploads at once than it recognizes.
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <optional>
#include <utility>

#include "proxy/client_connection.h"

namespace murmelo::server::proxy {

class WorkSlots {
 public:
  explicit WorkSlots(std::size_t count);

  // One turn, given back when it ends.
  class Turn {
   public:
    explicit Turn(WorkSlots& slots) : slots_(&slots) {}
    Turn(Turn&& other) noexcept : slots_(std::exchange(other.slots_, nullptr)) {}
    Turn& operator=(Turn&&) = delete;
    Turn(const Turn&) = delete;
    ~Turn();

   private:
    WorkSlots* slots_;
  };

  // A turn once one is free; nothing when the client hangs up or the slots close first.
  std::optional<Turn> wait_for_turn(const StillWanted& still_wanted);
  // Ends every wait, now and later, without a turn.
  void close();

 private:
  void give_back();

  std::mutex mutex_;
  std::condition_variable freed_;
  std::size_t free_;
  bool closed_ = false;
};

}  // namespace murmelo::server::proxy
