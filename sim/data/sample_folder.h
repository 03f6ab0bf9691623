// The temporary folder holding the sample files of a running simulator's audio clips; it is
// created on demand and removed with everything in it when the owner goes away.
#pragma once

#include <mutex>
#include <string>

namespace corvalink::sim {

class SampleFolder {
 public:
  SampleFolder() = default;
  ~SampleFolder();
  SampleFolder(const SampleFolder&) = delete;
  SampleFolder& operator=(const SampleFolder&) = delete;

  // A path inside the folder for a new file whose name ends in `stem` + ".wav"; creates the
  // folder the first time. Empty when no folder could be created.
  std::string new_wav_path(const std::string& stem);

 private:
  std::mutex mu_;
  std::string dir_;
  unsigned counter_ = 0;
};

}  // namespace corvalink::sim
