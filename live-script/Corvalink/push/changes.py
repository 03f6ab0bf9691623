# What changed since the last tick, as the listeners note it. Noting is all a listener does: Live
# calls listeners in the middle of its own changes and refuses any change made from one, and the
# reading and sending belong to the tick. Tracks and slots are noted by their watches (push's own
# objects, one per track and per slot), whose indices are those of the last rewatch.


class Changes(object):
    def __init__(self):
        self.reset()

    def reset(self):
        self.song = False          # a member of the song message other than the position
        self.position = False      # the song position alone
        self.selection = False
        self.master = False        # the master's volume or panning
        self.structure = set()     # "tracks", "scenes", "devices"
        self.rewatch_tracks = False  # tracks came, went or moved
        self.rewatch_mixers = False  # return tracks came or went: every track's sends changed
        self.rewatch_scenes = False
        self.rewatch_devices = set()  # TrackWatches whose device chain changed
        self.rewatch_slots = set()    # TrackWatches whose clip slots changed
        self.rewatch_clips = set()    # SlotWatches whose clip came or went
        self.launches = set()      # TrackWatches whose playing or fired slot moved
        self.slots = set()         # SlotWatches whose state goes in the next slots message
        self.mixer = {}            # TrackWatch -> the mixer fields that moved

    def drop_values(self):
        """After a failed tick: the values noted go (reading them may be what failed, and the next
        change notes them again), but not what is still to be watched, nor the structure words:
        without those, a track or clip that came just then would stay unwatched and the clients
        would never read the set again."""
        kept = (self.structure, self.rewatch_tracks, self.rewatch_mixers, self.rewatch_scenes,
                self.rewatch_devices, self.rewatch_slots, self.rewatch_clips)
        self.reset()
        (self.structure, self.rewatch_tracks, self.rewatch_mixers, self.rewatch_scenes,
         self.rewatch_devices, self.rewatch_slots, self.rewatch_clips) = kept

    # Listeners of the song, its view and the master track.

    def song_changed(self):
        self.song = True

    def position_moved(self):
        self.position = True

    def selection_changed(self):
        self.selection = True

    def master_moved(self):
        self.master = True

    def tracks_changed(self):
        self.structure.add("tracks")
        self.rewatch_tracks = True

    def return_tracks_changed(self):
        self.structure.add("tracks")
        self.rewatch_tracks = True
        self.rewatch_mixers = True

    def scenes_changed(self):
        self.structure.add("scenes")
        self.rewatch_scenes = True

    def scene_looks_changed(self):
        self.structure.add("scenes")

    # For the watches.

    def track_looks_changed(self):
        self.structure.add("tracks")

    def devices_changed(self):
        self.structure.add("devices")

    def mixer_moved(self, track_watch, field):
        fields = self.mixer.get(track_watch)
        if fields is None:
            self.mixer[track_watch] = {field}
        else:
            fields.add(field)
