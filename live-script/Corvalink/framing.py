# Cuts requests out of the command connection's byte stream. Requests carry no delimiter: one
# ends where its outermost brace (or bracket) closes, strings and escapes taken into account.
# Each byte is scanned once however the request is split across reads. Until its peer is proven
# a connection's framer is strict: a request must start at once with "{", and anything else (an
# HTTP request line, say) is reported as foreign, never skipped over to a brace further on.
import re

_OPENERS = b"{["
_SPACE = b" \t\r\n"
_STRUCTURE = re.compile(rb'["{}\[\]]')   # what matters outside a string
_IN_STRING = re.compile(rb'["\\]')       # what matters inside one

NONE, REQUEST, GARBAGE, FOREIGN = "none", "request", "garbage", "foreign"


class RequestFramer(object):
    def __init__(self, strict=True):
        self.strict = strict
        self._buf = bytearray()
        self._reset_scan()

    def _reset_scan(self):
        self._scanned = 0
        self._depth = 0
        self._in_string = False

    def append(self, data):
        self._buf += data

    def buffered(self):
        return len(self._buf)

    def next(self):
        """(kind, bytes): a complete request, garbage already discarded, or (NONE, b""); when
        strict, (FOREIGN, b"") for input that does not start with "{", which stays unread."""
        buf = self._buf
        if self._scanned == 0 and self.strict:
            if not buf:
                return NONE, b""
            if buf[0] != 0x7B:  # "{"
                return FOREIGN, b""
        elif self._scanned == 0:
            skip = 0
            while skip < len(buf) and buf[skip] in _SPACE:
                skip += 1
            del buf[:skip]
            if not buf:
                return NONE, b""
            if buf[0] not in _OPENERS:
                # Resynchronise on the next byte that could start a request.
                end = 1
                while end < len(buf) and buf[end] not in _OPENERS:
                    end += 1
                garbage = bytes(buf[:end])
                del buf[:end]
                return GARBAGE, garbage
        i = self._scanned
        while True:
            if self._in_string:
                m = _IN_STRING.search(buf, i)
                if m is None:
                    break
                i = m.end()
                if buf[m.start()] == 0x5C:  # backslash: the next byte is escaped
                    if i >= len(buf):
                        # The escaped byte has not arrived: rescan the backslash next time.
                        i = m.start()
                        break
                    i += 1
                    continue
                self._in_string = False
                continue
            m = _STRUCTURE.search(buf, i)
            if m is None:
                i = len(buf)
                break
            c = buf[m.start()]
            i = m.end()
            if c == 0x22:
                self._in_string = True
            elif c in _OPENERS:
                self._depth += 1
            else:
                self._depth -= 1
                if self._depth == 0:
                    request = bytes(buf[:i])
                    del buf[:i]
                    self._reset_scan()
                    return REQUEST, request
        self._scanned = i
        return NONE, b""
