#include "encode/ExportProgress.h"

#include "encode/EncodeConstants.h"
#include "platform/Bundle.h"

namespace tessaly {

using namespace encode;

namespace {

QVariantMap entry(float start, float step, const char* desc) {
  return QVariantMap{{kProgressKeyStart, start}, {kProgressKeyStep, step}, {kProgressKeyDesc, localized(desc)}};
}

}  // namespace

QVariantMap dvdEncodingProgressSteps() {
  return QVariantMap{{kStepTempBackgroundMusic, entry(0.0f, 0.1f, kTextCreatingBackgroundMusic)},
                     {kStepFFMMpegIIDVD, entry(0.1f, 0.9f, kTextDVDStreamStep)}};
}

float progressValue(const QVariantMap& e, float fraction) {
  return e.value(kProgressKeyStep).toFloat() * fraction + e.value(kProgressKeyStart).toFloat();
}

QString progressText(float value) {
  // The text carries a printf-style "%.2f%%"; only that is filled in, so a
  // translation can never make a format call read what is not there.
  QString text = localized(kTextEncodingProgress);
  text.replace(QLatin1String("%.2f"), QString::asprintf("%.2f", double(value) * 100.0));
  text.replace(QLatin1String("%%"), QLatin1String("%"));
  return text;
}

}  // namespace tessaly
