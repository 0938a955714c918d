/*
 * Fills formats in a single pass, putting values in place of placeholders in order.
 * localizedFormat looks the format up before filling it. presentUploadAlert shows an UploadAlert
 * as a warning box that does not block.
 */
#include "sharing/UploadText.h"

#include "platform/Bundle.h"

#include <QMessageBox>
#include <QWidget>

namespace tessaly {

QString formatText(const QString& format, const QVariantList& values) {
  QString out;
  out.reserve(format.size() + 32);
  qsizetype next = 0;
  // Once the values run out, take gives an invalid QVariant, whose text is empty.
  auto take = [&]() -> QVariant { return next < values.size() ? values.at(next++) : QVariant(); };
  for (qsizetype i = 0; i < format.size(); ++i) {
    const QChar c = format.at(i);
    // A '%' as the last character is copied as it is.
    if (c != QLatin1Char('%') || i + 1 >= format.size()) {
      out += c;
      continue;
    }
    const QChar d = format.at(i + 1);
    if (d == QLatin1Char('%')) {
      out += QLatin1Char('%');
      ++i;
    } else if (d == QLatin1Char('@')) {
      out += take().toString();
      ++i;
    } else if (d == QLatin1Char('d')) {
      out += QString::number(take().toLongLong());
      ++i;
    } else if (d == QLatin1Char('.') && i + 3 < format.size() && format.at(i + 2).isDigit() &&
               format.at(i + 3) == QLatin1Char('f')) {
      // Only a single-digit N is recognised. For example, "%.2f" with 0.5 gives "0.50", and i
      // skips the three characters after the '%'.
      out += QString::number(take().toDouble(), 'f', format.at(i + 2).digitValue());
      i += 3;
    } else {
      // An unknown placeholder keeps its '%', and the next character is copied on the next pass.
      out += c;
    }
  }
  return out;
}

QString localizedFormat(const QString& format, const QVariantList& values) {
  return formatText(localized(format), values);
}

void presentUploadAlert(QWidget* parent, const UploadAlert& alert) {
  auto* box = new QMessageBox(QMessageBox::Warning, alert.title, alert.message, QMessageBox::Ok, parent);
  if (!alert.detail.isEmpty()) box->setDetailedText(alert.detail);
  // open() returns at once, so the box frees itself when the user closes it.
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
  box->open();
}

}  // namespace tessaly
