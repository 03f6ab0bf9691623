// The request context handed to routes: what the front end parsed from one HTTP request.
#pragma once

#include <map>
#include <string>

#include "http/query.h"
#include "json/json.h"
#include "platform/socket.h"

namespace corvalink {

using HeaderMap = std::map<std::string, std::string>;  // names lower-cased (A-Z only)

struct Request {
  int fd = -1;                 // owned by handle_client, which closes it
  Peer peer;                   // who connected, as accept() gave it (loopback: the socket's own view)
  std::string method;
  std::string path;            // target up to the first "?", not percent-decoded
  std::string query;           // raw text after the first "?"
  QueryMap query_map;          // that text parsed, once
  HeaderMap headers;
  std::string cors_origin;     // the origin header when non-empty and allowed, else empty
  bool head_only = false;
  Json body;                   // POST only: always an object
  std::string client_id;       // /api/ only: the client id, as verified by the request policy
  bool loopback = false;       // /api/ only: this machine's own user (the Mac), as the policy judged
};

}  // namespace corvalink
