#pragma once
// Fills the uploaders' text formats, which are written the way the
// localisation table keeps them: "%@" takes a value's text, "%.Nf" a number
// with N decimals (always with a point, whatever the user's locale), "%d" a
// whole number and "%%" a percent sign. Values are used in order; a missing
// value leaves its placeholder empty.

#include <QString>
#include <QVariantList>

class QWidget;

namespace tessaly {

QString formatText(const QString& format, const QVariantList& values);
// localized(format) filled with the values.
QString localizedFormat(const QString& format, const QVariantList& values);

struct UploadAlert {
  QString title;
  QString message;  // what happened and what to do
  QString detail;   // the library's own words, behind the alert's details; may be empty
};

// A warning alert modal to `parent` (to the application without one); it
// does not wait for the user and deletes itself when closed.
void presentUploadAlert(QWidget* parent, const UploadAlert& alert);

}  // namespace tessaly
