#pragma once
// Notification names, user-default names, file-name formats and user-visible
// texts of the application shell, spelled exactly as the rest of the system
// expects them.

namespace tessaly::app {

// --- Start-up, project documents, controller set-up and routing ---

// --- Import, playback, still preview, play indicator ---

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
