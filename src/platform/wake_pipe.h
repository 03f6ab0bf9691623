// WakePipe: lets one thread wake another that waits in poll(): notify() makes read_fd()
// readable until drain(). Never blocks, and any number of notifies before a drain cost one wake.
#pragma once

namespace corvalink {

class WakePipe {
 public:
  WakePipe();
  ~WakePipe();
  WakePipe(const WakePipe&) = delete;
  WakePipe& operator=(const WakePipe&) = delete;

  bool valid() const { return read_fd_ >= 0; }
  int read_fd() const { return read_fd_; }
  void notify();
  void drain();

 private:
  int read_fd_ = -1;
  int write_fd_ = -1;
};

}  // namespace corvalink
