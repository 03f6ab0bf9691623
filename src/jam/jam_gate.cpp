// The jam gate: the rule and the body give the class, the decision gives the verdict.
#include "jam/jam_gate.h"

#include "jam/jam.h"
#include "json/lenient.h"

namespace corvalink {

namespace {

bool is_one_of(std::string_view action, std::span<const std::string_view> actions) {
  for (std::string_view a : actions) {
    if (a == action) return true;
  }
  return false;
}

void apply_caps(const JamRule& rule, std::string_view action, Json& body) {
  for (const JamValueCap& cap : rule.caps) {
    if (!cap.action.empty() && cap.action != action) continue;
    const std::string member(cap.member);
    const Json& v = body.at(member);
    if ((v.is_int() || v.is_number()) && lenient_number(v) > cap.max) body[member] = cap.max;
  }
}

}  // namespace

std::string_view jam_class_name(JamClass c) {
  switch (c) {
    case JamClass::kTransport: return "transport";
    case JamClass::kClip: return "clip";
    case JamClass::kMixer: return "mixer";
    case JamClass::kFx: return "fx";
    case JamClass::kKeys: return "keys";
    case JamClass::kAdmin: return "admin";
    case JamClass::kUndeclared:
    case JamClass::kUngated: break;
  }
  return "";
}

JamGateClass jam_gate_classify(const JamRule& rule, const Json& body) {
  JamGateClass g;
  if (rule.action_class == JamClass::kUngated) {
    g.skipped = true;
    return g;
  }
  if (!rule.track_member.empty()) g.track_index = lenient_int(body.at(std::string(rule.track_member)), -1);
  const std::string action = body.at("action").as_string_or("");
  const bool other = !rule.other_action.empty() && action == rule.other_action;
  // An undeclared class never gets this far (registration refuses it); were it to, it is admin.
  const std::string_view name = jam_class_name(other ? rule.other_class : rule.action_class);
  g.action_class = name.empty() ? "admin" : std::string(name);
  g.destructive = is_one_of(action, rule.destructive_actions);
  return g;
}

JamVerdict jam_judge(JamState& jam, const JamRule& rule, Json& body, const std::string& client_id, bool is_loopback) {
  const JamGateClass g = jam_gate_classify(rule, body);
  JamVerdict verdict;
  if (g.skipped) return verdict;
  verdict.refusal =
      jam.check_action(client_id, is_loopback, g.action_class, g.track_index, g.destructive, &verdict.is_admin);
  if (verdict.refusal.empty() && !verdict.is_admin) apply_caps(rule, body.at("action").as_string_or(""), body);
  return verdict;
}

}  // namespace corvalink
