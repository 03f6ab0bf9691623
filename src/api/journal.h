// The action journal: the last notable actions and free notes, in memory, oldest first.
#pragma once

#include <string>

#include "http/routes.h"

inline constexpr std::size_t kJournalCapacity = 120;

// Appends an entry stamped with the wall clock; safe from any thread.
void log_journal(const std::string& kind, const std::string& label, const std::string& detail);

Reply get_journal(const Request& req);
Reply post_journal(Request& req);
