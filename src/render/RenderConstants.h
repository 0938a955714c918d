#pragma once
// The renderer's fixed strings: the notifications it posts and the keys of
// their payloads, spelled exactly as their observers expect.

namespace tessaly::render {

// Posted by the director at the frame a play starts from (not while the
// project encodes); object: the start frame (qulonglong). The main window
// controller starts the music there.
inline constexpr char kNotifyStartMusic[] = "NS_NOTIFY_START_MUSIC";
// Posted when the director stops; user information {"playingItemIndex": int}.
inline constexpr char kNotifyPlaySlideIndexChanged[] = "NOTIFY_PLAY_SLIDE_INDEX_CHANGED";
inline constexpr char kPlayingItemIndex[] = "playingItemIndex";
// Posted on the main thread when a preview show that does not repeat has
// played to its end by itself; user information {"playingItemIndex": the
// slide it ended on, "playSerial": the director's play it ended}.
inline constexpr char kNotifyShowEnded[] = "NOTIFY_SHOW_ENDED";
inline constexpr char kPlaySerial[] = "playSerial";

// Preview drags: pan-and-zoom editing and caption editing.
inline constexpr char kNotifyPanZoomChanged[] = "NOTIFY_PANZOOM_CHANGED";
inline constexpr char kNotifyTextPositionChanged[] = "NOTIFY_TEXT_POSITION_CHANGED";
inline constexpr char kDragName[] = "NAME";
inline constexpr char kDragValue[] = "VALUE";
inline constexpr char kDragPan[] = "PAN";
inline constexpr char kDragDeltaX[] = "deltaX";
inline constexpr char kDragDeltaY[] = "deltaY";

// The text the preview's double click puts into its editable text field.
inline constexpr char kDoubleClickText[] = "Hello";

}  // namespace tessaly::render
