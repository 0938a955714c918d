#pragma once
// The music synchronisation the options pane, the synchronisation pane and
// the offer before an export share: the question, and the run itself.
//
// Main thread only.

#include <QVariantMap>

class QWidget;

namespace tessaly {

// Asks "Warning!" / "Synchronization will change photo's duration and
// transition duration of current slideshow, Do you really want to perform
// it?" with "NO" (the default) and "YES"; true for "YES".
bool confirmMusicSync(QWidget* parent);
// Stops the preview (the main window controller's stop) and fits the slides'
// durations to the songs; answers the project's result dictionary
// ("failType", "desc", "result").
QVariantMap runMusicSync();
// True when the result's "failType" is "Success".
bool musicSyncSucceeded(const QVariantMap& result);
// The alert showing the result's "desc".
void showMusicSyncResult(QWidget* parent, const QVariantMap& result);
// The whole exchange of the options and synchronisation panes: ask; on
// "YES" synchronise, post "NOTIFY_REFRESH_TIMELINE_UI" (no object) on
// success and show the result either way. True when it synchronised.
bool askAndSyncMusicAndSlideshow(QWidget* parent);

// The two information lines of the synchronisation panes:
// "Songs: %d          Duration: %@" and "Photos: %d         Duration: %@".
QString musicSyncSongsLine();
QString musicSyncPhotosLine();

}  // namespace tessaly
