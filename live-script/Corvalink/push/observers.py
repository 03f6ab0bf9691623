# The listeners the push adds to Live's objects, kept so that each can be taken off again. A watch
# holds those of one thing (the song, a track, a clip slot); at the tick after a list changed
# (tracks, scenes, a chain of devices), the watches of what is still there are kept (with their
# new index), those of what went are taken off and what came gets new ones, so that a change
# costs listeners for what changed rather than for the whole set. Every listener only notes the
# change in the Changes record (see changes.py); all are taken off at disconnect.

SONG_STATE = ("is_playing", "tempo", "loop", "loop_start", "loop_length", "record_mode", "metronome")
CLIP_STATE = ("playing_status", "is_recording", "name", "color")
MIXER_SWITCHES = ("mute", "solo")


class Subscriptions(object):
    """Listeners added through it, to be removed all at once. refused(prop, error) hears of a
    listener Live would not take (a property an older Live lacks): the rest still work."""

    def __init__(self, refused):
        self._added = []
        self._refused = refused

    def listen(self, subject, prop, callback):
        try:
            getattr(subject, "add_%s_listener" % prop)(callback)
        except (AttributeError, RuntimeError) as e:
            self._refused(prop, e)
            return
        self._added.append((subject, prop, callback))

    def clear(self):
        added, self._added = self._added, []
        for subject, prop, callback in added:
            try:
                getattr(subject, "remove_%s_listener" % prop)(callback)
            except Exception:  # Live took it off with the object it watched
                pass

    def __len__(self):
        return len(self._added)


def watch_song(song, changes, subs):
    """The song's transport, its lists of tracks and scenes, the selection, the master's mixer."""
    for prop in SONG_STATE:
        subs.listen(song, prop, changes.song_changed)
    subs.listen(song, "current_song_time", changes.position_moved)
    subs.listen(song, "tracks", changes.tracks_changed)
    # A return track brings every track a send: their watches must take it in.
    subs.listen(song, "return_tracks", changes.return_tracks_changed)
    subs.listen(song, "scenes", changes.scenes_changed)
    view = song.view
    subs.listen(view, "selected_track", changes.selection_changed)
    subs.listen(view, "selected_scene", changes.selection_changed)
    mixer = song.master_track.mixer_device
    subs.listen(mixer.volume, "value", changes.master_moved)
    subs.listen(mixer.panning, "value", changes.master_moved)


def watch_scenes(song, changes, subs):
    for scene in song.scenes:
        subs.listen(scene, "name", changes.scene_looks_changed)
        subs.listen(scene, "color", changes.scene_looks_changed)


class TrackWatch(object):
    """One track of song.tracks at `index`: its launching, looks, mixer, devices and clip slots."""

    def __init__(self, changes, track, index, refused):
        self.changes = changes
        self.track = track
        self.index = index
        self.alive = True
        self.slots = []  # SlotWatch per scene
        self.playing = track.playing_slot_index  # as last pushed, to find the slots a launch moved
        self.fired = track.fired_slot_index
        self._refused = refused
        self._own = Subscriptions(refused)
        self._devices = Subscriptions(refused)
        own = self._own
        own.listen(track, "playing_slot_index", self._launched)
        own.listen(track, "fired_slot_index", self._launched)
        own.listen(track, "name", changes.track_looks_changed)
        own.listen(track, "color", changes.track_looks_changed)
        own.listen(track, "devices", self._devices_changed)
        own.listen(track, "clip_slots", self._slots_changed)
        for field in MIXER_SWITCHES:
            own.listen(track, field, self._mixer_listener(field))
        if track.can_be_armed:  # Live raises on arm of a track that has none
            own.listen(track, "arm", self._mixer_listener("arm"))
        mixer = track.mixer_device
        own.listen(mixer.volume, "value", self._mixer_listener("volume"))
        own.listen(mixer.panning, "value", self._mixer_listener("panning"))
        for send in mixer.sends:
            own.listen(send, "value", self._mixer_listener("sends"))
        self.watch_devices()
        self.watch_slots()

    def _mixer_listener(self, field):
        changes = self.changes
        return lambda: changes.mixer_moved(self, field)

    def _launched(self):
        self.changes.launches.add(self)

    def _devices_changed(self):
        self.changes.devices_changed()
        self.changes.rewatch_devices.add(self)

    def _slots_changed(self):
        self.changes.rewatch_slots.add(self)

    def watch_devices(self):
        self._devices.clear()
        for device in self.track.devices:
            self._devices.listen(device, "name", self.changes.devices_changed)
            self._devices.listen(device, "is_active", self.changes.devices_changed)

    def watch_slots(self):
        """Watches for the slots as they are now, keeping those of the slots that stay."""
        self.slots = rewatched(self.slots, self.track.clip_slots, lambda sw: sw.slot,
                               lambda scene, slot: SlotWatch(self, scene, slot, self._refused), "scene")

    def listener_count(self):
        return len(self._own) + len(self._devices) + sum(sw.listener_count() for sw in self.slots)

    def unwatch(self):
        self.alive = False
        self._own.clear()
        self._devices.clear()
        for slot_watch in self.slots:
            slot_watch.unwatch()
        self.slots = []


def rewatched(watches, items, watched, new, index_name):
    """Watches for items, in their order: a watch of `watches` whose watched(watch) is the same
    object is kept (its index_name set to the item's index), a new one is made with new(index,
    item) for the others, and those left over are unwatched. Identity says what stayed, as the
    script's lookups take it; where a Live handed out new objects, every watch would be new."""
    old = {id(watched(w)): w for w in watches}
    fresh = []
    for index, item in enumerate(items):
        w = old.pop(id(item), None)
        if w is not None and watched(w) is item:
            setattr(w, index_name, index)
        else:
            w = new(index, item)
        fresh.append(w)
    for w in old.values():
        w.unwatch()
    return fresh


class SlotWatch(object):
    """One clip slot (track_watch's, at scene `scene`) and the clip it holds."""

    def __init__(self, track_watch, scene, slot, refused):
        self.track = track_watch
        self.scene = scene
        self.slot = slot
        self.alive = True
        self._own = Subscriptions(refused)
        self._clip = Subscriptions(refused)
        self._own.listen(slot, "has_clip", self._clip_came_or_went)
        self._own.listen(slot, "is_triggered", self._changed)
        self.watch_clip()

    def _changed(self):
        self.track.changes.slots.add(self)

    def _clip_came_or_went(self):
        changes = self.track.changes
        changes.slots.add(self)
        changes.rewatch_clips.add(self)

    def watch_clip(self):
        self._clip.clear()
        if self.slot.has_clip:
            clip = self.slot.clip
            for prop in CLIP_STATE:
                self._clip.listen(clip, prop, self._changed)

    def listener_count(self):
        return len(self._own) + len(self._clip)

    def unwatch(self):
        self.alive = False
        self._own.clear()
        self._clip.clear()
