#include "GnomeProxySettingsForTest.h"

// GLib's headers use "signals" as a name, which Qt defines as a macro.
#undef signals
#include <gio/gio.h>

#include <cstdlib>
#include <string_view>

namespace tessaly::test {

namespace {

bool schemaInstalled() {
  GSettingsSchemaSource* source = g_settings_schema_source_get_default();
  GSettingsSchema* schema = source ? g_settings_schema_source_lookup(source, "org.gnome.system.proxy", TRUE) : nullptr;
  if (!schema) return false;
  g_settings_schema_unref(schema);
  return true;
}

void writeServer(GSettings* settings, const char* name, const GnomeProxySettings::Server& server) {
  GSettings* child = g_settings_get_child(settings, name);
  g_settings_set_string(child, "host", server.host.toUtf8().constData());
  g_settings_set_int(child, "port", server.port);
  g_object_unref(child);
}

}  // namespace

bool useGnomeProxySettings(const GnomeProxySettings& s) {
  if (!schemaInstalled()) return false;
  GSettings* settings = g_settings_new("org.gnome.system.proxy");
  g_settings_set_string(settings, "mode", s.mode.toUtf8().constData());
  g_settings_set_string(settings, "autoconfig-url", s.autoconfigURL.toUtf8().constData());
  QList<QByteArray> hosts;
  for (const QString& h : s.ignoreHosts) hosts.append(h.toUtf8());
  QList<const char*> pointers;
  for (const QByteArray& h : hosts) pointers.append(h.constData());
  pointers.append(nullptr);
  g_settings_set_strv(settings, "ignore-hosts", pointers.data());
  writeServer(settings, "http", s.http);
  writeServer(settings, "https", s.https);
  writeServer(settings, "socks", s.socks);
  GSettings* http = g_settings_get_child(settings, "http");
  g_settings_set_boolean(http, "use-authentication", s.useAuthentication);
  g_settings_set_string(http, "authentication-user", s.authenticationUser.toUtf8().constData());
  g_settings_set_string(http, "authentication-password", s.authenticationPassword.toUtf8().constData());
  g_object_unref(http);
  g_object_unref(settings);
  setenv("XDG_CURRENT_DESKTOP", "GNOME", 1);
  return true;
}

void clearGnomeProxySettings() {
  unsetenv("XDG_CURRENT_DESKTOP");
  if (!schemaInstalled()) return;
  GSettings* settings = g_settings_new("org.gnome.system.proxy");
  for (const char* key : {"mode", "autoconfig-url", "ignore-hosts"}) g_settings_reset(settings, key);
  for (const char* name : {"http", "https", "socks"}) {
    GSettings* child = g_settings_get_child(settings, name);
    for (const char* key : {"host", "port"}) g_settings_reset(child, key);
    if (std::string_view(name) == "http")
      for (const char* key : {"use-authentication", "authentication-user", "authentication-password"})
        g_settings_reset(child, key);
    g_object_unref(child);
  }
  g_object_unref(settings);
}

}  // namespace tessaly::test
