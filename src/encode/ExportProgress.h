#pragma once
// The progress steps of the exports: each step of an export fills its own
// share of the progress bar, overall = start + step x the step's fraction.

#include <QString>
#include <QVariantMap>

namespace tessaly {

// The steps of the movie and DVD exports: "tempbackgroundmusic" {start 0,
// step 0.1} while the soundtrack is mixed and "ffmmpegiidvd" {start 0.1,
// step 0.9} while the frames are drawn and encoded; each entry also has a
// localised "desc".
QVariantMap dvdEncodingProgressSteps();

// start + step x fraction of an entry ({"start", "step"} numbers).
float progressValue(const QVariantMap& entry, float fraction);

// The localised progress text for an overall value 0..1 (shown as a
// percentage with two decimals).
QString progressText(float value);

}  // namespace tessaly
