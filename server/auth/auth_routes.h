#pragma once
// The sign-in service's HTTP face: the Supabase Auth paths, each guarded by the publishable key.
#include <string>

#include <httplib.h>

#include "auth/auth_service.h"

namespace murmelo::server::auth {

// The error body for a status the HTTP layer raises itself (a bad key, no such path, a body too large).
nlohmann::json http_error_body(int status, std::string_view message);

void add_auth_routes(httplib::Server& server, AuthService& service, std::string publishable_key);

}  // namespace murmelo::server::auth
