#pragma once
// Notification names, user-default names, file-name formats and user-visible
// texts of the application shell, spelled exactly as the rest of the system
// expects them.

namespace tessaly::app {

// --- Start-up, project documents, controller set-up and routing ---
inline constexpr char kProductTitle[] = "Tessaly Vizarevodori";
inline constexpr char kProjectExtension[] = "TessalyProject";
inline constexpr char kNotifyAddPhotoFailed[] = "NOTIFY_ADD_PHOTO_FAILED";
inline constexpr char kNotifyFullScreenOperBtnClicked[] = "NOTIFY_FULL_SCREEN_OPER_BTN_CLICKED";
inline constexpr char kNotifyWindowSizeChanged[] = "NOTIFY_WINDOW_SIZE_CHANGED";
inline constexpr char kNotifyStopPlayingMusic[] = "NSNOTIFY_STOP_PLAYING_MUSIC";
inline constexpr char kServicePhotoLibrary[] = "PhotoLibrary";
inline constexpr char kNotifyRefreshTimelineUI[] = "NOTIFY_REFRESH_TIMELINE_UI";
// Window title: product, project title, slide count.
inline constexpr char kWindowTitleFormat[] = "%1 - %2 [%3 photos]";
// The display-sleep assertion's reason.
inline constexpr char kIdleSleepReason[] = "Fenwarra";
inline constexpr char kTextAddPhotoFailedTitle[] = "The following photos can not be added to project:";
inline constexpr char kTextOK[] = "OK";
inline constexpr char kTextProjectNotOpened[] = "The project could not be opened.";
inline constexpr char kTextProjectNotSaved[] = "The project could not be saved.";
inline constexpr char kTextOpenProject[] = "Open Project";
inline constexpr char kTextProjectName[] = "Project name:";
inline constexpr char kTextMusicVideo[] = "Music video (photos follow the songs)";
// Names of the panels' notifications the controller observes (the routing
// table in SlideshowMainObject.cpp). Names another subsystem's header
// already defines are used from there.
inline constexpr char kNotifyThemeItemSelected[] = "NOTIFY_THEME_ITEM_SELECTED";
inline constexpr char kNotifyTimelineCellClicked[] = "NOTIFY_TIMELINE_CELL_CLICKED";
inline constexpr char kNotifyTimelineCellDurationClicked[] = "NOTIFY_TIMELINE_CELL_DURATION_CLICKED";
inline constexpr char kNotifyTimelineCellTransitionClicked[] = "NOTIFY_TIMELINE_CELL_TRANSITION_CLICKED";
inline constexpr char kNotifyTransitionItemSelected[] = "NOTIFY_TRANSITION_ITEM_SELECTED";
inline constexpr char kNotifyFontInfoChanged[] = "NOTIFY_FONT_INFO_CHANGED";
inline constexpr char kNotifyToolboxButtonClicked[] = "NOTIFY_TOOLBOX_BUTTON_CLICKED";
inline constexpr char kNotifyColorAdjustChanged[] = "NSNOTIFY_COLORADJUST_CHANGED";
inline constexpr char kNotifyMusicTimelineClicked[] = "NOTIFY_MUSIC_TIMELINE_CLICKED";
inline constexpr char kNotifyInsertBlankImage[] = "NOTIFY_INSERT_BLANK_IMAGE";
inline constexpr char kNotifyMusicOptionsCloseClicked[] = "NOTIFY_MUSIC_OPTIONS_CLOSE_CLICKED";
inline constexpr char kNotifyMusicOptionsAddMusicClicked[] = "NOTIFY_MUSIC_OPTIONS_ADD_MUSIC_CLICKED";
inline constexpr char kNotifyMusicSyncButtonClicked[] = "NOTIFY_MUSIC_SYNC_BUTTON_CLICKED";
inline constexpr char kNotifySetDurationButtonClicked[] = "NOTIFY_SET_DURATION_BUTTON_CLICKED";
inline constexpr char kNotifyUpdateSlideItemDuration[] = "NOTIFY_UPDATE_SLIDEITEM_DURATION";
inline constexpr char kNotifyCloseSlideItemDurationPanel[] = "NOTIFY_CLOSE_SLIDEITEM_DURATION_PANEL";
inline constexpr char kNotifyUpdateSlideItemSoundFile[] = "NOTIFY_UPDATE_SLIDEITEM_SOUND_FILE";
inline constexpr char kNotifyShowMusicList[] = "NSNOTIFY_SHOW_MUSIC_LIST";

// --- Import, playback, still preview, play indicator ---
// Import queue entry keys.
inline constexpr char kSlideImageFileName[] = "SLIDE_IMAGE_FILENAME";
inline constexpr char kItemData[] = "ITEM_DATA";
inline constexpr char kItemIndex[] = "ITEM_INDEX";
inline constexpr char kTextAddPhotos[] = "Add Photos";  // open-panel title, not localised
inline constexpr int kSlideInsertAfterLast = 50000;
inline constexpr char kButtonKey[] = "button";
inline constexpr char kButtonFirst[] = "first";
inline constexpr char kButtonPrevious[] = "previous";
inline constexpr char kButtonNext[] = "next";
inline constexpr char kButtonLast[] = "last";
inline constexpr char kButtonPlay[] = "play";
inline constexpr char kPlayingItemIndex[] = "playingItemIndex";
inline constexpr char kTextPlay[] = "Play";
inline constexpr char kTextStop[] = "Stop";
// Timeline geometry of the slide-cell style (points).
inline constexpr int kTimelineCellWidth = 170;
inline constexpr int kTimelinePhotoWidth = 100;
inline constexpr int kTimelineTransitionWidth = 70;
inline constexpr int kTimelineHeight = 205;
inline constexpr int kIndicatorWidth = 8;
inline constexpr int kIndicatorY = 10;
inline constexpr int kSongBarHeight = 60;

// --- Editing, music, clips and layers, menu commands, layout, pop-overs ---

// Main window layout.
inline constexpr int kMediaBrowserContainerWidth = 350;
// The side bar's tabs in row order: title (localised), picture when on, when off.
struct SideBarTab {
  const char* title;
  const char* image;
  const char* alternateImage;
};
inline constexpr SideBarTab kSideBarTabs[] = {
    {"Images", "121-landscape_blue", "121-landscape_white"},
    {"Video", "video_camera_blue", "video_camera_white"},
    {"Music", "music_icon&24_blue", "music_icon&24_white"},
    {"Theme", "98-palette_blue", "98-palette_white"},
    {"DVD Menu", "dvd_menu_blue", "dvd_menu_white"},
    {"Options", "19-gear_blue", "19-gear_white"},
};
// Where the application's pictures live (resources/<folder>/<name>.png).
inline constexpr char kIconsFolder[] = "icons";
inline constexpr char kIconsType[] = "png";

// --- Export, share and DVD commands ---

}  // namespace tessaly::app
