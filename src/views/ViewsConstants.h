#pragma once
// Notification names, user-information keys, pasteboard types, nib stand-in
// names and user-visible texts of the editing views, panels and dialogs,
// spelled exactly as the rest of the system expects them. Notification names
// the views share with other subsystems come from their headers where those
// already define them.

namespace tessaly::views {

// --- Names the views, the shell, the DVD road and the uploaders share ---
// (the shell observes these, the DVD author and the uploaders observe or post
// some of them; they live here, the lowest subsystem that uses them)
inline constexpr char kNotifyCancelEncodingVideo[] = "NOTIFY_CANCEL_ENCODING_VIDEO";
inline constexpr char kNotifyShareOptionButtonClick[] = "NOTIFY_SHARE_OPTION_BUTTON_CLICK";
inline constexpr char kNotifyUploadSigninSuccess[] = "NOTIFY_UPLOAD_SIGNIN_SUCCESS";
inline constexpr char kNotifyVideoInfoEditDone[] = "NOTIFY_VIDEO_INFO_EDIT_DONE";
inline constexpr char kNotifyCreateVideoFileEnd[] = "NOTIFY_CREATE_VIDEO_FILE_END";
inline constexpr char kNotifyContinueUploadVideo[] = "NOTIFY_CONTINUE_UPLOAD_VIDEO";
inline constexpr char kNotifySignoutYoutube[] = "NOTIFY_SIGNOUT_YOUTUBE";
inline constexpr char kNotifySignoutFacebook[] = "NOTIFY_SIGNOUT_FACEBOOK";
// The video service's uploader, once a sign-out has run: userInfo
// "removed" (bool) says whether the stored sign-in is gone.
inline constexpr char kNotifySignoutYoutubeEnded[] = "NOTIFY_SIGNOUT_YOUTUBE_ENDED";
// The same from the social network's uploader.
inline constexpr char kNotifySignoutFacebookEnded[] = "NOTIFY_SIGNOUT_FACEBOOK_ENDED";
inline constexpr char kKeySignoutRemoved[] = "removed";
inline constexpr char kNotifyDvdAuthorProgress[] = "NSNOTIFY_DVDAUTHOR_PROGRESS";
inline constexpr char kNotifyDvdAuthorFinishedOk[] = "NSNOTIFY_DVDAUTHOR_FINISHED_OK";
inline constexpr char kNotifyShowDvdMenu[] = "NSNOTIFY_SHOW_DVD_MENU";
inline constexpr char kNotifyNoDvdMenu[] = "NSNOTIFY_NO_DVD_MENU";
// "NOTIFY_CONTINUE_UPLOAD_VIDEO" user-information keys.
inline constexpr char kKeyExportProgressWindowController[] = "ExportProgressWindowController";
inline constexpr char kKeySlideshowMainObject[] = "SlideshowMainObject";
inline constexpr char kKeySourceVideoFilePath[] = "strSourceVideoFilePath";

// --- Timeline, timeline drawing, music timeline, waveform strip (timeline/) ---
// Posted by the timeline on clicks (object: the slide index as int).
inline constexpr char kNotifyTimelineCellDurationClicked[] = "NOTIFY_TIMELINE_CELL_DURATION_CLICKED";
inline constexpr char kNotifyTimelineCellTransitionClicked[] = "NOTIFY_TIMELINE_CELL_TRANSITION_CLICKED";
// "NOTIFY_TIMELINE_CELL_CLICKED" user information.
inline constexpr char kKeyMouseEvent[] = "MouseEvent";
inline constexpr char kKeyMouseLocation[] = "MouseLocation";
// Posted by the slide cells' duration buttons (user information "ClickedSlideItem").
inline constexpr char kNotifySetDurationButtonClicked[] = "NOTIFY_SET_DURATION_BUTTON_CLICKED";
inline constexpr char kKeyClickedSlideItem[] = "ClickedSlideItem";
// Posted by the music timeline (user information "mouseLocation", "locationInWindow").
inline constexpr char kNotifyMusicTimelineClicked[] = "NOTIFY_MUSIC_TIMELINE_CLICKED";
inline constexpr char kKeyMouseLocationLower[] = "mouseLocation";
inline constexpr char kKeyLocationInWindow[] = "locationInWindow";
// The waveform strip posts the first and observes the second.
inline constexpr char kNotifyShowMusicList[] = "NSNOTIFY_SHOW_MUSIC_LIST";
inline constexpr char kNotifyStopPlayingMusic[] = "NSNOTIFY_STOP_PLAYING_MUSIC";
// Drag-and-drop types of the timeline (MIME type names); files arrive as
// "text/uri-list".
inline constexpr char kTimelineCellDragType[] = "com.quillimar.timelinecelldraganddrop";
inline constexpr char kTimelineTextDragType[] = "com.quillimar.timelineTextdraganddrop";
inline constexpr char kTimelineAudioDragType[] = "com.quillimar.timelineAudiodraganddrop";
inline constexpr char kTimelineBkMusicDragType[] = "com.quillimar.timelineBkMusicdraganddrop";
// Timeline pictures (resources/timeline/).
inline constexpr char kImagePhotoBk[] = "photo_bk";
inline constexpr char kImagePhotoBkNormal[] = "photo_bk_normal";
inline constexpr char kImageVideoBk[] = "video_bk";
inline constexpr char kImageVideoBkNormal[] = "video_bk_normal";
inline constexpr char kImageTransitionBkNormal[] = "transition_bk_normal.png";
inline constexpr char kImageInsertMarker[] = "drag3.png";
inline constexpr char kImageWaveform1[] = "wavefrom-1-1.png";
inline constexpr char kImageWaveform22[] = "wavefrom-22-1.png";
inline constexpr char kImagePlayingIndicator[] = "indicator-1.png";
// Texts drawn on the timeline and the waveform strip.
inline constexpr char kTextLayerPlaceholder[] = "Some Text Here";
inline constexpr char kWaveNoAudio[] = "No Audio";
inline constexpr char kWaveProcessing[] = "Processing";
inline constexpr char kWaveSampleDataLoaded[] = "Sample data loaded";
inline constexpr char kWavePaused[] = "Paused";
inline constexpr char kWavePlaying[] = "Playing";
inline constexpr char kWaveCannotOpen[] = "Cannot open audio file";
inline constexpr char kWaveCannotGetProperties[] = "Cannot get audio file properties";
inline constexpr char kWaveCannotConvert[] = "Cannot convert audio file to PCM format";
inline constexpr char kWaveCannotRead[] = "Cannot read audio file";
inline constexpr char kWaveErrorClosing[] = "Error closing audio file";
// Said where a song's Play was pressed when its sound can go nowhere.
inline constexpr char kTextNoSoundOutput[] = "No sound output could be opened";
// The slide-cell timeline's form name.
inline constexpr char kNibTimeLineCellViewController[] = "TimeLineCellViewController";


// --- Pickers and toolbox panels (panels/) ---
// Posted by these panels; several are also posted by the timeline, the
// dialogs or the shell (noted), which use these constants too. Payloads:
// object first, then user information; QVariantMap for dictionaries.
// Object: the transition information (QVariantMap); no user information.
inline constexpr char kNotifyTransitionItemSelected[] = "NOTIFY_TRANSITION_ITEM_SELECTED";
// Object: the slide index (int). Also the timeline's click on a slide cell.
inline constexpr char kNotifyTimelineCellClicked[] = "NOTIFY_TIMELINE_CELL_CLICKED";
// Object: the theme dictionary (QVariantMap). Also the blank-image window in
// theme-background mode, with no object.
inline constexpr char kNotifyThemeItemSelected[] = "NOTIFY_THEME_ITEM_SELECTED";
// Object: the whole caption dictionary (QVariantMap, "FontColor" a QColor).
inline constexpr char kNotifyFontInfoChanged[] = "NOTIFY_FONT_INFO_CHANGED";
// Object: the tool's name (QString, kTool... below). Also the shell's menu
// commands ("ColorAdjust", "Rotate").
inline constexpr char kNotifyToolboxButtonClicked[] = "NOTIFY_TOOLBOX_BUTTON_CLICKED";
// No object: shows or hides the toolbox window.
inline constexpr char kNotifyShowToolbarIconClick[] = "NOTIFY_SHOW_TOOLBAR_ICON_CLICK";
// Object: {"Saturation", "Brightness", "Contrast"} (floats); user information
// {"Action": "OK"} from the OK button only.
inline constexpr char kNotifyColorAdjustChanged[] = "NSNOTIFY_COLORADJUST_CHANGED";
// Object: the slide (SlideItemPtr in the QVariant); user information
// {"ApplyToAll": bool}. Also the slideshow options' music synchronisation.
inline constexpr char kNotifyUpdateSlideItemDuration[] = "NOTIFY_UPDATE_SLIDEITEM_DURATION";
// No object.
inline constexpr char kNotifyCloseSlideItemDurationPanel[] = "NOTIFY_CLOSE_SLIDEITEM_DURATION_PANEL";
// Object: the sound file's full path (QString).
inline constexpr char kNotifyUpdateSlideItemSoundFile[] = "NOTIFY_UPDATE_SLIDEITEM_SOUND_FILE";
// No object; user information {"bNeedLayoutMusicTimeLine": bool}.
inline constexpr char kNotifyMusicOptionsCloseClicked[] = "NOTIFY_MUSIC_OPTIONS_CLOSE_CLICKED";
// No object.
inline constexpr char kNotifyMusicOptionsAddMusicClicked[] = "NOTIFY_MUSIC_OPTIONS_ADD_MUSIC_CLICKED";
// "NOTIFY_PANZOOM_CHANGED" is the renderer's (render/RenderConstants.h):
// object {"NAME": kPanZoom... below, "VALUE": double}.

// Transition categories (the keys of the information are the model's).
inline constexpr char kCategory3D[] = "3D";
inline constexpr char kCategoryBlend[] = "Blend";
inline constexpr char kCategorySlices[] = "Slices";
inline constexpr char kCategoryMask[] = "Mask";
inline constexpr char kCategoryRandom[] = "Random";

// Toolbox tools (the object of "NOTIFY_TOOLBOX_BUTTON_CLICKED").
inline constexpr char kToolRotate[] = "Rotate";
inline constexpr char kToolText[] = "Text";
inline constexpr char kToolPanZoom[] = "PanZoom";
inline constexpr char kToolColorAdjust[] = "ColorAdjust";

// "NOTIFY_PANZOOM_CHANGED" names sent by the pan-and-zoom panel (the preview
// sends "PAN"; the keys "NAME" and "VALUE" are the renderer's).
inline constexpr char kPanZoomScale[] = "SCALE";
inline constexpr char kPanZoomRotate[] = "ROTATE";
inline constexpr char kPanZoomStart[] = "START";
inline constexpr char kPanZoomEnd[] = "END";

// The font panel (the caption keys are the model's).
inline constexpr char kDefaultsFontTextColor[] = "FontTextColor";
inline constexpr char kDefaultFontFamily[] = "Arial Black";

// The colour window OK button's user information (the adjustment keys are
// the model's).
inline constexpr char kColorAction[] = "Action";
inline constexpr char kColorActionOK[] = "OK";

// User-information keys of the duration and music panels.
inline constexpr char kKeyApplyToAll[] = "ApplyToAll";
inline constexpr char kKeyNeedLayoutMusicTimeLine[] = "bNeedLayoutMusicTimeLine";

// Window and view names (the nibs they stand for).
inline constexpr char kNibTransitionSelect[] = "TransitionSelectViewController";
inline constexpr char kNibSlideTheme[] = "SlideThemeViewController";
inline constexpr char kNibMyListViewCell[] = "MyListViewCell";
inline constexpr char kNibThemeListViewCell[] = "ThemeListViewCell";
inline constexpr char kNibFontPanelWindow[] = "FontPanelWindow";
inline constexpr char kNibToolboxWindow[] = "ToolboxWindowController";
inline constexpr char kNibColorAdjustWindow[] = "ColorAdjustWindowController";
inline constexpr char kNibBKMusicOptions[] = "BKMusicOptionsController";
inline constexpr char kNibPhotoDuration[] = "PhotoDurationViewController";
inline constexpr char kNibSoundRecorder[] = "SoundRecorderWndController";
inline constexpr char kPickerCellReuseFormat[] = "MyListViewCell_%1";

// Images the panels show (bundle image names).
inline constexpr char kImagePlaybackPlay[] = "playback_play_icon&32.png";
inline constexpr char kImagePlaybackPause[] = "playback_pause_icon&32.png";
inline constexpr char kImageDice[] = "dice";

// User-visible texts (keys of views_panels.json).
inline constexpr char kTextApplyToAllPhotos[] = "Apply to All Photos";
inline constexpr char kTextMaskFormat[] = "mask %d";
inline constexpr char kTextVideoClipDuration[] = "Video clip duration:";
inline constexpr char kTextAddSlideMusic[] = "Add Slide Music";
inline constexpr char kDurationFormat[] = "%2.1fs";

// --- Dialogs and windows on the export and project roads (dialogs/) ---
// Notification names the dialogs post or observe (beside the shared ones above).
inline constexpr char kNotifyInsertBlankImage[] = "NOTIFY_INSERT_BLANK_IMAGE";
inline constexpr char kNotifyMusicSyncButtonClicked[] = "NOTIFY_MUSIC_SYNC_BUTTON_CLICKED";
inline constexpr char kNotifyRefreshTimelineUi[] = "NOTIFY_REFRESH_TIMELINE_UI";
inline constexpr char kNotifySlideshowTypeChanged[] = "NOTIFY_SLIDESHOW_TYPE_CHANGED";
inline constexpr char kNotifyCloseCopyFileProgressWindow[] = "NOTIFY_CLOSE_COPY_FILE_PROGRESS_WINDOW";
// Nib stand-in names (the windows' objectName).
inline constexpr char kNibExportProgressWindow[] = "ExportProgressWindow";
inline constexpr char kNibShareOptionsViewController[] = "ShareOptionsViewController";
inline constexpr char kNibMovieSettingsWnd[] = "MovieSettingsWnd";
inline constexpr char kNibSlideshowOptions[] = "SlideshowOptions";
inline constexpr char kNibSlideshowOptionsViewController[] = "SlideshowOptionsViewController";
inline constexpr char kNibProjectPropertyWindow[] = "ProjectPropertyWindow";
inline constexpr char kNibBlankImageView[] = "blankImageView";
inline constexpr char kNibArrangeOrderWndController[] = "ArrangeOrderWndController";
inline constexpr char kNibPhotoMusicSyncViewController[] = "PhotoMusicSyncViewController";
inline constexpr char kNibPhotoMusicSyncForExportWindow[] = "PhotoMusicSyncForExportWindow";
inline constexpr char kNibCopyFileProgressWindowController[] = "CopyFileProgressWindowController";
inline constexpr char kNibDVDMenuViewController[] = "DVDMenuViewController";
inline constexpr char kNibVideoPlaybackViewController[] = "VideoPlaybackViewController";
// Share options keys and values ("ServiceName" is model::kShareServiceName).
inline constexpr char kShareVideoSize[] = "VideoSize";
inline constexpr char kShareTitle[] = "Title";
inline constexpr char kShareDescription[] = "Description";
inline constexpr char kSharePrivacy[] = "Privacy";
inline constexpr char kServicePhotoLibrary[] = "PhotoLibrary";
inline constexpr char kServiceYouTube[] = "YouTube";
inline constexpr char kServiceFacebook[] = "Facebook";
inline constexpr char kServiceBurnDvd[] = "BurnDVD";
// Texts (looked up in the localisation table where the dialogs localise them).
inline constexpr char kTextBuildDvd[] = "Build DVD";
inline constexpr char kTextCreatingDvdInProgress[] = "Creating DVD in progress...";
inline constexpr char kTextOK[] = "OK";
inline constexpr char kTextClose[] = "Close";
inline constexpr char kTextShowDetails[] = "Show Details...";
inline constexpr char kTextHideDetails[] = "Hide Details...";
inline constexpr char kTextCancel[] = "Cancel";
inline constexpr char kTextTitle[] = "Title:";
inline constexpr char kTextDescription[] = "Description:";
inline constexpr char kTextVideoSize[] = "Video Size:";
inline constexpr char kTextPrivacy[] = "Privacy:";
inline constexpr char kTextSize360p[] = "Medium - 360p";
inline constexpr char kTextSize540p[] = "Large - 540p";
inline constexpr char kTextSize720p[] = "HD - 720p";
inline constexpr char kTextSize1080p[] = "HD - 1080p";
inline constexpr char kTextPrivacyEveryone[] = "Everyone";
inline constexpr char kTextPrivacyFriendsOfFriends[] = "Friends of Friends";
inline constexpr char kTextPrivacyOnlyFriends[] = "Only Friends";
inline constexpr char kTextPrivacyOnlyMe[] = "Only Me";
inline constexpr char kTextPrivacyPublic[] = "Public";
inline constexpr char kTextPrivacyUnlisted[] = "Unlisted";
inline constexpr char kTextPrivacyPrivate[] = "Private";
inline constexpr char kTextDurationSec[] = "%d.%d sec";
inline constexpr char kTextWarning[] = "Warning!";
inline constexpr char kTextSyncQuestion[] =
    "Synchronization will change photo's duration and transition duration of current slideshow, Do you really want "
    "to perform it?";
inline constexpr char kTextNO[] = "NO";
inline constexpr char kTextYES[] = "YES";
inline constexpr char kTextSongsLine[] = "Songs: %d          Duration: %@";
inline constexpr char kTextPhotosLine[] = "Photos: %d         Duration: %@";
inline constexpr char kTextAppName[] = "Tessaly Vizarevodori";
inline constexpr char kTextYouTubeSigninCleared[] = "YouTube Signin information was cleared.";
inline constexpr char kTextFacebookSigninCleared[] = "Facebook Signin information was cleared.";
inline constexpr char kTextSlideshowDurations[] = "Slideshow Durations";
inline constexpr char kTextMusicSlideshow[] = "Music Slideshow";
inline constexpr char kTextDvdVideo[] = "DVD Video";
inline constexpr char kTextSet[] = "Set";
inline constexpr char kTextAdd[] = "Add";
inline constexpr char kTextSetThemeBackgroundImage[] = "Set Theme Background Image";
inline constexpr char kTextAddABlankImage[] = "Add a Blank Image";
inline constexpr char kTextDefaultBackground[] = "Default";
inline constexpr char kTextImportingVideo[] = "Importing video: %@, please wait ...";
inline constexpr char kTextImportingVideoProgress[] = "Importing video: %@, please wait ...\n %.2f%% [ %lldM / %lldM ]";
inline constexpr char kTextNoMenuUsed[] = "No Menu will be used for the output DVD-Video Disc.";
inline constexpr char kTextDvdMenuBackgroundMusic[] = "DVD Menu Background Music";
inline constexpr char kTextMenuSongRefused[] = "This file has no sound the DVD menu can play:";
inline constexpr char kTextPlay[] = "Play";
inline constexpr char kTextPause[] = "Pause";
inline constexpr char kTextMovieUnplayable[] = "This movie cannot be played.";
inline constexpr char kTextMovieNoVideo[] = "No video";
// Pictures of the dialogs (resources/dialogs/).
inline constexpr char kDialogResourceFolder[] = "dialogs";
inline constexpr char kIconVideoFile[] = "video_file.png";
inline constexpr char kIconFacebook[] = "png_fb_logo_180x72.png";
inline constexpr char kIconYouTube[] = "png_yt_logo_180x72.png";

}  // namespace tessaly::views
