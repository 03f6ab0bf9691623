# Stand-in of _Framework.ControlSurface: the base class Live's control scripts derive from. Live
# builds the script with a c_instance (its handle on the host), calls update_display about every
# 100 ms on its main thread, and disconnect when the script is unloaded.


class ControlSurface(object):
    def __init__(self, c_instance):
        self._c_instance = c_instance

    def song(self):
        return self._c_instance.song()

    def application(self):
        return self._c_instance.application()

    def log_message(self, *message):
        self._c_instance.log_message("(%s) %s" % (self.__class__.__name__, " ".join(map(str, message))))

    def show_message(self, message):
        self._c_instance.show_message(message)

    def update_display(self):
        pass

    def disconnect(self):
        pass
