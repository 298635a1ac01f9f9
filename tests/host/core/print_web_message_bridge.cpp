// Prints the page-side bridge script as the WebView2 page view installs it, for the transport's test under Node.
#include <iostream>

#include "core/bridge_script.h"
#include "core/web_message_transport.h"

int main() {
  std::cout << murmelo::bridge_script(murmelo::kWebMessageTransport);
  return 0;
}
