// Secrets go to the Secret Service (a private gnome-keyring in the test
// command's D-Bus session) and come back.

#include "platform/secret/SecretStore.h"

#include "LockedKeyring.h"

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
  EXPECT_EQ(SecretStore::contains(schema, who), std::optional<bool>(true));
  ASSERT_TRUE(SecretStore::remove(schema, who, &error)) << error.toStdString();
  EXPECT_FALSE(SecretStore::lookup(schema, who).has_value());
  EXPECT_EQ(SecretStore::contains(schema, who), std::optional<bool>(false));
  EXPECT_TRUE(SecretStore::remove(schema, who));  // nothing left: still fine
}

// An item in a locked keyring: nothing unlocks it, so its secret is not
// read, but it is there, and a removal says it could not remove it rather
// than answer done. Also when the keyring was read back from its file,
// where the service shows only hashed attributes.
TEST(SecretStore, AnItemInALockedKeyringIsFoundAndNotReportedRemoved) {
  const QString schema = "org.tessaly.test.Secret";
  const SecretStore::Attributes who{{"server", "locked.example.org"}, {"user", "ann"}};
  for (const auto form : {test::LockedKeyring::Form::Fresh, test::LockedKeyring::Form::ReadBackFromFile}) {
    SCOPED_TRACE(form == test::LockedKeyring::Form::Fresh ? "fresh" : "read back from its file");
    test::LockedKeyring keyring(schema, who, "kept", form);
    if (!keyring.ok()) GTEST_SKIP() << "no locked keyring can be made here: " << keyring.error().toStdString();
    QString error;
    EXPECT_FALSE(SecretStore::lookup(schema, who, &error).has_value());
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    EXPECT_EQ(SecretStore::contains(schema, who), std::optional<bool>(true));
    EXPECT_FALSE(SecretStore::remove(schema, who, &error));
    EXPECT_TRUE(error.contains("locked")) << error.toStdString();
    EXPECT_EQ(SecretStore::contains(schema, who), std::optional<bool>(true)) << "the item stays";
    // Other attributes, or another schema, still find nothing.
    EXPECT_EQ(SecretStore::contains(schema, {{"server", "locked.example.org"}, {"user", "bob"}}), std::optional<bool>(false));
    EXPECT_EQ(SecretStore::contains("org.tessaly.test.Other", who), std::optional<bool>(false));
    if (form != test::LockedKeyring::Form::Fresh) continue;

    ASSERT_TRUE(keyring.unlock());
    EXPECT_EQ(SecretStore::lookup(schema, who).value_or("<none>"), "kept");
    EXPECT_TRUE(SecretStore::remove(schema, who, &error)) << error.toStdString();
    EXPECT_EQ(SecretStore::contains(schema, who), std::optional<bool>(false));
  }
}

// Test programs run at once against one service: each one's items are its
// own. An item another program keeps under the same schema and attributes
// (a scope of its own) is neither found nor removed here, nor this
// program's by it.
TEST(SecretStore, AnotherProgramsItemOfTheSameNamesIsNotSeen) {
  const QString schema = "org.tessaly.test.Secret";
  const SecretStore::Attributes who{{"server", "shared.example.org"}, {"user", "ann"}};
  const QString own = SecretStore::scopedAttributes({}).value("tessaly-scope");
  ASSERT_FALSE(own.isEmpty()) << "the test main gives every program a scope";
  struct RestoreScope {
    QString scope;
    ~RestoreScope() { SecretStore::setItemScopeForTesting(scope); }
  } restore{own};
  const QString other = own + " (another program)";
  QString error;
  SecretStore::setItemScopeForTesting(other);
  if (!SecretStore::store(schema, who, "Test item", "theirs", &error))
    GTEST_SKIP() << "no Secret Service here: " << error.toStdString();

  SecretStore::setItemScopeForTesting(own);
  EXPECT_EQ(SecretStore::contains(schema, who), std::optional<bool>(false));
  EXPECT_FALSE(SecretStore::lookup(schema, who).has_value());
  ASSERT_TRUE(SecretStore::store(schema, who, "Test item", "ours", &error)) << error.toStdString();
  EXPECT_EQ(SecretStore::lookup(schema, who).value_or("<none>"), "ours");
  EXPECT_TRUE(SecretStore::remove(schema, who, &error)) << error.toStdString();

  SecretStore::setItemScopeForTesting(other);
  EXPECT_EQ(SecretStore::lookup(schema, who).value_or("<none>"), "theirs") << "neither replaced nor removed";
  EXPECT_TRUE(SecretStore::remove(schema, who));
}

}  // namespace
