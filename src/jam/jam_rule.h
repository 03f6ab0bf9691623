// JamRule: what a control request declares to the jam gate where it is registered: its action
// class, which of its actions are destructive, which action moves it to another class, the body
// member naming its track, and the values capped for everyone but the admin. The routes and the
// WebSocket messages each carry one; nothing in the jam layer knows a path.
#pragma once

#include <span>
#include <string_view>

namespace corvalink {

enum class JamClass {
  kUndeclared,  // a registration that forgot its class: refused at start-up
  kUngated,     // jam administration and journal notes: never judged
  kTransport,
  kClip,
  kMixer,
  kFx,
  kKeys,
  kAdmin,
};

// The class name the decision compares ("transport", "clip", …); "" for the two without one.
std::string_view jam_class_name(JamClass c);

// A body member lowered to `max` for a sender the admin test says is not the admin, when the
// request's action is `action` ("" for every action). Only numbers are touched: anything else
// reads as 0 downstream anyway.
struct JamValueCap {
  std::string_view action;
  std::string_view member;
  double max;
};

struct JamRule {
  JamClass action_class = JamClass::kUndeclared;
  // Values of the body's "action" that delete something: refused to everyone but the admin.
  std::span<const std::string_view> destructive_actions{};
  // An action that belongs to another class (a send move on a mixer path is an effect).
  std::string_view other_action{};
  JamClass other_class = JamClass::kUndeclared;
  // The body member holding the track the request touches; "" when it names none.
  std::string_view track_member = "track_index";
  std::span<const JamValueCap> caps{};
};

}  // namespace corvalink
