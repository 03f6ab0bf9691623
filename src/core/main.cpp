// corvalink-bridge: start-up in order, the accept loop, and the orderly stop on SIGINT/SIGTERM.
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "core/config.h"
#include "core/lan_ip.h"
#include "core/pin.h"
#include "core/server.h"
#include "core/web_root.h"
#include "live/live_client.h"
#include "live/telemetry.h"
#include "live/udp_push.h"
#include "platform/allocator.h"
#include "platform/mdns.h"
#include "platform/mdns_watcher.h"
#include "platform/midi_out.h"

namespace {

// Brings the bridge up, runs the accept loop on the main thread and takes everything down again.
// Configuration is loaded first because the later steps read the globals it fills. A signal clears
// g_running and shuts the listening socket down, which ends run_accept_loop; main then stops the
// Live worker and the advertisement before finish.
constexpr const char* kLogPrefix = "[corvalink-cpp] ";

// Signal context: async-signal-safe calls only.
void on_signal(int) {
  g_running.exchange(false);
  int fd = g_listen_fd.load();
  if (fd >= 0) ::shutdown(fd, SHUT_RDWR);  // wakes the blocked accept
  int pid = g_mdns_pid.load();
  // Only a positive pid names one process: kill would take 0 as the whole process group and -1 as
  // every process it may signal.
  if (pid > 0) ::kill(pid, SIGTERM);
}

void install_signals() {
  ::signal(SIGPIPE, SIG_IGN);
  struct sigaction sa {};
  sa.sa_handler = on_signal;
  sigemptyset(&sa.sa_mask);
  ::sigaction(SIGINT, &sa, nullptr);
  ::sigaction(SIGTERM, &sa, nullptr);
}

void load_access_token() {
  // A token from the environment takes precedence over the PIN file. If CORVALINK_NO_PIN leaves
  // the token empty, check_auth admits every request.
  if (!g_access_token.empty() || process_env("CORVALINK_NO_PIN")) return;
  g_access_token = load_or_create_pin(process_env("HOME").value_or(""));
  // With a PIN, loopback clients get in without presenting it; only a token from the environment
  // binds them too.
  g_token_enforce_local = false;
}

// Detached threads may still be running: end without static destructors under their feet.
[[noreturn]] void finish(int status) {
  std::cout.flush();
  std::fflush(nullptr);
  std::quick_exit(status);
}

}  // namespace

int main(int, char** argv) {
  tune_allocator();
  install_signals();
  load_config(process_env);
  load_access_token();
  g_web_root = find_web_root(argv[0]);
  g_midi = std::make_unique<CoreMidiOut>(g_midi_source_name);

  g_live = std::make_unique<LiveClient>(g_live_host, g_live_port, g_udp_port);
  g_live->start_worker();

  if (g_udp_push_enabled) start_udp_push_thread(udp_push_port(process_env));
  start_telemetry_thread();
  if (g_bonjour_enabled) {
    {
      std::lock_guard lock(g_mdns_mu);
      start_mdns_for_ip_locked(get_lan_ip());
    }
    start_mdns_watcher_thread();
  }

  int port = open_listener(g_http_port);
  if (port < 0) {
    // The advertisement may already be running by now, and finish runs no destructors, so it has
    // to be stopped by hand.
    std::cerr << kLogPrefix << "Bind/listen failed on port " << g_http_port << std::endl;
    {
      std::lock_guard lock(g_mdns_mu);
      stop_mdns_locked();
    }
    finish(1);
  }

  // Prints the bound port, which differs from g_http_port when that is 0.
  std::cout << kLogPrefix << "Native C++20 Bridge v9.0 ready on http://" << get_lan_ip() << ":" << port
            << " (CoreMIDI=" << (g_midi->ready() ? g_midi->name() : "OFF") << ", root=" << g_web_root.string()
            << ")" << std::endl;

  run_accept_loop();
  g_live->stop_worker();
  {
    std::lock_guard lock(g_mdns_mu);
    stop_mdns_locked();
  }
  finish(0);
}
