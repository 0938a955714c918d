#pragma once
// Notification names, user-default names, file-name formats and user-visible
// texts of the application shell, spelled exactly as the rest of the system
// expects them.

namespace tessaly::app {

// --- Start-up, project documents, controller set-up and routing ---

// --- Import, playback, still preview, play indicator ---

// --- Editing, music, clips and layers, menu commands, layout, pop-overs ---

// --- Export, share and DVD commands ---

}  // namespace tessaly::app
