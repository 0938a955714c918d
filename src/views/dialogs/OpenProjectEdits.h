#pragma once
// Small edits of the open project the dialogs share.
//
// Main thread only.

namespace tessaly {

// Saves the open project (both archives), as every edit does. Nothing when no
// project is open.
void saveOpenProject();
// The open project's export cancel flag, which long jobs poll. Nothing when
// no project is open.
void setOpenProjectCancelFlag(bool cancelled);

}  // namespace tessaly
