# The one error command handlers raise: its text becomes the "message" of an error reply.


class CommandError(Exception):
    def __init__(self, message):
        Exception.__init__(self, message)
        self.message = message
