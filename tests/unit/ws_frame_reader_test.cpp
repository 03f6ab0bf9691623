// Unit tests for the client frame decoder: reassembly of fragments around control frames, the
// close answers for each protocol fault, and heads refused before their payload arrives.
#include "ws/frame_reader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

using namespace corvalink;

namespace {

// The bit marking a message's last frame; cases combine it with the opcode, and a first byte
// without it starts or continues a fragmented message.
constexpr std::uint8_t kFin = 0x80;
using Kind = WsEvent::Kind;

// A masked client frame; `first` is the whole first byte (FIN, reserved bits, opcode).
std::string frame(std::uint8_t first, const std::string& payload) {
  std::string f(1, static_cast<char>(first));
  // The length takes the shortest form: up to 125 fits in the second byte, 126 there announces two
  // more bytes and 127 eight, highest byte first. A payload of 300 is written as 126, then 0x01,
  // 0x2C. The 0x80 beside each is the mask bit, which a client must set.
  if (payload.size() < 126) {
    f.push_back(static_cast<char>(0x80 | payload.size()));
  } else if (payload.size() <= 0xFFFF) {
    f.push_back(static_cast<char>(0x80 | 126));
    f.push_back(static_cast<char>(payload.size() >> 8));
    f.push_back(static_cast<char>(payload.size()));
  } else {
    f.push_back(static_cast<char>(0x80 | 127));
    // The size is widened to 64 bits before shifting, since a shift by 56 would be undefined on a
    // 32-bit size_t.
    for (int shift = 56; shift >= 0; shift -= 8) f.push_back(static_cast<char>(static_cast<std::uint64_t>(payload.size()) >> shift));
  }
  // The key's bytes are non-zero and differ from each other, so a decoder that skipped unmasking
  // or started at the wrong key byte would produce visibly wrong text.
  const char mask[4] = {0x12, 0x34, 0x56, 0x78};
  f.append(mask, 4);
  for (std::size_t i = 0; i < payload.size(); ++i) f.push_back(static_cast<char>(payload[i] ^ mask[i % 4]));
  return f;
}

// Feeds `bytes` whole to a fresh reader and collects every event until it needs more or closes.
std::vector<WsEvent> decode(const std::string& bytes) {
  WsFrameReader reader;
  std::vector<WsEvent> events;
  std::size_t at = 0;
  for (;;) {
    // The reader reports here how many bytes it used; the caller owns the buffer and must drop
    // that many before asking again.
    std::size_t consumed = 0;
    WsEvent e = reader.next(std::string_view(bytes).substr(at), consumed);
    // Also the normal end: once all bytes are used, the reader is given an empty view and asks for
    // more.
    if (e.kind == Kind::kNeedMore) return events;
    at += consumed;
    const bool last = e.kind == Kind::kClose;
    // kNone means bytes were used up with nothing to report, so the position advances but no event
    // is collected.
    if (e.kind != Kind::kNone) events.push_back(std::move(e));
    // Stopping at the close is the caller's part of the contract; what follows it in the input is
    // never offered to the reader.
    if (last) return events;
  }
}

std::string close_code(std::uint16_t code) { return ws_close_payload(code); }

TEST(WsFrameReader, MessagesAndTheirAnswers) {
  // Half the limit, so that two fragments add up to the largest message allowed.
  const std::string big(kWsMaxPayload / 2, 'x');
  const struct {
    std::string bytes;
    std::vector<std::pair<Kind, std::string>> events;
    const char* why;
  } cases[] = {
      {frame(kFin | 1, "hello"), {{Kind::kText, "hello"}}, "one whole text frame"},
      {frame(1, "hel") + frame(0, "l") + frame(kFin | 0, "o"), {{Kind::kText, "hello"}},
       "three fragments make one message"},
      {frame(1, "he") + frame(kFin | 9, "p") + frame(kFin | 10, "") + frame(kFin | 0, "llo"),
       {{Kind::kPing, "p"}, {Kind::kText, "hello"}}, "a ping and a pong between fragments"},
      {frame(1, "\xC3") + frame(kFin | 0, "\xA9"), {{Kind::kText, "\xC3\xA9"}},
       "a character split across fragments is checked once whole"},
      {frame(kFin | 2, "\xFF") + frame(kFin | 1, "next"), {{Kind::kText, "next"}}, "a binary message is dropped"},
      {frame(1, big) + frame(kFin | 0, big), {{Kind::kText, big + big}}, "fragments summing exactly to the limit"},
      {frame(kFin | 8, ""), {{Kind::kClose, ""}}, "a close without a code gets an empty close"},
      {frame(kFin | 8, close_code(1000) + "bye"), {{Kind::kClose, close_code(1000)}}, "the peer's code is echoed"},
      {frame(kFin | 8, close_code(4321)), {{Kind::kClose, close_code(4321)}}, "an application code is echoed"},
      {frame(kFin | 8, close_code(1001)) + frame(kFin | 1, "late"), {{Kind::kClose, close_code(1001)}},
       "nothing is read after a close"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    const auto got = decode(c.bytes);
    // The sizes must match before the loop indexes both lists.
    ASSERT_EQ(got.size(), c.events.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].kind, c.events[i].first) << "event " << i;
      EXPECT_EQ(got[i].payload, c.events[i].second) << "event " << i;
    }
  }
}

TEST(WsFrameReader, FaultsCloseWithTheirCode) {
  // Final text frame of length 2 with the mask bit clear, built by hand because frame() always
  // sets that bit.
  const std::string unmasked = std::string("\x81\x02", 2) + "hi";
  const struct {
    std::string bytes;
    std::uint16_t code;
    const char* why;
  } cases[] = {
      {unmasked, kWsCloseProtocolError, "a frame without the mask bit"},
      {frame(kFin | 0x40 | 1, "x"), kWsCloseProtocolError, "a reserved bit set"},
      {frame(kFin | 3, "x"), kWsCloseProtocolError, "a reserved data opcode"},
      {frame(kFin | 11, ""), kWsCloseProtocolError, "a reserved control opcode"},
      {frame(kFin | 0, "x"), kWsCloseProtocolError, "a continuation with no message begun"},
      {frame(1, "a") + frame(kFin | 1, "b"), kWsCloseProtocolError, "a new text message inside a fragmented one"},
      {frame(9, "p"), kWsCloseProtocolError, "a fragmented ping"},
      {frame(kFin | 9, std::string(126, 'p')), kWsCloseProtocolError, "a ping longer than 125 bytes"},
      {frame(kFin | 8, "x"), kWsCloseProtocolError, "a close payload of one byte"},
      {frame(kFin | 8, close_code(1005)), kWsCloseProtocolError, "a close code reserved for local use"},
      {frame(kFin | 8, close_code(999)), kWsCloseProtocolError, "a close code below 1000"},
      {frame(kFin | 8, close_code(1000) + "\xFF"), kWsCloseInvalidText, "a close reason that is not UTF-8"},
      {frame(kFin | 1, "\xFF\xFE"), kWsCloseInvalidText, "a text message that is not UTF-8"},
      {frame(1, "\xC3") + frame(kFin | 0, "z"), kWsCloseInvalidText, "a character left unfinished at the end"},
      {frame(kFin | 1, std::string(kWsMaxPayload + 1, 'x')), kWsCloseTooBig, "one byte over the limit"},
      {frame(1, std::string(kWsMaxPayload, 'x')) + frame(kFin | 0, "x"), kWsCloseTooBig,
       "fragments that together pass the limit"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    const auto got = decode(c.bytes);
    ASSERT_FALSE(got.empty());
    // Only the last event is compared, since decode() stops at the close, which must carry the
    // code for the fault.
    EXPECT_EQ(got.back().kind, Kind::kClose);
    EXPECT_EQ(got.back().payload, close_code(c.code));
  }
}

TEST(WsFrameReader, WaitsForWholeFramesButJudgesHeadsAtOnce) {
  // A payload of 300 needs the two-byte length, so the frame has 2 + 2 + 4 + 300 = 308 bytes and
  // the cuts fall inside the length, the mask key and the payload alike.
  const std::string whole = frame(kFin | 1, std::string(300, 'y'));
  // One reader sees all the prefixes, each from the frame's first byte, so an incomplete call must
  // leave no trace that would upset the next.
  WsFrameReader reader;
  for (std::size_t cut = 0; cut < whole.size(); ++cut) {
    // Starts at a value that is wrong on purpose: the reader itself has to set it to 0.
    std::size_t consumed = 99;
    EXPECT_EQ(reader.next(std::string_view(whole).substr(0, cut), consumed).kind, Kind::kNeedMore) << cut;
    EXPECT_EQ(consumed, 0u) << cut;
  }
  std::size_t consumed = 0;
  EXPECT_EQ(reader.next(whole, consumed).kind, Kind::kText);
  EXPECT_EQ(consumed, whole.size());

  // A head announcing 2^63 bytes is refused before any payload: the session never buffers it.
  const std::string huge_head = std::string("\x81\xFF\x80\x00\x00\x00\x00\x00\x00\x00", 10);
  // The ten bytes hold only the two-byte start and the 64-bit length, without mask key or payload,
  // so the refusal can rest on the announced length alone.
  EXPECT_EQ(WsFrameReader().next(huge_head, consumed).payload, close_code(kWsCloseTooBig));
}

}  // namespace
