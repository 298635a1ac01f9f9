#pragma once
// Reading a request's body only once the caller has been let in, and only as much of it as the endpoint needs.
#include <optional>
#include <string>

#include <httplib.h>

#include "proxy/engine.h"

namespace murmelo::server::proxy {

// Reads the multipart body part by part, keeping the client's order; nothing when it is broken or too large.
std::optional<Form> read_form(const httplib::ContentReader& reader);

struct BodyText {
  std::optional<std::string> text;  // nothing when the body could not be read whole
  bool too_large = false;
};

// The whole body of a request that is not multipart, when it holds at most `limit` bytes.
BodyText read_body_within(const httplib::ContentReader& reader, std::size_t limit);

// Reads the body without keeping it, so that a refusal reaches a client that is still sending; answers whether
// the whole body was read (else the connection cannot carry another request).
bool discard_body(const httplib::Request& request, const httplib::ContentReader& reader);

}  // namespace murmelo::server::proxy
