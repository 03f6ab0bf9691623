# The push at each tick, on Live's thread: first the watches of whatever came or went are
# replaced, then each kind of message is built from what the listeners noted and sent at once
# (structure, selection, song, slots, mixer), and the meters are read and sent at their pace. It
# pushes whether or not anyone listens: the bridge drops datagrams nobody wants, listeners cost
# nothing while nothing changes, and meters go only while something sounds.
import time
import traceback

from .. import limits
from . import messages
from .changes import Changes
from .observers import Subscriptions, TrackWatch, rewatched, watch_scenes, watch_song
from .sender import DatagramSender, encode

_EPSILON = 1e-9  # seconds: a tick exactly one interval after the last push is due


class Pusher(object):
    def __init__(self, song, port, log, clock=time.monotonic, host=limits.HOST):
        self._song = song
        self._log = log
        self._clock = clock
        self._sender = DatagramSender(port, host)
        self._changes = Changes()
        self._refusals = set()  # properties Live would not take a listener for, logged once each
        self._failures = 0
        self._song_subs = Subscriptions(self._refused)
        self._scene_subs = Subscriptions(self._refused)
        self._tracks = []         # TrackWatch per track of song.tracks
        self._last_song = None    # when the song state last went
        self._next_meters = 0.0   # when the meters are next read
        self._sounding = False    # the last meters sent had a level above silence
        try:
            watch_song(song, self._changes, self._song_subs)
            self._watch_tracks()
            watch_scenes(song, self._changes, self._scene_subs)
        except Exception:
            self.stop()  # no listener left behind by a push that never started
            raise

    @property
    def port(self):
        return self._sender.port

    @property
    def source_port(self):
        return self._sender.source_port

    @property
    def sender(self):
        return self._sender

    def listener_count(self):
        """Listeners added and not yet removed, all watches together."""
        return len(self._song_subs) + len(self._scene_subs) + sum(tw.listener_count() for tw in self._tracks)

    def tick(self):
        """One tick on Live's thread; never raises into Live."""
        try:
            self._tick(self._clock())
        except Exception as e:  # a bug, or Live refusing a read
            self._changes.drop_values()
            self._failures += 1
            if self._failures == 1:
                self._log("push failed: %s\n%s" % (e, traceback.format_exc()))

    def stop(self):
        """Takes every listener off and closes the socket; idempotent."""
        self._song_subs.clear()
        self._scene_subs.clear()
        for tw in self._tracks:
            tw.unwatch()
        self._tracks = []
        self._sender.close()

    def _refused(self, prop, error):
        if prop not in self._refusals:
            self._refusals.add(prop)
            self._log("no %s listener (%s: %s): that change is not pushed" % (prop, type(error).__name__, error))

    # The tick.

    def _tick(self, now):
        c = self._changes
        self._rewatch(c)
        send = self._sender.send
        if c.structure:
            words, c.structure = c.structure, set()
            send("structure", messages.structure(words))
        if c.selection:
            c.selection = False
            send("selection", messages.selection(self._song))
        self._push_song(c, now)
        if c.launches:
            self._note_launches(c)
        if c.slots:
            self._push_slots(c)
        if c.mixer or c.master:
            self._push_mixer(c)
        if now + _EPSILON >= self._next_meters:
            self._next_meters += limits.METER_INTERVAL
            if self._next_meters <= now:  # after a stall, the pace from now on
                self._next_meters = now + limits.METER_INTERVAL
            self._push_meters()

    def _watch_tracks(self, keep=True):
        """Watches for song.tracks as they are now; keep=False watches every one afresh."""
        kept = self._tracks if keep else []
        if not keep:
            for tw in self._tracks:
                tw.unwatch()
        self._tracks = rewatched(kept, self._song.tracks, lambda tw: tw.track,
                                 lambda i, t: TrackWatch(self._changes, t, i, self._refused), "index")

    def _rewatch(self, c):
        """Watches for what came, none for what went. What was noted on a watch that went is
        dropped (the structure message sent with it has the clients read the snapshot again);
        a kept watch keeps what was noted on it, under its new index."""
        if c.rewatch_tracks:
            self._watch_tracks(keep=not c.rewatch_mixers)
            c.rewatch_tracks = c.rewatch_mixers = False
        if c.rewatch_scenes:
            self._scene_subs.clear()
            watch_scenes(self._song, c, self._scene_subs)
            c.rewatch_scenes = False
            c.rewatch_slots.update(self._tracks)
        # Each flag goes once its watch is made, so that a tick failing half-way leaves the rest
        # for the next one.
        for tw in list(c.rewatch_devices):
            if tw.alive:
                tw.watch_devices()
            c.rewatch_devices.discard(tw)
        for tw in list(c.rewatch_slots):
            if tw.alive:
                tw.watch_slots()
            c.rewatch_slots.discard(tw)
        for sw in list(c.rewatch_clips):
            if sw.alive:
                sw.watch_clip()
            c.rewatch_clips.discard(sw)

    def _push_song(self, c, now):
        last = self._last_song
        if not (c.song or last is None or now - last + _EPSILON >= limits.HEARTBEAT_INTERVAL
                or (c.position and now - last + _EPSILON >= limits.POSITION_INTERVAL)):
            return
        c.song = c.position = False
        self._last_song = now
        self._sender.send("song", messages.song_state(self._song))

    def _note_launches(self, c):
        """The slots a launch left or reached, from the playing and fired slot each track had."""
        watches, c.launches = c.launches, set()
        for tw in watches:
            if not tw.alive:
                continue
            playing, fired = tw.track.playing_slot_index, tw.track.fired_slot_index
            for index in (tw.playing, playing, tw.fired, fired):
                if 0 <= index < len(tw.slots):
                    c.slots.add(tw.slots[index])
            tw.playing, tw.fired = playing, fired

    def _push_slots(self, c):
        watches, c.slots = c.slots, set()
        live = sorted((sw for sw in watches if sw.alive and sw.track.alive), key=lambda sw: (sw.track.index, sw.scene))
        if live:
            items = [encode(messages.slot_state(sw.track.index, sw.scene, sw.slot)) for sw in live]
            self._sender.send_list("slots", "slots", items)

    def _push_mixer(self, c):
        moved, c.mixer = c.mixer, {}
        master, c.master = c.master, False
        live = sorted((tw for tw in moved if tw.alive), key=lambda tw: tw.index)
        if not live and not master:
            return
        items = [encode(messages.mixer_track(tw.track, tw.index, moved[tw])) for tw in live]
        tail = b',"master":' + encode(messages.master_mixer(self._song)) if master else b""
        self._sender.send_list("mixer", "tracks", items, tail)

    def _push_meters(self):
        silence = limits.METER_SILENCE
        loud = False
        items = []
        for tw in self._tracks:
            left, right = messages.meter_pair(tw.track)
            if left > silence or right > silence:
                loud = True
            items.append(messages.pair_text(left, right))
        left, right = messages.meter_pair(self._song.master_track)
        if left > silence or right > silence:
            loud = True
        if not loud and not self._sounding:
            return
        self._sounding = loud  # silence goes once, then nothing
        tail = b',"master":' + messages.pair_text(left, right)
        self._sender.send_list("meters", "levels", items, tail, numbered=True)
