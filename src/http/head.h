// The request head: finding its end in the received bytes, splitting it into its parts, and
// refusing a head that one reader could take one way and another reader another.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "http/request.h"

namespace corvalink {

class RequestPolicy;

inline constexpr std::string_view kHeadTerminator = "\r\n\r\n";
// The answer to a body length that cannot be known: not a number, or given twice.
inline constexpr std::string_view kInvalidContentLength = "Invalid Content-Length";

// Line-level faults: each makes the head's lines, or a header's name, ambiguous. Lines end in
// CR LF only; a reader that also ends them at a lone LF or CR, joins folded lines or trims a
// name would see other headers than this parser.
enum class HeadFault {
  kNone,
  kBareLineFeed,        // a LF that no CR precedes
  kBareCarriageReturn,  // a CR that no LF follows
  kFoldedLine,          // a header line that starts with a blank (the obsolete line fold)
  kBlankInName,         // a blank before the colon, as in "Host : x"
  kLengthBesideChunked, // Transfer-Encoding and Content-Length together: two framings
};

struct RequestHead {
  std::string method;
  std::string target;
  std::string path;
  std::string query;
  HeaderMap headers;                  // a repeated header keeps its last value
  HeadFault fault = HeadFault::kNone; // the first one met
  std::vector<std::string> repeated;  // names (lower-cased) given on more than one line, once each
};

// Parses the head (the bytes before the terminator). Never fails: missing pieces stay empty,
// and a fault is recorded, not thrown.
RequestHead parse_head(std::string_view head);

// Where the first LF at or after `from` stands that no CR precedes, or npos. Lets the reader
// refuse a head with bare line ends as soon as one arrives, instead of waiting for a terminator
// that may never come.
std::size_t find_bare_line_feed(std::string_view bytes, std::size_t from);

// The error text of a line-level fault ("" for kNone).
std::string_view fault_text(HeadFault fault);

// Why the request must be refused whole (answered 400, read no further), or nullopt: a fault
// of its lines, a second copy of a header only one value of which can hold (Host,
// Content-Length, Origin, and the credential headers `policy` names), or a second copy of a
// credential query parameter.
std::optional<std::string> head_refusal(const RequestHead& head, const RequestPolicy& policy);

// ASCII lower-casing of A-Z; other bytes unchanged.
std::string to_lower(std::string s);

}  // namespace corvalink
