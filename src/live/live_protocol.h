// Names on the wire of Live's control-script protocol: the command "type" of each request and
// the keys of its "params" object. Shared by the bridge and the simulator so the two cannot drift.
#pragma once


namespace corvalink {

namespace live_cmd {

// Session and transport: song-level state, play/stop, position, tempo, undo, capture, scenes.
inline constexpr const char* kGetSessionInfo = "get_session_info";
inline constexpr const char* kStartPlayback = "start_playback";
inline constexpr const char* kStopPlayback = "stop_playback";
inline constexpr const char* kSetTempo = "set_tempo";
inline constexpr const char* kSetSongTime = "set_song_time";
inline constexpr const char* kUndo = "undo";
inline constexpr const char* kRedo = "redo";
inline constexpr const char* kCaptureMidi = "capture_midi";
inline constexpr const char* kSceneAction = "scene_action";

// Tracks and mixer: track info, creating and removing tracks, faders, switches, selection.
inline constexpr const char* kGetTrackInfo = "get_track_info";
inline constexpr const char* kCreateMidiTrack = "create_midi_track";
inline constexpr const char* kCreateAudioTrack = "create_audio_track";
inline constexpr const char* kCreateReturnTrack = "create_return_track";
inline constexpr const char* kDuplicateTrack = "duplicate_track";
inline constexpr const char* kDeleteTrack = "delete_track";
inline constexpr const char* kSetTrackVolume = "set_track_volume";
inline constexpr const char* kSetTrackPan = "set_track_pan";
inline constexpr const char* kSetTrackSend = "set_track_send";
inline constexpr const char* kSetTrackMute = "set_track_mute";
inline constexpr const char* kSetTrackSolo = "set_track_solo";
inline constexpr const char* kSetTrackArm = "set_track_arm";
inline constexpr const char* kSetTrackName = "set_track_name";
inline constexpr const char* kSetTrackColor = "set_track_color";
inline constexpr const char* kSetTrackFold = "set_track_fold";
inline constexpr const char* kSelectTrack = "select_track";

// Devices: parameters, rack variations, the device chain, drum pads.
inline constexpr const char* kGetDeviceParameters = "get_device_parameters";
inline constexpr const char* kSetDeviceParameter = "set_device_parameter";
inline constexpr const char* kRecallRackVariation = "recall_rack_variation";
inline constexpr const char* kStoreRackVariation = "store_rack_variation";
inline constexpr const char* kDeleteDevice = "delete_device";
inline constexpr const char* kMoveDevice = "move_device";
inline constexpr const char* kRenameDrumPad = "rename_drum_pad";

// Browser: the category tree, the items under a path, loading onto a track or a drum pad.
inline constexpr const char* kGetBrowserTree = "get_browser_tree";
inline constexpr const char* kGetBrowserItemsAtPath = "get_browser_items_at_path";
inline constexpr const char* kLoadBrowserItem = "load_browser_item";
inline constexpr const char* kLoadDrumPad = "load_drum_pad";

// Session clips: launching, editing and reading the clips of clip slots.
inline constexpr const char* kFireClip = "fire_clip";
inline constexpr const char* kStopClip = "stop_clip";
inline constexpr const char* kCreateClip = "create_clip";
inline constexpr const char* kDeleteClip = "delete_clip";
inline constexpr const char* kSetClipName = "set_clip_name";
inline constexpr const char* kMuteClip = "mute_clip";
inline constexpr const char* kDoubleClip = "double_clip";
inline constexpr const char* kDuplicateClip = "duplicate_clip";
inline constexpr const char* kSetClipNotes = "set_clip_notes";
inline constexpr const char* kSetSessionClipAudio = "set_session_clip_audio";
inline constexpr const char* kGetClipNotes = "get_clip_notes";

// Automation: clip envelopes and the automation arm / re-enable controls.
inline constexpr const char* kGetClipEnvelope = "get_clip_envelope";
inline constexpr const char* kSetClipEnvelope = "set_clip_envelope";
inline constexpr const char* kAutomationTransport = "automation_transport";

// Arrangement: overview, loop, metronome, record mode, cue points, back to arranger, and the
// arrangement's clips.
inline constexpr const char* kGetArrangementInfo = "get_arrangement_info";
inline constexpr const char* kSetLoop = "set_loop";
inline constexpr const char* kSetMetronome = "set_metronome";
inline constexpr const char* kSetRecordMode = "set_record_mode";
inline constexpr const char* kJumpToCue = "jump_to_cue";
inline constexpr const char* kBackToArranger = "back_to_arranger";
inline constexpr const char* kCopySceneToArrangement = "copy_scene_to_arrangement";
inline constexpr const char* kMoveArrangementClip = "move_arrangement_clip";
inline constexpr const char* kDuplicateArrangementClip = "duplicate_arrangement_clip";
inline constexpr const char* kDeleteArrangementClip = "delete_arrangement_clip";
inline constexpr const char* kMuteArrangementClip = "mute_arrangement_clip";
inline constexpr const char* kCreateArrangementClip = "create_arrangement_clip";
inline constexpr const char* kResizeArrangementClip = "resize_arrangement_clip";
inline constexpr const char* kSetArrangementClipNotes = "set_arrangement_clip_notes";
inline constexpr const char* kSetArrangementClipAudio = "set_arrangement_clip_audio";
inline constexpr const char* kGetArrangementClipDetail = "get_arrangement_clip_detail";

}  // namespace live_cmd

namespace live_key {

// Addressing: zero-based indices of what a command acts on.
inline constexpr const char* kTrackIndex = "track_index";
inline constexpr const char* kDeviceIndex = "device_index";
inline constexpr const char* kParameterIndex = "parameter_index";
inline constexpr const char* kSendIndex = "send_index";
inline constexpr const char* kClipIndex = "clip_index";
inline constexpr const char* kSceneIndex = "scene_index";
inline constexpr const char* kVariationIndex = "variation_index";
inline constexpr const char* kIndex = "index";  // insert position, or a cue point
inline constexpr const char* kTargetTrackIndex = "target_track_index";
inline constexpr const char* kTargetClipIndex = "target_clip_index";
inline constexpr const char* kTargetIndex = "target_index";  // where a device moves to
inline constexpr const char* kPadNote = "pad_note";          // MIDI note of a drum pad

// Session and transport. Times are in beats; tempo in BPM.
inline constexpr const char* kTempo = "tempo";
inline constexpr const char* kTime = "time";
inline constexpr const char* kAction = "action";
inline constexpr const char* kName = "name";

// Tracks and mixer: fader positions 0..1, pan -1..1, switches as booleans.
inline constexpr const char* kVolume = "volume";
inline constexpr const char* kPan = "pan";
inline constexpr const char* kValue = "value";  // a send level or a device parameter value
inline constexpr const char* kMute = "mute";
inline constexpr const char* kSolo = "solo";
inline constexpr const char* kArm = "arm";
inline constexpr const char* kFold = "fold";
inline constexpr const char* kColorIndex = "color_index";

// Browser.
inline constexpr const char* kCategoryType = "category_type";
inline constexpr const char* kPath = "path";
inline constexpr const char* kItemUri = "item_uri";

// Clips: lengths in beats, notes as [{"pitch","start_time","duration","velocity","mute"}].
inline constexpr const char* kLength = "length";
inline constexpr const char* kNotes = "notes";
inline constexpr const char* kMuted = "muted";

// Automation: the envelope's target, breakpoints, and how many steps a read resamples to.
inline constexpr const char* kTarget = "target";
inline constexpr const char* kValues = "values";
inline constexpr const char* kSteps = "steps";
inline constexpr const char* kClear = "clear";

// Arrangement: loop and switches, cue points, arrangement clip positions in beats.
inline constexpr const char* kEnabled = "enabled";
inline constexpr const char* kStart = "start";
inline constexpr const char* kStartTime = "start_time";
inline constexpr const char* kEndTime = "end_time";
inline constexpr const char* kNewTime = "new_time";
inline constexpr const char* kBars = "bars";

}  // namespace live_key

}  // namespace corvalink
