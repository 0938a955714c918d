// Secrets go to the Secret Service (a private gnome-keyring in the test
// command's D-Bus session) and come back.

#include "platform/secret/SecretStore.h"

#include <gtest/gtest.h>

using namespace tessaly;

namespace {

TEST(SecretStore, StoresFindsReplacesAndRemoves) {
  const QString schema = "org.tessaly.test.Secret";
  const SecretStore::Attributes who{{"server", "example.org"}, {"user", "ann"}};
  QString error;
  if (!SecretStore::store(schema, who, "Test item", "first", &error))
    GTEST_SKIP() << "no Secret Service here: " << error.toStdString();
  EXPECT_EQ(SecretStore::lookup(schema, who).value_or("<none>"), "first");
  ASSERT_TRUE(SecretStore::store(schema, who, "Test item", "second", &error)) << error.toStdString();
  EXPECT_EQ(SecretStore::lookup(schema, who).value_or("<none>"), "second");
  // Other attributes find nothing.
  EXPECT_FALSE(SecretStore::lookup(schema, {{"server", "example.org"}, {"user", "bob"}}).has_value());
  ASSERT_TRUE(SecretStore::remove(schema, who, &error)) << error.toStdString();
  EXPECT_FALSE(SecretStore::lookup(schema, who).has_value());
  EXPECT_TRUE(SecretStore::remove(schema, who));  // nothing left: still fine
}

}  // namespace
