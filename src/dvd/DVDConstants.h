/*
 * Shared names, command fragments, XML formats and user texts for the DVD steps: the stream
 * encoder, the menu pictures, the subpicture step, the authoring run, the disc image and the burn
 * set-up. The formats use QString's numbered "%1" placeholders, and some use "%@" and "%d"
 * placeholders. Each group is read by the step its heading names, so a changed spelling has to
 * match what the tools, the bundled templates and the localization keys expect.
 */
#pragma once
// Fixed names of the DVD road: the tools it runs, its work files, the
// resources it reads, the texts it writes into the tools' XML and its
// user-visible texts (keys of resources/localization/dvd.json), spelled
// exactly as the rest of the system expects them. Notification names shared
// with the views and the shell live in views/ViewsConstants.h and
// encode/EncodeConstants.h.

namespace tessaly::dvd {

// ---- Tools, found on the search path -------------------------------------------------------
inline constexpr char kToolFFmpeg[] = "ffmpeg";
inline constexpr char kToolPngquant[] = "pngquant";
inline constexpr char kToolSpumux[] = "spumux";
inline constexpr char kToolDvdauthor[] = "dvdauthor";
inline constexpr char kToolMkisofs[] = "mkisofs";
// The name of the environment variable that runScript() sets for dvdauthor, with one of the two
// values below, chosen by the project's TV system.
inline constexpr char kEnvVideoFormat[] = "VIDEO_FORMAT";
inline constexpr char kVideoFormatNTSC[] = "NTSC";
inline constexpr char kVideoFormatPAL[] = "PAL";
// Environment variable name and value, kept together with the tool names above.
inline constexpr char kEnvLcAll[] = "LC_ALL";
inline constexpr char kLcAllValue[] = "en_US.UTF-8";

// ---- Stream encoder ------------------------------------------------------------------------
// Beside the pipes and the soundtrack of encode/FFMMCreateObjectBase (same stem).
inline constexpr char kTempM2VNameFormat[] = "%@_temp_video.m2v";
// The ffmpeg output options by TV system and aspect.
inline constexpr char kTargetPal16x9[] = "-target pal-dvd -acodec mp2 -ac 2 -ab 224k -aspect 16:9";
// The four option strings differ only in the target, PAL or NTSC, and in the aspect ratio, 16:9 or
// 4:3. The audio options are the same in each.
inline constexpr char kTargetPal4x3[] = "-target pal-dvd -acodec mp2 -ac 2 -ab 224k -aspect 4:3";
inline constexpr char kTargetNtsc16x9[] = "-target ntsc-dvd -acodec mp2 -ac 2 -ab 224k -aspect 16:9";
inline constexpr char kTargetNtsc4x3[] = "-target ntsc-dvd -acodec mp2 -ac 2 -ab 224k -aspect 4:3";
// Start arguments.
inline constexpr char kArgOutputFullPath[] = "strOutputFullPath";
inline constexpr char kArgDVDMenuOutputFullPath[] = "strDVDMenuOutputFullPath";
inline constexpr char kArgTvMode[] = "tvMode";
inline constexpr char kTvModeNtsc[] = "ntsc";
// Stream file names, from the project's encoded-movie path without extension.
inline constexpr char kMenuStreamFormat[] = "%@_dvdmenu";
inline constexpr char kStreamExtension[] = "mpg";

// ---- Menu pictures --------------------------------------------------------------------------
inline constexpr char kMenuBackgroundFormat[] = "%@/menu_bk_%d.png";
inline constexpr char kStateNormalFile[] = "spumux_normal.png";
inline constexpr char kStateHighlightFile[] = "spumux_highligh.png";
inline constexpr char kStateSelectedFile[] = "spumux_Selected.png";
// The suffix of a quantized picture's file name.
inline constexpr char kQuantizedSuffix[] = "-fs8.png";
// Template entry keys beyond those the model reads.
inline constexpr char kKeyTitle[] = "Title";
inline constexpr char kKeySubtitle[] = "Subtitle";
inline constexpr char kKeyAlbumPhoto[] = "AlbumPhoto";
inline constexpr char kKeyPlayButton[] = "PlayButton";
inline constexpr char kKeyPlayButtonState[] = "PlayButtonState";
inline constexpr char kKeyButtonRectArray[] = "ButtonRectArray";
inline constexpr char kKeyXPos[] = "xPos";
inline constexpr char kKeyYPos[] = "yPos";
inline constexpr char kKeyWidth[] = "width";
inline constexpr char kKeyHeight[] = "height";
inline constexpr char kKeySize[] = "size";
inline constexpr char kKeyFontName[] = "fontName";
inline constexpr char kKeyFontColor[] = "fontColor";
inline constexpr char kKeyAlignment[] = "alignment";
inline constexpr char kKeyImageFile[] = "image_file";
inline constexpr char kKeyNormalImage[] = "normal_image";
inline constexpr char kKeyHighlightedImage[] = "highlighted_image";
inline constexpr char kKeySelectedImage[] = "selected_image";
inline constexpr char kAlignLeft[] = "left";
inline constexpr char kAlignRight[] = "right";
inline constexpr char kAlignCenter[] = "center";

// ---- Subpicture step ---------------------------------------------------------------------------
inline constexpr char kSpumuxTemplateName[] = "spumux_template";
inline constexpr char kXmlType[] = "xml";
inline constexpr char kSpumuxXmlFile[] = "spumux.xml";
inline constexpr char kSpumuxOutputFile[] = "dvdmenu_out.mpg";
// Placeholders in the spumux template, to be replaced by the three state pictures' paths and by
// the list of buttons.
inline constexpr char kPlaceholderNormal[] = "NORMAL_IMAGE_PATH";
inline constexpr char kPlaceholderHighlight[] = "HIGHLIGHT_IMAGE_PATH";
inline constexpr char kPlaceholderSelected[] = "SELECTED_IMAGE_PATH";
inline constexpr char kPlaceholderButtons[] = "BUTTON_ARRAY";
// Nine numbered arguments in this order: name, x0, y0, x1, y1, then the buttons to move to for up,
// down, left and right. Each line ends with a line break.
inline constexpr char kButtonLineFormat[] =
    "<button name=\"%1\" x0=\"%2\" y0=\"%3\" x1=\"%4\" y1=\"%5\" up=\"%6\" down=\"%7\" left=\"%8\" right=\"%9\" />\n";
// "%1" is the number of the title that the button jumps to.
inline constexpr char kMenuButtonFormat[] = "<button> jump title %1; </button>\n";
inline constexpr char kMenuVobFormat[] = "<vob file=\"%1\" pause=\"0\"/>\n<post>jump cell 1;</post>";

// ---- Authoring run ------------------------------------------------------------------------------
inline constexpr char kAuthorTemplateName[] = "dvdAuthorTemplate";
inline constexpr char kAuthorTemplateNoMenuName[] = "dvdAuthorTemplate_no_menu";
// Both placeholders are replaced by fillTemplate() wherever they occur in the template text.
inline constexpr char kPlaceholderVobFileList[] = "VOB_FILE_LIST";
inline constexpr char kPlaceholderMenuSection[] = "MENU_SECTION_DATA";
// The run's output folder and its XML file, both under the temporary folder. The folder is removed
// when a run starts and again when a run fails or is cancelled.
inline constexpr char kAuthorOutputFolder[] = "tttDVD1";
inline constexpr char kAuthorXmlFile[] = "dvd.xml";
// "%1" is the stream's path, already escaped as XML text, and "%2" is the chapter list from
// chapterList(). After the show, playback jumps back to chapter 1.
inline constexpr char kVobFormat[] = "<vob file=\"%1\"  chapters=\"%2\"/>\n<post>\njump chapter 1;\n</post>";
// The starts of dvdauthor's status lines that carry its progress.
inline constexpr char kStatVobu[] = "STAT: VOBU";
inline constexpr char kStatFixing[] = "STAT: fixing VOBU at";
// Posted on the main thread when an authoring run failed (the tool could not
// run or ended in error); user information {"desc": text}. No
// "NSNOTIFY_DVDAUTHOR_FINISHED_OK" follows.
inline constexpr char kNotifyDvdAuthorFailed[] = "NSNOTIFY_DVDAUTHOR_FAILED";
// The only key of the failure notification's user information. Its value is the message.
inline constexpr char kKeyDesc[] = "desc";

// ---- Disc image and burn -------------------------------------------------------------------------
inline constexpr char kDiscLabel[] = "Fenwarra";
inline constexpr int kBlockSize = 2048;

// ---- User-visible texts --------------------------------------------------------------------------
inline constexpr char kTextAddThreePhotos[] = "Please add at least 3 photos to get started!";
inline constexpr char kTextAddMenuPhotos[] = "Please add at least 1 photos to encocde dvd menu!";
inline constexpr char kTextError[] = "ERROR";
inline constexpr char kTextNotWritableDVD[] = "That's not a writable DVD!";
// "%1" is the tool's name, as in the tool names above.
inline constexpr char kTextToolMissing[] = "The tool \"%1\" is not installed. Please install it and try again.";
// "%1" is the tool's name and "%2" is what went wrong, such as an exit status together with the
// tool's last output.
inline constexpr char kTextToolFailed[] = "\"%1\" ended with an error:\n%2";
inline constexpr char kTextMenuPicturesFailed[] = "The DVD menu's pictures could not be made into menu slides:\n%1";
inline constexpr char kTextBurnTitle[] = "Burn DVD";
inline constexpr char kTextBurnButton[] = "Burn";
inline constexpr char kTextCancel[] = "Cancel";
inline constexpr char kTextTestBurn[] = "Test burn only (the laser stays off)";
inline constexpr char kTextNoBurner[] = "No DVD burner was found.";
inline constexpr char kTextLookingForBurners[] = "Looking for DVD burners ...";
inline constexpr char kTextDrive[] = "Write to:";
inline constexpr char kTextBurning[] = "Burning DVD ...";
inline constexpr char kTextBurnDone[] = "The DVD has been burned successfully.";
// "%1" is the reason the burn failed.
inline constexpr char kTextBurnFailed[] = "The DVD could not be burned:\n%1";
// The disc image target of the burn set-up.
inline constexpr char kTextDiscImageTarget[] = "Disc image file (.iso)";
inline constexpr char kTextDiscImageNote[] =
    "The DVD is saved as a disc image file, to burn later or to play in a media player.";
inline constexpr char kTextSaveImageButton[] = "Save Image ...";
inline constexpr char kTextSaveImageTitle[] = "Save Disc Image";
inline constexpr char kTextNoFileManager[] = "No file manager answered. The disc image is at the path above (select it to copy it).";
inline constexpr char kTextImageFilter[] = "Disc images (*.iso)";
// Written without a dot. A chosen file name that already ends in ".iso", in any case, gets no
// second suffix.
inline constexpr char kImageSuffix[] = "iso";
// "%1" is the path of the file that already exists.
inline constexpr char kTextReplaceFile[] = "\"%1\" already exists. Do you want to replace it?";
inline constexpr char kTextReplaceFileDetail[] = "The file is replaced only when the new disc image is complete.";
inline constexpr char kTextReplace[] = "Replace";
inline constexpr char kTextWritingImage[] = "Writing the disc image ...";
inline constexpr char kTextImageDone[] = "The disc image has been saved.";
inline constexpr char kTextImageFailed[] = "The disc image could not be written:\n%1";
inline constexpr char kTextShowInFolder[] = "Show in Folder";
inline constexpr char kTextClose[] = "Close";
// "%1" is the file's path and "%2" is the reason it cannot be written.
inline constexpr char kTextCannotWriteFile[] = "The file \"%1\" cannot be written.\n%2";

}  // namespace tessaly::dvd
