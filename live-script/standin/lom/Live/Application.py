# Live.Application: the running Live, reached with get_application(). A script finds the song
# (get_document) and the browser here. The stand-in host installs both.
from ._base import LomObject


class Application(LomObject):
    def __init__(self):
        self._document = None
        self._browser = None

    def get_document(self):
        return self._document

    @property
    def browser(self):
        return self._browser


_application = Application()


def get_application():
    return _application


def install(song, browser):
    """The stand-in host's set-up: the song and browser this Live runs."""
    _application._document = song
    _application._browser = browser
