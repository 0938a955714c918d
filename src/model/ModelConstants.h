#pragma once
// The project model's fixed strings: archive keys, file and folder names,
// user-default names, resource names, dictionary keys and user-visible texts.
// They are spelled exactly as stored files, peers and translations expect.

namespace tessaly::model {

// ---- Bundle on disk -------------------------------------------------------
inline constexpr char kProjectsFolderName[] = "Tessaly Vizarevodori";
inline constexpr char kDocExtensionName[] = "TessalyProject";
inline constexpr char kProjectShortFileName[] = "SlideshowProject.dat";
inline constexpr char kManagerShortFileName[] = "SlideshowProjectManager.dat";
inline constexpr char kContentFolderName[] = "Contents";
// The resource folder of the pictures the stage background is chosen from.
inline constexpr char kThemeBackgroundResourceFolder[] = "dialogs";
inline constexpr char kVideosFolderName[] = "videos";
// The encoded movie inside the bundle (printf formats of width and height).
inline constexpr char kEncodedMovieMovName[] = "video_%dx%d.mov";
inline constexpr char kEncodedMovieMp4Name[] = "video_%dx%d.mp4";

// Time-stamped media names inside "Contents" (the number is seconds since
// 1 January 2001).
inline constexpr char kSlideImageNameFormat[] = "qmr_%.2f.jpg";
inline constexpr char kSlideBackgroundNameFormat[] = "qmr_bk_%.2f.jpg";
inline constexpr char kSlideThumbNameFormat[] = "thumb_%.2f.jpg";

// ---- User defaults ----------------------------------------------------------
inline constexpr char kDefaultsLastProjectBundlePath[] = "LastProjectBundlePath";
inline constexpr char kDefaultsOutputVideoPath[] = "OutputVideoPath";
inline constexpr char kDefaultsOutputVideoFormat[] = "OutputVideoFormat";
inline constexpr char kDefaultsEnable1080p[] = "Enable1080p";
inline constexpr char kOutputFormatMP4[] = "MP4";
inline constexpr char kOutputFormatMOV[] = "MOV";

// ---- Resources ----------------------------------------------------------------
inline constexpr char kDefaultSongResource[] = "default";
inline constexpr char kDefaultSongType[] = "mp3";
inline constexpr char kSoundsSubdirectory[] = "sounds";
inline constexpr char kDVDMenuListResource[] = "dvdmenu";
inline constexpr char kDVDMenuListType[] = "plist";
inline constexpr char kDVDMenuFolderFormat[] = "DVDMenu/%@";

// ---- Stored class names ------------------------------------------------------------
inline constexpr char kClassSlideshowProject[] = "SlideshowProject";
inline constexpr char kClassSlideItem[] = "SlideItem";
inline constexpr char kClassMusicItem[] = "MusicItem";
inline constexpr char kClassThemeManager[] = "SlideshowThemeManager";
inline constexpr char kClassProjectManager[] = "SlideshowProjectManager";
inline constexpr char kClassProjectManagerItem[] = "SlideshowProjectManagerItem";
inline constexpr char kClassVideoSlideItem[] = "VideoSlideItem";
inline constexpr char kClassQuartzSlideItem[] = "QuartzSlideItem";

// ---- Clip slide archive key --------------------------------------------------------
inline constexpr char kKeyVideoFilePath[] = "strVideoFilePath";

// ---- Project archive keys ----------------------------------------------------------
inline constexpr char kKeyFileVersion[] = "strFileVersion";
inline constexpr char kKeyProjectFolderBase[] = "projectFolderBase";
inline constexpr char kKeyProjectTitle[] = "projectTitle";
inline constexpr char kKeyPlayLoop[] = "bPlayLoop";
inline constexpr char kKeyThemeManager[] = "themeManger";
inline constexpr char kKeySlideshowArray[] = "slideshowArray";
inline constexpr char kKeyMusicArray[] = "musicArray";
inline constexpr char kKeyPhotoDurationSeconds[] = "fltPhotoDuration";
inline constexpr char kKeyTransitionDurationSeconds[] = "fltTransitionDuration";
inline constexpr char kKeyIsMusicSlideshow[] = "bIsMusicSideshow";
inline constexpr char kKeyFileRefreshDate[] = "dictFileRefreshDate";
inline constexpr char kKeyThemeBackground[] = "strThemeBackground";
inline constexpr char kKeyTVSystemPAL[] = "bTVSystemPAL";
inline constexpr char kKeyDVDVideoAspect16_9[] = "bDVDVideoAspect16_9";
inline constexpr char kKeyLegacyPhotoFrames[] = "nPhotoDuration";
inline constexpr char kKeyLegacyTransitionFrames[] = "nTransitionDuration";
inline constexpr char kFileVersion[] = "1.0.0";

// ---- Slide archive keys ------------------------------------------------------------------
inline constexpr char kKeyFileName[] = "fileName";
inline constexpr char kKeyBackgroundImageFileName[] = "backgroudImageFileName";
inline constexpr char kKeyTextImageFileName[] = "textImageFileName";
inline constexpr char kKeyThumbFileName[] = "thumbFileName";
inline constexpr char kKeyPhotoDescription[] = "photoDescription";
inline constexpr char kKeyZoomStart[] = "zoomStart";
inline constexpr char kKeyZoomEnd[] = "zoomEnd";
inline constexpr char kKeyRx[] = "rx";
inline constexpr char kKeyRy[] = "ry";
inline constexpr char kKeyRz[] = "rz";
inline constexpr char kKeySlideEffect[] = "nSlideEffect";
inline constexpr char kKeyTransitionInfo[] = "transitionInfo";
inline constexpr char kKeySubtitleFontInfo[] = "subtitleFontInfo";
inline constexpr char kKeyPanZoomCustomized[] = "bPanZoomCustomized";
inline constexpr char kKeyRotateXStart[] = "rotate_x_start";
inline constexpr char kKeyRotateXEnd[] = "rotate_x_end";
inline constexpr char kKeyRotateYStart[] = "rotate_y_start";
inline constexpr char kKeyRotateYEnd[] = "rotate_y_end";
inline constexpr char kKeyRotateZStart[] = "rotate_z_start";
inline constexpr char kKeyRotateZEnd[] = "rotate_z_end";
inline constexpr char kKeyTextInfo[] = "textInfo";
inline constexpr char kKeySecPhotoDuration[] = "fSecPhotoDuration";
inline constexpr char kKeySecTransitionDuration[] = "fSecTransitionDuration";
inline constexpr char kKeySoundFileName[] = "strSoundFileName";
inline constexpr char kKeyItemType[] = "itemType";
inline constexpr char kKeyOriginalFileName[] = "strOriginalFileName";
inline constexpr char kKeyCustomDurationFlag[] = "bCustomDurationFlag";
// Hand-set pan points. Readers that do not know these keys ignore them and
// fall back to the theme's random pan, as older files always did.
inline constexpr char kKeyPanStartX[] = "panStartPointX";
inline constexpr char kKeyPanStartY[] = "panStartPointY";
inline constexpr char kKeyPanEndX[] = "panEndPointX";
inline constexpr char kKeyPanEndY[] = "panEndPointY";

// ---- Caption and font dictionaries ------------------------------------------------------
inline constexpr char kFontName[] = "FontName";
inline constexpr char kFontSize[] = "FontSize";
inline constexpr char kFontColor[] = "FontColor";
inline constexpr char kFontText[] = "Text";
inline constexpr char kFontUsage[] = "Usage";
inline constexpr char kFontPositionOffsetX[] = "FontPositionOffsetX";
inline constexpr char kFontPositionOffsetY[] = "FontPositionOffsetY";
inline constexpr char kFontAngle[] = "FontAngle";
inline constexpr char kFontBackgroundImage[] = "BackgroundImage";
inline constexpr char kUsageSubtitle[] = "Subtitle";
inline constexpr char kUsageBlankImage[] = "BlankImage";

// ---- Colour adjustment of a slide picture ----------------------------------------------------
inline constexpr char kAdjustSaturation[] = "Saturation";
inline constexpr char kAdjustBrightness[] = "Brightness";
inline constexpr char kAdjustContrast[] = "Contrast";

// ---- Transition information ------------------------------------------------------------------
inline constexpr char kTransitionName[] = "name";
inline constexpr char kTransitionImageName[] = "image_name";
inline constexpr char kTransitionIndex[] = "index";
inline constexpr char kTransitionCategory[] = "category";
// The DVD-menu slides' fixed transition.
inline constexpr char kAlphaBlendName[] = "Alpha Blend";
inline constexpr char kAlphaBlendImageName[] = "alpha_blend.png";
inline constexpr int kAlphaBlendIndex = 1;
inline constexpr char kAlphaBlendCategory[] = "Blend";

// ---- Music item ----------------------------------------------------------------------------------
inline constexpr char kKeyFileMediaItem[] = "fileMediaItem";
inline constexpr char kMusicFilePath[] = "filePath";
inline constexpr char kMusicPureFileName[] = "pureFileName";
inline constexpr char kMusicTitleFromFileName[] = "titleFromFileName";
inline constexpr char kMusicTitle[] = "strTitle";
inline constexpr char kMusicDuration[] = "numberDuration";
inline constexpr char kMusicAlbum[] = "strAlbum";
inline constexpr char kMusicSampleRate[] = "strAudioSampleRate";
inline constexpr char kMusicGenre[] = "strGenre";
inline constexpr char kMusicAuthors[] = "arrayAuthors";
inline constexpr char kMusicComposer[] = "strComposer";
inline constexpr char kMusicSource[] = "musicSource";
inline constexpr char kMusicSourceBundleDefault[] = "bundleDefaultMusic";

// ---- Themes ------------------------------------------------------------------------------------------
inline constexpr char kKeyThemeID[] = "nThemeID";
inline constexpr char kThemeID[] = "ThemeID";
inline constexpr char kThemeName[] = "ThemeName";
inline constexpr char kThemeDescription[] = "ThemeDescription";
inline constexpr char kThemeIcon[] = "ThemeIcon";
inline constexpr char kThemeMaxPanX[] = "maxPanX";
inline constexpr char kThemeMaxPanY[] = "maxPanY";
inline constexpr char kThemeMaxZoom[] = "maxZoom";
inline constexpr char kThemeMinZoom[] = "minZoom";
inline constexpr char kThemeBackgroundID[] = "backgroundID";
inline constexpr char kThemePhotoShadow[] = "PhotoShadow";
inline constexpr char kThemePhotoFrame[] = "PhotoFrame";
inline constexpr char kThemePhotoFilter[] = "PhotoFilter";
inline constexpr char kShadowNeed[] = "needShadow";
inline constexpr char kShadowOffset[] = "ShadowOffset";
inline constexpr char kShadowColor[] = "ShadowColor";
inline constexpr char kFrameNeed[] = "needFrame";
inline constexpr char kFrameColorFrame[] = "colorFrame";
inline constexpr char kFrameColor[] = "FrameColor";
inline constexpr char kFrameLeftPadding[] = "leftPaddingSize";
inline constexpr char kFrameRightPadding[] = "rightPaddingSize";
inline constexpr char kFrameTopPadding[] = "topPaddingSize";
inline constexpr char kFrameBottomPadding[] = "bottomPaddingSize";
inline constexpr char kFrameRoundCorner[] = "RoundConner";
inline constexpr char kFrameRoundCornerSize[] = "RoundConnerSize";
inline constexpr char kFramePatternImage[] = "PatternImage";
inline constexpr char kFramePatternName[] = "PatternName";
inline constexpr char kFilterGrayscale[] = "Grayscale";
inline constexpr char kFilterSepiaTone[] = "CISepiaTone";

// ---- The project's editing mode (nCurrentStatus) ------------------------------------------------
inline constexpr int kStatusCaptionEditing = 2;  // captions are outlined while they are placed

// ---- DVD-menu settings archive -----------------------------------------------------------------
inline constexpr char kKeyNextProjectID[] = "nNextProjectID";
inline constexpr char kKeySlideshowProjectArray[] = "slideshowProjectArray";
inline constexpr char kKeyCurrentDVDMenuSelected[] = "nCurrentDVDMenuSelected";
inline constexpr char kKeyDVDTitle[] = "dvdTitle";
inline constexpr char kKeyDVDSubtitle[] = "dvdSubtitle";
inline constexpr char kKeyDVDBackgroundMusicPath[] = "dvdBackgroundMusicPath";
inline constexpr char kKeyProjectVersion[] = "nProjectVersion";
inline constexpr char kKeyUseDVDMenu[] = "bUseDVDMenu";
inline constexpr int kProjectVersion = 120;
// Legacy project-list entries.
inline constexpr char kKeyProjectShortFolderName[] = "projectShortFolderName";
inline constexpr char kKeyThumbFilePath[] = "thumbFilePath";
inline constexpr char kKeyUploadTitle[] = "uploadTitle";
inline constexpr char kKeyUploadDesc[] = "uploadDesc";

// ---- DVD menu template entries ("dvdmenu" list) ---------------------------------------------
inline constexpr char kMenuThumbnail[] = "thumbnail";
inline constexpr char kMenuName[] = "Name";
inline constexpr char kMenuFolder[] = "Folder";
inline constexpr char kMenuBackgroundImage[] = "background_image";
inline constexpr char kMenuStyle[] = "Style";
inline constexpr char kMenuStyleNoMenu[] = "nomenu";

// ---- Share options ---------------------------------------------------------------------------------
inline constexpr char kShareServiceName[] = "ServiceName";

// ---- Music synchronisation answer ----------------------------------------------------------------
inline constexpr char kSyncDesc[] = "desc";
inline constexpr char kSyncFailType[] = "failType";
inline constexpr char kSyncResult[] = "result";
inline constexpr char kSyncNoPhotos[] = "NoPhotos";
inline constexpr char kSyncNoMusic[] = "NoMusic";
inline constexpr char kSyncLockedDuration[] = "LockedDuration";
inline constexpr char kSyncMusicTooShort[] = "DurationBKMusicTooShort";
inline constexpr char kSyncSuccess[] = "Success";

// ---- Notifications -----------------------------------------------------------------------------------
// Posted on the main thread when a project or DVD-menu settings file could
// not be written; user information "path" and "error" (texts).
inline constexpr char kNotifyProjectSaveFailed[] = "NOTIFY_PROJECT_SAVE_FAILED";
inline constexpr char kSaveFailedPath[] = "path";
inline constexpr char kSaveFailedError[] = "error";
// Posted on the main thread when slides' picture files hold other pictures
// than before under the same names: a turn or a colour change rewrote them,
// or an import wrote a thumbnail under the name its slide was listed with.
// Object: the files' full paths (a string list). No list: any of them may
// have changed (another project became the open one). Those who keep what
// they read from such files (the timeline's thumbnails) read them again.
inline constexpr char kNotifySlidePicturesChanged[] = "NOTIFY_SLIDE_PICTURES_CHANGED";
// Posted on the main thread when a clip's preview reading ended part-way
// (its data failed, or its reader was lost and could not be replaced): the
// last good picture stays on screen. Object: the reading's words (a text
// naming the clip).
inline constexpr char kNotifyClipPreviewStopped[] = "NOTIFY_CLIP_PREVIEW_STOPPED";

// ---- User-visible texts (keys of the localisation table) ----------------------------------------
inline constexpr char kTextNewProject[] = "New Project";
inline constexpr char kTextProjectFull[] = "The project already holds %L1 slides, the most a project may hold.";
inline constexpr char kTextMyProject[] = "My Project";
inline constexpr char kTextNoPhotos[] = "Please add at least 3 photos to get started!";
inline constexpr char kTextNoMusic[] = "Please add 1 song to get started!";
inline constexpr char kTextLockedDuration[] = "The duration of all photos are locked!";
inline constexpr char kTextMusicTooShort[] = "The duration of background music is too short!";
inline constexpr char kTextSyncSuccess[] =
    "The slideshow duration was synchronized successfully with music duration!";
inline constexpr char kTextMonitorIPad[] = "iPad";
inline constexpr char kTextMonitorHDMI[] = "HDTV - HDMI";

}  // namespace tessaly::model

namespace tessaly::model {
// ---- Default caption and font dictionaries ------------------------------------------------------
inline constexpr char kDefaultCaptionFontName[] = "Vandera";
inline constexpr int kDefaultCaptionFontSize = 80;
inline constexpr char kDefaultSubtitleFontName[] = "Georgia-Bold";
inline constexpr int kDefaultSubtitleFontSize = 40;
inline constexpr char kDefaultBlankImageFontName[] = "SnellRoundhand-Black";
inline constexpr int kDefaultBlankImageFontSize = 90;
inline constexpr char kDefaultBlankImageBackground[] = "bk_008.jpg";
}  // namespace tessaly::model
