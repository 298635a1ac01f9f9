// Multipart bodies as the transcription endpoint reads them: the real routes in a server on a loopback port, fed
// one body per input (its first field is the boundary the header announces). Any body gets an answer (a refusal,
// or the script engine's "nothing queued" for a form that reached the engine), and the server keeps answering.
#include <chrono>
#include <thread>

#include <httplib.h>

#include "common/jwt.h"
#include "fuzz_check.h"
#include "fuzz_input.h"
#include "proxy/proxy_routes.h"
#include "proxy/script/script_engine.h"

namespace {

constexpr std::string_view kSecret = "fuzzing-secret-of-thirty-two-bytes!";

struct LoopbackProxy {
  murmelo::server::proxy::ScriptEngine engine;
  httplib::Server server;
  int port = 0;
  std::thread thread;

  LoopbackProxy() {
    murmelo::server::proxy::add_proxy_routes(server, {engine, std::string(kSecret), &engine});
    port = server.bind_to_any_port("127.0.0.1");
    thread = std::thread([this] { server.listen_after_bind(); });
    while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
};

LoopbackProxy& proxy() {
  static auto* running = new LoopbackProxy();  // lives for the whole process: the fuzzer never returns
  return *running;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string token =
      murmelo::server::jwt::sign_hs256({{"aud", murmelo::server::jwt::kAudience},
                                {"exp", 4'000'000'000LL},
                                {"role", murmelo::server::jwt::kAudience},
                                {"session_id", "fuzz-session"},
                                {"sub", "fuzz"}},
                               kSecret);
  const auto fields = murmelo::fuzz::split_fields(murmelo::fuzz::as_text(data, size), 2);
  // A boundary with control characters would break the client's own header, not test the server.
  if (fields[0].find_first_of("\r\n") != std::string_view::npos) return 0;
  httplib::Client client("127.0.0.1", proxy().port);
  client.set_keep_alive(false);
  const httplib::Headers headers{{"Authorization", "Bearer " + token}};
  const std::string content_type = "multipart/form-data; boundary=" + std::string(fields[0]);
  const auto result = client.Post("/openai/v1/audio/transcriptions", headers, std::string(fields[1]), content_type);
  FUZZ_CHECK(result);
  const int status = result->status;
  if (status != 400 && status != 413 && status != 503) std::fprintf(stderr, "unexpected status %d\n", status);
  FUZZ_CHECK(status == 400 || status == 413 || status == 503);
  return 0;
}
