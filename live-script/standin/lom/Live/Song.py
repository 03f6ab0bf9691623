# Live.Song: the Live set. Tracks, return tracks, the master track, scenes, cue points, the
# transport and the view (selected track and scene). The song position moves with a clock while
# playing (the host calls its listeners as it moves); setting the tempo outside 20..999 raises, as
# in Live.
import copy
import time

from . import _listeners
from ._base import LomObject, Named
from ._undo import UndoHistory
from .Clip import Clip, MidiNoteSpecification
from .Scene import Scene
from .Track import Track, MIDI, AUDIO, GROUP, RETURN, MASTER

MIN_TEMPO = 20.0
MAX_TEMPO = 999.0
MAX_RETURN_TRACKS = 12
CUE_EPSILON = 1e-6  # beats: a cue point this close to the song position is "at" it


class CuePoint(Named, LomObject):
    _NOTIFIES = {"_time": ("time",)}

    def __init__(self, song, name, time_):
        self._song = song
        self._name = name
        self._time = float(time_)

    @property
    def time(self):
        return self._time

    def jump(self):
        self._song.current_song_time = self._time


class SongView(LomObject):
    _NOTIFIES = {"_track": ("selected_track",), "_scene": ("selected_scene",), "_detail_clip": ("detail_clip",)}

    def __init__(self, song):
        self._song = song
        self._track = None
        self._scene = None
        self._detail_clip = None

    @property
    def selected_track(self):
        return self._track

    @selected_track.setter
    def selected_track(self, track):
        s = self._song
        if track not in s._tracks and track not in s._returns and track is not s._master:
            raise RuntimeError("Track is not in the set")
        self._track = track

    @property
    def selected_scene(self):
        return self._scene

    @selected_scene.setter
    def selected_scene(self, scene):
        if scene not in self._song._scenes:
            raise RuntimeError("Scene is not in the set")
        self._scene = scene

    @property
    def detail_clip(self):
        return self._detail_clip

    @detail_clip.setter
    def detail_clip(self, clip):
        self._detail_clip = clip


class Song(LomObject):
    _NOTIFIES = {"_tempo": ("tempo",), "_playing": ("is_playing",), "_anchor_beats": ("current_song_time",),
                 "_loop": ("loop",), "_loop_start": ("loop_start",), "_loop_length": ("loop_length",),
                 "_metronome": ("metronome",), "_record_mode": ("record_mode",),
                 "_tracks": ("tracks", "visible_tracks"), "_returns": ("return_tracks",), "_scenes": ("scenes",),
                 "_cues": ("cue_points",), "_automation_arm": ("session_automation_record",),
                 "_automation_overridden": ("re_enable_automation_enabled",)}

    def __init__(self, clock=time.monotonic):
        self._clock = clock
        self._tracks = []
        self._returns = []
        self._master = Track(self, MASTER, "Master")
        self._scenes = []
        self._cues = []
        self._view = SongView(self)
        self._tempo = 120.0
        self._numerator = 4
        self._denominator = 4
        self._playing = False
        self._anchor_beats = 0.0
        self._anchor_clock = 0.0
        self._loop = False
        self._loop_start = 0.0
        self._loop_length = 16.0
        self._metronome = False
        self._record_mode = False
        self._history = UndoHistory()
        self._automation_arm = False
        self._automation_overridden = False  # an automated control moved by hand

    # -- contents
    @property
    def tracks(self):
        return tuple(self._tracks)

    @property
    def visible_tracks(self):
        return tuple(t for t in self._tracks if t._group is None or not t._group._fold)

    @property
    def return_tracks(self):
        return tuple(self._returns)

    @property
    def master_track(self):
        return self._master

    @property
    def scenes(self):
        return tuple(self._scenes)

    @property
    def cue_points(self):
        # In the order they were set, as Live lists them: not by time.
        return tuple(self._cues)

    def _cues_by_time(self):
        return sorted(self._cues, key=lambda c: c._time)

    @property
    def view(self):
        return self._view

    # -- transport
    def _now(self):
        return self._clock()

    def _position(self):
        if not self._playing:
            return self._anchor_beats
        beats = self._anchor_beats + max(0.0, self._now() - self._anchor_clock) * self._tempo / 60.0
        loop_end = self._loop_start + self._loop_length
        # Playback that started inside the loop brace wraps at its end.
        if (self._loop and self._loop_length > 0 and self._loop_start <= self._anchor_beats < loop_end
                and beats >= loop_end):
            beats = self._loop_start + (beats - self._loop_start) % self._loop_length
        return beats

    def _clock_moved(self):
        """The host, on Live's thread as time passes: while playing, the position has moved."""
        if self._playing:
            _listeners.notify(self, "current_song_time")

    def _seek(self, beats):
        self._anchor_beats = max(0.0, float(beats))
        self._anchor_clock = self._now()

    def _start(self):
        if not self._playing:
            self._playing = True
            self._anchor_clock = self._now()

    @property
    def tempo(self):
        return self._tempo

    @tempo.setter
    def tempo(self, bpm):
        bpm = float(bpm)
        if not MIN_TEMPO <= bpm <= MAX_TEMPO:
            raise ValueError("Tempo out of range")
        here = self._position()
        self._tempo = bpm
        self._seek(here)

    @property
    def is_playing(self):
        return self._playing

    @is_playing.setter
    def is_playing(self, value):
        if value:
            self._start()
        else:
            self.stop_playing()

    @property
    def current_song_time(self):
        return self._position()

    @current_song_time.setter
    def current_song_time(self, beats):
        self._seek(beats)

    def start_playing(self):
        self._start()

    def continue_playing(self):
        self._start()

    def stop_playing(self):
        if not self._playing:
            return
        self._anchor_beats = self._position()
        self._playing = False
        for t in self._tracks:
            t._playing_slot = None

    def stop_all_clips(self, quantized=True):
        for t in self._tracks:
            t._playing_slot = None

    @property
    def signature_numerator(self):
        return self._numerator

    @property
    def signature_denominator(self):
        return self._denominator

    @property
    def metronome(self):
        return self._metronome

    @metronome.setter
    def metronome(self, value):
        self._metronome = bool(value)

    @property
    def record_mode(self):
        return self._record_mode

    @record_mode.setter
    def record_mode(self, value):
        self._record_mode = bool(value)

    @property
    def loop(self):
        return self._loop

    @loop.setter
    def loop(self, value):
        self._loop = bool(value)

    @property
    def loop_start(self):
        return self._loop_start

    @loop_start.setter
    def loop_start(self, value):
        if value < 0:
            raise ValueError("Loop start out of range")
        self._loop_start = float(value)

    @property
    def loop_length(self):
        return self._loop_length

    @loop_length.setter
    def loop_length(self, value):
        if value <= 0:
            raise ValueError("Loop length out of range")
        self._loop_length = float(value)

    @property
    def song_length(self):
        length = self._loop_start + self._loop_length
        for c in self._cues:
            length = max(length, c._time)
        for t in self._tracks:
            for clip in t._arrangement:
                length = max(length, clip._start_time + clip._length)
        return length

    @property
    def back_to_arranger(self):
        return any(t._back_to_arranger for t in self._tracks)

    @back_to_arranger.setter
    def back_to_arranger(self, value):
        if not value:
            for t in self._tracks:
                t._back_to_arranger = False
                t._playing_slot = None

    # -- undo: a script brackets its changes; see _undo for what a step holds
    def begin_undo_step(self):
        self._history.begin(self)

    def end_undo_step(self):
        self._history.end(self)

    @property
    def can_undo(self):
        return self._history.can_undo()

    @property
    def can_redo(self):
        return self._history.can_redo()

    def undo(self):
        self._history.undo(self)

    def redo(self):
        self._history.redo(self)

    # -- capture: nothing is played into the stand-in, so it holds a short phrase as recently
    # played, captured onto the selected MIDI track's first empty slot (as the simulator does).
    def _capture_slot(self):
        t = self._view._track
        if t is None or t not in self._tracks or t._kind != MIDI:
            return None
        for slot in t._slots:
            if slot._clip is None:
                return slot
        return None

    @property
    def can_capture_midi(self):
        return self._capture_slot() is not None

    def capture_midi(self, destination=0):
        slot = self._capture_slot()
        if slot is None:
            raise RuntimeError("Nothing to capture")
        clip = Clip("Captured", 4.0, True, slot._track._color_index)
        clip.add_new_notes([MidiNoteSpecification(60 + i * 2, float(i), 0.5, 100.0) for i in range(4)])
        slot._set_clip(clip)

    # -- cue points: set_or_delete_cue acts at the song position
    def set_or_delete_cue(self):
        here = self._position()
        for c in self._cues:
            if abs(c._time - here) < CUE_EPSILON:
                self._cues.remove(c)
                return
        self._cues.append(CuePoint(self, "", here))

    def jump_to_next_cue(self):
        later = [c for c in self._cues_by_time() if c._time > self._position() + CUE_EPSILON]
        if later:
            self._seek(later[0]._time)

    def jump_to_prev_cue(self):
        earlier = [c for c in self._cues_by_time() if c._time < self._position() - CUE_EPSILON]
        if earlier:
            self._seek(earlier[-1]._time)

    # -- arrangement automation: the arm switch and re-enabling overridden automation
    @property
    def session_automation_record(self):
        return self._automation_arm

    @session_automation_record.setter
    def session_automation_record(self, value):
        self._automation_arm = bool(value)

    @property
    def re_enable_automation_enabled(self):
        return self._automation_overridden

    def re_enable_automation(self):
        self._automation_overridden = False

    # -- tracks
    def _insert_track(self, at, track):
        for _ in self._scenes:
            track._add_slot(len(track._slots))
        self._tracks.insert(at, track)
        self._view._track = track
        return track

    def _new_track(self, index, kind):
        count = len(self._tracks)
        if index < -1 or index > count:
            raise IndexError("Track index out of range")
        at = count if index == -1 else index
        suffix = "-Audio" if kind == AUDIO else "-MIDI"
        track = Track(self, kind, str(at + 1) + suffix, at % 70, sends=[0.0] * len(self._returns))
        return self._insert_track(at, track)

    def create_midi_track(self, index=-1):
        return self._new_track(index, MIDI)

    def create_audio_track(self, index=-1):
        return self._new_track(index, AUDIO)

    def create_return_track(self):
        n = len(self._returns)
        if n >= MAX_RETURN_TRACKS:
            raise RuntimeError("Maximum number of return tracks reached")
        track = Track(self, RETURN, chr(ord("A") + n) + "-Return")
        self._returns.append(track)
        for t in self._tracks:
            t._mixer._sends.append(t._mixer.make_send(n))
        return track

    def delete_track(self, index):
        if not 0 <= index < len(self._tracks):
            raise IndexError("Track index out of range")
        if len(self._tracks) == 1:
            raise RuntimeError("The last track cannot be deleted")
        gone = self._tracks.pop(index)
        for t in self._tracks:
            if t._group is gone:
                t._group = None
        if self._view._track is gone:
            self._view._track = self._tracks[min(index, len(self._tracks) - 1)]

    def duplicate_track(self, index):
        if not 0 <= index < len(self._tracks):
            raise IndexError("Track index out of range")
        source = self._tracks[index]
        if source._kind == GROUP:
            raise RuntimeError("Group tracks cannot be duplicated")
        # Everything but the track itself is shared, not copied: the song, the other tracks.
        memo = {id(self): self}
        for other in self._tracks + self._returns + self._scenes + [self._master]:
            if other is not source:
                memo[id(other)] = other
        twin = copy.deepcopy(source, memo)
        twin._playing_slot = None
        twin._arm = False
        self._tracks.insert(index + 1, twin)
        self._view._track = twin
        return twin

    # -- scenes
    def create_scene(self, index=-1):
        count = len(self._scenes)
        if index < -1 or index > count:
            raise IndexError("Scene index out of range")
        at = count if index == -1 else index
        scene = Scene(self)
        self._scenes.insert(at, scene)
        for t in self._tracks:
            t._add_slot(at)
        return scene

    def delete_scene(self, index):
        if not 0 <= index < len(self._scenes):
            raise IndexError("Scene index out of range")
        if len(self._scenes) == 1:
            raise RuntimeError("The last scene cannot be deleted")
        gone = self._scenes.pop(index)
        for t in self._tracks:
            slot = t._slots.pop(index)
            if t._playing_slot is slot:
                t._playing_slot = None
        if self._view._scene is gone:
            self._view._scene = self._scenes[min(index, len(self._scenes) - 1)]

    def duplicate_scene(self, index):
        if not 0 <= index < len(self._scenes):
            raise IndexError("Scene index out of range")
        source = self._scenes[index]
        twin = self.create_scene(index + 1)
        twin._name = source._name
        twin._color_index = source._color_index
        for t in self._tracks:
            clip = t._slots[index]._clip
            if clip is not None:
                t._slots[index + 1]._set_clip(clip._copy())
        return twin

    # -- devices
    def move_device(self, device, target, target_position):
        """Moves `device` into `target` (a track) before the device now at `target_position`
        (the chain's length: at the end); returns the device's new index."""
        for t in self._tracks + self._returns + [self._master]:
            if device in t._devices:
                if not 0 <= target_position <= len(target._devices):
                    raise IndexError("Target position out of range")
                old = t._devices.index(device)
                t._devices.remove(device)
                position = target_position
                if t is target and old < target_position:
                    position -= 1
                target._devices.insert(position, device)
                return position
        raise RuntimeError("Device is not in the set")
