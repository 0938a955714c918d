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
// Window title: product, project title, slide count.
inline constexpr char kWindowTitleFormat[] = "%1 - %2 [%3 photos]";
// The display-sleep assertion's reason.
inline constexpr char kIdleSleepReason[] = "Fenwarra";
inline constexpr char kTextAddPhotoFailedTitle[] = "The following photos can not be added to project:";
inline constexpr char kTextOK[] = "OK";
inline constexpr char kTextProjectNotOpened[] = "The project could not be opened.";
inline constexpr char kTextProjectNotSaved[] = "The project could not be saved.";
inline constexpr char kTextOpenProject[] = "Open Project";
// Names of the panels' notifications the controller observes (the routing
// table in SlideshowMainObject.cpp). Names another subsystem's header
// already defines are used from there.
inline constexpr char kNotifyTimelineCellDurationClicked[] = "NOTIFY_TIMELINE_CELL_DURATION_CLICKED";
inline constexpr char kNotifyTimelineCellTransitionClicked[] = "NOTIFY_TIMELINE_CELL_TRANSITION_CLICKED";
inline constexpr char kNotifyMusicTimelineClicked[] = "NOTIFY_MUSIC_TIMELINE_CLICKED";
inline constexpr char kNotifySetDurationButtonClicked[] = "NOTIFY_SET_DURATION_BUTTON_CLICKED";
inline constexpr char kNotifyShowMusicList[] = "NSNOTIFY_SHOW_MUSIC_LIST";

// --- Import, playback, still preview, play indicator ---
// Import queue entry keys.
inline constexpr char kSlideImageFileName[] = "SLIDE_IMAGE_FILENAME";
inline constexpr char kItemData[] = "ITEM_DATA";
inline constexpr char kItemIndex[] = "ITEM_INDEX";
inline constexpr char kFailureReason[] = "FAILURE_REASON";
inline constexpr char kTextAddPhotos[] = "Add Photos";  // open-panel title, not localised
// Why a dropped file was left out (named in the photos' "not added" message).
inline constexpr char kTextNotAnImportedKind[] =
    "The file is not a photo, song or video clip of a kind this program imports.";
inline constexpr char kTextDroppedFolder[] = "It is a folder: choose or drop the files in it instead.";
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
// The timeline's content and everything placed in it are given with y
// counted upwards from the content's bottom edge: song bars at 0 (60 high),
// audio-layer rows at 45, slide cells at 70 (100 high), text-layer rows at
// 175, the play indicator at 10 (205 high, so up to 215). The content is
// tall enough for all of them.
inline constexpr int kTimelineContentHeight = 220;
inline constexpr int kIndicatorWidth = 8;
inline constexpr int kIndicatorHeight = 205;
inline constexpr int kIndicatorY = 10;
inline constexpr int kSongBarHeight = 60;
// The ruler timeline's scale (points per second): the zoom commands halve
// and double it within these bounds.
inline constexpr int kTimelineScaleMinimum = 7;
inline constexpr int kTimelineScaleMaximum = 224;

// --- Editing, music, clips and layers, menu commands, layout, pop-overs ---

// Main window layout.
inline constexpr int kMediaBrowserContainerWidth = 350;
// The side bar's tabs in row order: title (localised), picture when on, when
// off (resource names), and the freedesktop icon drawn in their place when
// the resources do not have them (a monochrome "symbolic" icon, tinted).
struct SideBarTab {
  const char* title;
  const char* image;
  const char* alternateImage;
  const char* themeIcon;
};
inline constexpr SideBarTab kSideBarTabs[] = {
    {"Images", "121-landscape_blue", "121-landscape_white", "image-x-generic-symbolic"},
    {"Video", "video_camera_blue", "video_camera_white", "camera-video-symbolic"},
    {"Music", "music_icon&24_blue", "music_icon&24_white", "audio-x-generic-symbolic"},
    {"Theme", "98-palette_blue", "98-palette_white", "applications-graphics-symbolic"},
    {"DVD Menu", "dvd_menu_blue", "dvd_menu_white", "media-optical-dvd-symbolic"},
    {"Options", "19-gear_blue", "19-gear_white", "emblem-system-symbolic"},
};
// The icon theme used where the desktop names none.
inline constexpr char kFallbackIconTheme[] = "Adwaita";
inline constexpr int kSideBarIconSize = 32;
// Where the application's pictures live (resources/<folder>/<name>.png).
inline constexpr char kIconsFolder[] = "icons";
inline constexpr char kIconsType[] = "png";

// Editing commands.
inline constexpr int kTimelinePopoverDrop = 18;  // timeline pop-overs point this far below the top
inline constexpr char kSampleCaptionFont[] = "Papyrus";
inline constexpr char kSampleCaptionText[] = "Hello World\nThis is a new Slideshow Application for Mac OS Lion.";
// The blank slide: 1920 x 1080 of the wood pattern, "qmr_%03d_%.2f.jpg".
inline constexpr char kBlankSlidePattern[] = "wood004.jpg";
inline constexpr char kBlankSlidePrefix[] = "qmr_000_";
inline constexpr unsigned kBlankSlideFallbackColour = 0x8a5a2b;
inline constexpr char kTextColorNotApplied[] = "The colour adjustment could not be saved.";
inline constexpr char kTextSlideNotRotated[] = "The slide could not be turned.";
inline constexpr char kTextBlankSlideNotMade[] = "The blank slide could not be made.";

// Music.
inline constexpr char kTextAddBackgroundMusic[] = "Add Background Music";  // open-panel title, not localised
inline constexpr const char* kMusicOpenPanelExtensions[] = {"mp3", "wav", "m4a", "aac", "caf",
                                                            "mp2", "aiff", "aif", "aifc"};
inline constexpr char kTextSongsNotAdded[] = "The following songs could not be added to the project:";
inline constexpr char kKeyLocationInWindow[] = "locationInWindow";
inline constexpr char kKeyMouseLocation[] = "mouseLocation";
inline constexpr char kKeyClickedSlideItem[] = "ClickedSlideItem";

// Clips and layers.
inline constexpr char kTextClipsNotAdded[] = "The following video clips could not be added to the project:";
inline constexpr char kTextPreparingVideo[] = "Preparing video: %1, please wait ...";
inline constexpr char kTextClipNotCopied[] = "It could not be copied into the project: %1";
inline constexpr char kTextClipNameTaken[] = "The project already holds a file of its name.";
inline constexpr char kTextOpeningProject[] = "Opening project: %1, please wait ...";
inline constexpr char kTextOpeningProjectClips[] = "Opening project: %1, please wait ...\nVideo clip %2 of %3";
inline constexpr char kTextSavingPictureEdits[] =
    "Saving the turned and recoloured slides of project: %1, please wait ...";
inline constexpr char kTextClipsUnreadable[] = "The following video clips of the project cannot be played:";
inline constexpr int kAudioLayerRowY = 45;
inline constexpr int kTextLayerRowY = 175;
inline constexpr int kLayerRowHeight = 20;

// Menu commands.
inline constexpr int kMenuTagNeedsPhoto = 3000;
inline constexpr char kProductWebsite[] = "https://www.example.org/tessaly/";
inline constexpr char kMobileAppWebsite[] = "https://www.example.org/tessaly/mobile/";
// Said when nothing on the desktop took a folder or an address.
inline constexpr char kTextCopy[] = "Copy";
inline constexpr char kTextNoFileManagerTitle[] = "The folder could not be shown.";
inline constexpr char kTextNoFileManager[] =
    "No file manager answered. The file is here (select the path to copy it):";
inline constexpr char kTextNoFolderTitle[] = "The folder could not be opened.";
inline constexpr char kTextNoFolder[] =
    "No file manager answered, or the folder does not exist yet. The output folder is (select the path to copy it):";
inline constexpr char kTextNoBrowserTitle[] = "No web browser could be opened.";
inline constexpr char kTextNoBrowser[] = "Open this address in your web browser (select it to copy it):";
inline constexpr char kWelcomePicture[] = "welcome_vkl";
inline constexpr char kWelcomePictureType[] = "jpg";

// --- Export, share and DVD commands ---
// Movie export road.
inline constexpr char kTextEncodingNotSupported[] = "Encoding action does not be supported!";
inline constexpr char kTextErrorMessage[] = "ERROR";
inline constexpr char kTextMovieCreated[] = "Congratulations! Movie file has been created successfully!";
inline constexpr char kTextMovieCreatedInformation[] =
    "You can copy to USB storage device and play on HDTV or upload to Internet.";
inline constexpr char kTextRevealMovieFile[] = "Reveal Movie File in Finder";
inline constexpr char kTextMovieCopyFailed[] = "The movie could not be copied to the output folder.";
inline constexpr char kTextMovieNotCreated[] = "The movie could not be created.";
// A quit while a disc in a drive is being written.
inline constexpr char kTextQuitWhileBurning[] = "A disc is being burned.";
inline constexpr char kTextQuitWhileBurningInformation[] =
    "If you quit now, the burn stops and the disc in the drive cannot be used.";
inline constexpr char kTextContinueBurning[] = "Continue Burning";
inline constexpr char kTextStopBurningAndQuit[] = "Stop Burning and Quit";
// Refresh-date key of an encoded movie: width, height, lower-case format.
inline constexpr char kMovieRefreshDateKeyFormat[] = "video_%1x%2_%3";

}  // namespace tessaly::app
