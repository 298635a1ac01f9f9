#include "proxy/engine.h"

#include <algorithm>

namespace murmelo::server::proxy {

const FormPart* find_part(const Form& form, std::string_view name) {
  const auto found = std::find_if(form.begin(), form.end(), [&](const FormPart& part) { return part.name == name; });
  return found == form.end() ? nullptr : &*found;
}

}  // namespace murmelo::server::proxy
