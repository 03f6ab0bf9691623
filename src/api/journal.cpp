// Journal storage and its route.
#include "api/journal.h"

#include "json/utf8.h"
#include "platform/clock.h"

namespace corvalink {

void Journal::log_journal(const std::string& kind, const std::string& label, const std::string& detail) {
  Json entry = Json::object();
  entry["ts"] = wall_seconds();
  entry["kind"] = utf8_cut_chars(kind, kJournalKindMaxChars);
  entry["label"] = utf8_cut_chars(label, kJournalLabelMaxChars);
  entry["detail"] = utf8_cut_chars(detail, kJournalDetailMaxChars);
  std::lock_guard lock(journal_mu_);
  journal_.push_back(std::move(entry));
  if (journal_.size() > kJournalCapacity) journal_.erase(journal_.begin());
}

Json Journal::entries() {
  std::lock_guard lock(journal_mu_);
  return Json(JsonArray(journal_.begin(), journal_.end()));
}

Reply get_journal(Journal& journal, const Request&) {
  Json body = Json::object();
  body["ok"] = true;
  body["entries"] = journal.entries();
  return {200, std::move(body)};
}

Reply post_journal(Journal& journal, Request& req) {
  journal.log_journal(req.body.at("kind").as_string_or("note"), req.body.at("label").as_string_or("Note"),
                      req.body.at("detail").as_string_or(""));
  return ok_result(Json::object());
}

}  // namespace corvalink
