// JACK for the MIDI backend: whether a server is running, asked without ever starting one.
#include "platform/midi_backend.h"

#if defined(__UNIX_JACK__)
#include <jack/jack.h>
#endif

namespace corvalink {

#if defined(__UNIX_JACK__)

namespace {

void discard(const char*) {}

}  // namespace

bool jack_server_running(const std::string& client_name) {
  // libjack prints every failed connection attempt on stderr; MIDI state shows in the readiness line.
  jack_set_error_function(discard);
  jack_set_info_function(discard);
  jack_client_t* client = jack_client_open(client_name.c_str(), JackNoStartServer, nullptr);
  if (client == nullptr) return false;
  jack_client_close(client);
  return true;
}

#else

bool jack_server_running(const std::string&) { return false; }

#endif

}  // namespace corvalink
