# Runs one request on Live's thread: checks its shape, finds the command in the table and turns
# the handler's result or error into a reply. Never raises: whatever Live throws becomes an
# error reply and a line in Live's log.
import traceback

from .commands import command_table, is_undo_step
from .errors import CommandError
from .params import Params
from .replies import error_reply, success_reply


class Dispatcher(object):
    def __init__(self, song, log):
        self._song = song  # a callable: Live's current song, looked up per command
        self._log = log
        self._table = command_table()

    def commands(self):
        return sorted(self._table)

    def handle(self, request):
        if not isinstance(request, dict):
            return error_reply("Request must be a JSON object")
        kind = request.get("type")
        if not isinstance(kind, str) or not kind:
            return error_reply("Request has no command type")
        handler = self._table.get(kind)
        if handler is None:
            return error_reply("Unknown command: " + kind)
        try:
            return success_reply(self._run(kind, handler, Params(request.get("params"))))
        except CommandError as e:
            return error_reply(e.message)
        except Exception as e:  # Live's own refusal (RuntimeError, ValueError …) or a bug here
            self._log("%s failed: %s\n%s" % (kind, e, traceback.format_exc()))
            return error_reply("%s failed: %s" % (kind, e))

    def _run(self, kind, handler, params):
        song = self._song()
        if not is_undo_step(kind):
            return handler(song, params)
        # One command, one undo step; Live keeps no step when nothing changed (a refusal).
        song.begin_undo_step()
        try:
            return handler(song, params)
        finally:
            song.end_undo_step()
