// corvalink-bridge: reads its configuration, starts the App, prints the readiness line, serves
// until SIGINT or SIGTERM, then stops every service and returns normally.
#include <iostream>

#include "app/app.h"
#include "app/signals.h"
#include "platform/allocator.h"

namespace {

constexpr const char* kLogPrefix = "[corvalink-cpp] ";
constexpr const char* kNoWebAppText =
    "Web app not found (no index.html beside the program, one folder up, or in the working "
    "directory): serving only the built-in page";

}  // namespace

int main(int, char** argv) {
  using namespace corvalink;
  tune_allocator();
  const StopRequestWatch stop_requests = watch_stop_requests();
  App app(load_config(process_env, argv[0]));
  if (app.config().web_root.empty()) {
    std::cerr << kLogPrefix << kNoWebAppText << std::endl;
  }
  for (const std::string& notice : app.config().start_notices) std::cerr << kLogPrefix << notice << std::endl;
  if (!app.start()) {
    std::cerr << kLogPrefix << "Bind/listen failed on port " << app.config().http_port << std::endl;
    return 1;
  }
  g_listen_fd.store(app.listen_fd());
  std::cout << kLogPrefix << app.ready_text() << std::endl;
  if (const std::string notice = app.midi_notice(); !notice.empty()) std::cerr << kLogPrefix << notice << std::endl;
  if (const std::string notice = app.push_notice(); !notice.empty()) std::cerr << kLogPrefix << notice << std::endl;

  app.serve(g_running);
  g_listen_fd.store(-1);  // before the App closes the socket: a stop request must not reach its number
  app.stop();
  return 0;
}
