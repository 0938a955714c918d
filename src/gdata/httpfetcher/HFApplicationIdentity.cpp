/*
 * Builds the name and version this application gives servers, from the organisation and
 * application values set on QCoreApplication; both functions only read those values.
 */
#include "gdata/httpfetcher/HFApplicationIdentity.h"

#include <QCoreApplication>
#include <QStringList>

#include <algorithm>

namespace tessaly {

QString HFApplicationIdentifier() {
  const QString domain = QCoreApplication::organizationDomain();
  QString name = QCoreApplication::applicationName();
  name.remove(QLatin1Char(' '));
  // With a domain the labels are reversed and the spaceless name appended: domain "example.com"
  // and name "My App" give "com.example.MyApp".
  if (!domain.isEmpty()) {
    QStringList labels = domain.split(QLatin1Char('.'), Qt::SkipEmptyParts);
    std::reverse(labels.begin(), labels.end());
    return labels.join(QLatin1Char('.')) + QLatin1Char('.') + name;
  }
  // Without a domain, the organisation is lowercased and stripped of spaces, and is used only when
  // the name is also non-empty.
  const QString organization = QCoreApplication::organizationName().toLower().remove(QLatin1Char(' '));
  if (!organization.isEmpty() && !name.isEmpty()) return QStringLiteral("org.%1.%2").arg(organization, name);
  return name;
}

QString HFApplicationVersion() { return QCoreApplication::applicationVersion(); }

}  // namespace tessaly
