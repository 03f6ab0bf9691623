// Reply helpers shared by every route family.
#include "http/routes.h"

namespace corvalink {

Reply ok_result(Json result) {
  Json body = Json::object();
  body["ok"] = true;
  body["result"] = std::move(result);
  return {200, std::move(body)};
}

Reply error_reply(int status, std::string_view message) {
  Json body = Json::object();
  body["ok"] = false;
  body["error"] = message;
  return {status, std::move(body)};
}

}  // namespace corvalink
