#pragma once
// Where the proxy's answers come from: a real upstream service, the local recognizer, or a test's script.
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "proxy/client_connection.h"
#include "proxy/proxy_answer.h"

namespace murmelo::server::proxy {

// One part of a multipart form, in the order the client sent it.
struct FormPart {
  std::string name;
  std::string filename;  // empty for a text field
  std::string content_type;
  std::string content;
};

using Form = std::vector<FormPart>;

const FormPart* find_part(const Form& form, std::string_view name);

class Engine {
 public:
  virtual ~Engine() = default;
  // `still_wanted` turns false once the client has hung up: long work may then be dropped.
  virtual ProxyAnswer transcribe(const Form& form, const StillWanted& still_wanted) = 0;
  virtual ProxyAnswer chat(const nlohmann::json& request) = 0;
  // Whether chat requests reach a language model; a server that only transcribes says so, so that its callers
  // never take a text handed back unchanged for a rewritten one.
  virtual bool has_language_model() const { return true; }
  // The process is ending: work still running or waiting ends at once, with an answer nobody will read.
  virtual void stop() {}
};

}  // namespace murmelo::server::proxy
