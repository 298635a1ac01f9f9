#pragma once
// One account per mailbox: an address typed in different but equivalent ways (letter case, composed or
// decomposed accents, a trailing dot on the domain, a Unicode domain or its ASCII form) becomes one text, and
// forms that only look like another address (hidden characters, a word mixing Latin and Cyrillic letters) or
// that no mail system accepts (RFC length limits) are refused.
#include <string>
#include <string_view>

#include "base/result.h"

namespace murmelo::server::auth {

// The address trimmed, in NFC, lower-cased, its domain in IDNA ASCII form; or why it is not accepted (a short
// reason that never repeats the input).
Result<std::string> normalized_email(std::string_view text);

}  // namespace murmelo::server::auth
