# Hands requests from the socket threads to Live's main thread. Socket threads submit and wait;
# at each tick Live's thread takes every request waiting at that moment and carries them all
# out, so a burst of commands costs one tick, not one tick each. The lock guards only the list.
import threading


class PendingCommand(object):
    def __init__(self, request):
        self.request = request
        self.reply = None
        self._done = threading.Event()

    def finish(self, reply):
        self.reply = reply
        self._done.set()

    def wait(self, timeout):
        return self._done.wait(timeout)


class TickQueue(object):
    def __init__(self):
        self._lock = threading.Lock()
        self._waiting = []
        self._closed = False
        self.last_tick_count = 0  # commands carried out by the latest tick that had any

    def submit(self, request):
        command = PendingCommand(request)
        with self._lock:
            if not self._closed:
                self._waiting.append(command)
                return command
        command.finish(None)
        return command

    def waiting(self):
        with self._lock:
            return len(self._waiting)

    def run_pending(self, handle):
        """On Live's thread: answers every command waiting now with handle(request) -> reply."""
        with self._lock:
            batch, self._waiting = self._waiting, []
        for command in batch:
            command.finish(handle(command.request))
        if batch:
            self.last_tick_count = len(batch)
        return len(batch)

    def close(self):
        """Refuses new commands and releases the waiting ones without a reply."""
        with self._lock:
            self._closed = True
            batch, self._waiting = self._waiting, []
        for command in batch:
            command.finish(None)
