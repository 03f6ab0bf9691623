// The request context handed to routes: what the front end parsed from one HTTP request.
#pragma once

#include <map>
#include <string>

#include "http/query.h"
#include "json/json.h"

namespace corvalink {

using HeaderMap = std::map<std::string, std::string>;  // names lower-cased (A-Z only)

struct Request {
  int fd = -1;                 // owned by handle_client, which closes it
  std::string method;
  std::string path;            // target up to the first "?", not percent-decoded
  std::string query;           // raw text after the first "?"
  HeaderMap headers;
  std::string cors_origin;     // the origin header when non-empty and allowed, else empty
  bool head_only = false;
  QueryMap query_map;          // GET /api/ routes only
  Json body;                   // POST only: always an object
  std::string client_id;       // POST only
  bool loopback = false;       // POST only: the peer is this machine
};

}  // namespace corvalink
