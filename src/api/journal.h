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
// Characters kept of each entry's texts (an ill-formed byte counts as one character): notes
// come from any client past access control, and a full journal of megabyte notes costs that
// much memory on every read. The built-in producers' texts are far shorter.
inline constexpr std::size_t kJournalKindMaxChars = 64;
inline constexpr std::size_t kJournalLabelMaxChars = 200;
inline constexpr std::size_t kJournalDetailMaxChars = 2000;

class Journal {
 public:
  // Appends an entry stamped with the wall clock, its texts cut to their limits at character
  // boundaries; safe from any thread.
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
