#pragma once
// Names the reusable controls share with their callers, spelled exactly as
// the callers expect them.

#include <QString>

namespace tessaly {

// Posted by LVListView (object: the list) whenever its selection changes.
inline const QString kLVListViewSelectionDidChange = QStringLiteral("LVListViewSelectionDidChange");

// User default read by RSCircularSlider for its system look: 6 means graphite.
inline const QString kAppleAquaColorVariant = QStringLiteral("AppleAquaColorVariant");

// Prompts of the audio preview view (localised through the controls table).
inline const QString kAudioNotAvailableFromAsset = QStringLiteral("Audio Not Available From Asset");
inline const QString kReadingOverview = QStringLiteral("Reading Overview...");

}  // namespace tessaly
