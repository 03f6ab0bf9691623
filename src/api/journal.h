// The action journal: the last notable actions and free notes, in memory, oldest first, and its
// route.
#pragma once

#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

#include "http/routes.h"
#include "json/json.h"

namespace corvalink {

inline constexpr std::size_t kJournalCapacity = 120;

class Journal {
 public:
  // Appends an entry stamped with the wall clock; safe from any thread.
  void log_journal(const std::string& kind, const std::string& label, const std::string& detail);
  // The entries, oldest first.
  Json entries();

 private:
  std::mutex journal_mu_;      // a leaf lock: nothing else is taken under it
  std::vector<Json> journal_;  // at most kJournalCapacity entries
};

Reply get_journal(Journal& journal, const Request& req);
Reply post_journal(Journal& journal, Request& req);

}  // namespace corvalink
