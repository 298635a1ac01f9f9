// murmelo-proxy: the OpenAI-compatible transcription and chat proxy on loopback.
#include <memory>
#include <string>
#include <vector>

#include "base/log.h"
#include "common/command_line.h"
#include "common/database_option.h"
#include "common/default_paths.h"
#include "common/front_options.h"
#include "common/http_basics.h"
#include "common/program_options.h"
#include "common/postgres_sign_outs.h"
#include "common/revoked_sessions.h"
#include "common/secret_file.h"
#include "common/serve.h"
#include "proxy/extra_engines.h"
#include "proxy/offline_engine.h"
#include "proxy/proxy_routes.h"
#include "proxy/upstream_engine.h"

namespace {

using namespace murmelo;
using namespace murmelo::server;
using namespace murmelo::server::proxy;

constexpr const char* kUsageHead = R"(usage: murmelo-proxy [options]
  --port N                   port on 127.0.0.1 (default 8787; 0 picks a free one)
  --jwt-secret-file FILE     HS256 secret shared with murmelo-auth (default $XDG_STATE_HOME/murmelo/jwt-secret)
)";
constexpr const char* kUsageTail = R"(  --upstream-url URL         OpenAI-compatible base address, e.g. https://api.openai.com/v1 (upstream engine)
  --upstream-key-file FILE   file holding the upstream API key (upstream engine; none sent without it)
  --upstream-timeout S       seconds to wait for the upstream's answer (default 120)
  --transcription-model M    transcription model asked of the upstream, whatever the client names
  --chat-model M             chat model asked of the upstream, whatever the client names
  --model-map FROM=TO        ask the upstream for TO when the client names FROM (repeatable; before the above)
  --model-dir DIR            pocketsphinx en-us model folder (offline engine)
  --offline-workers N        recognitions running at once (offline engine; default 2)
  --max-audio-seconds S      longest recording transcribed offline (default 300)
  --max-body-bytes N         largest accepted request body (default 26214400)
  --allow-origin ORIGIN      one more web origin allowed by CORS (repeatable)
  --database URL             the PostgreSQL database murmelo-auth shares, to learn its sign-outs
                             (default $MURMELO_DATABASE_URL, else the file beside the secret)
)";

// "offline, upstream" and the names this build adds.
std::string engine_names() {
  std::string names = "offline, upstream";
  for (const std::string_view extra : extra_engine_names()) names += ", " + std::string(extra);
  return names;
}

std::string usage() {
  return kUsageHead + ("  --engine NAME              " + engine_names() + " (default offline)\n") + kUsageTail;
}

Result<EngineChoice> make_upstream_engine(const CommandLine& options) {
  const auto url = options.value("upstream-url");
  if (!url) return fail("the upstream engine needs --upstream-url");
  const auto address = parse_upstream_url(*url);
  if (!address.ok()) return fail(address.error());
  // A transcription server on the user's own machine usually takes no key: without a key file none is sent.
  std::string key;
  if (const auto key_file = options.value("upstream-key-file")) {
    auto read = read_secret_text(*key_file);
    if (!read.ok()) return fail(read.error());
    key = std::move(read).value();
  }
  const auto timeout = options.number("upstream-timeout", 120, 1, 3600);
  if (!timeout.ok()) return fail(timeout.error());
  auto renamed = parse_model_map(options.values("model-map"));
  if (!renamed.ok()) return fail(renamed.error());
  ModelChoice models{options.value("transcription-model").value_or(""), options.value("chat-model").value_or(""),
                     std::move(renamed).value()};
  UpstreamSettings settings{*url, std::move(key), std::move(models), static_cast<int>(timeout.value())};
  return EngineChoice{std::make_unique<UpstreamEngine>(std::move(settings), address.value())};
}

Result<EngineChoice> make_engine(const CommandLine& options) {
  const std::string name = options.value("engine").value_or("offline");
  if (name == "upstream") return make_upstream_engine(options);
  if (name == "offline") {
    const auto workers = options.number("offline-workers", 2, 1, 16);
    if (!workers.ok()) return fail(workers.error());
    // Enough for a dictation (the page sends a long one in pieces), short enough that one upload cannot hold a
    // worker for long.
    const auto longest = options.number("max-audio-seconds", 300, 1, 3600);
    if (!longest.ok()) return fail(longest.error());
    auto queue = TranscriptionQueue::start(options.value("model-dir").value_or(MURMELO_POCKETSPHINX_MODEL_DIR),
                                           static_cast<int>(workers.value()));
    if (!queue.ok()) return fail(queue.error());
    return EngineChoice{std::make_unique<OfflineEngine>(std::move(queue).value(), static_cast<double>(longest.value()))};
  }
  if (auto extra = make_extra_engine(name)) return std::move(*extra);
  return fail("--engine must be one of " + engine_names() + ", not '" + name + "'");
}

// Where the signed-out sessions come from: the database murmelo-auth shares with its other instances, or the
// file it writes beside the secret on this machine.
Result<std::shared_ptr<SignOutList>> sign_out_list(const CommandLine& options,
                                                   const std::filesystem::path& secret_file) {
  const auto url = database_url(options);
  if (!url.ok()) return fail(url.error());
  if (!url.value()) return std::shared_ptr<SignOutList>(std::make_shared<RevokedSessionsWatcher>(revoked_sessions_file(secret_file)));
  auto list = PostgresSignOuts::start(*url.value());
  if (!list.ok()) return fail(list.error());
  return std::shared_ptr<SignOutList>(std::move(list).value());
}

}  // namespace

int main(int argc, char** argv) {
  block_termination_signals();
  set_log_tag("[proxy]");
  ProgramOptions program("murmelo-proxy", with_front_usage(usage()));
  const auto read = program.read(
      argc, argv,
      with_front_option_specs({{"port"}, {"jwt-secret-file"}, {"engine"}, {"upstream-url"}, {"upstream-key-file"},
                               {"upstream-timeout"}, {"transcription-model"}, {"chat-model"}, {"model-map", true},
                               {"model-dir"}, {"offline-workers"}, {"max-audio-seconds"}, {"max-body-bytes"},
                               {"allow-origin", true}, {"database"}}));
  if (!read) return program.exit_code();
  const CommandLine& options = *read;
  const auto port = options.number("port", 8787, 0, 65535);
  const auto max_body = options.number("max-body-bytes", 25 * 1024 * 1024, 1024, 1024LL * 1024 * 1024);
  if (!port.ok()) return program.fail(port.error());
  if (!max_body.ok()) return program.fail(max_body.error());
  const auto limits = front_limits(options);
  if (!limits.ok()) return program.fail(limits.error());
  const std::filesystem::path secret_file = options.value("jwt-secret-file").value_or(default_jwt_secret_file());
  const auto secret = read_jwt_secret(secret_file);
  if (!secret.ok()) return program.fail(secret.error() + " (start murmelo-auth first, or pass --jwt-secret-file)");
  auto choice = make_engine(options);
  if (!choice.ok()) return program.fail(choice.error());
  EngineChoice engine = std::move(choice).value();

  httplib::Server server;
  install_http_basics(server, {OriginPolicy(options.values("allow-origin")), static_cast<std::size_t>(max_body.value()),
                               openai_error_body, engine.local_tools_prefix});
  auto sign_outs = sign_out_list(options, secret_file);
  if (!sign_outs.ok()) return program.fail(sign_outs.error());
  add_proxy_routes(server, {*engine.engine, secret.value(), engine.recorder, std::move(sign_outs).value()});
  if (engine.add_routes) engine.add_routes(server);
  log_line("engine " + options.value("engine").value_or("offline"));
  // A stop abandons the answers still being worked on: nobody waits minutes for a recognition nobody will read.
  return serve_on_loopback(server, static_cast<int>(port.value()), limits.value(), [&engine] { engine.engine->stop(); });
}
