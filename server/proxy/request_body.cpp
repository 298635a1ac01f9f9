#include "proxy/request_body.h"

namespace murmelo::server::proxy {

std::optional<Form> read_form(const httplib::ContentReader& reader) {
  Form form;
  const bool read = reader(
      [&form](const httplib::MultipartFormData& header) {
        form.push_back({header.name, header.filename, header.content_type, ""});
        return true;
      },
      [&form](const char* data, std::size_t length) {
        form.back().content.append(data, length);
        return true;
      });
  if (!read) return std::nullopt;
  return form;
}

BodyText read_body_within(const httplib::ContentReader& reader, std::size_t limit) {
  std::string body;
  bool too_large = false;
  const bool read = reader([&](const char* data, std::size_t length) {
    too_large = length > limit - body.size();
    if (too_large) return false;
    body.append(data, length);
    return true;
  });
  if (!read) return {std::nullopt, too_large};
  return {std::move(body), false};
}

bool discard_body(const httplib::Request& request, const httplib::ContentReader& reader) {
  const auto ignore = [](const char*, std::size_t) { return true; };
  // The library hands a multipart body only to part callbacks.
  if (request.is_multipart_form_data()) return reader([](const httplib::MultipartFormData&) { return true; }, ignore);
  return reader(ignore);
}

}  // namespace murmelo::server::proxy
