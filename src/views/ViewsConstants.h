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
inline constexpr char kNotifyDvdAuthorProgress[] = "NSNOTIFY_DVDAUTHOR_PROGRESS";
inline constexpr char kNotifyDvdAuthorFinishedOk[] = "NSNOTIFY_DVDAUTHOR_FINISHED_OK";
inline constexpr char kNotifyShowDvdMenu[] = "NSNOTIFY_SHOW_DVD_MENU";
inline constexpr char kNotifyNoDvdMenu[] = "NSNOTIFY_NO_DVD_MENU";
// "NOTIFY_CONTINUE_UPLOAD_VIDEO" user-information keys.
inline constexpr char kKeyExportProgressWindowController[] = "ExportProgressWindowController";
inline constexpr char kKeySlideshowMainObject[] = "SlideshowMainObject";
inline constexpr char kKeySourceVideoFilePath[] = "strSourceVideoFilePath";

// --- Timeline, timeline drawing, music timeline, waveform strip (timeline/) ---

// --- Pickers and toolbox panels (panels/) ---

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
inline constexpr char kTextSlideshowDurations[] = "Slideshow Durations";
inline constexpr char kTextMusicSlideshow[] = "Music Slideshow";
inline constexpr char kTextDvdVideo[] = "DVD Video";
inline constexpr char kTextSet[] = "Set";
inline constexpr char kTextAdd[] = "Add";
inline constexpr char kTextSetThemeBackgroundImage[] = "Set Theme Background Image";
inline constexpr char kTextAddABlankImage[] = "Add a Blank Image";
inline constexpr char kTextDefaultBackground[] = "Default";
// Pictures of the dialogs (resources/dialogs/).
inline constexpr char kDialogResourceFolder[] = "dialogs";
inline constexpr char kIconVideoFile[] = "video_file.png";
inline constexpr char kIconFacebook[] = "png_fb_logo_180x72.png";
inline constexpr char kIconYouTube[] = "png_yt_logo_180x72.png";

}  // namespace tessaly::views
