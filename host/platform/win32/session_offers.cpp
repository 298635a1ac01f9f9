#include "platform/session_offers.h"

namespace murmelo::platform {

// Windows has one way: RegisterHotKey, the clipboard and SendInput.
SessionOffers probe_session_offers() { return {}; }

}  // namespace murmelo::platform
