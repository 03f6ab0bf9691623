// Names on the wire of Live's control-script protocol: the command "type" of each request and
// the keys of its "params" object. Shared by the bridge and the simulator so the two cannot drift.
#pragma once

#include <string_view>

namespace corvalink {

namespace live_cmd {

// Session and transport: song-level state, play/stop, position, tempo, undo, capture, scenes.
inline constexpr std::string_view kGetSessionInfo = "get_session_info";
inline constexpr std::string_view kStartPlayback = "start_playback";
inline constexpr std::string_view kStopPlayback = "stop_playback";
inline constexpr std::string_view kSetTempo = "set_tempo";
inline constexpr std::string_view kSetSongTime = "set_song_time";
inline constexpr std::string_view kUndo = "undo";
inline constexpr std::string_view kRedo = "redo";
inline constexpr std::string_view kCaptureMidi = "capture_midi";
inline constexpr std::string_view kSceneAction = "scene_action";

// Tracks and mixer: track info, creating and removing tracks, faders, switches, selection.
inline constexpr std::string_view kGetTrackInfo = "get_track_info";
inline constexpr std::string_view kCreateMidiTrack = "create_midi_track";
inline constexpr std::string_view kCreateAudioTrack = "create_audio_track";
inline constexpr std::string_view kCreateReturnTrack = "create_return_track";
inline constexpr std::string_view kDuplicateTrack = "duplicate_track";
inline constexpr std::string_view kDeleteTrack = "delete_track";
inline constexpr std::string_view kSetTrackVolume = "set_track_volume";
inline constexpr std::string_view kSetTrackPan = "set_track_pan";
inline constexpr std::string_view kSetTrackSend = "set_track_send";
inline constexpr std::string_view kSetTrackMute = "set_track_mute";
inline constexpr std::string_view kSetTrackSolo = "set_track_solo";
inline constexpr std::string_view kSetTrackArm = "set_track_arm";
inline constexpr std::string_view kSetTrackName = "set_track_name";
inline constexpr std::string_view kSetTrackColor = "set_track_color";
inline constexpr std::string_view kSetTrackFold = "set_track_fold";
inline constexpr std::string_view kSelectTrack = "select_track";

// Devices: parameters, rack variations, the device chain, drum pads.
inline constexpr std::string_view kGetDeviceParameters = "get_device_parameters";
inline constexpr std::string_view kSetDeviceParameter = "set_device_parameter";
inline constexpr std::string_view kRecallRackVariation = "recall_rack_variation";
inline constexpr std::string_view kStoreRackVariation = "store_rack_variation";
inline constexpr std::string_view kDeleteDevice = "delete_device";
inline constexpr std::string_view kMoveDevice = "move_device";
inline constexpr std::string_view kRenameDrumPad = "rename_drum_pad";

// Browser: the category tree, the items under a path, loading onto a track or a drum pad.
inline constexpr std::string_view kGetBrowserTree = "get_browser_tree";
inline constexpr std::string_view kGetBrowserItemsAtPath = "get_browser_items_at_path";
inline constexpr std::string_view kLoadBrowserItem = "load_browser_item";
inline constexpr std::string_view kLoadDrumPad = "load_drum_pad";

// Session clips: launching, editing and reading the clips of clip slots.
inline constexpr std::string_view kFireClip = "fire_clip";
inline constexpr std::string_view kStopClip = "stop_clip";
inline constexpr std::string_view kCreateClip = "create_clip";
inline constexpr std::string_view kDeleteClip = "delete_clip";
inline constexpr std::string_view kSetClipName = "set_clip_name";
inline constexpr std::string_view kMuteClip = "mute_clip";
inline constexpr std::string_view kDoubleClip = "double_clip";
inline constexpr std::string_view kDuplicateClip = "duplicate_clip";
inline constexpr std::string_view kSetClipNotes = "set_clip_notes";
inline constexpr std::string_view kSetSessionClipAudio = "set_session_clip_audio";
inline constexpr std::string_view kGetClipNotes = "get_clip_notes";

// Automation: clip envelopes and the automation arm / re-enable controls.
inline constexpr std::string_view kGetClipEnvelope = "get_clip_envelope";
inline constexpr std::string_view kSetClipEnvelope = "set_clip_envelope";
inline constexpr std::string_view kAutomationTransport = "automation_transport";

// Arrangement: overview, loop, metronome, record mode, cue points, back to arranger, and the
// arrangement's clips.
inline constexpr std::string_view kGetArrangementInfo = "get_arrangement_info";
inline constexpr std::string_view kSetLoop = "set_loop";
inline constexpr std::string_view kSetMetronome = "set_metronome";
inline constexpr std::string_view kSetRecordMode = "set_record_mode";
inline constexpr std::string_view kJumpToCue = "jump_to_cue";
inline constexpr std::string_view kBackToArranger = "back_to_arranger";
inline constexpr std::string_view kCopySceneToArrangement = "copy_scene_to_arrangement";
inline constexpr std::string_view kMoveArrangementClip = "move_arrangement_clip";
inline constexpr std::string_view kDuplicateArrangementClip = "duplicate_arrangement_clip";
inline constexpr std::string_view kDeleteArrangementClip = "delete_arrangement_clip";
inline constexpr std::string_view kMuteArrangementClip = "mute_arrangement_clip";
inline constexpr std::string_view kCreateArrangementClip = "create_arrangement_clip";
inline constexpr std::string_view kResizeArrangementClip = "resize_arrangement_clip";
inline constexpr std::string_view kSetArrangementClipNotes = "set_arrangement_clip_notes";
inline constexpr std::string_view kSetArrangementClipAudio = "set_arrangement_clip_audio";
inline constexpr std::string_view kGetArrangementClipDetail = "get_arrangement_clip_detail";

}  // namespace live_cmd

namespace live_key {

// Addressing: zero-based indices of what a command acts on.
inline constexpr std::string_view kTrackIndex = "track_index";
inline constexpr std::string_view kDeviceIndex = "device_index";
inline constexpr std::string_view kParameterIndex = "parameter_index";
inline constexpr std::string_view kSendIndex = "send_index";
inline constexpr std::string_view kClipIndex = "clip_index";
inline constexpr std::string_view kSceneIndex = "scene_index";
inline constexpr std::string_view kVariationIndex = "variation_index";
inline constexpr std::string_view kIndex = "index";  // insert position, or a cue point
inline constexpr std::string_view kTargetTrackIndex = "target_track_index";
inline constexpr std::string_view kTargetClipIndex = "target_clip_index";
inline constexpr std::string_view kTargetIndex = "target_index";  // where a device moves to
inline constexpr std::string_view kPadNote = "pad_note";          // MIDI note of a drum pad

// Session and transport. Times are in beats; tempo in BPM.
inline constexpr std::string_view kTempo = "tempo";
inline constexpr std::string_view kTime = "time";
inline constexpr std::string_view kAction = "action";
inline constexpr std::string_view kName = "name";

// Tracks and mixer: fader positions 0..1, pan -1..1, switches as booleans.
inline constexpr std::string_view kVolume = "volume";
inline constexpr std::string_view kPan = "pan";
inline constexpr std::string_view kValue = "value";  // a send level or a device parameter value
inline constexpr std::string_view kMute = "mute";
inline constexpr std::string_view kSolo = "solo";
inline constexpr std::string_view kArm = "arm";
inline constexpr std::string_view kFold = "fold";
inline constexpr std::string_view kColorIndex = "color_index";

// Browser.
inline constexpr std::string_view kCategoryType = "category_type";
inline constexpr std::string_view kPath = "path";
inline constexpr std::string_view kItemUri = "item_uri";

// Clips: lengths in beats, notes as [{"pitch","start_time","duration","velocity","mute"}].
inline constexpr std::string_view kLength = "length";
inline constexpr std::string_view kNotes = "notes";
inline constexpr std::string_view kMuted = "muted";

// Automation: the envelope's target, breakpoints, and how many steps a read resamples to.
inline constexpr std::string_view kTarget = "target";
inline constexpr std::string_view kValues = "values";
inline constexpr std::string_view kSteps = "steps";
inline constexpr std::string_view kClear = "clear";

// Arrangement: loop and switches, cue points, arrangement clip positions in beats.
inline constexpr std::string_view kEnabled = "enabled";
inline constexpr std::string_view kStart = "start";
inline constexpr std::string_view kStartTime = "start_time";
inline constexpr std::string_view kEndTime = "end_time";
inline constexpr std::string_view kNewTime = "new_time";
inline constexpr std::string_view kBars = "bars";

}  // namespace live_key

}  // namespace corvalink
