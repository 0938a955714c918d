/*
 * Implements the default stored class chain and the class registry. The registry maps stored class
 * names to factories and keeps name substitutions, consulted before the factory look-up, all under
 * one mutex.
 */
#include "platform/archive/Coding.h"

#include <QHash>

#include <mutex>

namespace tessaly {

QStringList Coding::archiveClassHierarchy() const {
  return {archiveClassName(), QStringLiteral("NSObject")};
}

struct ClassRegistry::Impl {
  mutable std::mutex mutex;
  QHash<QString, Factory> factories;
  QHash<QString, QString> substitutions;  // stored name -> registered name
};

ClassRegistry::ClassRegistry() : impl_(std::make_shared<Impl>()) {}

ClassRegistry& ClassRegistry::shared() {
  // Built on first use, so registrations made during static initialisation
  // of other files find it ready.
  static ClassRegistry registry;
  return registry;
}

void ClassRegistry::registerClass(const QString& className, Factory factory) {
  std::lock_guard lock(impl_->mutex);
  // QHash::insert replaces any factory already registered under the same name, so the last
  // registration wins.
  impl_->factories.insert(className, std::move(factory));
}

void ClassRegistry::setClassForClassName(const QString& className, const QString& storedName) {
  std::lock_guard lock(impl_->mutex);
  // Keyed by the stored name, so a later mapping for that name replaces the earlier one.
  impl_->substitutions.insert(storedName, className);
}

ClassRegistry::Factory ClassRegistry::factoryFor(const QString& storedName) const {
  std::lock_guard lock(impl_->mutex);
  // Applies only one level of substitution; an unmapped name is looked up as itself, and an
  // unknown one yields an empty Factory.
  const QString name = impl_->substitutions.value(storedName, storedName);
  return impl_->factories.value(name);
}

}  // namespace tessaly
