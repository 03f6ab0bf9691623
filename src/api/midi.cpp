// POST /api/midi: {"kind","ch","d1","d2"} to the MIDI source; answers {"ok":sent,"port":name-or-null}.
// A failed send is not an HTTP error.
#include "api/midi.h"

#include "json/lenient.h"

namespace corvalink {

Reply post_midi(CoreMidiOut& midi, Request& req) {
  const Json& b = req.body;
  const bool ok = midi.send_msg(b.at("kind").as_string(), lenient_int(b.at("ch")), lenient_int(b.at("d1")),
                                lenient_int(b.at("d2")));
  Json body = Json::object();
  body["ok"] = ok;
  body["port"] = midi.ready() ? Json(midi.name()) : Json(nullptr);
  return {200, std::move(body)};
}

}  // namespace corvalink
