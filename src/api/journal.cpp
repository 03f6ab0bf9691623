// Journal storage and its route. g_journal_mu is a leaf lock: nothing else is taken under it.
#include "api/journal.h"

#include <mutex>
#include <vector>

#include "core/config.h"

namespace {

std::mutex g_journal_mu;
std::vector<Json> g_journal;  // guarded by g_journal_mu; at most kJournalCapacity entries

}  // namespace

void log_journal(const std::string& kind, const std::string& label, const std::string& detail) {
  Json entry = Json::object();
  entry["ts"] = wall_seconds();
  entry["kind"] = kind;
  entry["label"] = label;
  entry["detail"] = detail;
  std::lock_guard lock(g_journal_mu);
  g_journal.push_back(std::move(entry));
  if (g_journal.size() > kJournalCapacity) g_journal.erase(g_journal.begin());
}

Reply get_journal(const Request&) {
  Json entries = Json::array();
  {
    std::lock_guard lock(g_journal_mu);
    entries = Json(JsonArray(g_journal.begin(), g_journal.end()));
  }
  Json body = Json::object();
  body["ok"] = true;
  body["entries"] = std::move(entries);
  return {200, std::move(body)};
}

Reply post_journal(Request& req) {
  log_journal(req.body.at("kind").as_string_or("note"), req.body.at("label").as_string_or("Note"),
              req.body.at("detail").as_string_or(""));
  return ok_result(Json::object());
}
