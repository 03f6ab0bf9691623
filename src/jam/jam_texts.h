// Every message jam mode shows to a musician, in the words the web app displays as they stand.
#pragma once

namespace corvalink {

inline constexpr const char* kJamMsgFrozen = "Jam en pause (Gel global par le Chef d'orchestre)";
inline constexpr const char* kJamMsgNotMember = "Participant non inscrit dans le tableau Jam";
inline constexpr const char* kJamMsgMuted = "Participant en pause ou coupé par le Chef d'orchestre";
inline constexpr const char* kJamMsgDestructive = "Action destructive réservée au Chef d'orchestre";
inline constexpr const char* kJamMsgTransport = "Transport et tempo réservés au Chef d'orchestre";
inline constexpr const char* kJamMsgClips = "Lancement de clips non autorisé pour ton rôle";
inline constexpr const char* kJamMsgTrack = "Piste non autorisée pour ton rôle";
inline constexpr const char* kJamMsgMixer = "Mixeur non autorisé pour ton rôle";
inline constexpr const char* kJamMsgFx = "Effets / Sends non autorisés pour ton rôle";
inline constexpr const char* kJamMsgFxTrack = "Piste FX non autorisée pour ton rôle";
inline constexpr const char* kJamMsgKeys = "Clavier / Pads non autorisés pour ton rôle";
inline constexpr const char* kJamMsgAdminOnly = "Action réservée au Chef d'orchestre";
// The member table is bounded (kJamMaxMembers): a phone's own join beyond it is refused, and so
// is the admin's seat once every record is held (jam_seats.h).
inline constexpr const char* kJamMsgTableFull = "Tableau Jam complet";

// Journal labels of /api/jam: they describe the state after the action, not the action.
inline constexpr const char* kJamLabelOff = "Mode Jam OFF";
inline constexpr const char* kJamLabelOn = "Mode Jam ON";
inline constexpr const char* kJamLabelFrozen = "Jam EN PAUSE (Gel)";

}  // namespace corvalink
