# Live.Scene: a row of the session grid. Firing it launches the row's clips; a track whose slot
# in the row is empty stops, as its stop button would.
from ._base import Coloured, LomObject, Named


class Scene(Named, Coloured, LomObject):
    _LISTEN_ONLY = ("is_triggered",)  # launching is immediate here

    def __init__(self, song, name="", color_index=0):
        self._song = song
        self._name = name
        self._color_index = color_index

    @property
    def clip_slots(self):
        row = self._song._scenes.index(self)
        return tuple(t._slots[row] for t in self._song._tracks)

    def fire(self):
        for slot in self.clip_slots:
            slot.fire()
        self._song.view.selected_scene = self
        self._song._start()
