// CoreMidiOut when no MIDI service can be had: off, refusing every send, and silent about it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "platform/midi_out.h"

using namespace corvalink;

namespace {

// Sets (or unsets) one variable of this process for a scope, then restores it.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST(MidiOut, OffWithoutServiceSilentlyAndRefusesEverySend) {
  // A JACK server name nobody runs: the backend must see no server, start none, and say nothing.
  const std::string server = "corvalink-none-" + std::to_string(::getpid());
  ScopedEnv jack("JACK_DEFAULT_SERVER", server.c_str());

  testing::internal::CaptureStderr();
  testing::internal::CaptureStdout();
  {
    CoreMidiOut out("Corvalink MIDI", "jack");
    EXPECT_FALSE(out.ready());
    EXPECT_EQ(out.name(), "Corvalink MIDI");
    for (const char* kind : {"note_on", "note_off", "cc", "pc", "pb", "panic"}) {
      SCOPED_TRACE(kind);
      EXPECT_FALSE(out.send_msg(kind, 0, 60, 100));
    }
  }
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

}  // namespace
