#pragma once
// The application's read-only resources (shaders, masks, backgrounds, DVD
// menus, sounds, the welcome picture) and its localisation table.
//
// Resources are found, in order, under $TESSALY_RESOURCES, "resources" beside
// the executable, "../share/tessaly/resources" beside it, and the source
// tree's resources/ folder (for programs run from the build tree).

#include <QHash>
#include <QString>

namespace tessaly {

class Bundle {
 public:
  static Bundle& main();

  // The folder resources are read from.
  QString resourcePath() const { return root_; }

  // Full path of "<name>.<type>" (or "<name>" when type is empty), looked up
  // in `subdirectory` of the resource folder; "" when there is no such file.
  QString pathForResource(const QString& name, const QString& type,
                          const QString& subdirectory = {}) const;

  // The localised text for key, or key itself when the table has no entry.
  QString localizedString(const QString& key) const;

  explicit Bundle(QString root);

 private:
  void loadTable();
  QString root_;
  QHash<QString, QString> table_;
};

// Shorthand for Bundle::main().localizedString(key).
QString localized(const QString& key);

}  // namespace tessaly
